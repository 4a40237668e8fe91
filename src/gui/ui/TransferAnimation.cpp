/*
 * Paints a transfer clip by hand: a PC on the left, a total station on a tripod on the right, and
 * a sheet that flies between them. The timer advances m_nFrame every kFrameInterval ms and wraps
 * it at kFrameCount. paintEvent turns the frame into a point on an arc, and draws the sheet only
 * up to frame kFlightFrames. The timer runs only between the show and hide events. SetTowardsPc
 * swaps the direction and starts again from frame 0.
 */
#include "TransferAnimation.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace marvex
{
namespace
{

// Frames in flight; the rest of the loop the sheet rests at its target.
constexpr int kFlightFrames = 28;

// Every shape is placed at a fixed offset from area's top-left corner, so the area needs about 56
// by 52 pixels for all of it to show.
void DrawPc(QPainter& p, const QRectF& area)
{
    // Monitor, screen, stand and a keyboard, within area (about 56 x 52).
    const QRectF monitor(area.left() + 4, area.top() + 4, 48, 34);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(QColor(200, 200, 196));
    p.drawRoundedRect(monitor, 3, 3);
    p.setBrush(QColor(40, 90, 160));
    p.drawRect(monitor.adjusted(4, 4, -4, -4));
    p.setBrush(QColor(170, 170, 166));
    // The 6-pixel stand hangs centred from the monitor's bottom edge, and the keyboard bar starts
    // 7 pixels below that edge, 1 pixel clear of the stand.
    p.drawRect(QRectF(monitor.center().x() - 5, monitor.bottom(), 10, 6));
    p.drawRoundedRect(QRectF(area.left() + 2, monitor.bottom() + 7, 52, 6), 2, 2);
}

// Centred across area. The head plate sits 26 pixels below the top, and the legs run from it to
// area's bottom, 20 pixels out on each side.
void DrawInstrument(QPainter& p, const QRectF& area)
{
    // A total station on a tripod: the legs, the head plate, the standards
    // and the telescope.
    const double cx = area.center().x();
    const double headY = area.top() + 26;
    p.setPen(QPen(QColor(110, 80, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(cx, headY), QPointF(cx - 20, area.bottom()));
    p.drawLine(QPointF(cx, headY), QPointF(cx, area.bottom()));
    p.drawLine(QPointF(cx, headY), QPointF(cx + 20, area.bottom()));
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(QColor(90, 90, 90));
    p.drawRect(QRectF(cx - 14, headY - 4, 28, 4));
    p.setBrush(QColor(240, 200, 40));
    // Later shapes cover earlier ones, so the body comes first, then the darker band across its
    // top, then the small blue window.
    p.drawRoundedRect(QRectF(cx - 12, area.top() + 6, 24, 16), 2, 2);
    p.setBrush(QColor(70, 70, 70));
    p.drawRoundedRect(QRectF(cx - 16, area.top() + 2, 32, 8), 3, 3);
    p.setBrush(QColor(120, 190, 230));
    p.drawRect(QRectF(cx - 7, area.top() + 12, 14, 6));
}

// A 14 by 18 page centred on centre, with its top-right corner cut by 4 pixels.
void DrawSheet(QPainter& p, const QPointF& centre)
{
    const QRectF sheet(centre.x() - 7, centre.y() - 9, 14, 18);
    QPainterPath outline;
    outline.moveTo(sheet.topLeft());
    outline.lineTo(sheet.right() - 4, sheet.top());
    outline.lineTo(sheet.right(), sheet.top() + 4);
    outline.lineTo(sheet.bottomRight());
    outline.lineTo(sheet.bottomLeft());
    outline.closeSubpath();
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawPath(outline);
    p.setPen(QPen(QColor(120, 120, 120), 1));
    for (int i = 0; i < 4; ++i)
    {
        // Lines at 5, 8, 11 and 14 pixels below the top, each 3 pixels in from both sides.
        const double y = sheet.top() + 5 + i * 3;
        p.drawLine(QPointF(sheet.left() + 3, y), QPointF(sheet.right() - 3, y));
    }
}

} // namespace

CTransferAnimation::CTransferAnimation(QWidget* parent) : QWidget(parent)
{
    // A fixed size equal to sizeHint keeps layouts from stretching a drawing placed in absolute
    // pixels.
    setFixedSize(kWidth, kHeight);
    // The drawing fills no background of its own, so the parent's background shows around it.
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer.setInterval(kFrameInterval);
    connect(&m_timer, &QTimer::timeout, this, &CTransferAnimation::OnTimer);
}

void CTransferAnimation::SetTowardsPc(bool towardsPc)
{
    m_bTowardsPc = towardsPc;
    // Restarting at frame 0 makes the new direction begin with a fresh flight, not part way
    // through one.
    m_nFrame = 0;
    update();
}

void CTransferAnimation::OnTimer()
{
    // The frame runs 0 to 33 and then starts at 0 again.
    m_nFrame = (m_nFrame + 1) % kFrameCount;
    update();
}

void CTransferAnimation::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The timer starts only once the widget is shown and stops on hide, so a hidden clip does not
    // tick.
    m_timer.start();
}

void CTransferAnimation::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void CTransferAnimation::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pcArea(8, 4, 56, 52);
    // Starts at kWidth - 64 = 208, so the instrument's centre is at x 236.
    const QRectF instrumentArea(kWidth - 64, 2, 56, 56);
    DrawPc(p, pcArea);
    DrawInstrument(p, instrumentArea);

    // The sheet rises from one side, arcs over the gap and lands on the other.
    const double from = m_bTowardsPc ? instrumentArea.center().x() - 4 : pcArea.right() + 4;
    const double to = m_bTowardsPc ? pcArea.right() + 4 : instrumentArea.center().x() - 4;
    // t reaches 1 at frame 28 and stays there. At frame 14, t is 0.5, so x lies halfway between
    // the ends and y is 40 - 28 = 12, the top of the arc.
    const double t = std::min(1.0, double(m_nFrame) / kFlightFrames);
    const double x = from + (to - from) * t;
    const double y = 40 - 28 * std::sin(t * 3.14159265358979);
    // Frame 28 draws the sheet landed at y 40. Frames 29 to 33 draw none, which gives a pause
    // before the next flight.
    if (m_nFrame <= kFlightFrames)
        DrawSheet(p, QPointF(x, y));
}

} // namespace marvex
