/*
 * Shows a table document as a scrolling grid of records with heading row and record numbers, and
 * lets the user move, select, edit, copy, cut, paste, undo and search in it. Geometry, the current
 * cell, the record selection and both scroll states live in m_layout; each mouse, key, wheel and
 * scroll-bar event is turned into a layout call, and the view then copies the layout's scroll
 * state into the Qt bars and repaints. Reading a cell always means SelectRecord on the document
 * first, then GetField or a column's getText on that record. At most one cell editor is open, in
 * m_pEditor, and any move, scroll or table change closes it. Changes to records go through the
 * document's history, after which ShowStep or RefreshLayout lays the grid out again and tells the
 * other views.
 */
#include "TableView.h"

#include "CellEditor.h"
#include "GridFont.h"
#include "res/StringTable.h"
#include "table/CellInput.h"
#include "table/TableClipboard.h"
#include "table/TableDoc.h"
#include "table/TableHistory.h"
#include "text/QtText.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <qdrawutil.h>

#include <algorithm>
#include <climits>

namespace marvex
{
namespace
{

// Keeps scroll values that the layout holds as long long within what Qt's int-based scroll bars
// take: 3,000,000,000 becomes INT_MAX, and anything below INT_MIN becomes INT_MIN.
int ClampInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Maps a column's alignment to Qt's horizontal flag; any value other than Centre and Right falls
// to the left.
Qt::Alignment CellAlignment(CellAlign align)
{
    switch (align)
    {
    case CellAlign::Centre: return Qt::AlignHCenter;
    case CellAlign::Right: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

// A cell text on one line of the copy: its own tabs and breaks would split it.
QString CopyCell(const std::u16string& text)
{
    // For example, a note of "a\tb" is copied as "a b", so the row keeps exactly one tab between
    // columns.
    QString cell = ToQString(text);
    for (QChar& ch : cell)
        if (ch == u'\t' || ch == u'\n' || ch == u'\r')
            ch = u' ';
    return cell;
}

} // namespace

// The history observer, the document's view list and the scroll-bar connections are all set up
// here and undone in the destructor; the column set is applied before the row count is given to
// the layout.
CTableView::CTableView(CTableDoc* document, char16_t decimalSeparator, Questions questions,
                       QWidget* parent)
    : QAbstractScrollArea(parent), m_pDocument(document), m_chDecimal(decimalSeparator),
      m_questions(std::move(questions))
{
    // The Edit menu's undo and redo follow the table's history.
    m_nHistoryObserver =
        m_pDocument->GetHistory().AddObserver({{}, [this] { emit StatusChanged(); }});
    // Every pixel is painted by the grid; nothing is erased first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Scroll bars are always shown, so the viewport's size does not change as rows are added or
    // removed.
    viewport()->setAutoFillBackground(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // StrongFocus lets both Tab and a click bring the keyboard to the grid.
    setFocusPolicy(Qt::StrongFocus);
    // Every bar action (arrows, page clicks, dragging, the ends) goes through OnScrollAction,
    // which turns it into a layout scroll code.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollAction(Qt::Vertical, action); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollAction(Qt::Horizontal, action); });
    // Letting go of the thumb is the final position; dragging only tracks.
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        // The editor is closed before the scroll, because its cell may leave the view.
        EndEdit(false);
        m_layout.OnVScroll(ScrollCode::ThumbPosition, verticalScrollBar()->value());
        ApplyScrollBars();
        RepaintAll();
    });
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        EndEdit(false);
        m_layout.OnHScroll(ScrollCode::ThumbPosition, horizontalScrollBar()->value());
        ApplyScrollBars();
        RepaintAll();
    });
    // Only while the grid or its editor has the keyboard.
    new QShortcut(
        QKeySequence(Qt::CTRL | Qt::Key_F), this, [this] { OnFind(); },
        Qt::WidgetWithChildrenShortcut);
    // Both shortcuts are parented to the view, so Qt deletes them together with it.
    new QShortcut(
        QKeySequence(Qt::Key_F3), this, [this] { OnFindNext(); }, Qt::WidgetWithChildrenShortcut);
    // Registers the view with the document; the destructor takes it off again with RemoveView.
    m_pDocument->AddView(this);
    ApplyColumnSet();
    m_layout.SetRowCount(m_pDocument->GetRecordCount());
}

CTableView::~CTableView()
{
    // The observer's lambda captures this, so it must be removed before the view is gone.
    m_pDocument->GetHistory().RemoveObserver(m_nHistoryObserver);
    if (m_pEditor)
    {
        // The editor is deleted directly here, unlike in EndEdit, since the view itself is going
        // away.
        delete m_pEditor;
        m_pEditor = nullptr;
    }
    m_pDocument->RemoveView(this);
}

// Chooses the edit or browse column set from the document's mode and measures it with the
// viewport's font: column widths, row height, heading height and the width of the record-number
// strip all come from the same fitting.
void CTableView::ApplyColumnSet()
{
    m_columns = m_pDocument->m_bEditMode ? EditColumns() : BrowseColumns();
    GridFontSizes sizes = FitColumnsToFont(m_columns, viewport()->fontMetrics(), m_chDecimal);
    m_layout.SetColumnWidths(std::move(sizes.widths));
    m_layout.m_nRowHeight = sizes.rowHeight;
    m_layout.m_nHeaderHeight = sizes.headerHeight;
    m_layout.m_nRowHeaderWidth = sizes.rowHeaderWidth;
}

// A new font changes every measured size, so the editor is closed and the whole layout is rebuilt
// from the new metrics.
void CTableView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
    {
        EndEdit(false);
        Relayout();
        viewport()->update();
    }
}

// Order matters: the widths and row count are set before OnSize, which works out the visible rows
// and columns from them, and the bars are set from the result.
void CTableView::Relayout()
{
    ApplyColumnSet();
    m_layout.SetRowCount(m_pDocument->GetRecordCount());
    m_layout.OnSize(viewport()->width(), viewport()->height());
    ApplyScrollBars();
    emit StatusChanged();
}

// Called when the table changes through another view or the history; the full rebuild follows the
// new record count and mode.
void CTableView::OnUpdate(IDocumentView*, long)
{
    // Records or columns may have moved under an open editor: its record
    // may be another now, so the units answer stays as given.
    m_bUnitStepOpen = false;
    EndEdit(false);
    Relayout();
    viewport()->update();
}

// Lays out and repaints this view at once, then passes the change to every other view of the
// document except this one.
void CTableView::RefreshLayout()
{
    Relayout();
    RepaintAll();
    m_pDocument->UpdateAllViews(this);
}

// The row count is refreshed here too, since a resize may arrive before any update after records
// changed.
void CTableView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_layout.SetRowCount(m_pDocument->GetRecordCount());
    // OnSize reports whether the scroll state changed; only then are the bars written.
    if (m_layout.OnSize(viewport()->width(), viewport()->height()))
        ApplyScrollBars();
    // The layout may pull rows or columns in: the editor follows its cell,
    // or goes when the cell is out of sight.
    if (m_pEditor)
    {
        const std::uint32_t row = m_layout.m_nCurrentRow;
        const std::uint32_t column = m_layout.m_nCurrentColumn;
        if (m_layout.IsRowVisible(row) && m_layout.IsColumnVisible(column))
            m_pEditor->setGeometry(ToQRect(CGridLayout::TextRect(m_layout.CellRect(row, column))));
        else
            EndEdit(false);
    }
}

// While m_bSettingBars is set, OnScrollAction ignores bar actions, so values written here do not
// feed back into the layout as user scrolls.
void CTableView::ApplyScrollBars()
{
    m_bSettingBars = true;
    const auto apply = [](QScrollBar* bar, const ScrollInfo& info) {
        // The bar's maximum is the last position the thumb can take, not the last row or column,
        // so the bar ends where the final page begins.
        bar->setRange(ClampInt(info.min), ClampInt(info.LastThumbPosition()));
        bar->setPageStep(std::max(1, ClampInt(info.page)));
        bar->setValue(ClampInt(info.pos));
        // Shown but disabled when everything fits.
        bar->setEnabled(info.max - info.min + 1 > info.page);
    };
    apply(verticalScrollBar(), m_layout.m_vScroll);
    apply(horizontalScrollBar(), m_layout.m_hScroll);
    m_bSettingBars = false;
}

// The base class reacts to bar value changes by itself; this empty override leaves all scrolling
// to the layout and the repaints that follow it.
void CTableView::scrollContentsBy(int, int)
{
    // The grid scrolls by rows and columns and repaints itself.
}

void CTableView::OnScrollAction(Qt::Orientation orientation, int action)
{
    // Actions caused by the view's own writes to the bars are dropped.
    if (m_bSettingBars)
        return;
    ScrollCode code;
    switch (action)
    {
    case QAbstractSlider::SliderSingleStepSub: code = ScrollCode::LineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: code = ScrollCode::LineDown; break;
    case QAbstractSlider::SliderPageStepSub: code = ScrollCode::PageUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = ScrollCode::PageDown; break;
    case QAbstractSlider::SliderToMinimum: code = ScrollCode::Top; break;
    case QAbstractSlider::SliderToMaximum: code = ScrollCode::Bottom; break;
    // isSliderDown tells a drag, which only tracks, from a wheel turn over the bar, which is a
    // final position at once.
    case QAbstractSlider::SliderMove:
        // The wheel over the bar moves it too, with no drag to finish.
        code = (orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar())
                       ->isSliderDown()
                   ? ScrollCode::ThumbTrack
                   : ScrollCode::ThumbPosition;
        break;
    default: return;
    }
    // Each scroll closes the editor, since its cell may scroll out of view.
    EndEdit(false);
    QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    // sliderPosition is passed rather than value, because during a drag the value may not have
    // followed the thumb yet.
    const ScrollResult result = orientation == Qt::Vertical
                                    ? m_layout.OnVScroll(code, bar->sliderPosition())
                                    : m_layout.OnHScroll(code, bar->sliderPosition());
    const ScrollInfo& info = orientation == Qt::Vertical ? m_layout.m_vScroll : m_layout.m_hScroll;
    m_bSettingBars = true;
    // The page step is set again because the layout's page can change with the scroll position.
    bar->setPageStep(std::max(1, ClampInt(info.page)));
    // The bar moves as the grid says, not by its own step.
    if (result != ScrollResult::ScrolledTrack)
        bar->setSliderPosition(ClampInt(info.pos));
    m_bSettingBars = false;
    // Repaints only when the layout reports that something moved.
    if (result != ScrollResult::None)
        RepaintAll();
}

// The event is always accepted, also while an editor is open, so the wheel never reaches the
// parent widgets.
void CTableView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    // A scroll would take the editor's cell away and its text with it.
    if (m_pEditor)
        return;
    QPoint delta = event->angleDelta();
    // Shift turns the wheel sideways, as elsewhere.
    if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    // Fine-grained wheels send parts of a notch: they add up to one.
    m_wheelRemainder += delta;
    // QWheelEvent::DefaultDeltasPerStep is 120 per notch; two events of 60 make one notch with
    // nothing left over. Division truncates toward zero, so -200 gives -1 notch and keeps -80 for
    // the next event.
    const int notchesY = m_wheelRemainder.y() / QWheelEvent::DefaultDeltasPerStep;
    const int notchesX = m_wheelRemainder.x() / QWheelEvent::DefaultDeltasPerStep;
    m_wheelRemainder -= QPoint(notchesX, notchesY) * QWheelEvent::DefaultDeltasPerStep;
    bool scrolled = false;
    if (notchesY != 0)
        scrolled |= m_layout.ScrollRows(-static_cast<long long>(notchesY) *
                                        QApplication::wheelScrollLines()) != ScrollResult::None;
    if (notchesX != 0)
        scrolled |= m_layout.ScrollColumns(-notchesX) != ScrollResult::None;
    if (!scrolled)
        return;
    ApplyScrollBars();
    RepaintAll();
}

// repaint paints at once rather than queuing an update, so the grid is current before the next
// step of the caller runs.
void CTableView::RepaintAll()
{
    viewport()->repaint();
}

// GridRect's right and bottom lie one past the last pixel while QRect's corners are inclusive:
// left 10 and right 20 give a QRect of width 10.
QRect CTableView::ToQRect(const GridRect& rect) const
{
    return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
}

// The clamped target only decides whether the call is a no-op; the unclamped row and column go to
// the layout. With 10 rows, row 25 targets row 9, and if row 9 is already current nothing happens
// and an open editor stays.
void CTableView::SetCurrentCell(std::uint32_t row, std::uint8_t column)
{
    const std::uint32_t rows = m_layout.m_nRowCount;
    const std::uint32_t columns = m_layout.GetColumnCount();
    const std::uint32_t targetRow = rows == 0 ? 0 : std::min(row, rows - 1);
    const std::uint32_t targetColumn =
        columns == 0 ? 0 : std::min<std::uint32_t>(column, columns - 1);
    if (targetRow == m_layout.m_nCurrentRow && targetColumn == m_layout.m_nCurrentColumn)
        return;
    EndEdit(false);
    ChangeSelection(false, [&] { return m_layout.SetCurrentCell(row, column); });
}

// The move is first tried on a copy of the layout, so the real layout, the selection and the
// editor are left alone when the key leads nowhere.
void CTableView::SetCurrentCellBy(GridKey key, bool extend)
{
    // A move that goes nowhere (the first row, the last column) keeps an
    // open editor; any other closes it first.
    CGridLayout probe = m_layout;
    if (!probe.MoveByKey(key).changed)
        return;
    EndEdit(false);
    ChangeSelection(extend, [&] { return m_layout.MoveByKey(key); });
}

// Runs a move given as a function, after preparing the selection: with extend the selection is
// anchored before the move runs, otherwise it is cleared. The repaint is narrow only when there
// was no selection before and none is being extended.
void CTableView::ChangeSelection(bool extend, const std::function<CellMove()>& move)
{
    // A plain move repaints only what it changed; a move that changes the
    // selected records repaints them all.
    const bool hadSelection = m_layout.HasSelection();
    if (extend)
        m_layout.AnchorSelection();
    else
        m_layout.ClearSelection();
    const CellMove moved = move();
    if (!extend && !hadSelection)
    {
        ApplyMove(moved);
        return;
    }
    if (moved.scrolled)
        ApplyScrollBars();
    RepaintAll();
    emit StatusChanged();
}

// Turns a layout move into paint work: a scroll repaints everything and writes the bars, otherwise
// only the cells and headings that the move lists are repainted.
void CTableView::ApplyMove(const CellMove& move)
{
    if (!move.changed)
        return;
    if (move.scrolled)
    {
        ApplyScrollBars();
        RepaintAll();
    }
    else
    {
        QRegion region;
        for (const GridPaint& paint : move.paints)
        {
            switch (paint.kind)
            {
            case GridPaint::Kind::Cell:
                region += ToQRect(m_layout.CellRect(paint.row, paint.column));
                break;
            case GridPaint::Kind::RowHeader:
                region += ToQRect(m_layout.RowHeaderRect(paint.row));
                break;
            case GridPaint::Kind::ColumnHeader:
                region += ToQRect(m_layout.ColumnHeaderRect(paint.column));
                break;
            }
        }
        // All the listed rectangles are painted in one synchronous pass.
        viewport()->repaint(region);
    }
    // The status line follows the current cell even when nothing had to be repainted.
    emit StatusChanged();
}

// Paints in layers: the data background, then the cells in the damaged region, then the heading
// row, the corner, the record-number strip, the blank areas past the grid, and last the headings
// with the grid lines over them.
void CTableView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRegion region = event->region();
    const QPalette& pal = palette();
    const QRect client = viewport()->rect();
    // The whole columns and the one cut at the window's edge, if any.
    GridRect data = m_layout.m_rcData;
    data.right = m_layout.DrawnRight();
    // Counts the cells drawn in this paint; DrawCell adds one for each.
    m_nCellsPainted = 0;

    painter.fillRect(ToQRect(data), pal.base());
    // Only the cells in the region are read from the table.
    for (std::uint32_t i = 0; i < m_layout.m_nVisibleRows; ++i)
    {
        const std::uint32_t row = m_layout.m_nTopRow + i;
        if (row >= m_layout.m_nRowCount)
            break;
        const QRect rowRect(data.left, m_layout.RowTop(row), data.right - data.left,
                            m_layout.m_nRowHeight);
        // Whole rows outside the damaged region are skipped before any record is read.
        if (!region.intersects(rowRect))
            continue;
        for (std::uint32_t j = 0; j < m_layout.DrawnColumns(); ++j)
        {
            const std::uint32_t column = m_layout.m_nLeftColumn + j;
            if (column >= m_layout.GetColumnCount())
                break;
            const GridRect cell = m_layout.CellRect(row, column);
            // A cell is drawn only when it meets the region and its record can be selected;
            // otherwise it keeps the base fill from above.
            if (region.intersects(QRect(cell.left, cell.top, cell.right - cell.left + 1,
                                        cell.bottom - cell.top + 1)) &&
                m_pDocument->SelectRecord(row))
                DrawCell(painter, row, column);
        }
    }

    const int header = m_layout.m_nHeaderHeight;
    const int numbers = m_layout.m_nRowHeaderWidth;
    painter.fillRect(QRect(0, 0, data.right, header), pal.button());
    qDrawShadePanel(&painter, ToQRect(m_layout.CornerRect()), pal, false, 1);
    painter.fillRect(QRect(0, header, numbers, data.bottom - header), pal.button());
    // The strip right of the last drawn column and the strip below the last row are filled with
    // the base colour, since the opaque viewport erases nothing by itself.
    if (data.right <= client.right())
        painter.fillRect(QRect(QPoint(data.right, 0), client.bottomRight()), pal.base());
    if (data.bottom <= client.bottom())
        painter.fillRect(QRect(QPoint(0, data.bottom), QPoint(data.right - 1, client.bottom())),
                         pal.base());

    const QPen gridPen(pal.color(QPalette::Mid), 0);
    for (std::uint32_t j = 0; j < m_layout.DrawnColumns(); ++j)
    {
        const std::uint32_t column = m_layout.m_nLeftColumn + j;
        const QRect rect = ToQRect(m_layout.ColumnHeaderRect(column));
        DrawColumnHeader(painter, column, rect);
        const int right = rect.right() + 1;
        // A grid line is drawn only where its column ends inside the viewport, so the cut column
        // at the edge gets no line.
        if (right <= client.right() + 1)
        {
            painter.setPen(gridPen);
            painter.drawLine(right - 1, header, right - 1, data.bottom - 1);
        }
    }
    for (std::uint32_t i = 0; i < m_layout.m_nVisibleRows; ++i)
    {
        const std::uint32_t row = m_layout.m_nTopRow + i;
        const QRect rect = ToQRect(m_layout.RowHeaderRect(row));
        DrawRowHeader(painter, row, rect);
        const int bottom = rect.bottom() + 1;
        if (bottom <= client.bottom() + 1)
        {
            painter.setPen(gridPen);
            painter.drawLine(numbers, bottom - 1, data.right - 1, bottom - 1);
        }
    }
}

// Paints one cell by itself as well as from paintEvent: cells before the top row or left column,
// or past the table, are skipped without counting.
void CTableView::DrawCell(QPainter& painter, std::uint32_t row, std::uint32_t column)
{
    if (row >= m_layout.m_nRowCount || column >= m_layout.GetColumnCount() ||
        row < m_layout.m_nTopRow || column < m_layout.m_nLeftColumn)
        return;
    ++m_nCellsPainted;
    const GridRect cell = m_layout.CellRect(row, column);
    const QRect fill = ToQRect(cell);
    const QPalette& pal = palette();
    painter.fillRect(fill, pal.base());
    // A record that cannot be selected leaves the cell blank.
    if (!m_pDocument->SelectRecord(row))
        return;
    const GridColumnDef& def = m_columns.columns[column];
    std::u16string text;
    if (def.getText)
        def.getText(*m_pDocument, def.fieldId, text, kCellTextChars - 1, m_chDecimal);

    QColor textColour = pal.color(QPalette::Text);
    const bool current = row == m_layout.m_nCurrentRow && column == m_layout.m_nCurrentColumn;
    if (!current && m_layout.IsRowSelected(row))
    {
        // Selected records: a light tint of the highlight, the text as usual.
        QColor tint = pal.color(QPalette::Highlight);
        // An alpha of 64 out of 255 keeps the tint light enough for the normal text colour.
        tint.setAlpha(64);
        painter.fillRect(fill, tint);
    }
    // While the editor is open, the current cell is left plain under it. Without focus the current
    // cell is still marked, in button colours, so the place is seen after the window loses the
    // keyboard.
    if (current && !m_pEditor)
    {
        if (hasFocus())
        {
            painter.fillRect(fill, pal.highlight());
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = fill;
            focus.backgroundColor = pal.color(QPalette::Highlight);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
            textColour = pal.color(QPalette::HighlightedText);
        }
        else
        {
            painter.fillRect(fill, pal.button());
            textColour = pal.color(QPalette::ButtonText);
        }
    }
    const QRect textRect = ToQRect(CGridLayout::TextRect(cell));
    painter.setPen(textColour);
    // Text wider than the cell is cut with an ellipsis on the right instead of running into the
    // next column.
    const QString shown =
        painter.fontMetrics().elidedText(ToQString(text), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::TextSingleLine | CellAlignment(def.align),
                     shown);
}

void CTableView::DrawRaised(QPainter& painter, const QRect& rect, bool current)
{
    // The current column's heading and the current row's number stand out.
    if (current)
        qDrawWinPanel(&painter, rect, palette(), false);
    else
        qDrawShadePanel(&painter, rect, palette(), false, 1);
}

// Draws a column's heading with its title from the string table, centred; the current column's
// heading gets the stronger panel and its text shifted one pixel up and left.
void CTableView::DrawColumnHeader(QPainter& painter, std::uint32_t column, const QRect& rect)
{
    const bool current = column == m_layout.m_nCurrentColumn;
    DrawRaised(painter, rect, current);
    QRect text = ToQRect(CGridLayout::TextRect(m_layout.ColumnHeaderRect(column)));
    if (current)
        text.translate(-1, -1);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine,
                     ToQString(LoadString(m_columns.columns[column].titleId)));
}

// Draws a record number, counted from 1; widening to qulonglong before adding 1 keeps the largest
// row index from wrapping to 0.
void CTableView::DrawRowHeader(QPainter& painter, std::uint32_t row, const QRect& rect)
{
    const bool current = row == m_layout.m_nCurrentRow;
    DrawRaised(painter, rect, current);
    QRect text = ToQRect(CGridLayout::TextRect(m_layout.RowHeaderRect(row)));
    if (current)
        text.translate(-1, -1);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::number(static_cast<qulonglong>(row) + 1));
}

// Return opens the editor, or commits an open one; Escape closes it without saving. Ctrl with Home
// or End jumps to the first or last record; keys not listed are ignored so the parent widgets can
// use them.
void CTableView::keyPressEvent(QKeyEvent* event)
{
    // Shift with a move selects the records on the way.
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    GridKey key;
    switch (event->key())
    {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_pEditor)
            EndEdit(true);
        else
            BeginEdit();
        return;
    case Qt::Key_Escape: EndEdit(false); return;
    case Qt::Key_PageUp: key = GridKey::PageUp; break;
    case Qt::Key_PageDown: key = GridKey::PageDown; break;
    case Qt::Key_Left: key = GridKey::Left; break;
    case Qt::Key_Up: key = GridKey::Up; break;
    case Qt::Key_Right: key = GridKey::Right; break;
    case Qt::Key_Down: key = GridKey::Down; break;
    case Qt::Key_Home: key = control ? GridKey::FirstRecord : GridKey::Home; break;
    case Qt::Key_End: key = control ? GridKey::LastRecord : GridKey::End; break;
    default: event->ignore(); return;
    }
    SetCurrentCellBy(key, extend);
}

// Focus is taken before the hit test, so a click on a heading or past the grid still gives the
// keyboard to the grid.
void CTableView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    const QPoint at = event->position().toPoint();
    if (!m_layout.HitTest(at.x(), at.y(), row, column))
        return;
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // A plain click on the current cell drops a selection all the same.
    if (!extend && m_layout.HasSelection())
    {
        m_layout.ClearSelection();
        RepaintAll();
    }
    // A plain click goes through SetCurrentCell, which does nothing when the clicked cell is
    // already current.
    if (!extend)
    {
        SetCurrentCell(row, static_cast<std::uint8_t>(column));
        return;
    }
    // A Shift click always closes the editor and extends the selection to the clicked record.
    EndEdit(false);
    ChangeSelection(
        true, [&] { return m_layout.SetCurrentCell(row, static_cast<std::uint8_t>(column)); });
}

void CTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        BeginEdit();
}

// The current cell is drawn differently with and without focus, so it alone is repainted when
// focus comes or goes.
void CTableView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    const std::uint32_t row = m_layout.m_nCurrentRow;
    const std::uint32_t column = m_layout.m_nCurrentColumn;
    if (m_layout.IsRowVisible(row) && m_layout.IsColumnDrawn(column))
        viewport()->repaint(ToQRect(m_layout.CellRect(row, column)));
}

void CTableView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    const std::uint32_t row = m_layout.m_nCurrentRow;
    const std::uint32_t column = m_layout.m_nCurrentColumn;
    if (m_layout.IsRowVisible(row) && m_layout.IsColumnDrawn(column))
        viewport()->repaint(ToQRect(m_layout.CellRect(row, column)));
}

bool CTableView::IsEditMode() const
{
    return m_pDocument->m_bEditMode != 0;
}

// Reads the record's one-byte FIELD_D4 of the current record; 1 selects the metres label and the
// metres reading of typed lengths, any other value millimetres. A record that cannot be selected
// gives 0.
std::uint8_t CTableView::CurrentLengthUnitDigit() const
{
    std::uint8_t digit = 0;
    if (m_pDocument->SelectRecord(m_layout.m_nCurrentRow))
        m_pDocument->GetField(FIELD_D4, &digit, 1);
    return digit;
}

// m_beep, when set, takes the place of the system beep.
void CTableView::Beep()
{
    if (m_beep)
        m_beep();
    else
        QApplication::beep();
}

// Returns -1 when no question is set, which BeginEdit treats as a cancelled question.
int CTableView::AskUnit(int offered)
{
    return m_questions.lengthUnit ? m_questions.lengthUnit(offered) : -1;
}

// Opens an editor over the current cell, only in edit mode, with no editor already open, and on a
// record whose FIELD_D2 byte is 2. Returns false when any check fails or the unit question is
// cancelled.
bool CTableView::BeginEdit()
{
    if (!IsEditMode() || m_pEditor)
        return false;
    const std::uint32_t row = m_layout.m_nCurrentRow;
    if (!m_pDocument->SelectRecord(row))
        return false;
    std::uint8_t kind = 0;
    m_pDocument->GetField(FIELD_D2, &kind, 1);
    // Only coordinate records can be edited.
    if (kind != 2)
    {
        Beep();
        return false;
    }
    const GridColumnDef& column = m_columns.columns[m_layout.m_nCurrentColumn];
    m_bUnitStepOpen = false;
    // When the document's length unit is 0xFF and the column holds an editable length, the user is
    // asked for a unit first, and the answer is stored through the history.
    if (m_pDocument->m_nLengthUnit == 0xFF && IsEditableLengthField(column.fieldId))
    {
        // The unit the record holds is offered: Enter through the question
        // then changes nothing.
        const int unit = AskUnit(UnitToPreselect(*m_pDocument, row));
        if (unit < 0)
            return false;
        // Whether ChooseUnit left an open history step is kept, so that EndEdit without commit can
        // cancel it again.
        m_bUnitStepOpen =
            m_pDocument->GetHistory().ChooseUnit(row, static_cast<std::uint8_t>(unit));
        RepaintAll();
        m_pDocument->UpdateAllViews(this);
        emit StatusChanged();
    }
    // A cell that the scroll bars left out of view comes back first, so the
    // editor lies over it.
    if (m_layout.ScrollToCurrent())
    {
        ApplyScrollBars();
        RepaintAll();
    }
    std::u16string text;
    // The record is selected again because the repaints and view updates above select other
    // records while they paint.
    if (m_pDocument->SelectRecord(row) && column.getText)
        column.getText(*m_pDocument, column.fieldId, text, kCellTextChars - 1, m_chDecimal);
    const GridRect cell = m_layout.CellRect(row, m_layout.m_nCurrentColumn);
    const GridRect inner = CGridLayout::TextRect(cell);
    // Each editor gets a new serial, which OnEditorKey compares to drop calls from editors already
    // closed.
    m_pEditor = new CCellEditor(this, column, m_chDecimal, ++m_nEditorSerial);
    m_pEditor->setText(ToQString(text));
    // Typed where the cell shows it: numbers on the right.
    m_pEditor->setAlignment(CellAlignment(column.align) | Qt::AlignVCenter);
    m_pEditor->setGeometry(ToQRect(inner));
    // ShowEditorUnit sizes its label from the editor's width, so it must run after setGeometry.
    if (IsEditableLengthField(column.fieldId))
        ShowEditorUnit();
    m_pEditor->selectAll();
    m_pEditor->show();
    m_pEditor->setFocus(Qt::OtherFocusReason);
    viewport()->repaint(ToQRect(cell));
    return true;
}

// The label is a child of the editor, so it goes with the editor when the editor is deleted.
void CTableView::ShowEditorUnit()
{
    // The unit typed lengths are read in, at the editor's right end.
    auto* unit = new QLabel(
        ToQString(LoadString(CurrentLengthUnitDigit() == 1 ? IDS_UNIT_METRES_SHORT
                                                           : IDS_UNIT_MILLIMETRES_SHORT)),
        m_pEditor);
    unit->setObjectName(QStringLiteral("unit"));
    unit->setTextFormat(Qt::PlainText);
    unit->setEnabled(false); // drawn greyed: a hint, not text of the cell
    const int width = unit->sizeHint().width() + 2;
    // The right text margin keeps typed text from running under the label.
    m_pEditor->setTextMargins(0, 0, width, 0);
    unit->setGeometry(m_pEditor->width() - width, 0, width, m_pEditor->height());
    unit->show();
}

// Closes the editor, storing its text when commit is set. Returns false, with the editor still
// open, when there is no editor, the record cannot be selected, or a typed length cannot be read;
// otherwise true.
bool CTableView::EndEdit(bool commit)
{
    if (!m_pEditor)
        return false;
    if (commit)
    {
        const GridColumnDef& column = m_pEditor->Column();
        // The typed text is cut to one less than kCellTextChars, the length the cells show.
        const QString typed = m_pEditor->text().left(kCellTextChars - 1);
        const std::uint32_t row = m_layout.m_nCurrentRow;
        if (!m_pDocument->SelectRecord(row))
            return false;
        CTableHistory& history = m_pDocument->GetHistory();
        if (column.fieldId == FIELD_NAME || column.fieldId == FIELD_NOTE)
        {
            std::u16string text = ToU16(typed);
            // The closing zero is stored with the text.
            text.push_back(0);
            history.SetField(row, column.fieldId, text.data(), kCellTextChars);
        }
        else if (IsEditableLengthField(column.fieldId))
        {
            std::int32_t millimetres = 0;
            const std::u16string_view text = ToU16View(typed);
            // A value the table cannot hold is refused; the editor stays.
            // Read in the unit the cell was shown and typed in: the record's
            // own. Enter on an unchanged cell then changes nothing.
            if (!ParseTypedLength(text, CurrentLengthUnitDigit(), m_chDecimal, millimetres))
            {
                Beep();
                return false;
            }
            // The length is stored as a 32-bit count of millimetres, whatever unit it was typed
            // in.
            history.SetField(row, column.fieldId, &millimetres, sizeof millimetres);
        }
    }
    else if (m_bUnitStepOpen && m_pDocument->GetHistory().CancelOpenStep())
    {
        // Escape: the record as it was, its unit digit too.
        RepaintAll();
        emit StatusChanged();
    }
    m_bUnitStepOpen = false;
    // m_pEditor is cleared before the focus moves, so a focus-loss call from the editor reaching
    // OnEditorKey finds no open editor and does nothing.
    CCellEditor* editor = m_pEditor;
    m_pEditor = nullptr;
    // Also while the window is not active (a dialog has just closed): the
    // keys must find the grid when it is active again.
    if (editor->hasFocus() || window()->focusWidget() == editor)
        setFocus(Qt::OtherFocusReason);
    editor->hide();
    // deleteLater defers deletion to the event loop, so the editor is not destroyed while one of
    // its own handlers may still be running.
    editor->deleteLater();
    const std::uint32_t row = m_layout.m_nCurrentRow;
    const std::uint32_t column = m_layout.m_nCurrentColumn;
    // The cell is repainted so the current-cell marking, hidden while editing, comes back.
    if (m_layout.IsRowVisible(row) && m_layout.IsColumnDrawn(column))
        viewport()->repaint(ToQRect(m_layout.CellRect(row, column)));
    // Other windows on the same table show the new value.
    if (commit)
        m_pDocument->UpdateAllViews(this);
    return true;
}

void CTableView::OnEditorKey(int key, unsigned serial)
{
    // A key or focus loss of an editor already closed finds nothing to do,
    // also when another editor is open by now.
    if (!m_pEditor || m_pEditor->Serial() != serial)
        return;
    // Any other key is left to the editor.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        EndEdit(true);
    else if (key == Qt::Key_Escape)
        EndEdit(false);
}

void CTableView::OnEditMode()
{
    EndEdit(false);
    // Flips the document between edit and browse mode; RefreshLayout then applies the other column
    // set in every view.
    m_pDocument->m_bEditMode = m_pDocument->m_bEditMode ? 0 : 1;
    RefreshLayout();
}

void CTableView::OnInsertRecord()
{
    EndEdit(false);
    // The selected records would no longer be the ones the user chose.
    m_layout.ClearSelection();
    // Selects the current record before the insert, since the history works on the selected
    // record.
    m_pDocument->SelectRecord(m_layout.m_nCurrentRow);
    if (!m_pDocument->GetHistory().InsertRecord())
    {
        if (m_pDocument->IsFull())
            ShowMessage(ToQString(FormatString(IDS_RECORD_LIMIT, {static_cast<unsigned long long>(
                                                                     CTableDoc::kMaxRecords)})),
                        MessageKind::Warning);
        else
            Beep();
        return;
    }
    RefreshLayout();
    // The new record follows the current one, so the cursor moves down one row, to the first
    // column.
    SetCurrentCell(m_layout.m_nCurrentRow + 1, 0);
}

void CTableView::OnDeleteRecord()
{
    EndEdit(false);
    m_layout.ClearSelection();
    // The current record is the one deleted.
    m_pDocument->SelectRecord(m_layout.m_nCurrentRow);
    // The last record is never deleted; no question is asked.
    m_pDocument->GetHistory().DeleteRecord();
    RefreshLayout();
    // When the last record was deleted, the cursor moves up to the new last one, keeping its
    // column.
    if (m_layout.m_nCurrentRow >= m_layout.m_nRowCount && m_layout.m_nRowCount > 0)
        SetCurrentCell(m_layout.m_nRowCount - 1,
                       static_cast<std::uint8_t>(m_layout.m_nCurrentColumn));
}

// Does nothing when no message callback is set.
void CTableView::ShowMessage(const QString& text, MessageKind kind)
{
    if (m_questions.message)
        m_questions.message(text, kind);
}

// Builds plain text of the selected records: one line per record, cells separated by tabs, each
// line ended with a newline. Two columns and three records give three lines of one tab each.
QString CTableView::CopyText() const
{
    QString copied;
    const std::uint32_t count = m_pDocument->GetRecordCount();
    // With no records count - 1 wraps around, but the loop's count > 0 test stops before any row
    // is read.
    const std::uint32_t last = std::min(m_layout.SelectionLast(), count - 1);
    for (std::uint32_t row = m_layout.SelectionFirst(); count > 0 && row <= last; ++row)
    {
        if (!m_pDocument->SelectRecord(row))
            break;
        for (unsigned c = 0; c < m_columns.count; ++c)
        {
            const GridColumnDef& column = m_columns.columns[c];
            std::u16string text;
            if (column.getText)
                column.getText(*m_pDocument, column.fieldId, text, kCellTextChars - 1, m_chDecimal);
            if (c > 0)
                copied += u'\t';
            copied += CopyCell(text);
        }
        copied += u'\n';
    }
    return copied;
}

// While editing, Copy copies the editor's selected text. Otherwise the clipboard gets both the
// tab-separated text and the exact records under kRecordsMimeType; the clipboard takes ownership
// of the mime data.
void CTableView::Copy()
{
    if (m_pEditor)
    {
        m_pEditor->copy();
        return;
    }
    auto* data = new QMimeData;
    data->setText(CopyText());
    const std::uint32_t count = m_pDocument->GetRecordCount();
    if (count > 0)
    {
        const std::string exact = CopyRecordsExact(*m_pDocument, m_layout.SelectionFirst(),
                                                   std::min(m_layout.SelectionLast(), count - 1));
        data->setData(QString::fromLatin1(kRecordsMimeType), QByteArray::fromStdString(exact));
    }
    QApplication::clipboard()->setMimeData(data);
}

// Does nothing outside edit mode. The records are copied first, then deleted as one history step.
void CTableView::Cut()
{
    if (!IsEditMode())
        return;
    EndEdit(false);
    const std::uint32_t count = m_pDocument->GetRecordCount();
    if (count == 0)
        return;
    const std::uint32_t first = m_layout.SelectionFirst();
    const std::uint32_t last = std::min(m_layout.SelectionLast(), count - 1);
    // The table keeps one record: all of them cannot be cut, only copied.
    if (last - first + 1 >= count)
    {
        Beep();
        return;
    }
    // The editor is already closed here, so Copy takes the records, not editor text.
    Copy();
    if (!m_pDocument->GetHistory().DeleteRecords(first, last - first + 1, HistoryKind::CutRecords))
    {
        Beep();
        return;
    }
    ShowStep(first, HistoryPlace::kNoField);
}

// True in edit mode when the clipboard holds either this program's record format or plain text.
bool CTableView::CanPaste() const
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return IsEditMode() && data &&
           (data->hasFormat(QString::fromLatin1(kRecordsMimeType)) || data->hasText());
}

void CTableView::Paste()
{
    if (m_pEditor)
    {
        m_pEditor->paste();
        return;
    }
    if (!CanPaste())
        return;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const PasteTarget target = MakePasteTarget(*m_pDocument, ColumnSpan(m_columns), m_chDecimal);
    const QString ours = QString::fromLatin1(kRecordsMimeType);
    // The exact record format is preferred over the text that comes with it.
    PasteResult result = data->hasFormat(ours)
                             ? ParsePastedRecords(data->data(ours).toStdString(), target)
                             : ParsePastedText(ToU16View(data->text()), target);
    if (result.refused)
    {
        ShowMessage(ToQString(result.refusal), MessageKind::Warning);
        return;
    }
    // The report lists rows that could not be taken. With no good rows it is only shown; with
    // some, the user is asked whether to paste the good ones, and without a question callback
    // nothing is pasted.
    const std::vector<std::u16string> report = result.Report();
    if (!report.empty())
    {
        QStringList lines;
        for (const std::u16string& line : report)
            lines << ToQString(line);
        if (result.records.empty())
        {
            ShowMessage(lines.join(u'\n'), MessageKind::Warning);
            return;
        }
        lines.prepend(ToQString(
            FormatString(IDS_PASTE_GOOD_OF, {static_cast<unsigned long long>(result.records.size()),
                                             static_cast<unsigned long long>(result.rows)})));
        if (!m_questions.pasteGoodRows || !m_questions.pasteGoodRows(lines.join(u'\n')))
            return;
    }
    if (result.records.empty())
        return;
    const std::uint32_t count = m_pDocument->GetRecordCount();
    // Records go after the current one: with 10 records and row 9 current, at is 10 and they are
    // appended.
    const std::uint32_t at = count == 0 ? 0 : std::min(m_layout.m_nCurrentRow + 1, count);
    if (!m_pDocument->GetHistory().InsertRecords(at, std::move(result.records)))
    {
        Beep();
        return;
    }
    ShowStep(at, HistoryPlace::kNoField);
}

// Undo and Redo both close the editor first, beep when there is no step, and show the place the
// step changed.
void CTableView::Undo()
{
    EndEdit(false);
    HistoryPlace place;
    if (!m_pDocument->GetHistory().Undo(&place))
    {
        Beep();
        return;
    }
    ShowStep(place.record, place.fieldId);
}

void CTableView::Redo()
{
    EndEdit(false);
    HistoryPlace place;
    if (!m_pDocument->GetHistory().Redo(&place))
    {
        Beep();
        return;
    }
    ShowStep(place.record, place.fieldId);
}

// Clears the selection, lays the grid out again, and makes the changed record current in the
// column that shows the changed field, or the current column when the field is kNoField or not
// shown. When several columns show the field, the last one wins.
void CTableView::ShowStep(std::uint32_t record, unsigned fieldId)
{
    m_layout.ClearSelection();
    RefreshLayout();
    const std::uint32_t rows = m_pDocument->GetRecordCount();
    if (rows == 0)
        return;
    std::uint8_t column = static_cast<std::uint8_t>(m_layout.m_nCurrentColumn);
    for (unsigned c = 0; c < m_columns.count; ++c)
        if (fieldId != HistoryPlace::kNoField && m_columns.columns[c].fieldId == fieldId)
            column = static_cast<std::uint8_t>(c);
    // A block pasted or put back: its first record current.
    SetCurrentCell(std::min(record, rows - 1), column);
    RepaintAll();
    emit StatusChanged();
}

// A cancelled or blank answer leaves the search text as it was, since m_findText is only set in
// Find.
void CTableView::OnFind()
{
    EndEdit(false);
    std::optional<QString> text;
    if (m_questions.findText)
        text = m_questions.findText(m_findText);
    if (!text || text->trimmed().isEmpty())
        return;
    Find(*text);
}

// F3 with no earlier search asks for the text first.
void CTableView::OnFindNext()
{
    if (m_findText.isEmpty())
        OnFind();
    else
        Find(m_findText);
}

// Searches the name and note fields, without case, from the record after the current one around to
// the current one. The cursor goes to the column showing the matching field, or stays in its
// column when that field has no column here.
bool CTableView::Find(const QString& text)
{
    m_findText = text;
    const std::uint32_t count = m_pDocument->GetRecordCount();
    // The column that shows each field, where the found text is shown.
    int nameColumn = -1;
    int noteColumn = -1;
    for (unsigned c = 0; c < m_columns.count; ++c)
    {
        if (m_columns.columns[c].fieldId == FIELD_NAME)
            nameColumn = int(c);
        else if (m_columns.columns[c].fieldId == FIELD_NOTE)
            noteColumn = int(c);
    }
    const auto holds = [&](unsigned field) {
        // The zeroed buffer of kCellTextChars characters ensures the text read back ends with a
        // zero for fromUtf16.
        char16_t buffer[kCellTextChars] = {};
        return m_pDocument->GetField(field, buffer, kCellTextChars) &&
               QString::fromUtf16(buffer).contains(text, Qt::CaseInsensitive);
    };
    // From the record after the current one, round to the current one last.
    for (std::uint32_t step = 1; step <= count; ++step)
    {
        // With row 3 current and 5 records the order is 4, 0, 1, 2, 3. With no records the loop
        // does not run, so the modulo by zero never happens.
        const auto row =
            static_cast<std::uint32_t>((std::uint64_t(m_layout.m_nCurrentRow) + step) % count);
        if (!m_pDocument->SelectRecord(row))
            continue;
        int column = -1;
        if (holds(FIELD_NAME))
            column = nameColumn;
        else if (holds(FIELD_NOTE))
            column = noteColumn;
        else
            continue;
        SetCurrentCell(
            row, static_cast<std::uint8_t>(column >= 0 ? column : int(m_layout.m_nCurrentColumn)));
        return true;
    }
    // When nothing matches, the not-found message names the searched text.
    ShowMessage(ToQString(FormatString(IDS_FIND_NOT_FOUND, {ToU16View(text)})),
                MessageKind::Information);
    return false;
}

// Shows the current record counted from 1, out of the layout's row count.
QString CTableView::PositionText() const
{
    return ToQString(FormatString(IDS_RECORD_POSITION,
                                  {static_cast<unsigned long long>(m_layout.m_nCurrentRow) + 1,
                                   static_cast<unsigned long long>(m_layout.m_nRowCount)}));
}

// Only in edit mode: 1 names metres and 0 millimetres; any other value shows no unit.
std::optional<QString> CTableView::UnitText() const
{
    if (!IsEditMode())
        return std::nullopt;
    switch (m_pDocument->m_nLengthUnit)
    {
    case 1: return ToQString(LoadString(IDS_UNIT_METRES));
    case 0: return ToQString(LoadString(IDS_UNIT_MILLIMETRES));
    default: return std::nullopt;
    }
}

// The width that shows every column without horizontal scrolling: the number strip, all column
// widths, the vertical bar and the frame on both sides.
int CTableView::FullWidth() const
{
    int width = m_layout.m_nRowHeaderWidth;
    for (std::uint32_t column = 0; column < m_layout.GetColumnCount(); ++column)
        width += m_layout.GetColumnWidth(column);
    return width + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
}

} // namespace marvex
