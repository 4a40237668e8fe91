/*
 * A widget that draws a plan scene through a transform and lets the user zoom, pan, fit and pick
 * points. SetScene rebuilds the point index from the scene's places and drops the measured name
 * extent, so the next FitAll measures the names again; SetArrows keeps both. A press, the moves
 * after it and the release form one gesture: moves past a small slop turn into panning, and the
 * release either ends the drag and recentres, or hit-tests the index, selects the record and emits
 * recordClicked. m_bFitted decides whether new scenes and resizes refit the view or leave it as
 * the user left it.
 */
#include "PlanView.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace marvex
{
namespace
{

// Pixels kept clear round a fitted plan, also the edge band in SetCurrentRecord; kHitRadius is how
// many pixels from a point a click may land.
constexpr double kFitMargin = 24;
constexpr double kHitRadius = 6;
// Farther than this a press is a drag, not a click.
constexpr double kClickSlop = 4;

QString CoordinateText(double value)
{
    // Three decimals of a metre show the coordinate to the millimetre.
    return QString::number(value, 'f', 3);
}

} // namespace

CPlanView::CPlanView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 100);
    setCursor(Qt::CrossCursor);
}

void CPlanView::SetScene(PlanScene scene, bool fit)
{
    m_scene = std::move(scene);
    m_index.Build(m_scene.places);
    m_nameExtent.reset();
    // Once a fit has succeeded, later scenes keep the current view unless fit is passed.
    if (fit || !m_bFitted)
        FitAll();
    update();
}

void CPlanView::SetArrows(std::vector<PlanArrow> arrows, double factor, bool fit)
{
    // The points stay, and so does their index.
    m_scene.arrows = std::move(arrows);
    m_scene.arrowFactor = factor;
    if (fit)
        FitAll();
    update();
}

ScreenRect CPlanView::Viewport() const
{
    return {0, 0, static_cast<double>(width()), static_cast<double>(height())};
}

void CPlanView::FitAll()
{
    WorldRect bounds = m_index.Bounds();
    for (const PlanArrow& arrow : m_scene.arrows)
        bounds.Add({arrow.from.x + (arrow.to.x - arrow.from.x) * m_scene.arrowFactor,
                    arrow.from.y + (arrow.to.y - arrow.from.y) * m_scene.arrowFactor});
    const QFontMetricsF metrics(font());
    if (!m_nameExtent)
        m_nameExtent = MeasureNames(m_scene, metrics);
    // When FitPlan returns false, m_bFitted keeps its old value, so a view that was never fitted
    // tries again on the next resize.
    m_bFitted = FitPlan(m_transform, m_scene, bounds, Viewport(), kFitMargin, metrics, 1.0,
                        *m_nameExtent) ||
                m_bFitted;
    update();
}

std::optional<std::uint32_t> CPlanView::HighlightIndex() const
{
    // Record 0 means no current record and is never searched for.
    const std::ptrdiff_t i = m_nCurrentRecord ? m_scene.IndexOfRecord(m_nCurrentRecord) : -1;
    return i < 0 ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint32_t>(i));
}

void CPlanView::SetCurrentRecord(std::size_t record)
{
    if (record == m_nCurrentRecord)
        return;
    m_nCurrentRecord = record;
    if (const auto i = HighlightIndex())
    {
        const ScreenPoint s = m_transform.ToScreen(m_scene.places[*i]);
        // A point near the edge is as good as hidden under its name.
        const double margin = std::min(kFitMargin, std::min(width(), height()) / 4.0);
        if (s.x < margin || s.y < margin || s.x > width() - margin || s.y > height() - margin)
            m_transform.Pan(width() / 2.0 - s.x, height() / 2.0 - s.y);
        Recentre();
    }
    update();
}

std::optional<QPointF> CPlanView::ScreenPosOf(std::size_t record) const
{
    const std::ptrdiff_t i = m_scene.IndexOfRecord(record);
    if (i < 0)
        return std::nullopt;
    const ScreenPoint s = m_transform.ToScreen(m_scene.places[static_cast<std::size_t>(i)]);
    return QPointF(s.x, s.y);
}

void CPlanView::Render(QPainter& painter, const QRectF& area)
{
    painter.fillRect(area, Qt::white);
    CPlanPainter::Style style;
    style.font = font();
    style.highlight = HighlightIndex();
    m_painter.Paint(painter, m_scene, m_index, m_transform, area, style);
    PaintScaleBar(painter, m_transform, area, 1.0);
    PaintNorthArrow(painter, area, 1.0);
    if (m_scene.arrowFactor > 0 && !m_scene.arrows.empty())
    {
        painter.setPen(Qt::black);
        // Clear of the north arrow; a narrow view breaks it over lines.
        painter.drawText(area.adjusted(8, 6, -60, 0),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         QStringLiteral("Смещения увеличены в %1 раз").arg(m_scene.arrowFactor));
    }
}

void CPlanView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Render(painter, rect());
}

void CPlanView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Until the user moves it, the plan keeps showing everything.
    if (!m_bFitted || event->oldSize().isEmpty())
        FitAll();
}

void CPlanView::Recentre()
{
    // Small numbers in the transform, however far the user pans.
    m_transform.SetOrigin(m_transform.ToWorld({width() / 2.0, height() / 2.0}));
}

void CPlanView::wheelEvent(QWheelEvent* event)
{
    // One notch is 120 units and scales by 1.25; two notches back (-240) give 1.25^-2, 0.64. Finer
    // touchpad steps give fractions of a notch.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    ZoomAt(event->position(), std::pow(1.25, notches));
    event->accept();
}

void CPlanView::ZoomAt(QPointF at, double factor)
{
    if (m_transform.ZoomAt({at.x(), at.y()}, factor))
        update();
}

void CPlanView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressAt = m_lastAt = event->position();
    m_bDragging = false;
}

void CPlanView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    const WorldPoint ground = m_transform.ToWorld({at.x(), at.y()});
    emit pointerMoved(
        QStringLiteral("X %1  Y %2").arg(CoordinateText(ground.x), CoordinateText(ground.y)));
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Until the pointer has moved more than 4 pixels (Manhattan distance) from the press, nothing
    // pans. After that every move pans.
    if (!m_bDragging && (at - m_pressAt).manhattanLength() <= kClickSlop)
        return;
    m_bDragging = true;
    setCursor(Qt::ClosedHandCursor);
    // The pan is the step since the last move, not since the press.
    m_transform.Pan(at.x() - m_lastAt.x(), at.y() - m_lastAt.y());
    m_lastAt = at;
    update();
}

void CPlanView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    if (m_bDragging)
    {
        m_bDragging = false;
        setCursor(Qt::CrossCursor);
        Recentre();
        return;
    }
    const QPointF at = event->position();
    // A release without a drag is a click: the nearest point within kHitRadius pixels becomes
    // current and its record is sent out.
    if (const auto i = m_index.HitTest(m_transform, {at.x(), at.y()}, kHitRadius))
    {
        const std::size_t record = m_scene.points[*i].record;
        SetCurrentRecord(record);
        emit recordClicked(record);
    }
}

void CPlanView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Home)
    {
        FitAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace marvex
