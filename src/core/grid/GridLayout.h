#pragma once

#include <cstdint>
#include <vector>

namespace marvex
{

// A rectangle in the view's pixels; right and bottom are exclusive.
struct GridRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const GridRect&) const = default;
};

// A scroll bar as the grid sets it: a range, a page and a position. The
// thumb can go as far as max - page + 1.
struct ScrollInfo
{
    long long min = 0;
    long long max = 0;
    long long page = 0;
    long long pos = 0;

    long long LastThumbPosition() const { return max - page + 1 > min ? max - page + 1 : min; }
    bool operator==(const ScrollInfo&) const = default;
};

// One piece of the grid to repaint after a move.
struct GridPaint
{
    enum class Kind
    {
        Cell,
        RowHeader,
        ColumnHeader
    };
    Kind kind;
    std::uint32_t row = 0;
    std::uint32_t column = 0;

    bool operator==(const GridPaint&) const = default;
};

// What a move of the current cell asks of the view.
struct CellMove
{
    bool changed = false;  // false: the cell stayed, nothing to do (an editor stays open)
    bool scrolled = false; // true: scroll bars moved, repaint everything
    // When it did not scroll: the pieces to repaint, in this order.
    std::vector<GridPaint> paints;
};

enum class GridKey
{
    PageUp,
    PageDown,
    Left,
    Up,
    Right,
    Down,
    Home,        // first column
    End,         // last column
    FirstRecord, // same column
    LastRecord
};

// The scroll bar requests, numbered as the classic scroll bar codes.
enum class ScrollCode
{
    LineUp = 0, // line left for the horizontal bar
    LineDown = 1,
    PageUp = 2,
    PageDown = 3,
    ThumbPosition = 4,
    ThumbTrack = 5,
    Top = 6,
    Bottom = 7,
};

// How a scroll ended.
enum class ScrollResult
{
    None,         // at the end already: no change, no repaint
    Scrolled,     // scroll bar and whole view to be redrawn
    ScrolledTrack // the thumb is being dragged: redraw the view, leave the bar alone
};

// Sizes of the grid for the font it is drawn in. The designed sizes were
// made for a font whose average character is kDesignCharWidth pixels wide
// and whose lines are kDesignLineHeight high; a wider font widens every
// column in the same proportion, and a column whose widest text (heading or
// value, in pixels of the font) would still be cut grows until it fits.
struct GridFontSizes
{
    static constexpr int kDesignCharWidth = 6;
    static constexpr int kDesignLineHeight = 13;

    std::vector<int> widths;
    int rowHeight = 20;
    int headerHeight = 20;
    int rowHeaderWidth = 50;
};

// designed: the column widths as made; needs: per column the width of the
// widest text it must show whole, without the margins; numberNeed: the same
// for the record numbers. Never narrower than designed.
GridFontSizes FitGridToFont(const std::vector<int>& designed, const std::vector<int>& needs,
                            int numberNeed, int averageCharWidth, int lineHeight);

// The grid's arithmetic without drawing: which rows and columns a window of
// a given size shows, where each cell lies, where a click lands, and how keys
// and scroll bars move the current cell and the scroll position.
class CGridLayout
{
public:
    static constexpr int kMarginLeft = 5;
    static constexpr int kMarginTop = 2;
    static constexpr int kMarginRight = 5;
    static constexpr int kMarginBottom = 2;

    // The widths of the applied column set; the current cell and the scroll
    // position are kept.
    void SetColumnWidths(std::vector<int> widths);
    std::uint32_t GetColumnCount() const { return static_cast<std::uint32_t>(m_widths.size()); }
    int GetColumnWidth(std::uint32_t column) const { return m_widths[column]; }
    void SetRowCount(std::uint32_t count) { m_nRowCount = count; }

    // Lays the grid out for a client area; false (and no change) when it is empty.
    bool OnSize(int cx, int cy);
    void CalcVisibleColumns(int clientWidth);

    // Geometry of the visible part. Cells and headings of rows and columns
    // before the first visible ones have no place.
    int ColumnLeft(std::uint32_t column) const;
    int RowTop(std::uint32_t row) const;
    // The fill of a cell: its right and bottom pixel lines are the grid's.
    GridRect CellRect(std::uint32_t row, std::uint32_t column) const;
    GridRect ColumnHeaderRect(std::uint32_t column) const;
    GridRect RowHeaderRect(std::uint32_t row) const;
    GridRect CornerRect() const;
    static GridRect TextRect(const GridRect& rect);
    bool IsRowVisible(std::uint32_t row) const;
    // A whole column in view. The column cut by the window's right edge is
    // drawn but not visible in this sense: the keys, the scroll bar and the
    // editor count whole columns only, and moving onto it scrolls it whole.
    bool IsColumnVisible(std::uint32_t column) const;
    // A column drawn at all: a whole one, or the one cut at the right edge.
    bool IsColumnDrawn(std::uint32_t column) const;
    std::uint32_t DrawnColumns() const { return m_nVisibleColumns + (m_bClippedColumn ? 1 : 0); }
    // The right edge of the drawn columns: beyond the window when one is cut.
    int DrawnRight() const;

    // Where a left click moves the current cell; false when the click lands
    // right of the drawn columns, below the last row or on the corner.
    bool HitTest(int x, int y, std::uint32_t& row, std::uint32_t& column) const;

    CellMove SetCurrentCell(std::uint32_t row, std::uint8_t column);
    // Brings a current cell that the scroll bars left out of view back into
    // it; false when it is in view already.
    bool ScrollToCurrent();
    // The moves of the arrow and page keys; nothing at the first row or column.
    CellMove MoveByKey(GridKey key);
    ScrollResult OnVScroll(ScrollCode code, long long position = 0);
    ScrollResult OnHScroll(ScrollCode code, long long position = 0);
    // The mouse wheel: rows down (positive) or up, no further than the last
    // full page; columns right or left. The current cell stays.
    ScrollResult ScrollRows(long long rows);
    ScrollResult ScrollColumns(long long columns);

    // A range of records selected from an anchor row to the current row;
    // there is none until a move extends one, and a plain move drops it.
    bool HasSelection() const { return m_bSelection; }
    void AnchorSelection();
    void ClearSelection() { m_bSelection = false; }
    std::uint32_t SelectionFirst() const;
    std::uint32_t SelectionLast() const;
    bool IsRowSelected(std::uint32_t row) const;

    int m_nHeaderHeight = 20;
    int m_nRowHeaderWidth = 50;
    int m_nRowHeight = 20;

    std::uint32_t m_nRowCount = 0;
    std::uint32_t m_nTopRow = 0;
    std::uint32_t m_nLeftColumn = 0;
    std::uint32_t m_nVisibleRows = 0;
    std::uint32_t m_nVisibleColumns = 0;
    // After the whole columns, one more begins inside the window and is cut
    // at its edge.
    bool m_bClippedColumn = false;
    std::uint32_t m_nCurrentRow = 0;
    std::uint32_t m_nCurrentColumn = 0;
    GridRect m_rcData;
    ScrollInfo m_vScroll;
    ScrollInfo m_hScroll;
    int m_nClientWidth = 0;
    int m_nClientHeight = 0;

private:
    void ScrollTo(std::uint32_t row, std::uint32_t column);

    std::vector<int> m_widths;
    bool m_bSelection = false;
    std::uint32_t m_nAnchorRow = 0;
};

} // namespace marvex
