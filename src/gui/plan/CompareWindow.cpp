#include "CompareWindow.h"

#include "PlanView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace marvex
{
namespace
{

const QColor kBeyondBackground(255, 205, 205);

QTableWidget* MakeTable(QWidget* parent, const QStringList& headings, const QString& name)
{
    auto* table = new QTableWidget(0, static_cast<int>(headings.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headings);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

QTableWidgetItem* Cell(const QString& text, bool number)
{
    auto* item = new QTableWidgetItem(text);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QString PairVerdict(const PointPair& pair)
{
    if (pair.planBeyond && pair.heightBeyond)
        return QStringLiteral("вне допуска в плане и по высоте");
    if (pair.planBeyond)
        return QStringLiteral("вне допуска в плане");
    if (pair.heightBeyond)
        return QStringLiteral("вне допуска по высоте");
    return QStringLiteral("в допуске");
}

// A factor that makes the largest deviation about a twentieth of the plan.
int DefaultFactor(const TableComparison& c, const PlanScene& plan)
{
    double largest = 0;
    for (const PointPair& p : c.pairs)
        largest = std::max(largest, p.plan);
    WorldRect bounds;
    for (const WorldPoint& at : plan.places)
        bounds.Add(at);
    if (largest <= 0 || bounds.IsEmpty())
        return 100;
    const double span = std::max(bounds.maxX - bounds.minX, bounds.maxY - bounds.minY);
    const double wanted = span / 20 / largest;
    // A round factor: 1, 2, 5, 10, 20, 50 ...
    double round = 1;
    for (double step : {1.0, 2.0, 5.0})
        for (double power = 1; power <= 1e4; power *= 10)
            if (step * power <= wanted)
                round = std::max(round, step * power);
    return static_cast<int>(std::min(round, 10000.0));
}

} // namespace

CCompareWindow::CCompareWindow(TableComparison comparison, PlanScene designPlan,
                               const QString& designName, const QString& asBuiltName,
                               char16_t decimalSeparator, QWidget* parent)
    : QWidget(parent), m_comparison(std::move(comparison)), m_designPlan(std::move(designPlan)),
      m_chDecimal(decimalSeparator)
{
    m_pSummary = new QLabel(this);
    m_pSummary->setObjectName(QStringLiteral("CompareSummary"));
    m_pSummary->setWordWrap(true);
    m_pSummary->setTextFormat(Qt::PlainText);
    m_pSummary->setText(QStringLiteral("Проект: %1 - точек: %2\nИсполнительная: %3 - точек: %4\n"
                                       "Допуски: в плане %5 м, по высоте %6 м\nИтог: %7")
                            .arg(designName)
                            .arg(m_comparison.design.points)
                            .arg(asBuiltName)
                            .arg(m_comparison.asBuilt.points)
                            .arg(Metres(m_comparison.tolerances.plan),
                                 Metres(m_comparison.tolerances.height), Verdict(m_comparison)));

    m_pPairs =
        MakeTable(this,
                  {QStringLiteral("Имя"), QStringLiteral("№ в проекте"),
                   QStringLiteral("№ в исполн."), QStringLiteral("dX, м"), QStringLiteral("dY, м"),
                   QStringLiteral("dH, м"), QStringLiteral("в плане, м"), QStringLiteral("итог")},
                  QStringLiteral("ComparePairs"));
    m_pOthers = MakeTable(this,
                          {QStringLiteral("Имя"), QStringLiteral("Где"), QStringLiteral("Записи"),
                           QStringLiteral("Что")},
                          QStringLiteral("CompareOthers"));
    FillPairs();
    FillOthers();

    m_pPlan = new CPlanView(this);
    m_pPlan->setObjectName(QStringLiteral("ComparePlan"));
    m_pFactor = new QSpinBox(this);
    m_pFactor->setObjectName(QStringLiteral("CompareFactor"));
    m_pFactor->setRange(1, 10000);
    m_pFactor->setValue(DefaultFactor(m_comparison, m_designPlan));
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
    auto* factorLabel = new QLabel(QStringLiteral("Увеличение смещений на плане:"), right);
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

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pSave);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pSummary);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    connect(m_pFactor, &QSpinBox::valueChanged, this, &CCompareWindow::ShowFactor);
    ShowFactor(m_pFactor->value());
}

QString CCompareWindow::Metres(double value) const
{
    QString text = QString::number(value, 'f', 3);
    if (text == QStringLiteral("-0.000"))
        text = QStringLiteral("0.000");
    return text.replace(u'.', QChar(m_chDecimal));
}

QString CCompareWindow::Verdict(const TableComparison& c)
{
    switch (c.status)
    {
    case CompareStatus::NoPointsInDesign:
        return QStringLiteral("в проекте нет записей координат с X и Y: сравнивать не с чем");
    case CompareStatus::NoPointsInAsBuilt:
        return QStringLiteral(
            "в исполнительной таблице нет записей координат с X и Y: сравнивать нечего");
    case CompareStatus::NoPointsInEither:
        return QStringLiteral("ни в одной из таблиц нет записей координат с X и Y");
    case CompareStatus::NoCommonNames:
        return QStringLiteral(
            "у таблиц нет ни одного общего имени точки: проверьте, те ли таблицы сравниваются");
    case CompareStatus::Compared: break;
    }
    QString text =
        c.AllWithin()
            ? QStringLiteral("все пары в допуске, пар: %1").arg(c.pairs.size())
            : QStringLiteral("пар: %1, вне допуска: %2").arg(c.pairs.size()).arg(c.beyond);
    auto add = [&](const QString& what, std::size_t count) {
        if (count > 0)
            text += QStringLiteral("; %1: %2").arg(what).arg(count);
    };
    add(QStringLiteral("только в проекте"), c.onlyInDesign.size());
    add(QStringLiteral("только в исполнительной"), c.onlyInAsBuilt.size());
    add(QStringLiteral("неоднозначных имён"), c.ambiguous);
    add(QStringLiteral("без сравнения высоты"), c.withoutHeight);
    return text;
}

void CCompareWindow::FillPairs()
{
    m_pPairs->setRowCount(static_cast<int>(m_comparison.pairs.size()));
    int row = 0;
    for (const PointPair& p : m_comparison.pairs)
    {
        const QString cells[] = {QString::fromUtf8(p.name),
                                 QString::number(p.designRecord),
                                 QString::number(p.asBuiltRecord),
                                 Metres(p.dx),
                                 Metres(p.dy),
                                 p.dh ? Metres(*p.dh) : QStringLiteral("-"),
                                 Metres(p.plan),
                                 PairVerdict(p)};
        for (int c = 0; c < 8; ++c)
        {
            QTableWidgetItem* item = Cell(cells[c], c > 0 && c < 7);
            // The deviations that are beyond their tolerance, and the row.
            if (p.Beyond())
                item->setBackground(kBeyondBackground);
            if ((c == 6 && p.planBeyond) || (c == 5 && p.heightBeyond))
            {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            m_pPairs->setItem(row, c, item);
        }
        ++row;
    }
    m_pPairs->resizeColumnsToContents();
}

void CCompareWindow::FillOthers()
{
    auto records = [](const std::vector<std::size_t>& list) {
        QStringList texts;
        for (const std::size_t r : list)
            texts << QString::number(r);
        return texts.join(QStringLiteral(", "));
    };
    auto add = [this](const QString& name, const QString& where, const QString& records,
                      const QString& what) {
        const int row = m_pOthers->rowCount();
        m_pOthers->insertRow(row);
        m_pOthers->setItem(row, 0, Cell(name, false));
        m_pOthers->setItem(row, 1, Cell(where, false));
        m_pOthers->setItem(row, 2, Cell(records, false));
        m_pOthers->setItem(row, 3, Cell(what, false));
    };
    // With no name in common every point would be listed: the verdict says it.
    if (m_comparison.status == CompareStatus::Compared)
    {
        for (const LonePoint& p : m_comparison.onlyInDesign)
            add(QString::fromUtf8(p.name), QStringLiteral("в проекте"), QString::number(p.record),
                QStringLiteral("нет в исполнительной"));
        for (const LonePoint& p : m_comparison.onlyInAsBuilt)
            add(QString::fromUtf8(p.name), QStringLiteral("в исполнительной"),
                QString::number(p.record), QStringLiteral("нет в проекте"));
    }
    for (const DuplicateName& d : m_comparison.duplicates)
        add(QString::fromUtf8(d.name),
            d.side == CompareSide::Design ? QStringLiteral("в проекте")
                                          : QStringLiteral("в исполнительной"),
            records(d.records),
            d.sameCoordinates
                ? QStringLiteral("имя повторяется, координаты совпадают: сравнивается запись %1")
                      .arg(d.records.front())
                : QStringLiteral("имя повторяется, координаты разные: не сравнивается"));
    m_pOthers->resizeColumnsToContents();
}

void CCompareWindow::ShowFactor(int factor)
{
    // The design's plan with every pair's arrow; the factor is written on it.
    PlanScene scene = m_designPlan;
    SetComparisonArrows(scene, m_comparison, factor);
    m_pPlan->SetScene(std::move(scene), true);
}

} // namespace marvex
