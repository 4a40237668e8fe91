/*
 * Tests CPointIndex by checking it against brute-force scans over the same points. BruteQuery and
 * BruteNearest define the expected answers: points with a NaN or infinite coordinate are skipped,
 * and among equally near points the lowest index wins. Each layout in kLayouts builds point sets
 * from a seeded generator, and the two main tests compare range queries and nearest searches case
 * by case. Further tests pin down ties, bad input, the empty index and pixel hit testing through
 * CPlanTransform.
 */
#include "plan/PointIndex.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace marvex
{
namespace
{

// Scans the points in ascending index order, so the expected vector is sorted. ASSERT_EQ compares
// whole vectors, so Query must also report matches in ascending index order.
std::vector<std::uint32_t> BruteQuery(const std::vector<WorldPoint>& points, const WorldRect& r)
{
    std::vector<std::uint32_t> found;
    for (std::uint32_t i = 0; i < points.size(); ++i)
        if (std::isfinite(points[i].x) && std::isfinite(points[i].y) && r.Contains(points[i]))
            found.push_back(i);
    return found;
}

// The search starts with bestD2 at radius squared, so only points within the radius can win. The
// strict < keeps the first of several equally near points. The equality clause lets a point lying
// exactly on the radius be taken when nothing has been found yet. For example, with radius 0 and p
// on a point, d2 = 0 equals bestD2 = 0, so that point is chosen. With a NaN radius every
// comparison is false, so the result is nullopt.
std::optional<std::uint32_t> BruteNearest(const std::vector<WorldPoint>& points, WorldPoint p,
                                          double radius)
{
    std::optional<std::uint32_t> best;
    double bestD2 = radius * radius;
    for (std::uint32_t i = 0; i < points.size(); ++i)
    {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            continue;
        const double dx = points[i].x - p.x;
        const double dy = points[i].y - p.y;
        const double d2 = dx * dx + dy * dy;
        if (d2 < bestD2 || (d2 == bestD2 && !best))
        {
            bestD2 = d2;
            best = i;
        }
    }
    return best;
}

// Layouts that break naive indexes: clusters, lines, one spot, outliers, and
// survey coordinates of millions of metres. Coordinates are whole
// millimetres, so the index's and the brute force's arithmetic agree exactly.
struct Layout
{
    const char* name;
    std::function<WorldPoint(std::mt19937&, std::uint32_t)> make;
};

// Rounds to whole millimetres, so 1.23456 becomes 1235 / 1000 = 1.235.
double Mm(double metres)
{
    return std::round(metres * 1000) / 1000;
}

const Layout kLayouts[] =
    {
        {"uniform far away",
         [](std::mt19937& r, std::uint32_t) {
    std::uniform_real_distribution<double> d(0, 2000);
    return WorldPoint{Mm(6000000 + d(r)), Mm(500000 + d(r))};
         }},
        {"clusters with outliers",
         [](std::mt19937& r, std::uint32_t i) {
    std::normal_distribution<double> d(0, 3);
    // Every 97th point, starting with i = 0, is an outlier with a spread of about 30 km. The other
    // points fall into five clusters with centres (0, 0), (300, -300) and so on up to (1200,
    // -1200).
    if (i % 97 == 0)
        return WorldPoint{Mm(d(r) * 10000), Mm(d(r) * 10000)};
    const double cx = (i % 5) * 300.0;
    return WorldPoint{Mm(cx + d(r)), Mm(-cx + d(r))};
         }},
             {"one line north-south",
              [](std::mt19937& r, std::uint32_t) {
    std::uniform_real_distribution<double> d(-500, 500);
    return WorldPoint{Mm(d(r)), 42.0};
              }},
    {"a few spots, many points on each",
     [](std::mt19937& r, std::uint32_t) {
    const double spots[][2] = {{0, 0}, {1, 1}, {1, 0}, {-3.5, 2}};
    // Picks from only four positions, so with many points nearly every query meets exact
    // duplicates and tie handling is exercised.
    const auto* s = spots[r() % 4];
    return WorldPoint{s[0], s[1]};
     }},
    };

TEST(PointIndex, RangeQueryFindsWhatBruteForceFinds)
{
    for (const Layout& layout : kLayouts)
        for (const std::uint32_t count : {0u, 1u, 7u, 9u, 100u, 5000u})
        {
            SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(count));
            // Seeding with the count makes each layout and size produce the same points on every
            // run.
            std::mt19937 random(count);
            std::vector<WorldPoint> points;
            for (std::uint32_t i = 0; i < count; ++i)
                points.push_back(layout.make(random, i));
            const CPointIndex index(points);
            ASSERT_EQ(index.Size(), count);
            std::vector<std::uint32_t> found;
            for (int q = 0; q < 200; ++q)
            {
                // Corners at points now and then: borders belong to the box.
                WorldRect r;
                for (int corner = 0; corner < 2; ++corner)
                {
                    // On every third query a corner is an actual point, so matches fall exactly on
                    // the box border. The count guard avoids taking random() % 0 when the set is
                    // empty.
                    const WorldPoint p = count && q % 3 == 0 ? points[random() % count]
                                                             : layout.make(random, random());
                    r.Add(p);
                }
                // Every tenth query uses the index's full bounds, so every finite point must be
                // found.
                if (q % 10 == 0)
                    r = index.Bounds(); // everything
                index.Query(r, found);
                ASSERT_EQ(found, BruteQuery(points, r)) << q;
            }
        }
}

TEST(PointIndex, NearestFindsWhatBruteForceFinds)
{
    for (const Layout& layout : kLayouts)
        for (const std::uint32_t count : {0u, 1u, 8u, 100u, 5000u})
        {
            SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(count));
            std::mt19937 random(count + 1);
            std::vector<WorldPoint> points;
            for (std::uint32_t i = 0; i < count; ++i)
                points.push_back(layout.make(random, i));
            const CPointIndex index(points);
            for (int q = 0; q < 300; ++q)
            {
                // On a point, beside one or anywhere; radii from none to all.
                WorldPoint p = layout.make(random, random());
                if (count && q % 2 == 0)
                {
                    p = points[random() % count];
                    // When q % 4 == 0 the probe sits exactly on a point. Otherwise it is moved
                    // 0.25 m along x.
                    p.x += (q % 4 == 0) ? 0.0 : 0.25;
                }
                // Cycles through six radii, from 0 (an exact hit only) to 1e9 (any finite point).
                const double radius = std::array{0.0, 0.001, 0.5, 3.0, 100.0, 1e9}[q % 6];
                ASSERT_EQ(index.Nearest(p, radius), BruteNearest(points, p, radius))
                    << q << " radius " << radius;
            }
        }
}

// Points on one spot: the first of them is the one hit; the bad ones are
// never found, and take no place.
TEST(PointIndex, TiesGoToTheFirstAndBadPointsAreLeftOut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<WorldPoint> points = {{nan, 0}, {5, 5}, {0, inf}, {5, 5}, {6, 5}};
    for (int i = 0; i < 100; ++i)
        points.push_back({5, 5});
    const CPointIndex index(points);
    // The two points with a NaN or infinite coordinate are dropped: 105 points minus 2 gives 103.
    EXPECT_EQ(index.Size(), points.size() - 2);
    EXPECT_EQ(index.Nearest({5, 5}, 0), 1u);
    // The probe is 0.4 away from index 1 and 0.6 away from index 4. At 5.6 those distances swap,
    // and at 5.5 both are 0.5, so the lower index, 1, wins.
    EXPECT_EQ(index.Nearest({5.4, 5}, 1), 1u);
    EXPECT_EQ(index.Nearest({5.6, 5}, 1), 4u);
    EXPECT_EQ(index.Nearest({5.5, 5}, 0.5), 1u) << "halfway: the lower index";
    EXPECT_EQ(index.Nearest({7, 5}, 0.999), std::nullopt);
    EXPECT_EQ(index.Nearest({7, 5}, nan), std::nullopt);
    EXPECT_EQ(index.Nearest({7, 5}, -1), std::nullopt);
    EXPECT_EQ(index.Nearest({nan, 5}, 10), std::nullopt);
    EXPECT_EQ(index.Nearest({7, 5}, inf), 4u);
    EXPECT_EQ(index.Bounds().minX, 5);
    EXPECT_EQ(index.Bounds().maxX, 6);
    std::vector<std::uint32_t> found;
    index.Query(index.Bounds(), found);
    EXPECT_EQ(found.size(), index.Size());
    // The first match is index 1, the lowest finite point, which shows the results come back in
    // ascending order.
    EXPECT_EQ(found.front(), 1u);

    const CPointIndex empty;
    EXPECT_EQ(empty.Nearest({0, 0}, inf), std::nullopt);
    empty.Query({-1, -1, 1, 1}, found);
    EXPECT_TRUE(found.empty());
}

// The pointer's hit test in pixels, through the plan's transform.
TEST(PointIndex, HitTestInPixels)
{
    const std::vector<WorldPoint> points = {
        {6000000.000, 500000.000}, {6000000.000, 500000.010}, {6000010.000, 500000.000}};
    const CPointIndex index(points);
    CPlanTransform t;
    // The bounds span 10 m, so fitting them into 1000 px gives 100 px per metre. At that scale a
    // 0.01 m offset is 1 px.
    ASSERT_TRUE(t.FitAll(index.Bounds(), {0, 0, 1000, 1000}, 0)); // 100 px/m
    const ScreenPoint a = t.ToScreen(points[0]);
    const ScreenPoint c = t.ToScreen(points[2]);
    // Point 1 lies 1 px from point 0, so a probe at a.x + 0.6 is 0.6 px from point 0 and 0.4 px
    // from point 1. A probe 3 px from point 2 is hit with radius 3.5 but missed with radius 2.
    const struct
    {
        const char* what;
        ScreenPoint at;
        double radius;
        std::optional<std::uint32_t> hit;
    } cases[] = {
        {"on it", a, 3, 0u},
        {"nearer the neighbour 1 px east", {a.x + 0.6, a.y}, 3, 1u},
        {"3 px below", {c.x, c.y + 3}, 3.5, 2u},
        {"3 px below, radius 2", {c.x, c.y + 3}, 2, std::nullopt},
        {"nowhere near", {500, 500}, 10, std::nullopt},
    };
    for (const auto& h : cases)
        EXPECT_EQ(index.HitTest(t, h.at, h.radius), h.hit) << h.what;
}

} // namespace
} // namespace marvex
