#pragma once

#include "PlanTransform.h"

#include <cstdint>

namespace marvex
{

// A plan at a fixed scale cut into sheets of one page each: rows counted
// from the north, columns from the west, neighbours sharing a strip of
// overlap so that they can be laid one on the other. The sheets together are
// centred on what they cover.
struct SheetLayout
{
    std::int64_t rows = 0; // 0: nothing to lay out
    std::int64_t columns = 0;
    double width = 0;   // metres east a sheet shows
    double height = 0;  // metres north
    double overlap = 0; // metres neighbours share
    double west = 0;    // Y of the first column's west edge
    double north = 0;   // X of the first row's north edge

    std::int64_t Count() const { return rows * columns; }
    // The ground of a sheet, from row 0 and column 0.
    WorldRect Sheet(std::int64_t row, std::int64_t column) const;
};

// No side is given more sheets than this: the product still fits, and a
// caller that refuses to print so many learns how many it would be.
constexpr std::int64_t kMaxSheetsPerSide = std::int64_t(1) << 30;

// The fewest sheets of width by height metres, each overlapping its
// neighbours by overlap, that cover extent. Nothing for an empty extent, a
// size that is not a positive number, or an overlap that is negative or not
// less than half a sheet.
SheetLayout LaySheets(const WorldRect& extent, double width, double height, double overlap);

// Whether the segment from a to b meets rect, borders included.
bool SegmentMeets(const WorldRect& rect, WorldPoint a, WorldPoint b);

} // namespace marvex
