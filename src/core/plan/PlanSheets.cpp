/*
 * Cuts a plan's extent into a grid of overlapping sheets, and tests segments against a box.
 * LaySheets checks the sheet size and overlap, asks SheetsAlong how many sheets each side needs,
 * then centres the grid on the extent. Sheet turns a row and column of that layout back into
 * ground. SegmentMeets narrows the segment's parameter range against each pair of borders in turn.
 */
#include "PlanSheets.h"

#include <algorithm>
#include <cmath>

namespace marvex
{
namespace
{

// Sheets along one side: n of them reach n * (size - overlap) + overlap.
std::int64_t SheetsAlong(double span, double size, double overlap)
{
    // Each sheet after the first adds size - overlap. For a span of 250, a size of 100 and an
    // overlap of 10, ceil(240 / 90) gives 3 sheets, which reach 3 * 90 + 10 = 280.
    const double needed = std::ceil((span - overlap) / (size - overlap));
    // A span no longer than the overlap gives 0 or less, and NaN fails the test too: one sheet
    // either way.
    if (!(needed >= 1))
        return 1;
    if (!(needed < static_cast<double>(kMaxSheetsPerSide)))
        return kMaxSheetsPerSide;
    return static_cast<std::int64_t>(needed);
}

} // namespace

WorldRect SheetLayout::Sheet(std::int64_t row, std::int64_t column) const
{
    WorldRect rect;
    // Columns step east in Y from the west edge; rows step south in X from the north edge.
    rect.minY = west + static_cast<double>(column) * (width - overlap);
    rect.maxY = rect.minY + width;
    rect.maxX = north - static_cast<double>(row) * (height - overlap);
    rect.minX = rect.maxX - height;
    return rect;
}

SheetLayout LaySheets(const WorldRect& extent, double width, double height, double overlap)
{
    // An overlap below half the smaller side keeps size - overlap positive for SheetsAlong's
    // division.
    if (extent.IsEmpty() || !(width > 0) || !(height > 0) || !std::isfinite(width) ||
        !std::isfinite(height) || !(overlap >= 0) || !(overlap < std::min(width, height) / 2))
        return {};
    SheetLayout layout;
    layout.width = width;
    layout.height = height;
    layout.overlap = overlap;
    layout.columns = SheetsAlong(extent.maxY - extent.minY, width, overlap);
    layout.rows = SheetsAlong(extent.maxX - extent.minX, height, overlap);
    // What the sheets cover beyond the extent is shared out on both sides.
    const double east = static_cast<double>(layout.columns) * (width - overlap) + overlap;
    const double north = static_cast<double>(layout.rows) * (height - overlap) + overlap;
    // Each term is halved before adding, so that large coordinates do not overflow.
    layout.west = extent.minY / 2 + extent.maxY / 2 - east / 2;
    layout.north = extent.minX / 2 + extent.maxX / 2 + north / 2;
    return layout;
}

bool SegmentMeets(const WorldRect& rect, WorldPoint a, WorldPoint b)
{
    if (rect.IsEmpty() || !std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) ||
        !std::isfinite(b.y))
        return false;
    // The part of the segment a + t (b - a), t in [0, 1], within each pair
    // of borders in turn.
    double from = 0;
    double to = 1;
    const auto clip = [&](double start, double delta, double low, double high) {
        if (delta == 0)
            return start >= low && start <= high;
        // When delta is negative, t0 comes out above t1; the swap keeps them as the entry and the
        // exit.
        double t0 = (low - start) / delta;
        double t1 = (high - start) / delta;
        if (t0 > t1)
            std::swap(t0, t1);
        from = std::max(from, t0);
        to = std::min(to, t1);
        return from <= to;
    };
    // from and to carry over from the X call, so Y narrows what X left; an empty interval means
    // they do not meet.
    return clip(a.x, b.x - a.x, rect.minX, rect.maxX) && clip(a.y, b.y - a.y, rect.minY, rect.maxY);
}

} // namespace marvex
