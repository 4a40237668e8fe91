#pragma once

namespace marvex
{

// A place on the ground in the tables' convention, in metres: X the
// northing, Y the easting.
struct WorldPoint
{
    double x = 0;
    double y = 0;
};

// A place in the view, in pixels: x to the right, y down.
struct ScreenPoint
{
    double x = 0;
    double y = 0;
};

// A box on the ground, borders included; empty until a point is added.
struct WorldRect
{
    double minX = 1;
    double minY = 1;
    double maxX = 0;
    double maxY = 0;

    bool IsEmpty() const { return !(minX <= maxX && minY <= maxY); }
    bool Contains(WorldPoint p) const
    {
        return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY;
    }
    // Grows to take p in; a point that is not finite is left out.
    void Add(WorldPoint p);
};

// A box in the view, in pixels; right and bottom lie past the last pixel.
struct ScreenRect
{
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};

// The plan's mapping between the ground and the view: north up, east to the
// right. Ground coordinates are taken relative to an origin near the data,
// so that survey coordinates of millions of metres keep their millimetres
// in every step, however far one zooms in.
class CPlanTransform
{
public:
    // From 100 km a pixel to a tenth of a millimetre a pixel.
    static constexpr double kMinPixelsPerMetre = 1e-5;
    static constexpr double kMaxPixelsPerMetre = 1e4;
    // What fit-all takes as the data's extent when it has none or less (one
    // point, or points on one spot).
    static constexpr double kMinFitSpan = 1.0;

    ScreenPoint ToScreen(WorldPoint p) const
    {
        return {m_originOnScreen.x + (p.y - m_origin.y) * m_pixelsPerMetre,
                m_originOnScreen.y - (p.x - m_origin.x) * m_pixelsPerMetre};
    }
    WorldPoint ToWorld(ScreenPoint s) const
    {
        return {m_origin.x - (s.y - m_originOnScreen.y) / m_pixelsPerMetre,
                m_origin.y + (s.x - m_originOnScreen.x) / m_pixelsPerMetre};
    }

    double PixelsPerMetre() const { return m_pixelsPerMetre; }
    double MetresPerPixel() const { return 1.0 / m_pixelsPerMetre; }
    WorldPoint Origin() const { return m_origin; }

    // Moves the origin and keeps the picture as it is: the view calls it with
    // the ground at its centre now and then, so that long pans keep the
    // numbers small.
    void SetOrigin(WorldPoint origin);
    // The picture follows the pointer's move by delta pixels.
    void Pan(double dx, double dy);
    // Scales by factor (above 1 zooms in) about anchor, whose ground stays
    // under it; the scale stops at its limits. False when it could not change.
    bool ZoomAt(ScreenPoint anchor, double factor);
    // Shows bounds whole and centred in viewport, margin pixels clear on each
    // side (less when the viewport is too small for it). False, and nothing
    // changed, for empty bounds or a viewport without area.
    bool FitAll(const WorldRect& bounds, const ScreenRect& viewport, double margin);
    // The ground a viewport shows.
    WorldRect Visible(const ScreenRect& viewport) const;

private:
    WorldPoint m_origin;
    ScreenPoint m_originOnScreen;
    double m_pixelsPerMetre = 1.0;
};

} // namespace marvex
