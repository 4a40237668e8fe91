/*
 * Lays out a plan on the pages of a paged device and prints them. CPlanPages measures its fonts at
 * the device's resolution and sets a frame between the title and two footer lines. It takes the
 * extent of the points and of the scaled arrow ends, and LayOut turns that into one fitted page or
 * a grid of overlapping sheets, keeping only the sheets something falls on. Paint then draws one
 * page from its stored transform. CPlanPrintJob opens a painter on the printer, starts a new page
 * before every page but the first, and closes it; PrintPlan runs those steps in order.
 */
#include "PlanPrint.h"

#include "plan/ScaleBar.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace marvex
{
namespace
{

constexpr double kMetresPerInch = 0.0254;
// What neighbouring sheets share, on paper.
constexpr double kOverlapMetres = 0.01;
// Past this many sheets in the grid nobody wants them counted one by one.
constexpr std::int64_t kMaxSheetsToCount = 10000;

// The decimals follow the step: 0.5 gives 1 decimal, 0.02 gives 2, and anything under 0.01 gives
// 3.
QString Coordinate(double value, double step)
{
    // As many decimals as the grid's step needs.
    const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
    return QString::number(value, 'f', decimals);
}

void PaintGrid(QPainter& painter, const CPlanTransform& transform, const QRectF& frame, double unit)
{
    // The step follows from the scale alone, so every sheet of a print has
    // the same lines.
    const ScaleBarStep step = ChooseScaleBar(transform.MetresPerPixel(), frame.width() / 5);
    // A step of zero or less would make the loops below never advance, so no grid is drawn.
    if (step.metres <= 0)
        return;
    const WorldRect ground =
        transform.Visible({frame.left(), frame.top(), frame.right(), frame.bottom()});
    painter.save();
    painter.setClipRect(frame);
    // Line widths are in screen pixels times unit, so a line keeps its look on a high-resolution
    // printer.
    painter.setPen(QPen(QColor(170, 170, 170), 0.5 * unit));
    // The metrics are taken for the painter's device, so that descent is in the same pixels the
    // labels are drawn in.
    const QFontMetricsF metrics(painter.font(), painter.device());
    const QColor labelColour(110, 110, 110);
    // Lines of equal X run across (north is up), of equal Y up and down.
    for (double x = std::ceil(ground.minX / step.metres) * step.metres; x <= ground.maxX;
         x += step.metres)
    {
        const double sy = transform.ToScreen({x, ground.minY}).y;
        painter.drawLine(QPointF(frame.left(), sy), QPointF(frame.right(), sy));
        // The label colour replaces the line pen, so the grey line pen is set again after every
        // label.
        painter.setPen(labelColour);
        painter.drawText(QPointF(frame.left() + 2 * unit, sy - 2 * unit),
                         QStringLiteral("X %1").arg(Coordinate(x, step.metres)));
        painter.setPen(QPen(QColor(170, 170, 170), 0.5 * unit));
    }
    for (double y = std::ceil(ground.minY / step.metres) * step.metres; y <= ground.maxY;
         y += step.metres)
    {
        const double sx = transform.ToScreen({ground.minX, y}).x;
        painter.drawLine(QPointF(sx, frame.top()), QPointF(sx, frame.bottom()));
        painter.setPen(labelColour);
        // Lifting the Y labels by the descent keeps their descenders inside the frame's bottom
        // edge.
        painter.drawText(QPointF(sx + 2 * unit, frame.bottom() - 2 * unit - metrics.descent()),
                         QStringLiteral("Y %1").arg(Coordinate(y, step.metres)));
        painter.setPen(QPen(QColor(170, 170, 170), 0.5 * unit));
    }
    painter.restore();
}

WorldPoint ArrowEnd(const PlanArrow& arrow, double factor)
{
    // A factor of 1 gives the arrow's own end; a larger factor stretches it from its start.
    return {arrow.from.x + (arrow.to.x - arrow.from.x) * factor,
            arrow.from.y + (arrow.to.y - arrow.from.y) * factor};
}

// The sheets of one side a span [low, high] meets: sheet i covers
// [start + i * step, start + i * step + size].
std::pair<std::int64_t, std::int64_t> SheetRange(double low, double high, double start, double size,
                                                 double step, std::int64_t count)
{
    // Sheet i meets the span when start + i * step + size >= low and start + i * step <= high. For
    // example, with start 0, size 10, step 9, low 12 and high 15, first is ceil(2 / 9) = 1 and
    // last is floor(15 / 9) = 1, so only sheet 1 is returned. Both ends are clamped into
    // 0..count-1.
    const double first = std::ceil((low - start - size) / step);
    const double last = std::floor((high - start) / step);
    return {static_cast<std::int64_t>(std::clamp(first, 0.0, double(count - 1))),
            static_cast<std::int64_t>(std::clamp(last, 0.0, double(count - 1)))};
}

} // namespace

CPlanPages::CPlanPages(const PlanScene& scene, const QPaintDevice& device, const QString& title,
                       int scale)
    : m_scene(scene), m_title(title), m_nScale(std::max(scale, 0)), m_index(scene.places)
{
    // unit is the device's pixels per 96-dpi pixel: 1 on screen and 6.25 on a 600 dpi printer.
    m_dpi = device.logicalDpiX();
    m_unit = m_dpi / 96.0;
    m_page = QRectF(0, 0, device.width(), device.height());
    m_titleFont.setPointSizeF(12);
    m_titleFont.setBold(true);
    m_textFont.setPointSizeF(8);
    m_titleHeight = QFontMetricsF(m_titleFont, &device).height();
    m_lineHeight = QFontMetricsF(m_textFont, &device).height();
    // Under the frame two lines: the scale, and the sheet's place.
    m_frame = QRectF(m_page.left(), m_page.top() + m_titleHeight + m_lineHeight / 2, m_page.width(),
                     m_page.height() - m_titleHeight - 3 * m_lineHeight);

    WorldRect extent = m_index.Bounds();
    for (const PlanArrow& arrow : scene.arrows)
        extent.Add(ArrowEnd(arrow, scene.arrowFactor));
    // With no points and no arrows, a unit square stands in as the extent so that fitting and
    // laying out still have an area.
    if (extent.IsEmpty())
        extent = WorldRect{0, 0, 1, 1};
    const QFontMetricsF names(m_textFont, &device);
    LayOut(m_nScale, extent, 10 * m_unit, names, MeasureNames(scene, names));
}

void CPlanPages::LayOut(int scale, const WorldRect& extent, double margin,
                        const QFontMetricsF& names, const NameExtent& nameExtent)
{
    // Only the single-page case below keeps this 1 by 1 layout; a printed grid replaces it with
    // the real one.
    const ScreenRect viewport{m_frame.left(), m_frame.top(), m_frame.right(), m_frame.bottom()};
    m_layout = SheetLayout{};
    m_layout.rows = m_layout.columns = 1;
    if (scale == 0)
    {
        Page page;
        // FitPlan's result is not checked; the page keeps whatever transform it leaves.
        FitPlan(page.transform, m_scene, extent, viewport, margin, names, m_unit, nameExtent);
        m_pages.push_back(page);
        return;
    }
    // The scale turns into device pixels per ground metre. At 600 dpi and 1:500 this is 600 /
    // 0.0254 / 500, about 47.2.
    const double pixelsPerMetre = m_dpi / kMetresPerInch / scale;
    // The points at the border keep their marks whole.
    WorldRect ground = extent;
    // The margin in device pixels becomes ground metres at this scale: 62.5 pixels at 47.2 per
    // metre is about 1.3 m.
    const double clear = margin / pixelsPerMetre;
    ground.minX -= clear;
    ground.minY -= clear;
    ground.maxX += clear;
    // And the names east of the easternmost points.
    ground.maxY +=
        std::max(clear, EastNameReach(m_scene, extent, pixelsPerMetre, names, m_unit, nameExtent) /
                            pixelsPerMetre);
    const double width = m_frame.width() / pixelsPerMetre;
    const double height = m_frame.height() / pixelsPerMetre;
    // Neighbours share a centimetre, or as much as a name reaches: a name
    // cut by one sheet's edge is whole on the next.
    const double overlap =
        std::max(kOverlapMetres * scale, NameReach(nameExtent, m_unit) / pixelsPerMetre);
    SheetLayout layout = LaySheets(ground, width, height, overlap);
    if (layout.Count() == 0) // a page too small to share a centimetre
        layout = LaySheets(ground, width, height, 0);
    if (layout.Count() == 0)
    {
        // A page with a default transform is kept so the plan still has a page. The layout stays 1
        // by 1 from above.
        m_pages.push_back({});
        return;
    }
    m_layout = layout;
    // The lambda reads layout by reference, so the message shows the grid that was tried. After a
    // refusal no page is added, so PageCount is 0.
    const auto refuse = [&](const QString& count) {
        m_refusal = QStringLiteral("В масштабе 1:%1 план занял бы листов: %2 (рядов: %3, "
                                   "колонок: %4), а печатается не больше %5. Выберите масштаб "
                                   "мельче или \"По размеру листа\".")
                        .arg(scale)
                        .arg(count)
                        .arg(layout.rows)
                        .arg(layout.columns)
                        .arg(kMaxPages);
    };
    // Past this size the sheets are not scanned, and the message gives the grid's total as an
    // upper bound.
    if (layout.Count() > kMaxSheetsToCount)
    {
        refuse(QStringLiteral("до %1").arg(layout.Count()));
        return;
    }

    // The sheets with a point, or a part of an arrow, on them.
    std::vector<std::uint8_t> used(static_cast<std::size_t>(layout.Count()), 0);
    std::vector<std::uint32_t> found;
    for (std::int64_t r = 0; r < layout.rows; ++r)
        for (std::int64_t c = 0; c < layout.columns; ++c)
        {
            // A sheet counts as used when the point index finds any point in its area.
            m_index.Query(layout.Sheet(r, c), found);
            used[static_cast<std::size_t>(r * layout.columns + c)] = !found.empty();
        }
    if (m_scene.arrowFactor > 0)
        for (const PlanArrow& arrow : m_scene.arrows)
        {
            const WorldPoint end = ArrowEnd(arrow, m_scene.arrowFactor);
            // Only the sheets the arrow's box meets can hold a part of it.
            const auto [firstColumn, lastColumn] =
                SheetRange(std::min(arrow.from.y, end.y), std::max(arrow.from.y, end.y),
                           layout.west, width, width - layout.overlap, layout.columns);
            // Rows run from the north, so X is negated: the span and the start become negative and
            // row 0 lies at the greatest X.
            const auto [firstRow, lastRow] =
                SheetRange(-std::max(arrow.from.x, end.x), -std::min(arrow.from.x, end.x),
                           -layout.north, height, height - layout.overlap, layout.rows);
            for (std::int64_t r = firstRow; r <= lastRow; ++r)
                for (std::int64_t c = firstColumn; c <= lastColumn; ++c)
                {
                    std::uint8_t& mark = used[static_cast<std::size_t>(r * layout.columns + c)];
                    // A sheet already marked by a point is not tested again.
                    if (!mark && SegmentMeets(layout.Sheet(r, c), arrow.from, end))
                        mark = 1;
                }
        }
    const auto count = std::count(used.begin(), used.end(), std::uint8_t(1));
    if (count > kMaxPages)
    {
        refuse(QString::number(count));
        return;
    }
    // This records whether any sheet of the grid was left out, which the sheet label then
    // mentions.
    m_bSkipped = count < layout.Count();
    for (std::int64_t r = 0; r < layout.rows; ++r)
        for (std::int64_t c = 0; c < layout.columns; ++c)
        {
            if (!used[static_cast<std::size_t>(r * layout.columns + c)])
                continue;
            Page page{r, c, {}};
            // FitAll centres the sheet in the frame. The zoom about the frame's centre then sets
            // the exact pixels per metre of the chosen scale, whatever FitAll picked.
            page.transform.FitAll(layout.Sheet(r, c), viewport, 0);
            page.transform.ZoomAt({m_frame.center().x(), m_frame.center().y()},
                                  pixelsPerMetre / page.transform.PixelsPerMetre());
            m_pages.push_back(page);
        }
    // A plan with nothing on it still has its page.
    if (m_pages.empty())
    {
        // Sheets exist but none holds anything, so the first sheet is printed alone, and a 1 by 1
        // layout keeps its label empty.
        m_layout.rows = m_layout.columns = 1;
        Page page;
        page.transform.FitAll(layout.Sheet(0, 0), viewport, 0);
        m_pages.push_back(page);
    }
}

QString CPlanPages::Label(int page) const
{
    // The page number must lie in 0..PageCount()-1, since m_pages is indexed without a check.
    if (m_layout.Count() <= 1)
        return {};
    const Page& p = m_pages[page];
    QString text = QStringLiteral("Лист %1 из %2: ряд %3 из %4, колонка %5 из %6")
                       .arg(page + 1)
                       .arg(PageCount())
                       .arg(p.row + 1)
                       .arg(m_layout.rows)
                       .arg(p.column + 1)
                       .arg(m_layout.columns);
    if (m_bSkipped)
        text += QStringLiteral("; листы без точек не печатаются");
    return text;
}

void CPlanPages::Paint(QPainter& painter, int page)
{
    const CPlanTransform& transform = m_pages[page].transform;
    painter.save();
    painter.setFont(m_titleFont);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(m_page.left(), m_page.top(), m_page.width(), m_titleHeight),
                     Qt::AlignHCenter | Qt::AlignTop, m_title);
    painter.setFont(m_textFont);

    // The grid goes under the plan, and the frame's border is drawn after both so the border stays
    // on top.
    PaintGrid(painter, transform, m_frame, m_unit);
    CPlanPainter::Style style;
    style.unit = m_unit;
    style.font = m_textFont;
    // Names that the frame would cut are left to the neighbouring sheet, which shows them whole
    // through the overlap.
    style.wholeNames = true;
    m_plan.Paint(painter, m_scene, m_index, transform, m_frame, style);
    PaintNorthArrow(painter, m_frame, m_unit);
    painter.setPen(QPen(Qt::black, m_unit));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_frame);

    // Under the frame: the bar, the scale and the arrows' factor, and where
    // the sheet lies among the others.
    const QRectF foot(m_page.left(), m_frame.bottom(), m_page.width(),
                      m_page.bottom() - m_frame.bottom());
    PaintScaleBar(painter, transform,
                  QRectF(foot.left() - 12 * m_unit, foot.top(), foot.width() / 2,
                         foot.height() + 12 * m_unit - m_lineHeight / 2),
                  m_unit);
    // This reverses the pixels-per-metre formula. On a fitted page it gives the approximate scale,
    // which is rounded for the footer.
    const double shownScale = m_dpi / kMetresPerInch / transform.PixelsPerMetre();
    QString text = m_nScale > 0 ? QStringLiteral("Масштаб 1:%1").arg(m_nScale)
                                : QStringLiteral("Масштаб около 1:%1").arg(std::lround(shownScale));
    if (m_scene.arrowFactor > 0 && !m_scene.arrows.empty())
        text += QStringLiteral("; смещения увеличены в %1 раз").arg(m_scene.arrowFactor);
    // The scale line starts half a line below the frame and the sheet label a line further down,
    // both aligned right.
    painter.drawText(foot.adjusted(0, m_lineHeight / 2, 0, 0), Qt::AlignRight | Qt::AlignTop, text);
    painter.drawText(foot.adjusted(0, 1.5 * m_lineHeight, 0, 0), Qt::AlignRight | Qt::AlignTop,
                     Label(page));
    painter.restore();
}

// m_scene is declared before m_pages, so it is built first and m_pages refers to the job's own
// copy of the scene.
CPlanPrintJob::CPlanPrintJob(PlanScene scene, QPagedPaintDevice& printer, const QString& title,
                             int scale)
    : m_scene(std::move(scene)), m_printer(printer), m_pages(m_scene, printer, title, scale)
{
}

CPlanPrintJob::~CPlanPrintJob() = default;

bool CPlanPrintJob::Begin()
{
    // A refused plan never opens a painter on the printer.
    if (!Refusal().isEmpty())
        return false;
    m_pPainter = std::make_unique<QPainter>();
    if (m_pPainter->begin(&m_printer))
        return true;
    // Dropping a painter that failed to begin makes PrintPage and End return early.
    m_pPainter.reset();
    return false;
}

bool CPlanPrintJob::PrintPage(int page)
{
    if (!m_pPainter)
        return false;
    // A device that fails half way has not printed the plan.
    if (page > 0 && !m_printer.newPage())
    {
        End();
        return false;
    }
    m_pages.Paint(*m_pPainter, page);
    return true;
}

int CPlanPrintJob::End()
{
    if (!m_pPainter)
        return 0;
    const bool ended = m_pPainter->end();
    m_pPainter.reset();
    // The count is every laid-out page. It is 0 when ending fails or when no painter is open.
    return ended ? PageCount() : 0;
}

PlanPrintResult PrintPlan(const PlanScene& scene, QPagedPaintDevice& printer, const QString& title,
                          int scale)
{
    CPlanPrintJob job(scene, printer, title, scale);
    if (!job.Refusal().isEmpty())
        return {0, job.Refusal()};
    if (!job.Begin())
        return {};
    for (int page = 0; page < job.PageCount(); ++page)
        if (!job.PrintPage(page))
            return {};
    return {job.End(), {}};
}

} // namespace marvex
