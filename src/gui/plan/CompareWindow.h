#pragma once

#include "PlanScene.h"
#include "table/TableCompare.h"

#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

namespace marvex
{

class CComparePairsModel;
class CPlanView;

// A design table against an as-built one: the verdict, the pairs as the
// comparison sorts them (those beyond a tolerance marked), the points of one
// table only and the names used twice, and the pairs on the design's plan as
// arrows lengthened by a chosen factor. It shows a comparison made once;
// the tables may change or close after. Other tolerances mark the same
// pairs again.
class CCompareWindow : public QWidget
{
    Q_OBJECT

public:
    CCompareWindow(TableComparison comparison, PlanScene designPlan, const QString& designName,
                   const QString& asBuiltName, char16_t decimalSeparator,
                   QWidget* parent = nullptr);
    ~CCompareWindow() override;

    const TableComparison& Comparison() const { return m_comparison; }
    QLabel* Summary() const { return m_pSummary; }
    QTableView* Pairs() const { return m_pPairs; }
    QTableView* Others() const { return m_pOthers; }
    CPlanView* Plan() const { return m_pPlan; }
    QSpinBox* Factor() const { return m_pFactor; }
    QDoubleSpinBox* PlanTolerance() const { return m_pPlanTolerance; }
    QDoubleSpinBox* HeightTolerance() const { return m_pHeightTolerance; }
    QPushButton* SaveButton() const { return m_pSave; }

    // Marks and sorts the pairs against other tolerances, the fields too.
    void SetTolerances(const CompareTolerances& tolerances);

signals:
    void saveRequested();
    // The user set other tolerances in the fields.
    void tolerancesChanged(const marvex::CompareTolerances& tolerances);

private:
    void TakeTolerances();
    void FillSummary();
    void ShowFactor(int factor);

    TableComparison m_comparison;
    QString m_designName;
    QString m_asBuiltName;
    char16_t m_chDecimal;
    QLabel* m_pSummary = nullptr;
    CComparePairsModel* m_pPairsModel = nullptr;
    QTableView* m_pPairs = nullptr;
    QTableView* m_pOthers = nullptr;
    CPlanView* m_pPlan = nullptr;
    QSpinBox* m_pFactor = nullptr;
    QDoubleSpinBox* m_pPlanTolerance = nullptr;
    QDoubleSpinBox* m_pHeightTolerance = nullptr;
    QPushButton* m_pSave = nullptr;
};

} // namespace marvex
