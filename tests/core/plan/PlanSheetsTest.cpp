/*
 * Checks how LaySheets tiles a world extent (X north, Y east) with sheets of a given width along
 * Y, height along X and overlap, and how SegmentMeets tests a segment against a rectangle. A
 * layout reports rows and columns, and Sheet(r, k) gives each sheet's world rectangle; the first
 * test joins those rectangles back together to check sheet size, the overlap between neighbours,
 * full cover, equal spare on both sides and that no smaller count would do. The second test checks
 * the clamp on huge extents and the sizes that give no sheets.
 */
#include "plan/PlanSheets.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace marvex
{
namespace
{

// Builds a rectangle by adding its two corners to an empty WorldRect, so cases can be written as
// plain numbers; the same corner twice gives a zero-size extent, as in the one point case.
WorldRect Box(double minX, double minY, double maxX, double maxY)
{
    WorldRect r;
    r.Add({minX, minY});
    r.Add({maxX, maxY});
    return r;
}

// How many sheets each way, and that they are laid as a plan needs: all of
// one size, neighbours sharing exactly the overlap, nothing of the extent
// left out, the spare ground shared out on both sides.
TEST(PlanSheets, CoverTheExtentWithTheFewestSheets)
{
    constexpr double kFar = 6000000.0; // survey coordinates keep their millimetres too
    const struct
    {
        const char* what;
        WorldRect extent; // X north, Y east
        double width, height, overlap;
        std::int64_t rows, columns;
    } cases[] = {
        {"one point", Box(100, 200, 100, 200), 90, 120, 5, 1, 1},
        {"fits one sheet", Box(0, 0, 119, 89), 90, 120, 5, 1, 1},
        {"exactly one sheet", Box(0, 0, 120, 90), 90, 120, 5, 1, 1},
        {"a millimetre over", Box(0, 0, 120, 90.001), 90, 120, 5, 1, 2},
        // Two sheets reach 2 * 85 + 5 = 175 east, 2 * 115 + 5 = 235 north.
        {"two by two exactly", Box(0, 0, 235, 175), 90, 120, 5, 2, 2},
        {"just over two", Box(0, 0, 235.01, 175.01), 90, 120, 5, 3, 3},
        {"no overlap", Box(0, 0, 240, 180), 90, 120, 0, 2, 2},
        {"a long strip east", Box(kFar, 500000, kFar + 10, 501000), 90, 120, 5, 1, 12},
        {"a long strip north", Box(kFar, 500000, kFar + 1000, 500010), 90, 120, 5, 9, 1},
        {"far away", Box(kFar, 500000, kFar + 300, 500200), 90, 120, 5, 3, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const SheetLayout layout = LaySheets(c.extent, c.width, c.height, c.overlap);
        ASSERT_EQ(layout.rows, c.rows);
        ASSERT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.Count(), c.rows * c.columns);
        WorldRect covered;
        for (std::int64_t r = 0; r < layout.rows; ++r)
            for (std::int64_t k = 0; k < layout.columns; ++k)
            {
                const WorldRect s = layout.Sheet(r, k);
                // Width is measured along Y (east) and height along X (north), the reverse of the
                // order in which LaySheets takes them.
                EXPECT_NEAR(s.maxY - s.minY, c.width, 1e-6);
                EXPECT_NEAR(s.maxX - s.minX, c.height, 1e-6);
                // The western neighbour's east edge lies overlap inside; rows go south.
                if (k > 0)
                {
                    EXPECT_NEAR(layout.Sheet(r, k - 1).maxY - s.minY, c.overlap, 1e-6);
                }
                if (r > 0)
                {
                    // Row r - 1 lies north of row r, so row r's north edge reaches overlap above
                    // the south edge of the row before it.
                    EXPECT_NEAR(s.maxX - layout.Sheet(r - 1, k).minX, c.overlap, 1e-6);
                }
                covered.Add({s.minX, s.minY});
                covered.Add({s.maxX, s.maxY});
            }
        // Together, the sheets must contain the whole extent on all four sides.
        EXPECT_LE(covered.minX, c.extent.minX);
        EXPECT_LE(covered.minY, c.extent.minY);
        EXPECT_GE(covered.maxX, c.extent.maxX);
        EXPECT_GE(covered.maxY, c.extent.maxY);
        // The spare is shared equally: in fits one sheet, the extent from 0 to 89 east under a
        // sheet 90 wide leaves 0.5 on each side, and 0 to 119 north under 120 does the same.
        EXPECT_NEAR(c.extent.minX - covered.minX, covered.maxX - c.extent.maxX, 1e-6);
        EXPECT_NEAR(c.extent.minY - covered.minY, covered.maxY - c.extent.maxY, 1e-6);
        // Fewest: one sheet less each way would not reach.
        if (c.columns > 1)
        {
            // n sheets with overlap o reach n * (w - o) + o; for just over two, 2 * 85 + 5 = 175
            // falls short of 175.01, so three columns are needed.
            EXPECT_LT(double(c.columns - 1) * (c.width - c.overlap) + c.overlap,
                      c.extent.maxY - c.extent.minY);
        }
        if (c.rows > 1)
        {
            EXPECT_LT(double(c.rows - 1) * (c.height - c.overlap) + c.overlap,
                      c.extent.maxX - c.extent.minX);
        }
    }
}

// A plan spread over a continent, or sizes that make no sheet: the count
// stays a number a caller can refuse, and a bad size lays out nothing.
TEST(PlanSheets, CountsStayBoundedAndBadSizesLayNothing)
{
    const double huge = std::numeric_limits<double>::max();
    // Across the full double range, maxY - minY overflows to infinity; the layout must still clamp
    // to kMaxSheetsPerSide each way, and Count must stay positive.
    const SheetLayout wide = LaySheets(Box(-huge, -huge, huge, huge), 90, 120, 5);
    EXPECT_EQ(wide.rows, kMaxSheetsPerSide);
    EXPECT_EQ(wide.columns, kMaxSheetsPerSide);
    EXPECT_GT(wide.Count(), 0);
    // Small sheets over a large extent stay under the clamp and are counted exactly: 4e6 / 0.085
    // is about 47058823.5 and 4e6 / 0.115 about 34782608.7, each rounded up.
    const SheetLayout continent = LaySheets(Box(0, 0, 4e6, 4e6), 0.09, 0.12, 0.005);
    EXPECT_EQ(continent.columns, 47058824);
    EXPECT_EQ(continent.rows, 34782609);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // An empty extent, a zero, negative, NaN or infinite size, a negative or NaN overlap, and an
    // overlap of 45 against a width of 90 must each give a layout with no sheets.
    const struct
    {
        WorldRect extent;
        double width, height, overlap;
    } bad[] = {
        {WorldRect{}, 90, 120, 5},        {Box(0, 0, 10, 10), 0, 120, 5},
        {Box(0, 0, 10, 10), 90, -1, 5},   {Box(0, 0, 10, 10), nan, 120, 5},
        {Box(0, 0, 10, 10), inf, 120, 5}, {Box(0, 0, 10, 10), 90, 120, -1},
        {Box(0, 0, 10, 10), 90, 120, 45}, {Box(0, 0, 10, 10), 90, 120, nan},
    };
    for (const auto& c : bad)
        EXPECT_EQ(LaySheets(c.extent, c.width, c.height, c.overlap).Count(), 0)
            << c.width << " " << c.height << " " << c.overlap;
}

// The rectangle counts as closed: a segment lying along its border or touching only a corner meets
// it, while one passing outside the corner at (0, 0), as in missing the corner, does not.
TEST(PlanSheets, SegmentMeetsRect)
{
    const WorldRect r = Box(0, 0, 10, 10);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* what;
        WorldPoint a, b;
        bool meets;
    } cases[] = {
        {"inside", {2, 2}, {3, 3}, true},
        {"one end inside", {5, 5}, {50, 5}, true},
        {"crossing, both ends out", {-5, 5}, {15, 5}, true},
        {"diagonal through a corner's side", {-1, 5}, {5, -1}, true},
        {"missing the corner", {-1, 0.5}, {0.5, -1.1}, false},
        {"beside, parallel", {-5, 11}, {15, 11}, false},
        {"along the border", {10, -5}, {10, 15}, true},
        {"touching a corner", {10, 10}, {20, 20}, true},
        {"a dot inside", {4, 4}, {4, 4}, true},
        {"a dot outside", {-4, 4}, {-4, 4}, false},
        {"short of it", {-5, 5}, {-0.001, 5}, false},
        {"not a number", {nan, 5}, {5, 5}, false},
    };
    // Each segment is also tried reversed, so the answer must not depend on which end comes first.
    for (const auto& c : cases)
    {
        EXPECT_EQ(SegmentMeets(r, c.a, c.b), c.meets) << c.what;
        EXPECT_EQ(SegmentMeets(r, c.b, c.a), c.meets) << c.what << ", reversed";
    }
    // An empty rectangle meets no segment.
    EXPECT_FALSE(SegmentMeets(WorldRect{}, {0, 0}, {1, 1}));
}

} // namespace
} // namespace marvex
