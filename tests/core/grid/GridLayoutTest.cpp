/*
 * Exercises CGridLayout, which takes column widths, a row count and the client size and works out
 * how many rows and columns fit, where the data area and each cell lie, and the scroll bar ranges.
 * The tests set state fields such as the top row and left column directly and then call OnSize,
 * which clamps them. SetCurrentCell, MoveByKey, the scroll handlers and the wheel functions then
 * move the current cell or the view, reporting what changed, whether it scrolled and which cells
 * and headings need painting. The last test checks FitGridToFont, which scales and widens the
 * designed sizes for a font.
 */
#include "grid/GridLayout.h"

#include <gtest/gtest.h>

namespace marvex
{
namespace
{

// The widths of the nine browse columns; with the 50 pixel number column the
// grid is 760 pixels wide.
const std::vector<int> kBrowse = {100, 50, 150, 50, 80, 80, 100, 50, 50};

// Places the top row and left column before sizing, so OnSize is what clamps them, and requires
// OnSize to accept the size. Rows and the heading are 20 pixels here, so 3 rows end at 20 + 3 × 20
// = 80.
CGridLayout Layout(std::uint32_t rows, int cx, int cy, std::uint32_t top = 0,
                   std::uint32_t left = 0)
{
    CGridLayout grid;
    grid.SetColumnWidths(kBrowse);
    grid.SetRowCount(rows);
    grid.m_nTopRow = top;
    grid.m_nLeftColumn = left;
    EXPECT_TRUE(grid.OnSize(cx, cy));
    return grid;
}

TEST(GridLayout, LaysOutRowsColumnsAndScrollRanges)
{
    struct Case
    {
        const char* name;
        std::uint32_t rows;
        int cx, cy;
        std::uint32_t top, left;
        // expected
        std::uint32_t visibleRows, topAfter, visibleColumns, leftAfter;
        // The data rectangle is left, top, right, bottom. It starts right of the 50 pixel number
        // column and below the 20 pixel heading.
        GridRect data;
        long long vMax, hMax;
    } cases[] = {
        {"everything fits", 3, 800, 400, 0, 0, 3, 0, 9, 0, {50, 20, 760, 80}, 2, 8},
        {"lower than one row", 100, 800, 30, 0, 0, 1, 0, 9, 0, {50, 20, 760, 40}, 100, 8},
        {"narrower than the first column",
         100,
         120,
         400,
         0,
         0,
         19,
         0,
         1,
         0,
         {50, 20, 150, 400},
         99,
         9},
        {"a partly visible column ends the scan",
         100,
         300,
         400,
         0,
         0,
         19,
         0,
         2,
         0,
         {50, 20, 200, 400},
         99,
         8},
        {"last column in view pulls one in from the left",
         100,
         800,
         400,
         0,
         8,
         19,
         0,
         2,
         7,
         {50, 20, 150, 400},
         99,
         8},
        {"taller window pulls one row in at the top, once",
         10,
         800,
         160,
         5,
         0,
         6,
         4,
         9,
         0,
         {50, 20, 760, 140},
         9,
         8},
        {"no records still lays out one row",
         0,
         800,
         400,
         0,
         0,
         1,
         0,
         9,
         0,
         {50, 20, 760, 40},
         -1,
         8},
        {"rows deleted under the view", 3, 800, 400, 7, 0, 3, 0, 9, 0, {50, 20, 760, 80}, 2, 8},
    };
    // Worked numbers for the table: at 400 pixels high, (400 − 20) / 20 = 19 rows fit. At 300 wide
    // the data ends at 300, so column 0 (50–150) and column 1 (150–200) are whole, and column 2
    // (200–350) ends the scan.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Layout pulls in only one row or column. With top 5 of 10 rows and room for seven, the
        // top becomes 4 and six rows show, ending at 20 + 6 × 20 = 140. With left 8 at 800 wide,
        // the left becomes 7, not 0. A top of 7 over only 3 rows goes back to 0.
        const CGridLayout grid = Layout(c.rows, c.cx, c.cy, c.top, c.left);
        EXPECT_EQ(grid.m_nVisibleRows, c.visibleRows);
        EXPECT_EQ(grid.m_nTopRow, c.topAfter);
        EXPECT_EQ(grid.m_nVisibleColumns, c.visibleColumns);
        EXPECT_EQ(grid.m_nLeftColumn, c.leftAfter);
        EXPECT_EQ(grid.m_rcData, c.data);
        // ScrollInfo is min, max, page, pos. In most cases here the max is the last index: rows −
        // 1, which is −1 with no records, and 8 for nine columns. The page is the count of whole
        // rows or columns.
        EXPECT_EQ(grid.m_vScroll, (ScrollInfo{0, c.vMax, c.visibleRows, c.topAfter}));
        EXPECT_EQ(grid.m_hScroll, (ScrollInfo{0, c.hMax, c.visibleColumns, c.leftAfter}));
    }
}

TEST(GridLayout, EmptyClientChangesNothing)
{
    CGridLayout grid = Layout(10, 800, 400);
    // A zero width or a negative height is refused with false, and the earlier layout is left
    // untouched, including the client width of 800.
    EXPECT_FALSE(grid.OnSize(0, 300));
    EXPECT_FALSE(grid.OnSize(300, -1));
    EXPECT_EQ(grid.m_nVisibleRows, 10u);
    EXPECT_EQ(grid.m_nClientWidth, 800);
}

TEST(GridLayout, RectanglesLeaveTheLastPixelsToTheGridLines)
{
    const CGridLayout grid = Layout(100, 400, 400, 10, 2);
    // With top 10, row 12 starts two rows down at 20 + 2 × 20 = 60. With left 2, column 3 starts
    // after column 2's 150 pixels, at 50 + 150 = 200. Cells stop one pixel short (249, 79), while
    // heading rectangles reach 250 and 80.
    EXPECT_EQ(grid.CellRect(12, 3), (GridRect{200, 60, 249, 79}));
    EXPECT_EQ(grid.ColumnHeaderRect(3), (GridRect{200, 0, 250, 20}));
    EXPECT_EQ(grid.RowHeaderRect(12), (GridRect{0, 60, 50, 80}));
    EXPECT_EQ(grid.CornerRect(), (GridRect{0, 0, 50, 20}));
    // TextRect insets the cell by 5 pixels left and right and 2 top and bottom, so 200 + 5 = 205
    // and 249 − 5 = 244.
    EXPECT_EQ(CGridLayout::TextRect(grid.CellRect(12, 3)), (GridRect{205, 62, 244, 77}));
}

TEST(GridLayout, ClicksMoveToTheCellUnderThem)
{
    struct Case
    {
        const char* name;
        int cx, x, y;
        bool hit;
        std::uint32_t row, column;
    } cases[] = {
        {"a cell", 800, 60, 25, true, 0, 0},
        {"a column's right edge belongs to it", 800, 150, 25, true, 0, 0},
        {"one pixel further is the next column", 800, 151, 25, true, 0, 1},
        {"heading of column 3 keeps the row", 800, 355, 10, true, 7, 3},
        {"record number 12 keeps the column", 800, 10, 245, true, 11, 1},
        {"the corner", 800, 10, 10, false, 0, 0},
        {"the column cut at the window's edge", 300, 299, 100, true, 4, 2},
        {"right of the last column", 800, 770, 100, false, 0, 0},
        {"below the last row", 800, 100, 20 + 20 * 20, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Twenty rows fill 20 to 420 at 600 high. The current cell is row 7, column 1, so a click
        // on a heading can be seen to keep the other coordinate.
        CGridLayout grid = Layout(20, c.cx, 600);
        grid.m_nCurrentRow = 7;
        grid.m_nCurrentColumn = 1;
        std::uint32_t row = 99, column = 99;
        // Column 0 spans 50 to 150 and includes x = 150, so x = 151 falls in column 1. Column 3
        // starts at 350, so x = 355 on the heading picks it. y = 245 gives (245 − 20) / 20 = 11. y
        // = 420, the bottom of the last row, misses, and so does x = 770, past the grid's 760. The
        // column cut at 300 wide still takes clicks.
        ASSERT_EQ(grid.HitTest(c.x, c.y, row, column), c.hit);
        if (c.hit)
        {
            EXPECT_EQ(row, c.row);
            EXPECT_EQ(column, c.column);
        }
    }
}

// A column that fits only partly at the right edge is drawn cut there. The
// scroll bar and the keys still count whole columns: the first column is
// always whole at the left, and the cut one is not visible in their sense.
TEST(GridLayout, AColumnThatFitsPartlyIsDrawnCut)
{
    struct Case
    {
        const char* name;
        int cx;
        std::uint32_t left;
        // expected
        std::uint32_t visibleColumns;
        bool clipped;
        int drawnRight;
        long long hMax;
    } cases[] = {
        {"the third column cut", 300, 0, 2, true, 350, 8},
        {"the next column begins at the edge: nothing cut", 200, 0, 2, false, 200, 8},
        {"one pixel of the next column", 201, 0, 2, true, 350, 8},
        {"narrower than the first column: it counts whole", 120, 0, 1, false, 150, 9},
        {"everything fits", 800, 0, 9, false, 760, 8},
        {"the last column cut", 300, 5, 3, true, 330, 8},
        {"the last column in view: nothing cut", 300, 6, 3, false, 250, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // At 300 wide, starting from left 5, columns 5 (50–130), 6 (130–230) and 7 (230–280) are
        // whole and column 8 is cut, drawn to 280 + 50 = 330. From left 6 the three columns end at
        // 250 and nothing is cut. At 201 wide, one pixel of column 2 is enough to draw it, out to
        // 350.
        const CGridLayout grid = Layout(100, c.cx, 400, 0, c.left);
        EXPECT_EQ(grid.m_nLeftColumn, c.left);
        EXPECT_EQ(grid.m_nVisibleColumns, c.visibleColumns);
        EXPECT_EQ(grid.m_bClippedColumn, c.clipped);
        EXPECT_EQ(grid.DrawnColumns(), c.visibleColumns + (c.clipped ? 1 : 0));
        EXPECT_EQ(grid.DrawnRight(), c.drawnRight);
        // cut is the index just past the whole columns. It is drawn only when clipped, it never
        // counts as visible, and nothing beyond it is drawn.
        const std::uint32_t cut = c.left + c.visibleColumns;
        EXPECT_EQ(grid.IsColumnDrawn(cut), c.clipped);
        EXPECT_FALSE(grid.IsColumnVisible(cut));
        EXPECT_FALSE(grid.IsColumnDrawn(cut + 1));
        // The scroll bar moves by whole columns, as before.
        EXPECT_EQ(grid.m_hScroll, (ScrollInfo{0, c.hMax, c.visibleColumns, c.left}));
    }
}

// Moving onto the cut column, by a click or a key, scrolls until it is whole.
TEST(GridLayout, MovingOntoTheCutColumnMakesItWhole)
{
    struct Case
    {
        const char* name;
        int cx;
        std::uint32_t left, from, to;
        // expected
        std::uint32_t leftAfter;
    } cases[] = {
        // 250 pixels of data: columns 1 and 2 fit side by side.
        {"it and the column before it fit", 300, 0, 1, 2, 1},
        // 170 pixels: column 2 (150) fits only as the first column.
        {"only alone: it becomes the first column", 220, 0, 1, 2, 2},
        {"the last column cut", 300, 5, 6, 8, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The target and the column before it become the first two columns when they fit together,
        // as columns 1 and 2 (200 of 250 pixels) do; otherwise the target alone comes first. From
        // left 5, columns 6, 7 and 8 would all fit in 250 pixels, yet left becomes 7: only one
        // column is brought in before the target.
        CGridLayout grid = Layout(100, c.cx, 400, 0, c.left);
        grid.SetCurrentCell(0, static_cast<std::uint8_t>(c.from));
        ASSERT_TRUE(grid.IsColumnVisible(c.from));
        ASSERT_TRUE(grid.IsColumnDrawn(c.to) && !grid.IsColumnVisible(c.to));
        const CellMove move = grid.SetCurrentCell(0, static_cast<std::uint8_t>(c.to));
        EXPECT_TRUE(move.scrolled);
        EXPECT_EQ(grid.m_nLeftColumn, c.leftAfter);
        EXPECT_TRUE(grid.IsColumnVisible(c.to));
        EXPECT_EQ(grid.m_hScroll.pos, c.leftAfter);
        EXPECT_EQ(grid.m_hScroll.page, grid.m_nVisibleColumns);
    }

    // Shrunk under a current cell: it stays where it is, cut, and a move
    // away repaints it and its heading there.
    using Kind = GridPaint::Kind;
    CGridLayout grid = Layout(100, 800, 400);
    grid.SetCurrentCell(3, 2);
    // Shrinking to 300 wide cuts column 2 under the current cell, and the layout does not scroll
    // to show it.
    ASSERT_TRUE(grid.OnSize(300, 400));
    ASSERT_TRUE(grid.IsColumnDrawn(2) && !grid.IsColumnVisible(2));
    // A move within the row repaints the old and new cells first, then the headings of the old and
    // new columns. No row headings are repainted, since the row stays 3.
    const CellMove move = grid.SetCurrentCell(3, 1);
    EXPECT_FALSE(move.scrolled);
    EXPECT_EQ(move.paints, (std::vector<GridPaint>{{Kind::Cell, 3, 2},
                                                   {Kind::Cell, 3, 1},
                                                   {Kind::ColumnHeader, 0, 2},
                                                   {Kind::ColumnHeader, 0, 1}}));
}

TEST(GridLayout, AMoveInsideTheViewRepaintsOnlyWhatChanged)
{
    using Kind = GridPaint::Kind;
    // At 220 high, (220 − 20) / 20 = 10 rows fit. A fresh grid's current cell is 0, 0, as the
    // first paints show.
    CGridLayout grid = Layout(120, 800, 220); // ten rows
    CellMove down = grid.MoveByKey(GridKey::Down);
    EXPECT_TRUE(down.changed);
    EXPECT_FALSE(down.scrolled);
    // Each GridPaint is kind, row, column: a row heading carries column 0, and a column heading
    // carries row 0.
    EXPECT_EQ(down.paints, (std::vector<GridPaint>{{Kind::Cell, 0, 0},
                                                   {Kind::Cell, 1, 0},
                                                   {Kind::RowHeader, 0, 0},
                                                   {Kind::RowHeader, 1, 0}}));
    CellMove right = grid.MoveByKey(GridKey::Right);
    EXPECT_EQ(right.paints, (std::vector<GridPaint>{{Kind::Cell, 1, 0},
                                                    {Kind::Cell, 1, 1},
                                                    {Kind::ColumnHeader, 0, 0},
                                                    {Kind::ColumnHeader, 0, 1}}));
    // Onto itself: nothing at all.
    EXPECT_FALSE(grid.SetCurrentCell(1, 1).changed);
}

TEST(GridLayout, AMoveOutOfTheViewScrolls)
{
    CGridLayout grid = Layout(120, 800, 220);
    grid.SetCurrentCell(9, 0);
    // Rows 0 to 9 are visible, so moving to row 10 scrolls by the least amount, to top 1. When a
    // move scrolls, its paint list is empty.
    const CellMove move = grid.MoveByKey(GridKey::Down);
    EXPECT_TRUE(move.scrolled);
    EXPECT_TRUE(move.paints.empty());
    EXPECT_EQ(grid.m_nTopRow, 1u) << "the new row becomes the last visible one";
    EXPECT_EQ(grid.m_vScroll.pos, 1);
    grid.SetCurrentCell(0, 0);
    EXPECT_EQ(grid.m_nTopRow, 0u);

    // Right from the last visible column: the column before the new one
    // becomes the first visible one.
    CGridLayout narrow = Layout(120, 300, 220);
    narrow.SetCurrentCell(0, 1);
    ASSERT_EQ(narrow.m_nVisibleColumns, 2u);
    // At 300 wide, columns 1, 2 and 3 need 50 + 150 + 50 = 250 pixels, exactly the data width, so
    // all three are whole after the scroll.
    EXPECT_TRUE(narrow.MoveByKey(GridKey::Right).scrolled);
    EXPECT_EQ(narrow.m_nLeftColumn, 1u);
    EXPECT_EQ(narrow.m_nVisibleColumns, 3u);
    EXPECT_EQ(narrow.m_hScroll.pos, 1);
    EXPECT_EQ(narrow.m_hScroll.page, 3);
}

TEST(GridLayout, ScrollingLeavesTheCurrentCellAndCanBringItBack)
{
    CGridLayout grid = Layout(120, 300, 220);
    grid.SetCurrentCell(3, 1);
    // Bottom on both bars moves the view to the last page and the last columns, while the current
    // row stays 3.
    grid.OnVScroll(ScrollCode::Bottom);
    grid.OnHScroll(ScrollCode::Bottom);
    EXPECT_EQ(grid.m_nCurrentRow, 3u);
    EXPECT_FALSE(grid.IsRowVisible(3));
    EXPECT_TRUE(grid.ScrollToCurrent());
    EXPECT_TRUE(grid.IsRowVisible(3) && grid.IsColumnVisible(1));
    EXPECT_EQ(grid.m_vScroll.pos, grid.m_nTopRow);
    // ScrollToCurrent returns false once the current cell already shows.
    EXPECT_FALSE(grid.ScrollToCurrent());
}

TEST(GridLayout, KeysStopAtTheEnds)
{
    struct Case
    {
        const char* name;
        std::uint32_t row, column;
        GridKey key;
        bool changed;
        std::uint32_t rowAfter, columnAfter;
    } cases[] = {
        {"down on the last record", 119, 0, GridKey::Down, false, 119, 0},
        {"right on the last column", 0, 8, GridKey::Right, false, 0, 8},
        {"up on the first record", 0, 3, GridKey::Up, false, 0, 3},
        {"left on the first column", 4, 0, GridKey::Left, false, 4, 0},
        {"page up within the first page", 6, 2, GridKey::PageUp, true, 0, 2},
        {"page up", 25, 2, GridKey::PageUp, true, 15, 2},
        {"page down near the end", 115, 2, GridKey::PageDown, true, 119, 2},
        {"page down", 20, 2, GridKey::PageDown, true, 30, 2},
        {"home", 7, 5, GridKey::Home, true, 7, 0},
        {"home on the first column", 7, 0, GridKey::Home, false, 7, 0},
        {"end", 7, 2, GridKey::End, true, 7, 8},
        {"first record keeps the column", 60, 4, GridKey::FirstRecord, true, 0, 4},
        {"last record keeps the column", 3, 4, GridKey::LastRecord, true, 119, 4},
        {"last record on the last record", 119, 4, GridKey::LastRecord, false, 119, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Ten rows make a page: PageUp from 25 lands on 15 and PageDown from 20 lands on 30,
        // clamping to 0 and 119 near the ends. Home and End change only the column, and
        // FirstRecord and LastRecord only the row. changed is false whenever the cell stays put.
        CGridLayout grid = Layout(120, 800, 220);
        grid.SetCurrentCell(c.row, static_cast<std::uint8_t>(c.column));
        EXPECT_EQ(grid.MoveByKey(c.key).changed, c.changed);
        EXPECT_EQ(grid.m_nCurrentRow, c.rowAfter);
        EXPECT_EQ(grid.m_nCurrentColumn, c.columnAfter);
    }
}

TEST(GridLayout, VerticalScrollCodes)
{
    struct Case
    {
        const char* name;
        std::uint32_t top;
        ScrollCode code;
        long long position;
        ScrollResult result;
        std::uint32_t topAfter;
        long long barAfter;
    } cases[] = {
        {"line up at the top", 0, ScrollCode::LineUp, 0, ScrollResult::None, 0, 0},
        {"line up", 5, ScrollCode::LineUp, 0, ScrollResult::Scrolled, 4, 4},
        {"line down at the end", 90, ScrollCode::LineDown, 0, ScrollResult::None, 90, 90},
        {"line down", 5, ScrollCode::LineDown, 0, ScrollResult::Scrolled, 6, 6},
        {"page up near the top", 5, ScrollCode::PageUp, 0, ScrollResult::Scrolled, 0, 0},
        {"page down near the end shows a full last page", 85, ScrollCode::PageDown, 0,
         ScrollResult::Scrolled, 90, 90},
        {"page down", 10, ScrollCode::PageDown, 0, ScrollResult::Scrolled, 20, 20},
        {"thumb position", 0, ScrollCode::ThumbPosition, 37, ScrollResult::Scrolled, 37, 37},
        {"thumb track leaves the bar", 3, ScrollCode::ThumbTrack, 40, ScrollResult::ScrolledTrack,
         40, 3},
        {"thumb past the last row", 0, ScrollCode::ThumbPosition, 100, ScrollResult::Scrolled, 99,
         99},
        {"top", 50, ScrollCode::Top, 0, ScrollResult::Scrolled, 0, 0},
        {"bottom", 0, ScrollCode::Bottom, 0, ScrollResult::Scrolled, 90, 90},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // With 100 rows and ten per page, the last full page starts at 90: LineDown and PageDown
        // stop there and Bottom goes there. A ThumbPosition of 100, however, clamps to 99, the
        // last row. ThumbTrack moves the top to 40 while the bar stays at 3, and reports
        // ScrolledTrack.
        CGridLayout grid = Layout(100, 800, 220, c.top); // ten rows
        ASSERT_EQ(grid.m_nTopRow, c.top);
        grid.m_nCurrentRow = 2;
        EXPECT_EQ(grid.OnVScroll(c.code, c.position), c.result);
        EXPECT_EQ(grid.m_nTopRow, c.topAfter);
        EXPECT_EQ(grid.m_vScroll.pos, c.barAfter);
        EXPECT_EQ(grid.m_nCurrentRow, 2u) << "scrolling leaves the current cell";
    }
}

TEST(GridLayout, HorizontalScrollCodes)
{
    struct Case
    {
        const char* name;
        std::uint32_t left;
        ScrollCode code;
        long long position;
        ScrollResult result;
        std::uint32_t leftAfter, visibleAfter;
    } cases[] = {
        {"line left at the start", 0, ScrollCode::LineUp, 0, ScrollResult::None, 0, 2},
        {"line right", 0, ScrollCode::LineDown, 0, ScrollResult::Scrolled, 1, 3},
        {"line right with the last column in view", 6, ScrollCode::LineDown, 0, ScrollResult::None,
         6, 3},
        {"page right", 0, ScrollCode::PageDown, 0, ScrollResult::Scrolled, 2, 2},
        {"page left near the start", 1, ScrollCode::PageUp, 0, ScrollResult::Scrolled, 0, 2},
        {"right end pulls one in", 0, ScrollCode::Bottom, 0, ScrollResult::Scrolled, 7, 2},
        {"thumb past the last column", 0, ScrollCode::ThumbPosition, 9, ScrollResult::Scrolled, 7,
         2},
        {"left end", 5, ScrollCode::Top, 0, ScrollResult::Scrolled, 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // At 300 wide, the 250 pixel data area holds columns 0 and 1 from left 0. Line right to
        // left 1 fits 50 + 150 + 50 = 250, so three columns show. Page right moves by the two
        // visible columns to left 2, where 150 + 50 fit but another 80 would not. Bottom, and a
        // thumb past the end, aim at column 8 and end at 7 with two columns visible, one column
        // pulled in as in layout.
        CGridLayout grid = Layout(100, 300, 220, 0, c.left);
        ASSERT_EQ(grid.m_nLeftColumn, c.left);
        EXPECT_EQ(grid.OnHScroll(c.code, c.position), c.result);
        EXPECT_EQ(grid.m_nLeftColumn, c.leftAfter);
        EXPECT_EQ(grid.m_nVisibleColumns, c.visibleAfter);
        EXPECT_EQ(grid.m_hScroll.pos, c.leftAfter);
        EXPECT_EQ(grid.m_hScroll.page, c.visibleAfter);
    }
}

// The wheel: rows at a time, never past the last full page nor before the
// first row; columns no further than the last one in view. The current cell
// stays where it is.
TEST(GridLayout, WheelScrollsRowsAndColumns)
{
    struct Case
    {
        const char* name;
        bool rows;
        std::uint32_t start;
        long long by;
        ScrollResult result;
        std::uint32_t after;
    } cases[] = {
        {"three rows down", true, 0, 3, ScrollResult::Scrolled, 3},
        {"three rows up", true, 10, -3, ScrollResult::Scrolled, 7},
        {"up stops at the first row", true, 2, -3, ScrollResult::Scrolled, 0},
        {"up at the first row", true, 0, -3, ScrollResult::None, 0},
        {"down stops at the last full page", true, 88, 3, ScrollResult::Scrolled, 90},
        {"down at the last page", true, 90, 3, ScrollResult::None, 90},
        {"a thumb beyond the last page is not pulled back by a turn down", true, 95, 3,
         ScrollResult::None, 95},
        {"one column right", false, 0, 1, ScrollResult::Scrolled, 1},
        {"one column left", false, 3, -1, ScrollResult::Scrolled, 2},
        {"left at the first column", false, 0, -1, ScrollResult::None, 0},
        {"right with the last column in view", false, 6, 1, ScrollResult::None, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CGridLayout grid =
            c.rows ? Layout(100, 800, 220, c.start) : Layout(100, 300, 220, 0, c.start);
        if (c.rows)
        {
            // As the thumb leaves it, past what a resize would show.
            grid.m_nTopRow = c.start;
            grid.m_vScroll.pos = c.start;
        }
        grid.m_nCurrentRow = 5;
        grid.m_nCurrentColumn = 1;
        // Rows move by the given count and clamp to 0 and to 90, where the last full page starts.
        // A top already past 90 is not pulled back by a downward turn, which reports None. Columns
        // stop moving once the last column is in view.
        EXPECT_EQ(c.rows ? grid.ScrollRows(c.by) : grid.ScrollColumns(c.by), c.result);
        EXPECT_EQ(c.rows ? grid.m_nTopRow : grid.m_nLeftColumn, c.after);
        EXPECT_EQ(c.rows ? grid.m_vScroll.pos : grid.m_hScroll.pos, c.after);
        EXPECT_EQ(grid.m_nCurrentRow, 5u);
        EXPECT_EQ(grid.m_nCurrentColumn, 1u);
    }
}

TEST(GridLayout, SelectionRunsFromItsAnchorToTheCurrentRow)
{
    CGridLayout grid = Layout(120, 800, 220);
    grid.SetCurrentCell(10, 2);
    // With no anchor there is no selection, and the first and last rows both equal the current
    // row.
    EXPECT_FALSE(grid.HasSelection());
    EXPECT_EQ(grid.SelectionFirst(), 10u);
    EXPECT_EQ(grid.SelectionLast(), 10u);
    grid.AnchorSelection();
    grid.SetCurrentCell(6, 2);
    grid.AnchorSelection(); // a second extension keeps the first anchor
    grid.SetCurrentCell(4, 2);
    // The range runs between the anchor, 10, and the current row, 4, in whichever order they lie.
    EXPECT_EQ(grid.SelectionFirst(), 4u);
    EXPECT_EQ(grid.SelectionLast(), 10u);
    EXPECT_TRUE(grid.IsRowSelected(7));
    EXPECT_FALSE(grid.IsRowSelected(11));
    // Records deleted under it: the anchor comes back inside the table.
    grid.SetRowCount(8);
    // After the row count drops to 8 and OnSize runs, the anchor is clamped to 7, the last row.
    grid.OnSize(800, 220);
    EXPECT_EQ(grid.SelectionLast(), 7u);
    grid.ClearSelection();
    EXPECT_FALSE(grid.IsRowSelected(4));
    // Once cleared, the range falls back to the current row alone.
    EXPECT_EQ(grid.SelectionFirst(), 4u);
}

// The grid follows its font: a wider font widens every column in the same
// proportion; a column whose text would be cut grows until it fits; rows grow
// with the line height; nothing gets narrower than designed.
TEST(GridLayout, SizesFollowTheFont)
{
    const std::vector<int> designed = {100, 50, 150, 50};
    struct Case
    {
        const char* name;
        int charWidth, lineHeight;
        std::vector<int> needs;
        int numberNeed;
        std::vector<int> widths;
        int rowHeight, numbers;
    } cases[] = {
        {"the design font", 6, 13, {0, 0, 0, 0}, 0, {100, 50, 150, 50}, 20, 50},
        {"a narrower font keeps the design", 4, 10, {0, 0, 0, 0}, 0, {100, 50, 150, 50}, 20, 50},
        {"half again as wide", 9, 19, {0, 0, 0, 0}, 0, {150, 75, 225, 75}, 26, 75},
        {"a coordinate wider than its column", 6, 13, {0, 0, 0, 73}, 0, {100, 50, 150, 84}, 20, 50},
        {"a heading that is cut, and record numbers",
         7,
         16,
         {0, 60, 0, 0},
         45,
         {117, 71, 175, 58},
         23,
         58},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The design font is 6 pixels per character. Wider fonts scale each designed width by
        // charWidth / 6 and round: at 7, 100 becomes 117 and 50 becomes 58; at 9 they become 150
        // and 75. Narrower fonts keep the design. In these cases a need of 60 gives 71 and 73
        // gives 84, while the record-number need of 45 stays under the scaled 58. Row heights come
        // out as lineHeight + 7, never under 20 (13 gives 20, 19 gives 26), and the heading takes
        // the same height.
        const GridFontSizes sizes =
            FitGridToFont(designed, c.needs, c.numberNeed, c.charWidth, c.lineHeight);
        EXPECT_EQ(sizes.widths, c.widths);
        EXPECT_EQ(sizes.rowHeight, c.rowHeight);
        EXPECT_EQ(sizes.headerHeight, c.rowHeight);
        EXPECT_EQ(sizes.rowHeaderWidth, c.numbers);
    }
}

} // namespace
} // namespace marvex
