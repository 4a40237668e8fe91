#include "plan/LabelThinning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace marvex
{
namespace
{

bool Overlap(const LabelBox& a, const LabelBox& b)
{
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

// The rule by its words: each label in turn, against every one chosen.
std::vector<std::uint32_t> Greedy(const std::vector<LabelBox>& boxes)
{
    std::vector<std::uint32_t> drawn;
    for (std::uint32_t i = 0; i < boxes.size(); ++i)
    {
        const LabelBox& b = boxes[i];
        if (!std::isfinite(b.left) || !std::isfinite(b.top) || !std::isfinite(b.width) ||
            !std::isfinite(b.height))
            continue;
        bool free = true;
        if (b.width > 0 && b.height > 0)
            for (const std::uint32_t j : drawn)
                free = free && !(boxes[j].width > 0 && boxes[j].height > 0 && Overlap(boxes[j], b));
        if (free)
            drawn.push_back(i);
    }
    return drawn;
}

TEST(LabelThinning, DropsWhatCollidesWithLabelsBefore)
{
    using V = std::vector<std::uint32_t>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* what;
        std::vector<LabelBox> boxes;
        V drawn;
    } cases[] = {
        {"none", {}, {}},
        {"apart", {{0, 0, 10, 5}, {20, 0, 10, 5}, {0, 10, 10, 5}}, {0, 1, 2}},
        {"overlapping: the first stays", {{0, 0, 10, 5}, {9, 4, 10, 5}}, {0}},
        {"touching edges and corners",
         {{0, 0, 10, 5}, {10, 0, 10, 5}, {0, 5, 10, 5}, {10, 5, 1, 1}},
         {0, 1, 2, 3}},
        {"a chain: the middle one goes, both ends stay",
         {{0, 0, 10, 5}, {8, 0, 10, 5}, {16, 0, 10, 5}},
         {0, 2}},
        {"one inside another", {{0, 0, 100, 50}, {10, 10, 5, 5}}, {0}},
        {"a large one last gives way", {{10, 10, 5, 5}, {30, 30, 5, 5}, {0, 0, 100, 50}}, {0, 1}},
        {"no area: drawn, blocks nothing",
         {{0, 0, 10, 5}, {2, 2, 0, 3}, {3, 1, 4, 0}, {5, 5, 2, 2}},
         {0, 1, 2, 3}},
        {"not finite: never drawn, blocks nothing",
         {{nan, 0, 10, 5}, {0, 0, 10, 5}, {0, 0, std::numeric_limits<double>::infinity(), 5}},
         {1}},
        {"same box twice", {{5, 5, 20, 8}, {5, 5, 20, 8}}, {0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThinLabels(c.boxes), c.drawn) << c.what;
}

// Random labels of any sizes, close together or strewn far (where the grid
// must grow its cells), against the rule by its words; none drawn overlap,
// and none is dropped that had room.
TEST(LabelThinning, AgreesWithTheRuleOnRandomLabels)
{
    const struct
    {
        const char* what;
        double spread;     // pixels the labels' corners spread over
        double sizeScale;  // typical label width
        unsigned giantOne; // every n-th label is huge; 0: none
    } layouts[] = {
        {"a crowded view", 800, 40, 0}, {"sparse", 20000, 30, 0},     {"strewn far", 1e9, 50, 0},
        {"with giants", 1000, 25, 50},  {"tiny labels", 300, 0.5, 0},
    };
    for (const auto& layout : layouts)
        for (const unsigned count : {1u, 10u, 300u, 3000u})
        {
            SCOPED_TRACE(std::string(layout.what) + ", " + std::to_string(count));
            std::mt19937 random(count);
            std::uniform_real_distribution<double> place(-layout.spread / 2, layout.spread / 2);
            std::uniform_real_distribution<double> size(0.2, 2.0);
            std::vector<LabelBox> boxes;
            for (unsigned i = 0; i < count; ++i)
            {
                const double scale = layout.giantOne && i % layout.giantOne == 7 ? 20 : 1;
                boxes.push_back({std::round(place(random)), std::round(place(random)),
                                 layout.sizeScale * size(random) * scale,
                                 layout.sizeScale * 0.35 * size(random) * scale});
            }
            const std::vector<std::uint32_t> drawn = ThinLabels(boxes);
            ASSERT_EQ(drawn, Greedy(boxes));
            for (std::size_t a = 0; a < drawn.size(); ++a)
                for (std::size_t b = a + 1; b < drawn.size(); ++b)
                    ASSERT_FALSE(Overlap(boxes[drawn[a]], boxes[drawn[b]]));
        }
}

// A label's fate depends only on those before it: with more labels after
// it, what was drawn of the first ones stays drawn, so labels do not flicker
// as others come into view at the end of the order.
TEST(LabelThinning, AddingLabelsAfterChangesNothingBefore)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> place(0, 600);
    std::vector<LabelBox> boxes;
    for (int i = 0; i < 2000; ++i)
        boxes.push_back({place(random), place(random), 30, 10});
    const std::vector<std::uint32_t> all = ThinLabels(boxes);
    for (const std::size_t prefix : {1u, 10u, 250u, 1999u})
    {
        const std::vector<std::uint32_t> some =
            ThinLabels(std::span<const LabelBox>(boxes.data(), prefix));
        std::vector<std::uint32_t> expected;
        for (const std::uint32_t i : all)
            if (i < prefix)
                expected.push_back(i);
        EXPECT_EQ(some, expected) << prefix;
    }
    EXPECT_EQ(ThinLabels(boxes), all) << "the same input, the same choice";
}

// Blocked answers from a corner alone: true only where every label at
// least the least size overlaps the placed one; touching is no overlap.
TEST(LabelPlacer, BlockedOnlyWhereALeastLabelMustOverlap)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CLabelPlacer placer;
    placer.Reset({0, 0, 400, 300}, {0, 0, 40, 14}, {0, 0, 10, 14}, 100);
    ASSERT_TRUE(placer.TryPlace({100, 100, 40, 14}));
    const struct
    {
        const char* what;
        double left, top;
        bool blocked;
    } cases[] = {
        {"on the label", 110, 105, true},
        {"left of it, a least width would reach in", 95, 105, true},
        {"above it, a least height would reach in", 110, 92, true},
        {"on its right edge: touching", 140, 105, false},
        {"a least width before its left edge: touching", 90, 105, false},
        {"on its bottom edge: touching", 110, 114, false},
        {"a least height above: touching", 110, 86, false},
        {"beyond the right edge", 141, 105, false},
        {"far off", 300, 250, false},
        {"outside the area", -500, 105, false},
        {"not a number", nan, 105, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(placer.Blocked(c.left, c.top), c.blocked) << c.what;
    placer.Reset({0, 0, 400, 300}, {0, 0, 40, 14}, {0, 0, 10, 14}, 100);
    EXPECT_FALSE(placer.Blocked(110, 105)) << "forgotten on reset";
}

// A label a time as the plan's painter offers them (asking Blocked, then
// whether its least part is free, before it measures a label; labels past
// the area given too) agrees with the rule by its words; what either leaves
// out the rule leaves out, and in a crowded view Blocked leaves out many.
TEST(LabelPlacer, OfferedInTurnAgreesWithTheRule)
{
    for (const unsigned count : {10u, 500u, 5000u})
        for (const double spread : {300.0, 1600.0, 20000.0})
        {
            SCOPED_TRACE(std::to_string(count) + " over " + std::to_string(spread));
            std::mt19937 random(count + static_cast<unsigned>(spread));
            std::uniform_real_distribution<double> place(-spread / 4, spread);
            std::uniform_real_distribution<double> width(10, 80);
            std::vector<LabelBox> boxes;
            for (unsigned i = 0; i < count; ++i)
                boxes.push_back({place(random), place(random), std::round(width(random)), 14});
            CLabelPlacer placer;
            placer.Reset({0, 0, spread / 2, spread / 2}, {0, 0, 45, 14}, {0, 0, 10, 14}, count);
            const std::vector<std::uint32_t> greedy = Greedy(boxes);
            std::vector<std::uint32_t> drawn;
            std::size_t blocked = 0;
            for (std::uint32_t i = 0; i < boxes.size(); ++i)
            {
                const LabelBox& b = boxes[i];
                const bool leftOut = placer.Blocked(b.left, b.top);
                blocked += leftOut;
                if (leftOut || !placer.Free({b.left, b.top, 10, 14}))
                {
                    ASSERT_FALSE(std::binary_search(greedy.begin(), greedy.end(), i)) << i;
                    continue;
                }
                if (placer.TryPlace(b))
                    drawn.push_back(i);
            }
            ASSERT_EQ(drawn, greedy);
            if (count == 5000 && spread == 300)
            {
                EXPECT_GT(blocked, (count - drawn.size()) / 4);
            }
        }
}

// Before its first reset a placer places as after a reset without hints.
TEST(LabelPlacer, WorksUnset)
{
    CLabelPlacer placer;
    EXPECT_FALSE(placer.Blocked(0, 0));
    EXPECT_TRUE(placer.TryPlace({0, 0, 10, 5}));
    EXPECT_FALSE(placer.Free({5, 2, 10, 5}));
    EXPECT_FALSE(placer.TryPlace({5, 2, 10, 5}));
    EXPECT_TRUE(placer.TryPlace({1e6, -1e6, 10, 5}));
}

} // namespace
} // namespace marvex
