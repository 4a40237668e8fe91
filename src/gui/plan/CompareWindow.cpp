/*
 * Builds the comparison window from a comparison it keeps as a member: a summary label, two
 * tolerance fields, a pairs table and an unpaired-points table whose models read that member, and
 * the design's plan with deviation arrows lengthened by a factor field. A tolerance edit goes to
 * TakeTolerances, which drops unchanged values and otherwise calls SetTolerances and then emits
 * tolerancesChanged. SetTolerances re-marks the comparison, rewrites the summary, resets the pairs
 * model and recolours the arrows. A factor change only redraws the arrows.
 */
#include "CompareWindow.h"

#include "CompareModels.h"
#include "PlanView.h"
#include "table/CompareVerdict.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace marvex
{
namespace
{

// A read-only table, parented to the window, that selects whole rows and shows no row numbers.
QTableView* MakeTable(QWidget* parent, QAbstractItemModel* model, const QString& name)
{
    auto* table = new QTableView(parent);
    table->setObjectName(name);
    table->setModel(model);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    table->verticalHeader()->setVisible(false);
    // Rows of one height, a line's: 65,535 of them are laid out without
    // measuring each.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(true);
    // Widths from the first rows: the worst pairs come first.
    table->horizontalHeader()->setResizeContentsPrecision(500);
    return table;
}

// A factor that makes the largest deviation about a twentieth of the plan.
int DefaultFactor(const TableComparison& c, const PlanScene& plan)
{
    // The largest plan deviation, with the span of the design's places, sets the factor.
    double largest = 0;
    for (const PointPair& p : c.pairs)
        largest = std::max(largest, p.plan);
    WorldRect bounds;
    for (const WorldPoint& at : plan.places)
        bounds.Add(at);
    // With no positive deviation, or no places to measure, the factor is 100.
    if (largest <= 0 || bounds.IsEmpty())
        return 100;
    const double span = std::max(bounds.maxX - bounds.minX, bounds.maxY - bounds.minY);
    // For example, a 400 m span and a largest deviation of 0.02 m give 400 / 20 / 0.02 = 1000.
    const double wanted = span / 20 / largest;
    // A round factor: 1, 2, 5, 10, 20, 50 ...
    double round = 1;
    // This keeps the largest of 1, 2 or 5 times a power of ten that is not above wanted. A wanted
    // of 37 gives 20; a wanted below 1 leaves 1.
    for (double step : {1.0, 2.0, 5.0})
        for (double power = 1; power <= 1e4; power *= 10)
            if (step * power <= wanted)
                round = std::max(round, step * power);
    // The cap matches the factor field's range of 1 to 10000.
    return static_cast<int>(std::min(round, 10000.0));
}

} // namespace

CCompareWindow::CCompareWindow(TableComparison comparison, PlanScene designPlan,
                               const QString& designName, const QString& asBuiltName,
                               char16_t decimalSeparator, QWidget* parent)
    : QWidget(parent), m_comparison(std::move(comparison)), m_designName(designName),
      m_asBuiltName(asBuiltName), m_chDecimal(decimalSeparator)
{
    m_pSummary = new QLabel(this);
    m_pSummary->setObjectName(QStringLiteral("CompareSummary"));
    m_pSummary->setWordWrap(true);
    // Plain text, so that a table name is shown as written and never read as markup.
    m_pSummary->setTextFormat(Qt::PlainText);
    m_pSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto tolerance = [this](const QString& name, double metres) {
        auto* field = new QDoubleSpinBox(this);
        field->setObjectName(name);
        field->setDecimals(3);
        field->setRange(0, kMaxTolerance);
        field->setSingleStep(0.005);
        field->setSuffix(QStringLiteral(" м"));
        field->setValue(metres);
        // A pair list of 65,535 rows is marked again on Enter, not each key.
        field->setKeyboardTracking(false);
        return field;
    };
    m_pPlanTolerance =
        tolerance(QStringLiteral("ComparePlanTolerance"), m_comparison.tolerances.plan);
    m_pHeightTolerance =
        tolerance(QStringLiteral("CompareHeightTolerance"), m_comparison.tolerances.height);
    // The pairs model is kept: the summary formats metres with it, and SetTolerances resets it.
    m_pPairsModel = new CComparePairsModel(m_comparison, m_chDecimal, this);
    m_pPairs = MakeTable(this, m_pPairsModel, QStringLiteral("ComparePairs"));
    m_pOthers = MakeTable(this, new CCompareOthersModel(m_comparison, this),
                          QStringLiteral("CompareOthers"));
    // FillSummary calls m_pPairsModel->Metres, so the summary must come after the model is made.
    FillSummary();
    m_pPairs->resizeColumnsToContents();
    m_pOthers->resizeColumnsToContents();

    m_pPlan = new CPlanView(this);
    m_pPlan->setObjectName(QStringLiteral("ComparePlan"));
    m_pFactor = new QSpinBox(this);
    m_pFactor->setObjectName(QStringLiteral("CompareFactor"));
    m_pFactor->setRange(1, 10000);
    // The factor is worked out before SetScene, because designPlan is moved into the view on the
    // next line.
    m_pFactor->setValue(DefaultFactor(m_comparison, designPlan));
    m_pPlan->SetScene(std::move(designPlan), true);
    m_pSave = new QPushButton(QStringLiteral("Сохранить CSV..."), this);
    m_pSave->setObjectName(QStringLiteral("CompareSave"));
    connect(m_pSave, &QPushButton::clicked, this, &CCompareWindow::saveRequested);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_pPairs, 3);
    leftLayout->addWidget(new QLabel(QStringLiteral("Без пары:"), left));
    leftLayout->addWidget(m_pOthers, 1);
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* factorRow = new QHBoxLayout;
    auto* factorLabel = new QLabel(QStringLiteral("Увеличение смещений:"), right);
    factorLabel->setBuddy(m_pFactor);
    factorRow->addWidget(factorLabel);
    factorRow->addWidget(m_pFactor);
    factorRow->addStretch(1);
    rightLayout->addLayout(factorRow);
    rightLayout->addWidget(m_pPlan, 1);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    // The tolerances under the summary that states them, the file at the foot.
    auto* tolerances = new QHBoxLayout;
    auto* planLabel = new QLabel(QStringLiteral("Допуск в плане:"), this);
    planLabel->setBuddy(m_pPlanTolerance);
    auto* heightLabel = new QLabel(QStringLiteral("по высоте:"), this);
    heightLabel->setBuddy(m_pHeightTolerance);
    tolerances->addWidget(planLabel);
    tolerances->addWidget(m_pPlanTolerance);
    tolerances->addSpacing(8);
    tolerances->addWidget(heightLabel);
    tolerances->addWidget(m_pHeightTolerance);
    tolerances->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pSave);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pSummary);
    layout->addLayout(tolerances);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    // These connections come after every field has its starting value, so the constructor's
    // setValue calls fire no slot. The plan's first arrows come from the explicit ShowFactor call
    // below.
    connect(m_pFactor, &QSpinBox::valueChanged, this, &CCompareWindow::ShowFactor);
    connect(m_pPlanTolerance, &QDoubleSpinBox::valueChanged, this, &CCompareWindow::TakeTolerances);
    connect(m_pHeightTolerance, &QDoubleSpinBox::valueChanged, this,
            &CCompareWindow::TakeTolerances);
    ShowFactor(m_pFactor->value());
}

CCompareWindow::~CCompareWindow()
{
    // The lists read the comparison, a member: they go before it does.
    delete m_pPairs;
    delete m_pOthers;
    // The window owns its models as direct children, so they are deleted here, while m_comparison
    // still exists.
    qDeleteAll(findChildren<QAbstractItemModel*>(Qt::FindDirectChildrenOnly));
}

void CCompareWindow::SetTolerances(const CompareTolerances& tolerances)
{
    // Blocked signals keep setValue from calling TakeTolerances again, which would emit
    // tolerancesChanged for a change the caller made itself.
    const QSignalBlocker planBlocker(m_pPlanTolerance);
    const QSignalBlocker heightBlocker(m_pHeightTolerance);
    m_pPlanTolerance->setValue(tolerances.plan);
    m_pHeightTolerance->setValue(tolerances.height);
    // As the fields hold them: a field rounds to its millimetre.
    ApplyTolerances(m_comparison, {m_pPlanTolerance->value(), m_pHeightTolerance->value()});
    FillSummary();
    // The pairs model is reset after ApplyTolerances, so every row is read again with the new
    // marks.
    m_pPairsModel->Reset();
    // Same points, other colours: the view stays where the user left it.
    m_pPlan->SetArrows(ComparisonArrows(m_pPlan->Scene(), m_comparison), m_pFactor->value(), false);
}

void CCompareWindow::TakeTolerances()
{
    // Both fields are read together, so a change in either one produces a single update.
    const CompareTolerances tolerances{m_pPlanTolerance->value(), m_pHeightTolerance->value()};
    // Exact equality is intended: the stored tolerances came from these same fields, so an
    // unchanged field compares equal and nothing is redrawn or emitted.
    if (tolerances.plan == m_comparison.tolerances.plan &&
        tolerances.height == m_comparison.tolerances.height)
        return;
    SetTolerances(tolerances);
    // The signal carries the comparison's tolerances after SetTolerances, that is, the values as
    // the fields rounded them.
    emit tolerancesChanged(m_comparison.tolerances);
}

void CCompareWindow::FillSummary()
{
    // One arg() for all: a file name with "%1" in it stays as it is.
    QString text = QStringLiteral("Проект: %1 - точек: %2\nИсполнительная: %3 - точек: %4\n"
                                  "Допуски: в плане %5 м, по высоте %6 м\nИтог: %7")
                       .arg(m_designName, QString::number(m_comparison.design.points),
                            m_asBuiltName, QString::number(m_comparison.asBuilt.points),
                            m_pPairsModel->Metres(m_comparison.tolerances.plan),
                            m_pPairsModel->Metres(m_comparison.tolerances.height),
                            QString::fromStdU16String(CompareVerdict(m_comparison)));
    // The note on unnamed points adds a line only when UnnamedNote returns text.
    if (const std::u16string unnamed = UnnamedNote(m_comparison); !unnamed.empty())
        text += u'\n' + QString::fromStdU16String(unnamed);
    m_pSummary->setText(text);
}

void CCompareWindow::ShowFactor(int factor)
{
    // Every pair's arrow on the design's plan; the factor is written on it.
    m_pPlan->SetArrows(ComparisonArrows(m_pPlan->Scene(), m_comparison), factor, true);
}

} // namespace marvex
