#pragma once

// The design and as-built points the comparison's benchmarks share.
#include "table/TableCompare.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace marvex::bench
{

inline constexpr std::uint32_t kPoints = 65535;

// Design points on a grid far from zero; the as-built ones the same names in
// another order, each off by up to 4 cm in X, Y and H, a few missing and a few extra, as a
// real stakeout check has them.
inline void MakePoints(std::vector<SurveyPoint>& design, std::vector<SurveyPoint>& asBuilt)
{
    std::mt19937 random(1);
    std::uniform_int_distribution<std::int32_t> off(-40, 40);
    design.clear();
    asBuilt.clear();
    for (std::uint32_t i = 0; i < kPoints; ++i)
    {
        SurveyPoint p;
        p.name = "P" + std::to_string(i);
        p.x = 600000000 + static_cast<std::int32_t>(i / 256) * 5000;
        p.y = 50000000 + static_cast<std::int32_t>(i % 256) * 5000;
        p.h = 140000 + static_cast<std::int32_t>(i % 1000);
        p.source = i + 1;
        design.push_back(p);
        if (i % 1000 == 999)
            p.name = "X" + std::to_string(i);
        p.x += off(random);
        p.y += off(random);
        *p.h += off(random);
        asBuilt.push_back(p);
    }
    std::shuffle(asBuilt.begin(), asBuilt.end(), random);
    for (std::uint32_t i = 0; i < kPoints; ++i)
        asBuilt[i].source = i + 1;
}

} // namespace marvex::bench
