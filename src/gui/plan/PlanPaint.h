#pragma once

#include "PlanScene.h"
#include "plan/LabelThinning.h"
#include "plan/PointIndex.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QStaticText>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

class QFontMetricsF;
class QPainter;

namespace marvex
{

// Draws a plan's points, names and arrows into a painter: only what lies in
// the area, a point once per pixel however many share it, and the names that
// fit without touching. It keeps its scratch between frames, so a frame of
// 65,535 points allocates nothing new.
class CPlanPainter
{
public:
    struct Style
    {
        // Device pixels to a screen pixel: 1 on screen, more on a printer.
        double unit = 1.0;
        QFont font;
        // The scene's index of the point drawn marked, if any.
        std::optional<std::uint32_t> highlight;
        // A name the area's edge would cut is left out: on paper, where a
        // neighbouring sheet shows it whole.
        bool wholeNames = false;
    };

    // area is in the painter's coordinates, as the transform maps into.
    void Paint(QPainter& painter, const PlanScene& scene, const CPointIndex& index,
               const CPlanTransform& transform, const QRectF& area, const Style& style);

    // What the last frame drew, for tests and the benchmark.
    std::size_t PointsDrawn() const { return m_nPoints; }
    const std::vector<std::uint32_t>& LabelsDrawn() const { return m_labels; }

private:
    void DrawMarks(QPainter& painter, const QRectF& area);

    std::vector<std::uint32_t> m_visible;
    std::vector<std::uint32_t> m_candidates;
    std::vector<std::uint8_t> m_taken;
    std::vector<QRectF> m_marks;
    std::vector<QPointF> m_rings;
    // On screen the marks are set as pixels of one image, drawn in one go.
    QImage m_markImage;
    // The names' widths by the scene's index, for a font and resolution.
    struct MeasuredName
    {
        QString name;
        double width = -1;
    };
    std::vector<MeasuredName> m_widths;
    QFont m_widthsFont;
    int m_nWidthsDpi = 0;
    // The names drawn lately, laid out, by the scene's index.
    std::unordered_map<std::uint32_t, QStaticText> m_texts;
    CLabelPlacer m_placer;
    std::vector<std::uint32_t> m_labels;
    std::size_t m_nPoints = 0;
};

// What bounds a plan's names: the most letters in one, and the widest of
// the letters they use; no name is wider than the two multiplied.
struct NameExtent
{
    qsizetype longest = 0;
    double widest = 0;
};
NameExtent MeasureNames(const PlanScene& scene, const QFontMetricsF& metrics);
// The farthest any of those names reaches east of its point, in the
// painter's pixels.
double NameReach(const NameExtent& names, double unit);
// How far past the easternmost point the names reach, in the painter's
// pixels, drawn at pixelsPerMetre: a name's gap, width and the space after
// it, from its point. Only names that may reach that far are measured.
double EastNameReach(const PlanScene& scene, const WorldRect& bounds, double pixelsPerMetre,
                     const QFontMetricsF& metrics, double unit, const NameExtent& names);
// Shows bounds whole in viewport, as FitAll does, with the names of the
// easternmost points inside it too, which the margin alone may cut. False,
// as FitAll, when there is nothing to fit or no room.
bool FitPlan(CPlanTransform& transform, const PlanScene& scene, const WorldRect& bounds,
             const ScreenRect& viewport, double margin, const QFontMetricsF& metrics, double unit,
             const NameExtent& names);

// The decorations of a view: a scale bar of a round length in metres at the
// bottom left and the north arrow at the top right.
void PaintScaleBar(QPainter& painter, const CPlanTransform& transform, const QRectF& area,
                   double unit);
void PaintNorthArrow(QPainter& painter, const QRectF& area, double unit);

} // namespace marvex
