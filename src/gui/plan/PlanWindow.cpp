/*
 * A widget that stacks a plan view over a wrapping status line and a bar with the pointer's
 * coordinates and the print-scale choice, and keeps the plan in step with one table document. It
 * registers both as a document view and as a history observer, and both paths end in Refresh.
 * Refresh rebuilds the scene from the table and rewrites the counts. The destructor removes both
 * registrations.
 */
#include "PlanWindow.h"

#include "PlanView.h"
#include "table/TableDoc.h"
#include "table/TableHistory.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace marvex
{

CPlanWindow::CPlanWindow(CTableDoc& doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    m_pView = new CPlanView(this);
    m_pView->setObjectName(QStringLiteral("PlanView"));
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName(QStringLiteral("PlanStatus"));
    // A narrow plan shows its counts on two lines rather than cut.
    m_pStatus->setWordWrap(true);
    m_pPointer = new QLabel(this);
    m_pPointer->setObjectName(QStringLiteral("PlanPointer"));
    // The label is given room for coordinates with seven whole digits, so the bar keeps its layout
    // as the pointer text changes.
    m_pPointer->setMinimumWidth(m_pPointer->fontMetrics().horizontalAdvance(
        QStringLiteral("X 0000000.000  Y 0000000.000")));
    m_pScale = new QComboBox(this);
    m_pScale->setObjectName(QStringLiteral("PlanPrintScale"));
    m_pScale->addItem(QStringLiteral("1:500"), 500);
    m_pScale->addItem(QStringLiteral("1:1000"), 1000);
    m_pScale->addItem(QStringLiteral("1:2000"), 2000);
    // Each item's data is the scale denominator; this last item's 0 is what PrintScale returns for
    // fitting the page.
    m_pScale->addItem(QStringLiteral("По размеру листа"), 0);
    // The page-fitting item (index 3) is the starting choice.
    m_pScale->setCurrentIndex(3);
    auto* scaleLabel = new QLabel(QStringLiteral("Масштаб печати:"), this);
    scaleLabel->setBuddy(m_pScale);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addWidget(m_pPointer, 1);
    bar->addWidget(scaleLabel);
    bar->addWidget(m_pScale);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pView, 1);
    m_pStatus->setContentsMargins(4, 2, 4, 0);
    layout->addWidget(m_pStatus);
    layout->addLayout(bar);

    connect(m_pView, &CPlanView::pointerMoved, m_pPointer, &QLabel::setText);
    m_doc.AddView(this);
    // Every step of the history, undo and redo included, is a change to show.
    m_nHistoryObserver = m_doc.GetHistory().AddObserver({{}, [this] { Refresh(); }});
    Refresh();
}

CPlanWindow::~CPlanWindow()
{
    m_doc.GetHistory().RemoveObserver(m_nHistoryObserver);
    m_doc.RemoveView(this);
}

int CPlanWindow::PrintScale() const
{
    return m_pScale->currentData().toInt();
}

void CPlanWindow::OnUpdate(IDocumentView*, long)
{
    Refresh();
}

void CPlanWindow::Refresh()
{
    // No fit is passed, so after the first scene a table edit keeps the user's zoom and pan.
    m_pView->SetScene(SceneOfTable(m_doc));
    ShowStatus();
}

void CPlanWindow::ShowStatus()
{
    const PlanScene& scene = m_pView->Scene();
    QString text = QStringLiteral("Точек: %1").arg(scene.points.size());
    // Each extra count is added only when it is nonzero, so a table of points alone shows just the
    // point count.
    if (scene.measurements > 0)
        text += QStringLiteral("; не показаны измерения: %1").arg(scene.measurements);
    if (scene.noCoordinates > 0)
        text += QStringLiteral("; координаты без X или Y: %1").arg(scene.noCoordinates);
    m_pStatus->setText(text);
}

} // namespace marvex
