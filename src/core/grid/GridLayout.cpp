/*
 * Computes the grid's geometry without drawing: which rows and columns a client area shows, where
 * cells and headings lie, where a click lands, and how keys, scroll bars and the wheel move the
 * current cell and the scroll position. FitGridToFont is separate from the layout state and
 * derives column widths and row heights for a font. OnSize clamps the scroll position, current
 * cell and anchor to the records and columns. It then derives the visible rows and both ScrollInfo
 * values, and gets the visible columns from CalcVisibleColumns. The movers change m_nTopRow,
 * m_nLeftColumn and the current cell, and return a CellMove or ScrollResult that tells the caller
 * what to repaint. Most members index m_widths through m_nLeftColumn, so they rely on OnSize or
 * CalcVisibleColumns having kept it below the column count.
 */
#include "GridLayout.h"

#include <algorithm>

namespace marvex
{

// Widths only grow. A font no wider than the design keeps each designed width, and a wider one
// scales it with rounding. A column whose text needs more gets that need plus both margins plus
// one grid-line pixel. Example: designed 60 at average width 8 gives (480 + 3) / 6 = 80; with need
// 75 the column becomes max(80, 86) = 86. Columns beyond the end of needs are fitted with a need
// of 0.
GridFontSizes FitGridToFont(const std::vector<int>& designed, const std::vector<int>& needs,
                            int numberNeed, int averageCharWidth, int lineHeight)
{
    constexpr int kDesignChar = GridFontSizes::kDesignCharWidth;
    const auto scaled = [&](int width) {
        if (averageCharWidth <= kDesignChar)
            return width;
        // The product is taken in 64 bits so a wide column times a wide font cannot overflow int,
        // and adding kDesignChar / 2 rounds to the nearest pixel.
        return static_cast<int>(
            (static_cast<long long>(width) * averageCharWidth + kDesignChar / 2) / kDesignChar);
    };
    // The margins around the text and the grid line at the cell's right edge.
    const auto fit = [&](int width, int need) {
        return std::max(scaled(width),
                        need + CGridLayout::kMarginLeft + CGridLayout::kMarginRight + 1);
    };
    GridFontSizes sizes;
    for (std::size_t c = 0; c < designed.size(); ++c)
        sizes.widths.push_back(fit(designed[c], c < needs.size() ? needs[c] : 0));
    // The record-number column starts from GridFontSizes' default width, not from designed, and
    // grows only for numberNeed.
    sizes.rowHeaderWidth = fit(sizes.rowHeaderWidth, numberNeed);
    // The lines keep the room above and below them that the design gave.
    const int extra = sizes.rowHeight - GridFontSizes::kDesignLineHeight;
    // extra is 20 - 13 = 7 with the defaults, so a 16-pixel line gives rows of max(20, 23) = 23;
    // the column headings take the same height.
    sizes.rowHeight = std::max(sizes.rowHeight, lineHeight + extra);
    sizes.headerHeight = sizes.rowHeight;
    return sizes;
}

void CGridLayout::SetColumnWidths(std::vector<int> widths)
{
    m_widths = std::move(widths);
}

// The early return leaves every field as it was. Example: client 200 high, 20-pixel heading and
// rows, 100 records, top row 95. That gives 9 rows, of which only 5 records remain, so the data
// ends at 120. The extra-row step then shows 6 rows from record 94.
bool CGridLayout::OnSize(int cx, int cy)
{
    if (cx <= 0 || cy <= 0 || m_widths.empty())
        return false;
    m_nClientWidth = cx;
    m_nClientHeight = cy;
    // Records deleted or a smaller column set applied by another view leave
    // the scroll position and the current cell beyond the end; they come back
    // to the last record and column, with a full last page.
    const int rows = std::max(0, (cy - m_nHeaderHeight) / m_nRowHeight);
    // A top row beyond the records jumps to the last full page: 100 records and 9 rows put it at
    // 91, and fewer records than rows put it at 0.
    if (m_nTopRow >= m_nRowCount)
        m_nTopRow = m_nRowCount > std::uint32_t(rows) ? m_nRowCount - std::uint32_t(rows) : 0;
    m_nCurrentRow = std::min(m_nCurrentRow, m_nRowCount > 0 ? m_nRowCount - 1 : 0);
    m_nAnchorRow = std::min(m_nAnchorRow, m_nRowCount > 0 ? m_nRowCount - 1 : 0);
    m_nLeftColumn = std::min(m_nLeftColumn, GetColumnCount() - 1);
    m_nCurrentColumn = std::min(m_nCurrentColumn, GetColumnCount() - 1);

    m_rcData.top = m_nHeaderHeight;
    m_nVisibleRows = static_cast<std::uint32_t>(rows);
    if (std::uint64_t(m_nVisibleRows) + m_nTopRow > m_nRowCount)
        m_nVisibleRows = m_nRowCount - m_nTopRow;
    // At least one row is laid out even with no records or a client shorter than a row, so
    // m_rcData.bottom can pass cy.
    if (m_nVisibleRows == 0)
        m_nVisibleRows = 1;
    m_rcData.bottom = m_nHeaderHeight + static_cast<int>(m_nVisibleRows) * m_nRowHeight;
    // A taller window shows one more row at the top, once a resize.
    if (m_nTopRow > 0 && m_rcData.bottom + m_nRowHeight <= cy)
    {
        ++m_nVisibleRows;
        m_rcData.bottom += m_nRowHeight;
        --m_nTopRow;
    }
    // The range is one larger than the last index when even the one row kept
    // does not fit.
    const bool rowsFit =
        m_nHeaderHeight + static_cast<long long>(m_nVisibleRows) * m_nRowHeight <= cy;
    m_vScroll = ScrollInfo{0, static_cast<long long>(m_nRowCount) - (rowsFit ? 1 : 0),
                           m_nVisibleRows, m_nTopRow};
    CalcVisibleColumns(cx);
    const long long columns = GetColumnCount();
    // The horizontal max is the last column index only when the whole columns end inside the
    // client, otherwise the column count.
    m_hScroll =
        ScrollInfo{0, columns - (m_rcData.right <= cx ? 1 : 0), m_nVisibleColumns, m_nLeftColumn};
    return true;
}

// Take a 50-pixel row header, three 100-pixel columns and clientWidth 280. Column 0 ends at 150
// and column 1 at 250, which still fits. Column 2 would end at 350 and becomes the clipped one,
// leaving m_nVisibleColumns 2 and m_rcData.right 250.
void CGridLayout::CalcVisibleColumns(int clientWidth)
{
    if (m_widths.empty())
        return;
    // Clamped here too, because the scroll handlers set m_nLeftColumn before calling in.
    m_nLeftColumn = std::min(m_nLeftColumn, GetColumnCount() - 1);
    m_rcData.left = m_nRowHeaderWidth;
    // The first visible column counts whether it fits or not.
    int right = m_nRowHeaderWidth + m_widths[m_nLeftColumn];
    m_nVisibleColumns = 1;
    m_bClippedColumn = false;
    m_rcData.right = right;
    for (std::uint32_t c = m_nLeftColumn + 1; c < GetColumnCount(); ++c)
    {
        if (right >= clientWidth)
            break;
        right += m_widths[c];
        // A column that fits only partly is drawn cut at the edge, so the
        // table does not look as if it ended there; it is not counted, and
        // it ends the scan.
        if (right > clientWidth)
        {
            m_bClippedColumn = true;
            break;
        }
        ++m_nVisibleColumns;
        m_rcData.right = right;
    }
    // With the last column in view, one column from the left is pulled in
    // when there is room for it.
    if (m_nLeftColumn + m_nVisibleColumns == GetColumnCount() && m_nLeftColumn > 0 &&
        m_rcData.right + m_widths[m_nLeftColumn - 1] <= clientWidth)
    {
        // Only one column is pulled in per call, so a call with the last column at the left, as
        // OnHScroll's Bottom makes, ends with at most two columns in view.
        --m_nLeftColumn;
        ++m_nVisibleColumns;
        m_rcData.right += m_widths[m_nLeftColumn];
    }
}

// Sums widths from the first visible column, so any column at or left of m_nLeftColumn gets the
// row header's right edge, and the sum stops at the last column.
int CGridLayout::ColumnLeft(std::uint32_t column) const
{
    int x = m_nRowHeaderWidth;
    for (std::uint32_t c = m_nLeftColumn; c < column && c < GetColumnCount(); ++c)
        x += m_widths[c];
    return x;
}

int CGridLayout::RowTop(std::uint32_t row) const
{
    // row - m_nTopRow is unsigned, so a row above the top wraps to a huge offset; the cap at 2^30
    // keeps the cast to int in range and places such rows far below the window.
    return m_nHeaderHeight + static_cast<int>(std::min<std::uint64_t>(
                                 std::uint64_t(row - m_nTopRow) * m_nRowHeight, 1u << 30));
}

GridRect CGridLayout::CellRect(std::uint32_t row, std::uint32_t column) const
{
    const int x = ColumnLeft(column);
    const int y = RowTop(row);
    // Right and bottom stop one pixel short of the next cell, leaving the grid line, while the
    // heading rectangles below span the full width and height.
    return GridRect{x, y, x + m_widths[column] - 1, y + m_nRowHeight - 1};
}

GridRect CGridLayout::ColumnHeaderRect(std::uint32_t column) const
{
    const int x = ColumnLeft(column);
    return GridRect{x, 0, x + m_widths[column], m_nHeaderHeight};
}

GridRect CGridLayout::RowHeaderRect(std::uint32_t row) const
{
    const int y = RowTop(row);
    return GridRect{0, y, m_nRowHeaderWidth, y + m_nRowHeight};
}

GridRect CGridLayout::CornerRect() const
{
    return GridRect{0, 0, m_nRowHeaderWidth, m_nHeaderHeight};
}

GridRect CGridLayout::TextRect(const GridRect& rect)
{
    return GridRect{rect.left + kMarginLeft, rect.top + kMarginTop, rect.right - kMarginRight,
                    rect.bottom - kMarginBottom};
}

bool CGridLayout::IsRowVisible(std::uint32_t row) const
{
    // The first comparison must come before the unsigned subtraction, which would wrap for rows
    // above the top; IsColumnVisible and IsColumnDrawn follow the same order.
    return row >= m_nTopRow && row - m_nTopRow < m_nVisibleRows;
}

bool CGridLayout::IsColumnVisible(std::uint32_t column) const
{
    return column >= m_nLeftColumn && column - m_nLeftColumn < m_nVisibleColumns;
}

bool CGridLayout::IsColumnDrawn(std::uint32_t column) const
{
    return column >= m_nLeftColumn && column - m_nLeftColumn < DrawnColumns();
}

int CGridLayout::DrawnRight() const
{
    // The clipped column is the one right after the whole ones, at index m_nLeftColumn +
    // m_nVisibleColumns.
    return m_bClippedColumn ? m_rcData.right + m_widths[m_nLeftColumn + m_nVisibleColumns]
                            : m_rcData.right;
}

bool CGridLayout::HitTest(int x, int y, std::uint32_t& row, std::uint32_t& column) const
{
    if (x >= DrawnRight() || y >= m_rcData.bottom || (x < m_rcData.left && y < m_rcData.top))
        return false;
    // A click on a row heading keeps the current column, and one on a column heading keeps the
    // current row.
    column = m_nCurrentColumn;
    if (x >= m_rcData.left)
    {
        column = m_nLeftColumn;
        int edge = m_nRowHeaderWidth;
        for (std::uint32_t c = m_nLeftColumn; c < GetColumnCount(); ++c)
        {
            edge += m_widths[c];
            column = c;
            // A click on a boundary pixel belongs to the column on its left. With a 50-pixel row
            // header and 100-pixel columns, x 150 picks the first visible column and x 151 the
            // next; the clipped column can be hit too.
            if (edge >= x)
                break;
        }
    }
    row = m_nCurrentRow;
    if (y >= m_rcData.top)
        row = static_cast<std::uint32_t>((y - m_nHeaderHeight) / m_nRowHeight) + m_nTopRow;
    return true;
}

// The column arrives as one byte, and row and column are clamped to the last record and column
// before the comparison. An unchanged cell returns changed false; otherwise the move lists
// repaints or scrolls.
CellMove CGridLayout::SetCurrentCell(std::uint32_t row, std::uint8_t columnByte)
{
    std::uint32_t column = columnByte;
    if (row >= m_nRowCount)
        row = m_nRowCount > 0 ? m_nRowCount - 1 : 0;
    if (column >= GetColumnCount())
        column = GetColumnCount() > 0 ? GetColumnCount() - 1 : 0;
    CellMove move;
    if (row == m_nCurrentRow && column == m_nCurrentColumn)
        return move;
    move.changed = true;
    const std::uint32_t oldRow = m_nCurrentRow;
    const std::uint32_t oldColumn = m_nCurrentColumn;
    m_nCurrentRow = row;
    m_nCurrentColumn = column;

    // Repaints are listed only for a new cell wholly in view; a cell in the clipped column takes
    // the scroll branch, which brings that column in whole.
    if (IsRowVisible(row) && IsColumnVisible(column))
    {
        using Kind = GridPaint::Kind;
        // The old cell and heading may lie in the column cut at the edge.
        if (IsRowVisible(oldRow) && IsColumnDrawn(oldColumn))
            move.paints.push_back({Kind::Cell, oldRow, oldColumn});
        move.paints.push_back({Kind::Cell, row, column});
        if (row != oldRow)
        {
            if (IsRowVisible(oldRow))
                move.paints.push_back({Kind::RowHeader, oldRow, 0});
            move.paints.push_back({Kind::RowHeader, row, 0});
        }
        if (column != oldColumn)
        {
            if (IsColumnDrawn(oldColumn))
                move.paints.push_back({Kind::ColumnHeader, 0, oldColumn});
            move.paints.push_back({Kind::ColumnHeader, 0, column});
        }
        return move;
    }

    move.scrolled = true;
    ScrollTo(row, column);
    return move;
}

bool CGridLayout::ScrollToCurrent()
{
    if (IsRowVisible(m_nCurrentRow) && IsColumnVisible(m_nCurrentColumn))
        return false;
    ScrollTo(m_nCurrentRow, m_nCurrentColumn);
    return true;
}

void CGridLayout::ScrollTo(std::uint32_t row, std::uint32_t column)
{
    // The row becomes the top when above the view and the last visible row when below: row 50 with
    // 10 visible rows puts the top at 41.
    if (row < m_nTopRow)
        m_nTopRow = row;
    else if (row - m_nTopRow >= m_nVisibleRows)
        m_nTopRow = row - m_nVisibleRows + 1;
    m_vScroll.pos = m_nTopRow;
    const int w = m_nClientWidth;
    if (column < m_nLeftColumn)
    {
        m_nLeftColumn = column;
        CalcVisibleColumns(w);
    }
    else if (column - m_nLeftColumn >= m_nVisibleColumns)
    {
        // The column before the new one becomes the first visible one.
        m_nLeftColumn = GetColumnCount() - 1;
        // Stepping left from the last column until the target passes the left edge leaves
        // m_nLeftColumn one before the target, or at 0. CalcVisibleColumns may also step left once
        // by itself when the last column is in view.
        CalcVisibleColumns(w);
        while (column <= m_nLeftColumn && m_nLeftColumn > 0)
        {
            --m_nLeftColumn;
            CalcVisibleColumns(w);
        }
        // Where it and the column before it do not both fit, it would be
        // left cut at the edge: it becomes the first visible column instead.
        while (!IsColumnVisible(column) && m_nLeftColumn < column)
        {
            // Each step recalculates, and the target is reached at the latest when it is the first
            // column, which counts whatever its width.
            ++m_nLeftColumn;
            CalcVisibleColumns(w);
        }
    }
    // Only page and position change here; the bar's max stays as OnSize set it.
    m_hScroll.page = m_nVisibleColumns;
    m_hScroll.pos = m_nLeftColumn;
}

CellMove CGridLayout::MoveByKey(GridKey key)
{
    const std::uint32_t row = m_nCurrentRow;
    const std::uint32_t column = m_nCurrentColumn;
    const auto col8 = [](std::uint32_t c) { return static_cast<std::uint8_t>(c); };
    switch (key)
    {
    case GridKey::PageUp:
        // Page keys move by m_nVisibleRows and keep the column. PageUp stops at record 0, and
        // PageDown saturates and relies on SetCurrentCell to clamp to the last record.
        return SetCurrentCell(row <= m_nVisibleRows ? 0 : row - m_nVisibleRows, col8(column));
    case GridKey::PageDown:
        return SetCurrentCell(static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                  std::uint64_t(row) + m_nVisibleRows, UINT32_MAX)),
                              col8(column));
    // At the first row or column these return an empty move; Right and Down past the end are
    // clamped by SetCurrentCell and come back with changed false.
    case GridKey::Left: return column > 0 ? SetCurrentCell(row, col8(column - 1)) : CellMove{};
    case GridKey::Up: return row > 0 ? SetCurrentCell(row - 1, col8(column)) : CellMove{};
    case GridKey::Right: return SetCurrentCell(row, col8(column + 1));
    case GridKey::Down:
        return row < UINT32_MAX ? SetCurrentCell(row + 1, col8(column)) : CellMove{};
    case GridKey::Home: return SetCurrentCell(row, 0);
    case GridKey::End:
        return GetColumnCount() > 0 ? SetCurrentCell(row, col8(GetColumnCount() - 1)) : CellMove{};
    case GridKey::FirstRecord: return SetCurrentCell(0, col8(column));
    case GridKey::LastRecord:
        return SetCurrentCell(m_nRowCount > 0 ? m_nRowCount - 1 : 0, col8(column));
    }
    return {};
}

ScrollResult CGridLayout::ScrollRows(long long rows)
{
    const long long lastPage = m_nRowCount > m_nVisibleRows ? m_nRowCount - m_nVisibleRows : 0;
    // lastPage is the top that shows the last record at the bottom: 90 for 100 records and 10
    // rows. A top left above it, such as 95 after a thumb drag, would clamp back to 90; the check
    // below refuses that for a downward wheel.
    const long long top = std::clamp<long long>(m_nTopRow + rows, 0, lastPage);
    // A window that shows the last row already does not scroll further.
    if (top == m_nTopRow || (rows > 0 && top < m_nTopRow))
        return ScrollResult::None;
    m_nTopRow = static_cast<std::uint32_t>(top);
    m_vScroll.pos = m_nTopRow;
    return ScrollResult::Scrolled;
}

ScrollResult CGridLayout::ScrollColumns(long long columns)
{
    if (m_widths.empty() || columns == 0)
        return ScrollResult::None;
    const std::uint32_t before = m_nLeftColumn;
    if (columns < 0)
        m_nLeftColumn = static_cast<std::uint32_t>(
            std::max<long long>(0, static_cast<long long>(m_nLeftColumn) + columns));
    else
        for (long long i = 0; i < columns; ++i)
        {
            // No further once the last column is in view.
            if (m_nLeftColumn + m_nVisibleColumns >= GetColumnCount())
                break;
            // Rightward steps recompute the visible columns each time and stop once the last
            // column is in view, while leftward scrolling only clamps at 0.
            ++m_nLeftColumn;
            CalcVisibleColumns(m_nClientWidth);
        }
    // This recomputes for the leftward case too, and its pull-in can move m_nLeftColumn again, so
    // before is compared only after it.
    CalcVisibleColumns(m_nClientWidth);
    if (m_nLeftColumn == before)
        return ScrollResult::None;
    m_hScroll.page = m_nVisibleColumns;
    m_hScroll.pos = m_nLeftColumn;
    return ScrollResult::Scrolled;
}

void CGridLayout::AnchorSelection()
{
    // A repeated call keeps the first anchor, so a selection extended over several moves keeps its
    // starting row.
    if (m_bSelection)
        return;
    m_bSelection = true;
    m_nAnchorRow = m_nCurrentRow;
}

std::uint32_t CGridLayout::SelectionFirst() const
{
    // Without a selection, first and last are the current row, though IsRowSelected then reports
    // no row selected.
    return m_bSelection ? std::min(m_nAnchorRow, m_nCurrentRow) : m_nCurrentRow;
}

std::uint32_t CGridLayout::SelectionLast() const
{
    return m_bSelection ? std::max(m_nAnchorRow, m_nCurrentRow) : m_nCurrentRow;
}

bool CGridLayout::IsRowSelected(std::uint32_t row) const
{
    return m_bSelection && row >= SelectionFirst() && row <= SelectionLast();
}

ScrollResult CGridLayout::OnVScroll(ScrollCode code, long long position)
{
    const std::uint32_t lastRow = m_nRowCount > 0 ? m_nRowCount - 1 : 0;
    const std::uint32_t lastPage = m_nRowCount > m_nVisibleRows ? m_nRowCount - m_nVisibleRows : 0;
    switch (code)
    {
    case ScrollCode::LineUp:
        if (m_nTopRow == 0)
            return ScrollResult::None;
        --m_nTopRow;
        break;
    case ScrollCode::LineDown:
        if (std::uint64_t(m_nTopRow) + m_nVisibleRows >= m_nRowCount)
            return ScrollResult::None;
        ++m_nTopRow;
        break;
    case ScrollCode::PageUp:
        m_nTopRow = m_nTopRow >= m_nVisibleRows ? m_nTopRow - m_nVisibleRows : 0;
        break;
    case ScrollCode::PageDown:
        // With 100 records, 10 visible rows and top 85, the check gives 85 + 20 = 105 > 100, so
        // the top becomes the last page, 90.
        if (std::uint64_t(m_nTopRow) + 2 * std::uint64_t(m_nVisibleRows) > m_nRowCount)
            m_nTopRow = lastPage;
        else
            m_nTopRow += m_nVisibleRows;
        break;
    // The thumb clamps to the last record rather than the last page, so it can leave the top
    // beyond lastPage with fewer rows shown.
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack:
        // The bar may offer one position past the last row.
        m_nTopRow = static_cast<std::uint32_t>(std::clamp<long long>(position, 0, lastRow));
        break;
    case ScrollCode::Top: m_nTopRow = 0; break;
    case ScrollCode::Bottom: m_nTopRow = lastPage; break;
    }
    // A drag in progress moves the view but not m_vScroll.pos; a ThumbPosition stores it.
    if (code == ScrollCode::ThumbTrack)
        return ScrollResult::ScrolledTrack;
    m_vScroll.pos = m_nTopRow;
    return ScrollResult::Scrolled;
}

ScrollResult CGridLayout::OnHScroll(ScrollCode code, long long position)
{
    if (m_widths.empty())
        return ScrollResult::None;
    const std::uint32_t lastColumn = GetColumnCount() - 1;
    switch (code)
    {
    case ScrollCode::LineUp:
        if (m_nLeftColumn == 0)
            return ScrollResult::None;
        --m_nLeftColumn;
        break;
    case ScrollCode::LineDown:
        if (m_nLeftColumn + m_nVisibleColumns >= GetColumnCount())
            return ScrollResult::None;
        ++m_nLeftColumn;
        break;
    case ScrollCode::PageUp:
        m_nLeftColumn = m_nLeftColumn < m_nVisibleColumns ? 0 : m_nLeftColumn - m_nVisibleColumns;
        break;
    case ScrollCode::PageDown:
        // The first column past the visible ones becomes the left one, capped at the last column;
        // CalcVisibleColumns then sets the count and may pull one column back in.
        m_nLeftColumn = std::min(m_nLeftColumn + m_nVisibleColumns, lastColumn);
        break;
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack:
        // The bar may offer one position past the last column.
        m_nLeftColumn = static_cast<std::uint32_t>(std::clamp<long long>(position, 0, lastColumn));
        break;
    case ScrollCode::Top: m_nLeftColumn = 0; break;
    case ScrollCode::Bottom: m_nLeftColumn = lastColumn; break;
    }
    // Recomputed for every code, and the page is stored even while dragging, since the number of
    // whole columns depends on which column comes first.
    CalcVisibleColumns(m_nClientWidth);
    m_hScroll.page = m_nVisibleColumns;
    if (code == ScrollCode::ThumbTrack)
        return ScrollResult::ScrolledTrack;
    m_hScroll.pos = m_nLeftColumn;
    return ScrollResult::Scrolled;
}

} // namespace marvex
