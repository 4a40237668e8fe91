/*
 * Builds and searches a k-d tree over the plan's points, kept without node objects: each range's
 * middle element is a node and its two halves are the subtrees. Ranges of eight or fewer are
 * leaves and are scanned whole. Build shifts the finite points to coordinates relative to their
 * centre, lets BuildRange order the indices by median splits, and then rewrites the coordinates in
 * that order. Query and Nearest descend the same ranges, skipping a half that the split key shows
 * cannot matter. HitTest turns a pixel radius into metres for Nearest.
 */
#include "PointIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace marvex
{
namespace
{

// Ranges this short are scanned rather than split.
constexpr std::uint32_t kLeafSize = 8;

} // namespace

// The running best of a nearest search. distance2 starts as the squared radius, and found tells a
// real hit apart from the initial id of 0.
struct CPointIndex::Best
{
    double distance2;
    std::uint32_t id;
    bool found = false;
};

void CPointIndex::Build(std::span<const WorldPoint> points)
{
    m_bounds = {};
    for (const WorldPoint& p : points)
        m_bounds.Add(p);
    // An origin at the centre keeps the relative coordinates small. With no finite point the
    // bounds stay empty and the origin stays at zero.
    m_origin = m_bounds.IsEmpty() ? WorldPoint{}
                                  : WorldPoint{m_bounds.minX / 2 + m_bounds.maxX / 2,
                                               m_bounds.minY / 2 + m_bounds.maxY / 2};
    // While building, the coordinates are kept by index; then in tree order.
    m_nSpan = points.size();
    m_ids.clear();
    // During the build these are indexed by point number, because BuildRange permutes m_ids and
    // reads the coordinates through them.
    m_x.assign(points.size(), 0);
    m_y.assign(points.size(), 0);
    for (std::uint32_t i = 0; i < points.size(); ++i)
        if (std::isfinite(points[i].x) && std::isfinite(points[i].y))
        {
            m_ids.push_back(i);
            m_x[i] = points[i].x - m_origin.x;
            m_y[i] = points[i].y - m_origin.y;
        }
    m_axis.assign(m_ids.size(), 0);
    BuildRange(0, static_cast<std::uint32_t>(m_ids.size()));
    std::vector<double> x(m_ids.size());
    std::vector<double> y(m_ids.size());
    // Afterwards position k holds the coordinates of point m_ids[k], which is how the query code
    // reads them.
    for (std::size_t k = 0; k < m_ids.size(); ++k)
    {
        x[k] = m_x[m_ids[k]];
        y[k] = m_y[m_ids[k]];
    }
    m_x = std::move(x);
    m_y = std::move(y);
}

void CPointIndex::BuildRange(std::uint32_t lo, std::uint32_t hi)
{
    if (hi - lo <= kLeafSize)
        return;
    // Split across the range's longer side: lines and clusters stay balanced.
    double minX = m_x[m_ids[lo]], maxX = minX, minY = m_y[m_ids[lo]], maxY = minY;
    for (std::uint32_t k = lo + 1; k < hi; ++k)
    {
        const std::uint32_t id = m_ids[k];
        minX = std::min(minX, m_x[id]);
        maxX = std::max(maxX, m_x[id]);
        minY = std::min(minY, m_y[id]);
        maxY = std::max(maxY, m_y[id]);
    }
    // When both sides are equal, the split is on X.
    const std::uint8_t axis = maxY - minY > maxX - minX ? 1 : 0;
    const std::vector<double>& key = axis == 0 ? m_x : m_y;
    const std::uint32_t mid = lo + (hi - lo) / 2;
    // Afterwards, ids below mid have keys no greater than mid's and ids above have keys no less.
    // mid becomes the node whose axis m_axis records.
    std::nth_element(m_ids.begin() + lo, m_ids.begin() + mid, m_ids.begin() + hi,
                     [&](std::uint32_t a, std::uint32_t b) { return key[a] < key[b]; });
    m_axis[mid] = axis;
    BuildRange(lo, mid);
    BuildRange(mid + 1, hi);
}

void CPointIndex::Query(const WorldRect& rect, std::vector<std::uint32_t>& out) const
{
    out.clear();
    if (rect.IsEmpty() || m_ids.empty())
        return;
    QueryRange(0, static_cast<std::uint32_t>(m_ids.size()), rect.minX - m_origin.x,
               rect.minY - m_origin.y, rect.maxX - m_origin.x, rect.maxY - m_origin.y, out);
    // Found in tree order. A few are sorted; many, up to the whole plan, go
    // in order through a bit an index, a sort of them costing much more.
    if (out.size() < m_nSpan / 64)
    {
        std::sort(out.begin(), out.end());
        return;
    }
    std::vector<std::uint64_t> found((m_nSpan + 63) / 64, 0);
    for (const std::uint32_t id : out)
        found[id / 64] |= std::uint64_t{1} << (id % 64);
    out.clear();
    for (std::size_t word = 0; word < found.size(); ++word)
        for (std::uint64_t bits = found[word]; bits != 0; bits &= bits - 1)
            out.push_back(static_cast<std::uint32_t>(word * 64 + std::countr_zero(bits)));
}

void CPointIndex::QueryRange(std::uint32_t lo, std::uint32_t hi, double minX, double minY,
                             double maxX, double maxY, std::vector<std::uint32_t>& out) const
{
    if (hi - lo <= kLeafSize)
    {
        for (std::uint32_t k = lo; k < hi; ++k)
            if (m_x[k] >= minX && m_x[k] <= maxX && m_y[k] >= minY && m_y[k] <= maxY)
                out.push_back(m_ids[k]);
        return;
    }
    const std::uint32_t mid = lo + (hi - lo) / 2;
    const double x = m_x[mid];
    const double y = m_y[mid];
    // The node's own point belongs to neither half and is tested on its own.
    if (x >= minX && x <= maxX && y >= minY && y <= maxY)
        out.push_back(m_ids[mid]);
    const double split = m_axis[mid] == 0 ? x : y;
    const double low = m_axis[mid] == 0 ? minX : minY;
    const double high = m_axis[mid] == 0 ? maxX : maxY;
    // Equal keys may lie on either side of the split.
    if (low <= split)
        QueryRange(lo, mid, minX, minY, maxX, maxY, out);
    if (high >= split)
        QueryRange(mid + 1, hi, minX, minY, maxX, maxY, out);
}

std::optional<std::uint32_t> CPointIndex::Nearest(WorldPoint p, double radius) const
{
    if (m_ids.empty() || !(radius >= 0) || !std::isfinite(p.x) || !std::isfinite(p.y))
        return std::nullopt;
    // found starts false, so a point exactly at the radius is still accepted by the equal-distance
    // test.
    Best best{radius * radius, 0};
    NearestRange(0, static_cast<std::uint32_t>(m_ids.size()), p.x - m_origin.x, p.y - m_origin.y,
                 best);
    return best.found ? std::optional<std::uint32_t>(best.id) : std::nullopt;
}

void CPointIndex::NearestRange(std::uint32_t lo, std::uint32_t hi, double x, double y,
                               Best& best) const
{
    auto consider = [&](std::uint32_t k) {
        const double dx = m_x[k] - x;
        const double dy = m_y[k] - y;
        const double d2 = dx * dx + dy * dy;
        // Ties go to the lower index, whatever order the tree visits them in.
        if (d2 < best.distance2 || (d2 == best.distance2 && (!best.found || m_ids[k] < best.id)))
        {
            best.distance2 = d2;
            best.id = m_ids[k];
            best.found = true;
        }
    };
    if (hi - lo <= kLeafSize)
    {
        for (std::uint32_t k = lo; k < hi; ++k)
            consider(k);
        return;
    }
    const std::uint32_t mid = lo + (hi - lo) / 2;
    consider(mid);
    // The query's signed distance to the split plane. Its square is a lower bound on the squared
    // distance to any point across that plane.
    const double offset = m_axis[mid] == 0 ? x - m_x[mid] : y - m_y[mid];
    // The near side first; the far one only while it may hold a point as
    // near as the best (equal too, for the lower index).
    if (offset <= 0)
    {
        NearestRange(lo, mid, x, y, best);
        if (offset * offset <= best.distance2)
            NearestRange(mid + 1, hi, x, y, best);
    }
    else
    {
        NearestRange(mid + 1, hi, x, y, best);
        if (offset * offset <= best.distance2)
            NearestRange(lo, mid, x, y, best);
    }
}

std::optional<std::uint32_t> CPointIndex::HitTest(const CPlanTransform& transform, ScreenPoint at,
                                                  double radiusPixels) const
{
    // For example, 5 pixels at 0.2 metres a pixel search 1 metre around the ground under the
    // pointer.
    return Nearest(transform.ToWorld(at), radiusPixels * transform.MetresPerPixel());
}

} // namespace marvex
