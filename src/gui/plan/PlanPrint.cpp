#include "PlanPrint.h"

#include "PlanPaint.h"
#include "plan/PointIndex.h"
#include "plan/ScaleBar.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>

namespace marvex
{
namespace
{

constexpr double kMetresPerInch = 0.0254;

QString Coordinate(double value, double step)
{
    // As many decimals as the grid's step needs.
    const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
    return QString::number(value, 'f', decimals);
}

void PaintGrid(QPainter& painter, const CPlanTransform& transform, const QRectF& frame, double unit)
{
    const ScaleBarStep step = ChooseScaleBar(transform.MetresPerPixel(), frame.width() / 5);
    if (step.metres <= 0)
        return;
    const WorldRect ground =
        transform.Visible({frame.left(), frame.top(), frame.right(), frame.bottom()});
    painter.save();
    painter.setClipRect(frame);
    painter.setPen(QPen(QColor(170, 170, 170), 0.5 * unit));
    const QFontMetricsF metrics(painter.font(), painter.device());
    const QColor labelColour(110, 110, 110);
    // Lines of equal X run across (north is up), of equal Y up and down.
    for (double x = std::ceil(ground.minX / step.metres) * step.metres; x <= ground.maxX;
         x += step.metres)
    {
        const double sy = transform.ToScreen({x, ground.minY}).y;
        painter.drawLine(QPointF(frame.left(), sy), QPointF(frame.right(), sy));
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
        painter.drawText(QPointF(sx + 2 * unit, frame.bottom() - 2 * unit - metrics.descent()),
                         QStringLiteral("Y %1").arg(Coordinate(y, step.metres)));
        painter.setPen(QPen(QColor(170, 170, 170), 0.5 * unit));
    }
    painter.restore();
}

} // namespace

bool PrintPlan(const PlanScene& scene, QPagedPaintDevice& printer, const QString& title, int scale)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const double dpi = printer.logicalDpiX();
    const double unit = dpi / 96.0;
    const QRectF page(0, 0, printer.width(), printer.height());

    QFont titleFont = painter.font();
    titleFont.setPointSizeF(12);
    titleFont.setBold(true);
    QFont textFont = painter.font();
    textFont.setPointSizeF(8);
    painter.setFont(titleFont);
    const double titleHeight = QFontMetricsF(titleFont, &printer).height();
    painter.drawText(QRectF(page.left(), page.top(), page.width(), titleHeight),
                     Qt::AlignHCenter | Qt::AlignTop, title);
    painter.setFont(textFont);
    const double lineHeight = QFontMetricsF(textFont, &printer).height();
    const QRectF frame(page.left(), page.top() + titleHeight + lineHeight / 2, page.width(),
                       page.height() - titleHeight - 3 * lineHeight);

    CPointIndex index(scene.places);
    CPlanTransform transform;
    WorldRect bounds = index.Bounds();
    for (const PlanArrow& arrow : scene.arrows)
        bounds.Add({arrow.from.x + (arrow.to.x - arrow.from.x) * scene.arrowFactor,
                    arrow.from.y + (arrow.to.y - arrow.from.y) * scene.arrowFactor});
    const ScreenRect viewport{frame.left(), frame.top(), frame.right(), frame.bottom()};
    if (!transform.FitAll(bounds, viewport, 10 * unit))
        transform.FitAll(WorldRect{0, 0, 1, 1}, viewport, 10 * unit);
    if (scale > 0)
    {
        const double wanted = dpi / kMetresPerInch / scale;
        transform.ZoomAt({frame.center().x(), frame.center().y()},
                         wanted / transform.PixelsPerMetre());
    }
    const double shownScale = dpi / kMetresPerInch / transform.PixelsPerMetre();

    PaintGrid(painter, transform, frame, unit);
    CPlanPainter plan;
    CPlanPainter::Style style;
    style.unit = unit;
    style.font = textFont;
    plan.Paint(painter, scene, index, transform, frame, style);
    PaintNorthArrow(painter, frame, unit);
    painter.setPen(QPen(Qt::black, unit));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);

    // Under the frame: the bar, the scale, and the arrows' factor.
    const QRectF foot(page.left(), frame.bottom(), page.width(), page.bottom() - frame.bottom());
    PaintScaleBar(painter, transform,
                  QRectF(foot.left() - 12 * unit, foot.top(), foot.width() / 2,
                         foot.height() + 12 * unit - lineHeight / 2),
                  unit);
    QString text = scale > 0 ? QStringLiteral("Масштаб 1:%1").arg(scale)
                             : QStringLiteral("Масштаб около 1:%1").arg(std::lround(shownScale));
    if (scene.arrowFactor > 0 && !scene.arrows.empty())
        text += QStringLiteral("; смещения увеличены в %1 раз").arg(scene.arrowFactor);
    painter.drawText(foot.adjusted(0, lineHeight / 2, 0, 0), Qt::AlignRight | Qt::AlignTop, text);
    return painter.end();
}

} // namespace marvex
