#pragma once

#include "PlanScene.h"
#include "table/TableCompare.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace marvex
{

class CPlanView;

// A design table against an as-built one: the verdict, the pairs as the
// comparison sorts them (those beyond a tolerance marked), the points of one
// table only and the names used twice, and the pairs on the design's plan as
// arrows lengthened by a chosen factor. It shows a comparison made once;
// the tables may change or close after.
class CCompareWindow : public QWidget
{
    Q_OBJECT

public:
    CCompareWindow(TableComparison comparison, PlanScene designPlan, const QString& designName,
                   const QString& asBuiltName, char16_t decimalSeparator,
                   QWidget* parent = nullptr);

    const TableComparison& Comparison() const { return m_comparison; }
    QLabel* Summary() const { return m_pSummary; }
    QTableWidget* Pairs() const { return m_pPairs; }
    QTableWidget* Others() const { return m_pOthers; }
    CPlanView* Plan() const { return m_pPlan; }
    QSpinBox* Factor() const { return m_pFactor; }
    QPushButton* SaveButton() const { return m_pSave; }

    // The line that sums the comparison up.
    static QString Verdict(const TableComparison& comparison);

signals:
    void saveRequested();

private:
    void FillPairs();
    void FillOthers();
    void ShowFactor(int factor);
    QString Metres(double value) const;

    TableComparison m_comparison;
    PlanScene m_designPlan;
    char16_t m_chDecimal;
    QLabel* m_pSummary = nullptr;
    QTableWidget* m_pPairs = nullptr;
    QTableWidget* m_pOthers = nullptr;
    CPlanView* m_pPlan = nullptr;
    QSpinBox* m_pFactor = nullptr;
    QPushButton* m_pSave = nullptr;
};

} // namespace marvex
