#pragma once

#include "PlanPaint.h"
#include "PlanScene.h"
#include "plan/PlanTransform.h"
#include "plan/PointIndex.h"

#include <QWidget>

#include <optional>

namespace marvex
{

// The plan of a scene: north up, east right. The wheel zooms about the
// pointer, dragging pans, Home shows everything; a click on a point names
// its record. The scene is given; who made it decides when it changes.
class CPlanView : public QWidget
{
    Q_OBJECT

public:
    explicit CPlanView(QWidget* parent = nullptr);

    // A new scene; the first one, or with fit, is shown whole, later ones
    // keep the view where the user left it.
    void SetScene(PlanScene scene, bool fit = false);
    const PlanScene& Scene() const { return m_scene; }
    // Other arrows on the same points, lengthened by factor; with fit the
    // plan is shown whole again, as longer arrows may reach out of view.
    void SetArrows(std::vector<PlanArrow> arrows, double factor, bool fit);
    // Marks the point of a record (from 1; 0 for none) and brings it into
    // view when it is outside.
    void SetCurrentRecord(std::size_t record);
    std::size_t CurrentRecord() const { return m_nCurrentRecord; }
    void FitAll();
    // Scales by factor (above 1 zooms in) about a place of the view.
    void ZoomAt(QPointF at, double factor);
    // The place on screen of a record's point, for tests and the caller.
    std::optional<QPointF> ScreenPosOf(std::size_t record) const;
    const CPlanTransform& Transform() const { return m_transform; }
    const CPlanPainter& Painter() const { return m_painter; }

    // Draws the plan as the window shows it, into any painter and size.
    void Render(QPainter& painter, const QRectF& area);

signals:
    void recordClicked(std::size_t record);
    // The ground under the pointer, as "X 5234.120  Y 8120.455".
    void pointerMoved(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ScreenRect Viewport() const;
    std::optional<std::uint32_t> HighlightIndex() const;
    void Recentre();

    PlanScene m_scene;
    // Measured when the plan is next fitted, for its names' room.
    std::optional<NameExtent> m_nameExtent;
    CPointIndex m_index;
    CPlanTransform m_transform;
    CPlanPainter m_painter;
    std::size_t m_nCurrentRecord = 0;
    bool m_bFitted = false;
    bool m_bDragging = false;
    QPointF m_pressAt;
    QPointF m_lastAt;
};

} // namespace marvex
