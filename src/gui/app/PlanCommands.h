#pragma once

#include "CmdTarget.h"
#include "TableViewCommands.h"

#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

class QMdiArea;

namespace marvex
{

class CAppSettings;
class CChildFrame;
class CCompareWindow;
class CDocManager;
class CPlanWindow;
class CTableDoc;
class CTableView;
class CTableWindows;

// The window of a table's plan beside its grids: a click on a point makes
// its record current in the grid, a move in the grid marks the point.
class CPlanFrame final : public QMdiSubWindow, public CCmdTarget
{
    Q_OBJECT

public:
    CPlanFrame(CTableDoc& doc, PrinterSource printer, std::function<CTableView*()> grid);

    CPlanWindow* Plan() const { return m_pPlan; }
    CTableDoc& GetDocument() const;
    void Retitle();
    // The grid's current record, marked on the plan.
    void FollowGrid();

private:
    void Print(bool withDialog);
    void Preview();

    CPlanWindow* m_pPlan = nullptr;
    PrinterSource m_printer;
    QPointer<QObject> m_pPrint;
    std::function<CTableView*()> m_grid;
};

// The report of a comparison in a window of its own.
class CCompareFrame final : public QMdiSubWindow, public CCmdTarget
{
    Q_OBJECT

public:
    CCompareFrame(CCompareWindow* report, const QString& title, PrinterSource printer);

    CCompareWindow* Report() const { return m_pReport; }
    // Asks where and writes the report as CSV; false when cancelled or failed.
    bool SaveCsv();

private:
    void Print(bool withDialog);
    void Preview();

    CCompareWindow* m_pReport = nullptr;
    QString m_title;
    PrinterSource m_printer;
    QPointer<QObject> m_pPrint;
};

// "Вид > План" and "Файл > Сравнить с...": the plan windows, one a table,
// and the comparison windows, all in the main window's MDI area.
class CPlanCommands final : public QObject, public CCmdTarget
{
    Q_OBJECT

public:
    CPlanCommands(QMdiArea& area, CTableWindows& tables, CDocManager& docs, CAppSettings& settings,
                  PrinterSource printer, char16_t decimalSeparator,
                  std::function<CChildFrame*()> activeChild);
    ~CPlanCommands() override;

    // Opens the table's plan, or brings the one it has forward.
    CPlanFrame* ShowPlan(CTableDoc& doc);
    CPlanFrame* PlanOf(const CTableDoc& doc) const;
    // Asks for the as-built table and shows its comparison with design, at
    // the tolerances last set.
    CCompareFrame* CompareWith(CTableDoc& design);

private:
    CTableView* GridOf(const CTableDoc& doc) const;
    void Place(QMdiSubWindow* window, int share);

    QMdiArea& m_area;
    CTableWindows& m_tables;
    CDocManager& m_docs;
    CAppSettings& m_settings;
    PrinterSource m_printer;
    char16_t m_chDecimal;
    std::function<CChildFrame*()> m_activeChild;
    std::map<const CTableDoc*, QPointer<CPlanFrame>> m_plans;
};

} // namespace marvex
