/*
 * Checks CPlanTransform, the mapping between ground points in metres (X north, Y east) and screen
 * pixels, and ChooseScaleBar, which picks a round length for a scale bar. Most tests start from
 * Fitted, then apply Pan, ZoomAt, SetOrigin or FitAll and compare ToScreen and ToWorld before and
 * after. Centres in the millions of metres are used throughout, so precision lost far from zero
 * would show up as errors in micrometres or pixels. Calls that ZoomAt or FitAll refuse must return
 * false and leave both the scale and the picture as they were.
 */
#include "plan/PlanTransform.h"
#include "plan/ScaleBar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace marvex
{
namespace
{

// Survey coordinates: millions of metres north, hundreds of thousands east.
constexpr WorldPoint kFarAway{6000000.0, 500000.0};

// FitAll with no margin centres the square at pixel (400, 400); zooming about that same pixel by
// the ratio of wanted to fitted scale keeps the centre there and lands on pixelsPerMetre exactly,
// as long as it lies within the zoom limits.
CPlanTransform Fitted(WorldPoint centre, double span, double pixelsPerMetre)
{
    CPlanTransform t;
    WorldRect bounds;
    bounds.Add({centre.x - span / 2, centre.y - span / 2});
    bounds.Add({centre.x + span / 2, centre.y + span / 2});
    EXPECT_TRUE(t.FitAll(bounds, {0, 0, 800, 800}, 0));
    t.ZoomAt({400, 400}, pixelsPerMetre / t.PixelsPerMetre());
    return t;
}

TEST(PlanTransform, NorthIsUpAndEastIsRight)
{
    const CPlanTransform t = Fitted(kFarAway, 100, 2);
    const ScreenPoint at = t.ToScreen(kFarAway);
    const struct
    {
        WorldPoint step; // metres north, east
        double dx, dy;   // pixels right, down
    } cases[] = {
        {{1, 0}, 0, -2}, {{-1, 0}, 0, 2}, {{0, 1}, 2, 0}, {{0, -1}, -2, 0}, {{3, 4}, 8, -6},
    };
    // At 2 px/m, a step of 3 m north and 4 m east moves 8 px right and 6 px up, because screen y
    // grows downward.
    for (const auto& c : cases)
    {
        const ScreenPoint s = t.ToScreen({kFarAway.x + c.step.x, kFarAway.y + c.step.y});
        EXPECT_NEAR(s.x - at.x, c.dx, 1e-9) << c.step.x << "," << c.step.y;
        EXPECT_NEAR(s.y - at.y, c.dy, 1e-9) << c.step.x << "," << c.step.y;
    }
}

// At every scale, far from zero too: screen and back gives the point to a
// micrometre, and a millimetre between two points stays on screen as it
// should be.
TEST(PlanTransform, RoundTripKeepsMillimetres)
{
    std::mt19937_64 random(7);
    for (const WorldPoint centre : {WorldPoint{0, 0}, kFarAway, WorldPoint{-2147483.0, 2147483.0}})
        for (const double scale : {CPlanTransform::kMinPixelsPerMetre, 0.01, 1.0, 250.0,
                                   CPlanTransform::kMaxPixelsPerMetre})
        {
            SCOPED_TRACE(std::to_string(centre.x) + " at " + std::to_string(scale) + " px/m");
            // The pan moves the screen offset away from the fitted one, and the scale check after
            // it shows that Pan leaves the scale unchanged.
            CPlanTransform t = Fitted(centre, 2000, scale);
            t.Pan(123.5, -77.25);
            ASSERT_DOUBLE_EQ(t.PixelsPerMetre(), scale);
            std::uniform_real_distribution<double> offset(-1000, 1000);
            for (int i = 0; i < 200; ++i)
            {
                const WorldPoint p{centre.x + offset(random), centre.y + offset(random)};
                const WorldPoint back = t.ToWorld(t.ToScreen(p));
                // 1e-6 is a micrometre, checked for 200 points up to 1000 m from the centre each
                // way.
                ASSERT_NEAR(back.x, p.x, 1e-6);
                ASSERT_NEAR(back.y, p.y, 1e-6);
            }
            // Two points a millimetre apart, both ways.
            const WorldPoint a{centre.x + 0.123, centre.y - 0.456};
            const ScreenPoint sa = t.ToScreen(a);
            const ScreenPoint north = t.ToScreen({a.x + 0.001, a.y});
            const ScreenPoint east = t.ToScreen({a.x, a.y + 0.001});
            // A millimetre spans 0.001 * scale pixels; north is up, so its y shrinks. The slack is
            // 1e-6 px up to 1000 px/m and grows with the scale above that, which keeps it at 1e-9
            // m on the ground.
            EXPECT_NEAR(sa.y - north.y, 0.001 * scale, 1e-6 * std::max(1.0, scale * 1e-3));
            EXPECT_NEAR(east.x - sa.x, 0.001 * scale, 1e-6 * std::max(1.0, scale * 1e-3));
        }
}

// The wheel zooms about the pointer: the ground under it stays under it.
TEST(PlanTransform, ZoomKeepsThePointUnderThePointer)
{
    const struct
    {
        ScreenPoint anchor;
        double factor;
        double scaleAfter; // relative to 1 px/m before
    } cases[] = {
        {{400, 400}, 2, 2},
        {{0, 0}, 1.25, 1.25},
        {{799, 3}, 0.5, 0.5},
        {{-250, 1200}, 10, 10}, // outside the view: still its ground that stays
        {{123.456, 654.321}, 1e9, CPlanTransform::kMaxPixelsPerMetre},
        {{512, 64}, 1e-9, CPlanTransform::kMinPixelsPerMetre},
    };
    for (const WorldPoint centre : {WorldPoint{0, 0}, kFarAway})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.anchor.x) + "," + std::to_string(c.anchor.y) + " x" +
                         std::to_string(c.factor));
            CPlanTransform t = Fitted(centre, 800, 1);
            const WorldPoint under = t.ToWorld(c.anchor);
            // ZoomAt returns true even when the result is clamped to a limit, as with factors of
            // 1e9 and 1e-9.
            EXPECT_TRUE(t.ZoomAt(c.anchor, c.factor));
            EXPECT_DOUBLE_EQ(t.PixelsPerMetre(), c.scaleAfter);
            // under itself is a double of millions of metres: its last bit
            // (1e-9 m) is what a fine scale shows of it, no more.
            const double pixels = 1e-6 + 2e-9 * c.scaleAfter;
            const ScreenPoint s = t.ToScreen(under);
            EXPECT_NEAR(s.x, c.anchor.x, pixels);
            EXPECT_NEAR(s.y, c.anchor.y, pixels);
            // Mapping the anchor back must give the same ground within a micrometre, a check in
            // metres that does not depend on the scale.
            const WorldPoint again = t.ToWorld(c.anchor);
            EXPECT_NEAR(again.x, under.x, 1e-6);
            EXPECT_NEAR(again.y, under.y, 1e-6);
        }
}

TEST(PlanTransform, ZoomStopsAtItsLimitsAndRefusesNonsense)
{
    // Starting at the finest scale, zooming in further is refused, as is a factor of 1 that
    // changes nothing and a zero, negative, NaN or infinite factor; after each refusal the scale
    // and the picture must be unchanged.
    CPlanTransform t = Fitted(kFarAway, 10, CPlanTransform::kMaxPixelsPerMetre);
    const ScreenPoint before = t.ToScreen(kFarAway);
    for (const double factor : {2.0, 1.0, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity()})
    {
        EXPECT_FALSE(t.ZoomAt({10, 10}, factor)) << factor;
        EXPECT_DOUBLE_EQ(t.PixelsPerMetre(), CPlanTransform::kMaxPixelsPerMetre);
        EXPECT_DOUBLE_EQ(t.ToScreen(kFarAway).x, before.x);
        EXPECT_DOUBLE_EQ(t.ToScreen(kFarAway).y, before.y);
    }
    // A NaN anchor is refused as well, while a valid zoom out from the same state succeeds, so the
    // refusals above come from the arguments and not from a stuck transform.
    EXPECT_FALSE(t.ZoomAt({std::numeric_limits<double>::quiet_NaN(), 0}, 0.5));
    EXPECT_TRUE(t.ZoomAt({10, 10}, 0.5));
}

// Wheel steps in and out about wandering pointers, with pans between: the
// picture comes back to where it was.
TEST(PlanTransform, ZoomInAndOutComesBack)
{
    // Each pass zooms in by 1.2 about a random pixel, pans away and back, then zooms out by 1 /
    // 1.2 about the same pixel; after 500 passes the scale must be within 1e-9 and the probe
    // within 1e-6 px, so rounding must not build up.
    CPlanTransform t = Fitted(kFarAway, 500, 1.6);
    const WorldPoint probe{kFarAway.x + 12.345, kFarAway.y - 67.891};
    const ScreenPoint start = t.ToScreen(probe);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> place(0, 800);
    for (int i = 0; i < 500; ++i)
    {
        const ScreenPoint anchor{place(random), place(random)};
        const double dx = place(random) - 400;
        const double dy = place(random) - 400;
        ASSERT_TRUE(t.ZoomAt(anchor, 1.2));
        t.Pan(dx, dy);
        t.Pan(-dx, -dy);
        ASSERT_TRUE(t.ZoomAt(anchor, 1 / 1.2));
    }
    EXPECT_NEAR(t.PixelsPerMetre(), 1.6, 1e-9);
    EXPECT_NEAR(t.ToScreen(probe).x, start.x, 1e-6);
    EXPECT_NEAR(t.ToScreen(probe).y, start.y, 1e-6);
}

TEST(PlanTransform, PanAndNewOriginMoveOnlyWhatTheySay)
{
    CPlanTransform t = Fitted(kFarAway, 300, 3);
    const WorldPoint p{kFarAway.x + 40.001, kFarAway.y + 0.002};
    const ScreenPoint s = t.ToScreen(p);
    // Pan moves every point by exactly the given pixels, with right and down positive.
    t.Pan(15.5, -4);
    EXPECT_NEAR(t.ToScreen(p).x, s.x + 15.5, 1e-9);
    EXPECT_NEAR(t.ToScreen(p).y, s.y - 4, 1e-9);
    // A new origin keeps the picture.
    const ScreenPoint panned = t.ToScreen(p);
    // Origin must then report the new value exactly, while the picture only has to hold to within
    // 1e-6 px.
    t.SetOrigin({kFarAway.x + 1000.5, kFarAway.y - 2000.25});
    EXPECT_NEAR(t.ToScreen(p).x, panned.x, 1e-6);
    EXPECT_NEAR(t.ToScreen(p).y, panned.y, 1e-6);
    EXPECT_DOUBLE_EQ(t.Origin().x, kFarAway.x + 1000.5);
}

// The expected scale is the smaller of room width over east span and room height over north span,
// where the room is the view minus the margin on each side; for tall, 500 px over 1000 m north
// beats 900 px over 10 m east, giving 0.5. For one point, where both spans are zero, the scale
// comes from kMinFitSpan, and every result is clamped between the zoom limits.
TEST(PlanTransform, FitAllShowsEverythingCentred)
{
    const struct
    {
        const char* what;
        WorldRect bounds;
        ScreenRect view;
        double margin;
        double scale; // expected pixels a metre
    } cases[] = {
        // 100 m north, 400 m east into 900 x 500 pixels of room: east decides.
        {"wide", {6e6, 5e5, 6e6 + 100, 5e5 + 400}, {0, 0, 1000, 600}, 50, 900.0 / 400},
        {"tall", {6e6, 5e5, 6e6 + 1000, 5e5 + 10}, {0, 0, 1000, 600}, 50, 500.0 / 1000},
        {"offset view", {-50, -50, 50, 50}, {100, 200, 500, 400}, 0, 200.0 / 100},
        {"east-west line", {10, 0, 10, 300}, {0, 0, 600, 600}, 0, 600.0 / 300},
        {"one point", {10, 20, 10, 20}, {0, 0, 640, 480}, 20, 440.0 / CPlanTransform::kMinFitSpan},
        {"margin larger than the view", {0, 0, 100, 100}, {0, 0, 100, 80}, 60, 40.0 / 100},
        {"beyond the finest scale",
         {0, 0, 1e-6, 1e-6},
         {0, 0, 1e6, 1e6},
         0,
         CPlanTransform::kMaxPixelsPerMetre},
        {"beyond the coarsest scale",
         {-1e12, -1e12, 1e12, 1e12},
         {0, 0, 10, 10},
         0,
         CPlanTransform::kMinPixelsPerMetre},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPlanTransform t;
        ASSERT_TRUE(t.FitAll(c.bounds, c.view, c.margin));
        EXPECT_NEAR(t.PixelsPerMetre(), c.scale, c.scale * 1e-12);
        const ScreenPoint centre =
            t.ToScreen({(c.bounds.minX + c.bounds.maxX) / 2, (c.bounds.minY + c.bounds.maxY) / 2});
        EXPECT_NEAR(centre.x, (c.view.left + c.view.right) / 2, 1e-6);
        EXPECT_NEAR(centre.y, (c.view.top + c.view.bottom) / 2, 1e-6);
        if (t.PixelsPerMetre() == CPlanTransform::kMinPixelsPerMetre)
            continue; // the coarsest scale cannot show it all
        // The margin is capped at a quarter of the smaller view side: for the 100 by 80 view, a
        // margin of 60 becomes 20, which leaves 60 by 40 pixels, so 100 m gives 0.4 px/m as the
        // case expects.
        const double margin = std::min(c.margin, std::min(c.view.Width(), c.view.Height()) / 4);
        for (const WorldPoint corner :
             {WorldPoint{c.bounds.minX, c.bounds.minY}, WorldPoint{c.bounds.maxX, c.bounds.maxY}})
        {
            const ScreenPoint s = t.ToScreen(corner);
            // Both corners must land inside the view minus that margin, with 1e-6 px of slack for
            // rounding.
            EXPECT_GE(s.x, c.view.left + margin - 1e-6);
            EXPECT_LE(s.x, c.view.right - margin + 1e-6);
            EXPECT_GE(s.y, c.view.top + margin - 1e-6);
            EXPECT_LE(s.y, c.view.bottom - margin + 1e-6);
        }
    }
}

TEST(PlanTransform, FitAllRefusesWhatItCannotShow)
{
    CPlanTransform t = Fitted(kFarAway, 100, 5);
    const ScreenPoint before = t.ToScreen(kFarAway);
    const WorldRect some{0, 0, 10, 10};
    // Empty bounds, a zero-width view and a negative-height view each return false, and the fitted
    // 5 px/m mapping must survive all three.
    EXPECT_FALSE(t.FitAll(WorldRect{}, {0, 0, 100, 100}, 0));
    EXPECT_FALSE(t.FitAll(some, {0, 0, 0, 100}, 0));
    EXPECT_FALSE(t.FitAll(some, {0, 0, 100, -5}, 0));
    EXPECT_DOUBLE_EQ(t.PixelsPerMetre(), 5);
    EXPECT_DOUBLE_EQ(t.ToScreen(kFarAway).x, before.x);
    EXPECT_DOUBLE_EQ(t.ToScreen(kFarAway).y, before.y);
}

TEST(PlanTransform, VisibleIsTheViewOnTheGround)
{
    const CPlanTransform t = Fitted(kFarAway, 100, 4);
    // At 4 px/m, the view from 0,0 to 800,600 maps back to 200 m east by 150 m north.
    const WorldRect r = t.Visible({0, 0, 800, 600});
    // 800 x 600 pixels at 4 px/m: 200 m east, 150 m north.
    EXPECT_NEAR(r.maxY - r.minY, 200, 1e-9);
    EXPECT_NEAR(r.maxX - r.minX, 150, 1e-9);
    EXPECT_NEAR(r.maxX, t.ToWorld({0, 0}).x, 1e-9) << "the top edge is the north";
    EXPECT_NEAR(r.minY, t.ToWorld({0, 0}).y, 1e-9) << "the left edge is the west";
    EXPECT_TRUE(r.Contains(t.ToWorld({400, 300})));
}

// ChooseScaleBar picks the longest length of 1, 2 or 5 times a power of ten whose pixel length,
// metres divided by metres per pixel, stays within the target; at 3.7 m/px and 150 px, 555 m would
// fit, so it picks 500 m, mantissa 5, exponent 2, about 135 px.
TEST(ScaleBar, RoundLengthsNoLongerThanTheTarget)
{
    const struct
    {
        double metresPerPixel;
        double target;
        double metres;
        int mantissa;
        int exponent;
    } cases[] = {
        {1, 100, 100, 1, 2},                                 // exactly the target
        {1, 99.9, 50, 5, 1},                                 // a hair short of it
        {0.01, 100, 1, 1, 0},                                // 1 m
        {0.3, 100, 20, 2, 1},                                // 30 m at most
        {0.001, 120, 0.1, 1, -1},                            // 12 cm at most
        {3.7, 150, 500, 5, 2},                               // 555 m at most
        {0.02, 100, 2, 2, 0},        {1000, 100, 1e5, 1, 5}, // 100 km
        {0.0001, 100, 0.01, 1, -2},                          // 1 cm
        {0.00025, 100, 0.02, 2, -2}, {7.3e-5, 80, 0.005, 5, -3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.metresPerPixel) + " m/px, " + std::to_string(c.target));
        const ScaleBarStep step = ChooseScaleBar(c.metresPerPixel, c.target);
        EXPECT_NEAR(step.metres, c.metres, c.metres * 1e-12);
        EXPECT_EQ(step.mantissa, c.mantissa);
        EXPECT_EQ(step.exponent, c.exponent);
        EXPECT_NEAR(step.pixels, c.metres / c.metresPerPixel, 1e-9);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A zero, negative, NaN or infinite scale or target must give a step with no metres and no
    // pixels.
    for (const auto& [mpp, target] : {std::pair{0.0, 100.0},
                                      {-1.0, 100.0},
                                      {1.0, 0.0},
                                      {1.0, -5.0},
                                      {nan, 100.0},
                                      {1.0, nan},
                                      {inf, 100.0},
                                      {1.0, inf}})
    {
        const ScaleBarStep step = ChooseScaleBar(mpp, target);
        EXPECT_EQ(step.metres, 0) << mpp << " " << target;
        EXPECT_EQ(step.pixels, 0) << mpp << " " << target;
    }
}

// Over the whole range of scales: never longer than the target, never shorter
// than the next round length down could give.
TEST(ScaleBar, EveryScaleGetsTheLongestRoundBar)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> decades(-5, 6);
    std::uniform_real_distribution<double> targets(40, 300);
    for (int i = 0; i < 20000; ++i)
    {
        // Scales are drawn evenly in the logarithm from 1e-5 to 1e6 m/px, so each decade gets
        // about as many cases.
        const double mpp = std::pow(10.0, decades(random));
        const double target = targets(random);
        const ScaleBarStep step = ChooseScaleBar(mpp, target);
        ASSERT_TRUE(step.mantissa == 1 || step.mantissa == 2 || step.mantissa == 5) << mpp;
        ASSERT_NEAR(step.metres, step.mantissa * std::pow(10.0, step.exponent),
                    step.metres * 1e-12);
        // The relative slack of 1e-9 keeps exact fits, such as 100 m at 1 m/px against 100 px,
        // from failing on rounding.
        ASSERT_LE(step.pixels, target * (1 + 1e-9)) << mpp << " " << target;
        // The next round length up: 1 -> 2, 2 -> 5, 5 -> 10.
        const double next = step.metres * (step.mantissa == 2 ? 2.5 : 2);
        // If the next length up would also fit, the chosen one was not the longest: at 0.3 m/px
        // and 100 px, 20 m is chosen because 50 m would need about 167 px.
        ASSERT_GT(next / mpp, target * (1 - 1e-9)) << mpp << " " << target;
    }
}

} // namespace
} // namespace marvex
