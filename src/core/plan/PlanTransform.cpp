#include "PlanTransform.h"

#include <algorithm>
#include <cmath>

namespace marvex
{

void WorldRect::Add(WorldPoint p)
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return;
    if (IsEmpty())
    {
        minX = maxX = p.x;
        minY = maxY = p.y;
        return;
    }
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
}

void CPlanTransform::SetOrigin(WorldPoint origin)
{
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y))
        return;
    // The new origin's place on screen under the present mapping.
    const ScreenPoint at = ToScreen(origin);
    m_origin = origin;
    m_originOnScreen = at;
}

void CPlanTransform::Pan(double dx, double dy)
{
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    m_originOnScreen.x += dx;
    m_originOnScreen.y += dy;
}

bool CPlanTransform::ZoomAt(ScreenPoint anchor, double factor)
{
    if (!(factor > 0) || !std::isfinite(factor) || !std::isfinite(anchor.x) ||
        !std::isfinite(anchor.y))
        return false;
    const double scale =
        std::clamp(m_pixelsPerMetre * factor, kMinPixelsPerMetre, kMaxPixelsPerMetre);
    if (scale == m_pixelsPerMetre)
        return false;
    // The anchor's ground relative to the origin, in metres: small numbers,
    // whatever the coordinates.
    const double east = (anchor.x - m_originOnScreen.x) / m_pixelsPerMetre;
    const double south = (anchor.y - m_originOnScreen.y) / m_pixelsPerMetre;
    m_pixelsPerMetre = scale;
    m_originOnScreen = {anchor.x - east * scale, anchor.y - south * scale};
    return true;
}

bool CPlanTransform::FitAll(const WorldRect& bounds, const ScreenRect& viewport, double margin)
{
    const double width = viewport.Width();
    const double height = viewport.Height();
    if (bounds.IsEmpty() || !(width > 0) || !(height > 0) || !std::isfinite(width) ||
        !std::isfinite(height))
        return false;
    margin = std::isfinite(margin) ? std::max(margin, 0.0) : 0.0;
    // A margin that would leave less than half the view is cut to that.
    const double roomX = std::max(width - 2 * margin, width / 2);
    const double roomY = std::max(height - 2 * margin, height / 2);
    const double east = std::max(bounds.maxY - bounds.minY, kMinFitSpan);
    const double north = std::max(bounds.maxX - bounds.minX, kMinFitSpan);
    m_pixelsPerMetre =
        std::clamp(std::min(roomX / east, roomY / north), kMinPixelsPerMetre, kMaxPixelsPerMetre);
    // Half of each sum, not the sum halved: no overflow near the largest doubles.
    m_origin = {bounds.minX / 2 + bounds.maxX / 2, bounds.minY / 2 + bounds.maxY / 2};
    m_originOnScreen = {viewport.left + width / 2, viewport.top + height / 2};
    return true;
}

WorldRect CPlanTransform::Visible(const ScreenRect& viewport) const
{
    WorldRect rect;
    rect.Add(ToWorld({viewport.left, viewport.top}));
    rect.Add(ToWorld({viewport.right, viewport.bottom}));
    return rect;
}

} // namespace marvex
