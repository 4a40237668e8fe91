#pragma once

#include "PlanTransform.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace marvex
{

// The plan's points for finding them by place: what a view shows, and which
// point lies under the pointer. A k-d tree: whatever the points' layout (all
// on one spot, on one line, a few far from the rest) a query stays
// logarithmic plus what it finds. Points are named by their index in the
// span it was built from; points that are not finite are never found.
class CPointIndex
{
public:
    CPointIndex() = default;
    explicit CPointIndex(std::span<const WorldPoint> points) { Build(points); }

    void Build(std::span<const WorldPoint> points);
    // The points it holds (those that are finite).
    std::size_t Size() const { return m_ids.size(); }
    const WorldRect& Bounds() const { return m_bounds; }

    // The indices of the points within rect, borders included, ascending;
    // out is replaced.
    void Query(const WorldRect& rect, std::vector<std::uint32_t>& out) const;
    // The point nearest to p no farther than radius metres; of points at
    // the same distance, the one of the lower index.
    std::optional<std::uint32_t> Nearest(WorldPoint p, double radius) const;
    // The point under a place of the view, within radiusPixels of it.
    std::optional<std::uint32_t> HitTest(const CPlanTransform& transform, ScreenPoint at,
                                         double radiusPixels) const;

private:
    struct Best;
    void BuildRange(std::uint32_t lo, std::uint32_t hi);
    void QueryRange(std::uint32_t lo, std::uint32_t hi, double minX, double minY, double maxX,
                    double maxY, std::vector<std::uint32_t>& out) const;
    void NearestRange(std::uint32_t lo, std::uint32_t hi, double x, double y, Best& best) const;

    // In tree order: coordinates relative to m_origin, the points' indices,
    // and at each range's middle the axis it splits on (0 X, 1 Y).
    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<std::uint32_t> m_ids;
    std::vector<std::uint8_t> m_axis;
    WorldPoint m_origin;
    WorldRect m_bounds;
    std::size_t m_nSpan = 0; // the indices run below it
};

} // namespace marvex
