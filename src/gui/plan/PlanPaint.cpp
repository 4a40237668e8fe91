#include "PlanPaint.h"

#include "plan/ScaleBar.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace marvex
{
namespace
{

const QColor kPointColour(0, 0, 128);
// Screen pixels kept clear after a name.
constexpr double kNameSpacing = 3;
// Screen pixels between a point and its name.
constexpr double kNameGap = 4;
const QColor kLabelColour(0, 0, 0);
const QColor kHighlightColour(220, 0, 0);
const QColor kArrowWithin(0, 128, 0);
const QColor kArrowBeyond(220, 0, 0);

constexpr std::size_t kSmoothArrows = 2000;
// Screen pixels: an arrow beyond tolerance shorter than this gets a ring of
// this radius round its point.
constexpr double kShortArrow = 8;
constexpr double kRingRadius = 5;

// An arrow's head, if it is long enough for one, into heads, to be drawn
// with the others of its colour.
void AddHead(const QLineF& arrow, double unit, QPainterPath& heads)
{
    const QPointF from = arrow.p1();
    const QPointF to = arrow.p2();
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    if (length < 3 * unit)
        return;
    const QPointF u = d / length;
    const QPointF n(-u.y(), u.x());
    const double head = std::min(8 * unit, length / 2);
    heads.addPolygon(QPolygonF{to, to - u * head + n * head / 2.5, to - u * head - n * head / 2.5});
    heads.closeSubpath();
}

} // namespace

void CPlanPainter::DrawMarks(QPainter& painter, const QRectF& area)
{
    // On a printer, or scaled: one call for all the marks, a call a point
    // costing more than its pixels.
    // A few marks are as quick as rectangles; many on screen go as pixels.
    constexpr std::size_t kManyMarks = 4096;
    const QSize size = area.toAlignedRect().size();
    if (m_marks.size() < kManyMarks || !painter.paintEngine() ||
        painter.paintEngine()->type() != QPaintEngine::Raster ||
        !painter.deviceTransform().isIdentity() || size.isEmpty())
    {
        painter.setBrush(kPointColour);
        painter.drawRects(m_marks.data(), static_cast<int>(m_marks.size()));
        painter.setBrush(Qt::NoBrush);
        return;
    }
    // On screen each mark is a few pixels: set them in an image of the area
    // and draw it once, a tenth of filling 60,000 rectangles.
    if (m_markImage.size() != size)
        m_markImage = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_markImage.fill(Qt::transparent);
    const QPoint origin = area.toAlignedRect().topLeft();
    const QRgb colour = kPointColour.rgba();
    const int width = size.width();
    const int height = size.height();
    const auto line = static_cast<std::size_t>(m_markImage.bytesPerLine() / sizeof(QRgb));
    auto* pixels = reinterpret_cast<QRgb*>(m_markImage.bits());
    for (const QRectF& mark : m_marks)
    {
        const QRect r = mark.toRect().translated(-origin);
        const int left = std::max(r.left(), 0);
        const int right = std::min(r.right(), width - 1);
        const int top = std::max(r.top(), 0);
        const int bottom = std::min(r.bottom(), height - 1);
        if (left > right)
            continue;
        for (int y = top; y <= bottom; ++y)
            std::fill(pixels + static_cast<std::size_t>(y) * line + left,
                      pixels + static_cast<std::size_t>(y) * line + right + 1, colour);
    }
    painter.drawImage(origin, m_markImage);
}

void CPlanPainter::Paint(QPainter& painter, const PlanScene& scene, const CPointIndex& index,
                         const CPlanTransform& transform, const QRectF& area, const Style& style)
{
    const double unit = style.unit;
    const ScreenRect viewport{area.left(), area.top(), area.right(), area.bottom()};
    // A point's mark reaches past its place: those just outside show a part.
    const double reach = 4 * unit / transform.PixelsPerMetre();
    WorldRect visible = transform.Visible(viewport);
    visible.minX -= reach;
    visible.minY -= reach;
    visible.maxX += reach;
    visible.maxY += reach;
    index.Query(visible, m_visible);

    painter.save();
    painter.setClipRect(area);

    // Arrows under the points, from every design point whose pair is known:
    // those in view, each colour in one go, the ones beyond tolerance on top.
    if (scene.arrowFactor > 0 && !scene.arrows.empty())
    {
        const QRectF reach = area.adjusted(-10 * unit, -10 * unit, 10 * unit, 10 * unit);
        m_rings.clear();
        std::vector<QLineF> lines[2];
        QPainterPath heads[2];
        for (const PlanArrow& arrow : scene.arrows)
        {
            const WorldPoint end{arrow.from.x + (arrow.to.x - arrow.from.x) * scene.arrowFactor,
                                 arrow.from.y + (arrow.to.y - arrow.from.y) * scene.arrowFactor};
            const ScreenPoint a = transform.ToScreen(arrow.from);
            const ScreenPoint b = transform.ToScreen(end);
            if (std::max(a.x, b.x) < reach.left() || std::min(a.x, b.x) > reach.right() ||
                std::max(a.y, b.y) < reach.top() || std::min(a.y, b.y) > reach.bottom())
                continue;
            // Under a pixel long a shaft within tolerance is hidden by its mark.
            if (!arrow.beyond && std::abs(b.x - a.x) < unit && std::abs(b.y - a.y) < unit)
                continue;
            lines[arrow.beyond].emplace_back(a.x, a.y, b.x, b.y);
            // Out of tolerance, in height or by a shaft its mark would hide:
            // a ring round the point says so.
            if (arrow.beyond && std::hypot(b.x - a.x, b.y - a.y) < kShortArrow * unit)
                m_rings.emplace_back(a.x, a.y);
        }
        // Thousands of arrows are drawn plainer: thin hard shafts, and heads
        // only on those beyond tolerance (a shaft starts at its point's mark).
        const bool few = lines[0].size() + lines[1].size() < kSmoothArrows;
        for (const bool beyond : {false, true})
            if (few || beyond)
                for (const QLineF& line : lines[beyond])
                    AddHead(line, unit, heads[beyond]);
        painter.setRenderHint(QPainter::Antialiasing, few);
        for (const bool beyond : {false, true})
        {
            const QColor colour = beyond ? kArrowBeyond : kArrowWithin;
            painter.setPen(QPen(colour, (few ? 1.5 : 1.0) * unit));
            painter.drawLines(lines[beyond].data(), static_cast<int>(lines[beyond].size()));
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawPath(heads[beyond]);
        }
        painter.setBrush(Qt::NoBrush);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    // One mark a pixel: 65,535 points in one view cost what the pixels cost.
    const int width = std::max(1, static_cast<int>(std::ceil(area.width() / unit)) + 8);
    const int height = std::max(1, static_cast<int>(std::ceil(area.height() / unit)) + 8);
    m_taken.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    const double half = 2 * unit;
    m_nPoints = 0;
    m_candidates.clear();
    m_marks.clear();
    painter.setPen(Qt::NoPen);
    for (const std::uint32_t i : m_visible)
    {
        const ScreenPoint s = transform.ToScreen(scene.places[i]);
        const int px = static_cast<int>((s.x - area.left()) / unit) + 4;
        const int py = static_cast<int>((s.y - area.top()) / unit) + 4;
        if (px < 0 || py < 0 || px >= width || py >= height)
            continue;
        std::uint8_t& taken = m_taken[static_cast<std::size_t>(py) * width + px];
        if (taken)
            continue;
        taken = 1;
        m_marks.push_back(QRectF(s.x - half, s.y - half, 2 * half, 2 * half));
        m_candidates.push_back(i);
    }
    m_nPoints = m_marks.size();
    DrawMarks(painter, area);
    if (scene.arrowFactor > 0 && !m_rings.empty())
    {
        painter.setRenderHint(QPainter::Antialiasing, m_rings.size() < kSmoothArrows);
        painter.setPen(QPen(kArrowBeyond, 1.5 * unit));
        painter.setBrush(Qt::NoBrush);
        for (const QPointF& at : m_rings)
            painter.drawEllipse(at, kRingRadius * unit, kRingRadius * unit);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
    }

    // Names: the marked point's first, then in record order; one that would
    // touch a name already placed is left out. A name is measured once for
    // a font, and only when it may fit: in a crowded view most have a name
    // placed on their first pixels and are left out unmeasured.
    painter.setFont(style.font);
    const QFontMetricsF metrics(style.font, painter.device());
    const int dpi = painter.device() ? painter.device()->logicalDpiX() : 0;
    if (m_widthsFont != style.font || m_nWidthsDpi != dpi)
    {
        m_widths.clear();
        m_texts.clear();
        m_widthsFont = style.font;
        m_nWidthsDpi = dpi;
    }
    m_widths.resize(scene.points.size());
    const double lineHeight = metrics.height();
    const double gap = kNameGap * unit;
    if (style.highlight && *style.highlight < scene.points.size())
    {
        const auto it = std::find(m_candidates.begin(), m_candidates.end(), *style.highlight);
        if (it != m_candidates.end())
            std::rotate(m_candidates.begin(), it, it + 1);
        else
            m_candidates.insert(m_candidates.begin(), *style.highlight);
    }
    // A name takes at least a pixel's width, so that its corner alone tells
    // a name placed over it.
    m_placer.Reset({area.left(), area.top(), area.width(), area.height()},
                   {0, 0, 3 * lineHeight, lineHeight}, {0, 0, unit, lineHeight},
                   m_candidates.size());
    // Names laid out are kept while they are drawn; panning over a large
    // plan starts afresh now and then.
    constexpr std::size_t kKeptTexts = 8192;
    if (m_texts.size() > kKeptTexts)
        m_texts.clear();
    m_labels.clear();
    painter.setPen(kLabelColour);
    for (const std::uint32_t i : m_candidates)
    {
        const ScreenPoint s = transform.ToScreen(scene.places[i]);
        const double left = s.x + gap;
        const double top = s.y - lineHeight / 2;
        if (m_placer.Blocked(left, top))
            continue;
        const QString& name = scene.points[i].name;
        if (name.isEmpty())
            continue;
        // A table's edit gives a new scene: a width is kept while its
        // point's name is the same.
        MeasuredName& measured = m_widths[i];
        if (measured.width < 0 || measured.name != name)
        {
            if (!m_placer.Free({left, top, unit, lineHeight}))
                continue;
            measured = {name, metrics.horizontalAdvance(name)};
        }
        if (style.wholeNames && (left + measured.width > area.right() || top < area.top() ||
                                 top + lineHeight > area.bottom()))
            continue;
        // A few pixels after each name keep neighbours from reading as one.
        if (!m_placer.TryPlace(
                {left, top, std::max(measured.width, unit) + kNameSpacing * unit, lineHeight}))
            continue;
        // Laid out once, a name draws in a fraction of the time.
        auto [text, fresh] = m_texts.try_emplace(i);
        if (fresh || text->second.text() != name)
        {
            text->second = QStaticText(name);
            text->second.setTextFormat(Qt::PlainText);
        }
        painter.drawStaticText(QPointF(left, top), text->second);
        m_labels.push_back(i);
    }

    if (style.highlight && *style.highlight < scene.points.size())
    {
        const ScreenPoint s = transform.ToScreen(scene.places[*style.highlight]);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(kHighlightColour, 2 * unit));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(s.x, s.y), 6 * unit, 6 * unit);
        painter.setBrush(kHighlightColour);
        painter.setPen(Qt::NoPen);
        painter.drawRect(QRectF(s.x - half, s.y - half, 2 * half, 2 * half));
    }
    painter.restore();
}

NameExtent MeasureNames(const PlanScene& scene, const QFontMetricsF& metrics)
{
    // The letters the names use are few, and measured once each.
    NameExtent extent;
    std::vector<bool> used(0x10000, false);
    for (const PlanPoint& p : scene.points)
    {
        extent.longest = std::max(extent.longest, p.name.size());
        for (const QChar c : p.name)
            used[c.unicode()] = true;
    }
    for (std::size_t c = 0; c < used.size(); ++c)
        if (used[c])
            extent.widest = std::max(extent.widest, metrics.horizontalAdvance(QChar(char16_t(c))));
    return extent;
}

double NameReach(const NameExtent& names, double unit)
{
    return names.longest == 0
               ? 0
               : (kNameGap + kNameSpacing) * unit + double(names.longest) * names.widest;
}

double EastNameReach(const PlanScene& scene, const WorldRect& bounds, double pixelsPerMetre,
                     const QFontMetricsF& metrics, double unit, const NameExtent& names)
{
    if (bounds.IsEmpty() || !(pixelsPerMetre > 0) || names.longest == 0)
        return 0;
    const qsizetype longest = names.longest;
    const double widest = names.widest;
    const double room = (kNameGap + kNameSpacing) * unit;
    const double farthest = room + double(longest) * widest;
    // The nearest to the east edge measured, the nearest first; past a few
    // hundred a name's bound stands in for its width, which leaves a little
    // more room than needed but never less, however dense the edge.
    constexpr std::size_t kMeasured = 256;
    std::vector<std::pair<double, std::uint32_t>> near;
    for (std::uint32_t i = 0; i < scene.points.size(); ++i)
        if (const double behind = (bounds.maxY - scene.places[i].y) * pixelsPerMetre;
            behind < farthest && !scene.points[i].name.isEmpty())
            near.emplace_back(behind, i);
    const auto measured = near.begin() + std::ptrdiff_t(std::min(near.size(), kMeasured));
    std::nth_element(near.begin(), measured, near.end());
    std::sort(near.begin(), measured);
    double reach = 0;
    for (auto it = near.begin(); it != near.end(); ++it)
    {
        const auto& [behind, i] = *it;
        const QString& name = scene.points[i].name;
        const double bound = room + double(name.size()) * widest - behind;
        if (bound <= reach)
            continue;
        reach = std::max(reach,
                         it < measured ? room + metrics.horizontalAdvance(name) - behind : bound);
    }
    return reach;
}

bool FitPlan(CPlanTransform& transform, const PlanScene& scene, const WorldRect& bounds,
             const ScreenRect& viewport, double margin, const QFontMetricsF& metrics, double unit,
             const NameExtent& names)
{
    if (!transform.FitAll(bounds, viewport, margin))
        return false;
    // A narrower view for the points leaves the names their room; a second
    // look, as the scale shrinks with it.
    ScreenRect room = viewport;
    for (int pass = 0; pass < 2; ++pass)
    {
        const double reach =
            EastNameReach(scene, bounds, transform.PixelsPerMetre(), metrics, unit, names);
        const double past = transform.ToScreen({bounds.minX, bounds.maxY}).x + reach;
        if (past <= viewport.right)
            return true;
        // Never more than half the view for names.
        room.right = std::max(room.right - (past - viewport.right),
                              viewport.left + (viewport.right - viewport.left) / 2);
        transform.FitAll(bounds, room, margin);
    }
    return true;
}

void PaintScaleBar(QPainter& painter, const CPlanTransform& transform, const QRectF& area,
                   double unit)
{
    const ScaleBarStep step = ChooseScaleBar(transform.MetresPerPixel(), area.width() / 4);
    if (step.metres <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double left = area.left() + 12 * unit;
    const double base = area.bottom() - 12 * unit;
    const double tick = 5 * unit;
    painter.setPen(QPen(Qt::black, std::max(1.0, unit)));
    // Half the bar black, half white, as a map's bar is drawn.
    painter.fillRect(QRectF(left, base - tick, step.pixels / 2, tick), Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(left, base - tick, step.pixels, tick));
    QString text;
    if (step.metres >= 1000)
        text = QStringLiteral("%1 км").arg(step.metres / 1000);
    else
        text = QStringLiteral("%1 м").arg(step.metres);
    painter.drawText(QPointF(left + step.pixels + 6 * unit, base), text);
    painter.restore();
}

void PaintNorthArrow(QPainter& painter, const QRectF& area, double unit)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF top(area.right() - 20 * unit, area.top() + 10 * unit);
    const double length = 26 * unit;
    QPolygonF left;
    left << top << top + QPointF(-7 * unit, length) << top + QPointF(0, length * 0.75);
    QPolygonF right;
    right << top << top + QPointF(7 * unit, length) << top + QPointF(0, length * 0.75);
    painter.setPen(QPen(Qt::black, unit));
    painter.setBrush(Qt::black);
    painter.drawPolygon(left);
    painter.setBrush(Qt::white);
    painter.drawPolygon(right);
    const QFontMetricsF metrics(painter.font(), painter.device());
    const QString north = QStringLiteral("С");
    painter.drawText(
        top + QPointF(-metrics.horizontalAdvance(north) / 2, length + metrics.ascent() + 2 * unit),
        north);
    painter.restore();
}

} // namespace marvex
