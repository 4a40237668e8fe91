/*
 * Manages the plan windows and comparison windows in the main window's MDI area. CPlanCommands
 * takes the plan and compare commands for the active table window. It keeps at most one CPlanFrame
 * per table document in m_plans, keyed by the document's address, and passes on the table windows'
 * signals: a status change makes each plan follow its grid, a title change retitles it, and
 * closing a table's last window deletes its plan. A CPlanFrame finds its grid through a callback
 * on each use. Both frame types print with the shared printer and start nothing while their
 * m_pPrint still holds a run.
 */
#include "PlanCommands.h"

#include "AppSettings.h"
#include "AppStrings.h"
#include "ChildFrame.h"
#include "DocManager.h"
#include "Icons.h"
#include "PrintRun.h"
#include "Prompts.h"
#include "Resource.h"
#include "TableWindows.h"
#include "base/FileIo.h"
#include "base/TextCodec.h"
#include "plan/ComparePrint.h"
#include "plan/CompareWindow.h"
#include "plan/PlanPrint.h"
#include "plan/PlanView.h"
#include "plan/PlanWindow.h"
#include "res/ErrorText.h"
#include "table/CompareCsv.h"
#include "table/TableDoc.h"
#include "text/QtPath.h"
#include "text/QtText.h"
#include "view/TableView.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QPrinter>
#include <QPushButton>

namespace marvex
{
namespace fs = std::filesystem;

namespace
{

// Gives the document's title as a QString, for window captions and comparison names.
QString TableName(const CTableDoc& doc)
{
    return ToQString(doc.GetTitle());
}

} // namespace

// The grid comes as a callback rather than a pointer, because a table's grid windows can open and
// close while its plan stays open; each call returns the current grid, or null when there is none.
CPlanFrame::CPlanFrame(CTableDoc& doc, PrinterSource printer, std::function<CTableView*()> grid)
    : m_printer(std::move(printer)), m_grid(std::move(grid))
{
    // Closing the frame deletes it, and the QPointer kept for it in CPlanCommands::m_plans then
    // reads null; the loops there skip such entries.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("PlanFrame"));
    setWindowIcon(QIcon(ToolbarImage(ID_VIEW_PLAN)));
    // The plan window becomes the subwindow's widget, so it goes when the frame goes.
    m_pPlan = new CPlanWindow(doc);
    setWidget(m_pPlan);
    Retitle();
    // Plan records count from 1 and grid rows from 0, so a click on record 5 selects row 4 and
    // keeps the grid's current column. Nothing happens when the table has no grid.
    connect(m_pPlan->View(), &CPlanView::recordClicked, this, [this](std::size_t record) {
        if (CTableView* view = m_grid())
            view->SetCurrentCell(static_cast<std::uint32_t>(record - 1),
                                 static_cast<std::uint8_t>(view->Layout().m_nCurrentColumn));
    });
    // Marks the grid's current record at once, so a new plan opens on it.
    FollowGrid();
    OnCommand(ID_FILE_CLOSE, [this] { close(); });
    OnCommand(ID_FILE_PRINT, [this] { Print(true); });
    OnCommand(ID_FILE_PRINT_DIRECT, [this] { Print(false); });
    OnCommand(ID_FILE_PRINT_PREVIEW, [this] { Preview(); });
}

CTableDoc& CPlanFrame::GetDocument() const
{
    return m_pPlan->GetDocument();
}

void CPlanFrame::Retitle()
{
    // CPlanCommands calls this again when table titles change. The same caption also names the
    // print job.
    setWindowTitle(QStringLiteral("План: %1").arg(TableName(GetDocument())));
}

void CPlanFrame::FollowGrid()
{
    // This reverses the click mapping: grid row 4 marks record 5.
    if (CTableView* view = m_grid())
        m_pPlan->View()->SetCurrentRecord(view->Layout().m_nCurrentRow + 1);
}

void CPlanFrame::Print(bool withDialog)
{
    // m_pPrint is a QPointer that goes null when the run is gone, so a second request does nothing
    // while a print is in progress.
    if (m_pPrint)
        return;
    QPrinter& printer = m_printer();
    printer.setDocName(windowTitle());
    // Cancelling the print dialog ends here with nothing started. Direct printing uses the
    // printer's current setup.
    if (withDialog && !Prompts().PrintDialog(window(), printer))
        return;
    // The paged job is built before anything runs, so a refusal (for example, too many sheets at
    // this scale) is shown as a warning instead of starting a print.
    auto job = std::make_unique<CPagedPrint<CPlanPrintJob>>(m_pPlan->View()->Scene(), printer,
                                                            windowTitle(), m_pPlan->PrintScale());
    if (!job->Get().Refusal().isEmpty())
    {
        Prompts().MessageBox(window(), job->Get().Refusal(), MB_OK | MB_ICONWARNING);
        return;
    }
    // Up to a hundred sheets: a page at a time, with progress and a way out.
    auto* run = new CPrintRun(*this, printer, windowTitle(), std::move(job));
    // The run is kept only through the QPointer, which is what blocks a second print while this
    // one exists.
    m_pPrint = run;
    run->Start();
}

void CPlanFrame::Preview()
{
    // Preview uses the same shared printer as printing, so the choices made in page setup apply to
    // both.
    QPrinter& printer = m_printer();
    printer.setDocName(windowTitle());
    // Too many sheets is said before, not shown as an empty preview.
    const CPlanPages pages(m_pPlan->View()->Scene(), printer, windowTitle(), m_pPlan->PrintScale());
    if (!pages.Refusal().isEmpty())
    {
        Prompts().MessageBox(window(), pages.Refusal(), MB_OK | MB_ICONWARNING);
        return;
    }
    Prompts().PrintPreview(window(), printer, [this](QPrinter& target) {
        PrintPlan(m_pPlan->View()->Scene(), target, windowTitle(), m_pPlan->PrintScale());
    });
}

// The caller creates the report widget. The frame shows it and keeps m_pReport for saving and
// printing.
CCompareFrame::CCompareFrame(CCompareWindow* report, const QString& title, PrinterSource printer)
    : m_pReport(report), m_title(title), m_printer(std::move(printer))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("CompareFrame"));
    setWindowIcon(QIcon(ToolbarImage(ID_FILE_COMPARE)));
    setWidget(report);
    setWindowTitle(title);
    // The report's own save request and the Save As command both lead to SaveCsv.
    connect(report, &CCompareWindow::saveRequested, this, [this] { SaveCsv(); });
    OnCommand(ID_FILE_CLOSE, [this] { close(); });
    OnCommand(ID_FILE_SAVE_AS, [this] { SaveCsv(); });
    // The report: summary, pairs, lone points, and the plan with its arrows.
    OnCommand(ID_FILE_PRINT, [this] { Print(true); });
    OnCommand(ID_FILE_PRINT_DIRECT, [this] { Print(false); });
    OnCommand(ID_FILE_PRINT_PREVIEW, [this] { Preview(); });
}

bool CCompareFrame::SaveCsv()
{
    // The suggested name is the window title plus ".csv".
    QStringList files{m_title + QStringLiteral(".csv")};
    if (!Prompts().PromptForFileName(window(), false, AppString(IDS_SAVE_AS_TITLE),
                                     AppString(IDS_COMPARE_CSV_FILTER),
                                     OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, files))
        return false;
    QString chosen = files.front();
    // ".csv" is added only when the name has no dot at all, so "report" becomes "report.csv" and
    // "site.v2" is left unchanged.
    if (!chosen.contains(u'.'))
        chosen += QStringLiteral(".csv");
    // The whole CSV text is built before the file is touched.
    const std::string text = CompareCsv(m_pReport->Comparison());
    Error error;
    // ReplaceFile gets a writer that is handed a file descriptor, and the save fails if WriteAll
    // fails. The error filled in here supplies the reason for the message.
    if (!ReplaceFile(
            ToFsPath(chosen), [&](int fd) { return WriteAll(fd, text.data(), text.size()); },
            error))
    {
        // The message names the chosen file and the reason; false tells the caller the report was
        // not saved.
        ShowFormattedMessage(window(), IDS_CANNOT_SAVE_DOC, MB_OK | MB_ICONERROR,
                             {ToU16(chosen), ErrorReason(error)});
        return false;
    }
    return true;
}

void CCompareFrame::Print(bool withDialog)
{
    // One print at a time; the window is disabled while one runs.
    if (m_pPrint)
        return;
    // This is the same shared printer that plan printing and page setup use.
    QPrinter& printer = m_printer();
    printer.setDocName(m_title);
    if (withDialog && !Prompts().PrintDialog(window(), printer))
        return;
    // 65,535 pairs are some 1,200 pages: they go a page at a time, with
    // progress and a way out.
    auto* run = new CPrintRun(
        *this, printer, m_title,
        std::make_unique<CPagedPrint<CComparePrintJob>>(*m_pReport, printer, m_title));
    // While the run exists, Print returns early.
    m_pPrint = run;
    run->Start();
}

void CCompareFrame::Preview()
{
    QPrinter& printer = m_printer();
    printer.setDocName(m_title);
    // The callback draws the whole comparison into the printer the preview supplies.
    Prompts().PrintPreview(window(), printer, [this](QPrinter& target) {
        // The preview draws every page at once: 65,535 pairs take seconds.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        PrintComparison(*m_pReport, target, m_title);
        // This restores the cursor set by setOverrideCursor above; the two calls must stay paired.
        QGuiApplication::restoreOverrideCursor();
    });
}

// activeChild returns the focused table window, or null when no table window is active.
CPlanCommands::CPlanCommands(QMdiArea& area, CTableWindows& tables, CDocManager& docs,
                             CAppSettings& settings, PrinterSource printer,
                             char16_t decimalSeparator, std::function<CChildFrame*()> activeChild)
    : m_area(area), m_tables(tables), m_docs(docs), m_settings(settings),
      m_printer(std::move(printer)), m_chDecimal(decimalSeparator),
      m_activeChild(std::move(activeChild))
{
    OnCommand(ID_VIEW_PLAN, [this] {
        if (CChildFrame* child = m_activeChild())
            ShowPlan(child->GetDocument());
    });
    OnCommand(ID_FILE_COMPARE, [this] {
        if (CChildFrame* child = m_activeChild())
            CompareWith(child->GetDocument());
    });
    // Every ID from ID_VIEW_PLAN to ID_FILE_COMPARE is enabled only when a table window is active.
    OnUpdateRange(ID_VIEW_PLAN, ID_FILE_COMPARE,
                  [this](CCmdUI& ui) { ui.Enable(m_activeChild() != nullptr); });

    // A plan goes before its table does.
    connect(&m_tables, &CTableWindows::lastWindowClosing, this, [this](const CTableDoc& doc) {
        // The plan goes first because its document reference and grid callback must not outlive
        // the table. Erasing the key also removes an entry whose frame the user had already
        // closed.
        if (CPlanFrame* plan = PlanOf(doc))
            delete plan;
        m_plans.erase(&doc);
    });
    // Any grid's move or change: each plan follows its own table's grid.
    connect(&m_tables, &CTableWindows::statusChanged, this, [this] {
        // Entries for plans the user closed hold null and are skipped.
        for (const auto& [doc, plan] : m_plans)
            if (plan)
                plan->FollowGrid();
    });
    connect(&m_tables, &CTableWindows::titlesChanged, this, [this] {
        for (const auto& [doc, plan] : m_plans)
            if (plan)
                plan->Retitle();
    });
}

CPlanCommands::~CPlanCommands()
{
    // Deletes only the plans still open; delete on a null pointer does nothing.
    for (const auto& [doc, plan] : m_plans)
        delete plan.data();
}

CTableView* CPlanCommands::GridOf(const CTableDoc& doc) const
{
    // The grid the user works in when it is on this table, else its first.
    if (CChildFrame* child = m_activeChild(); child && &child->GetDocument() == &doc)
        return child->GetView();
    const auto frames = m_tables.WindowsOf(doc);
    return frames.empty() ? nullptr : frames.front()->GetView();
}

CPlanFrame* CPlanCommands::PlanOf(const CTableDoc& doc) const
{
    // An entry whose frame was closed gives null, so ShowPlan makes a new frame and overwrites
    // that entry.
    const auto it = m_plans.find(&doc);
    return it == m_plans.end() ? nullptr : it->second.data();
}

void CPlanCommands::Place(QMdiSubWindow* window, int share)
{
    m_area.addSubWindow(window);
    // Beside the grids: the right part of the area, share tenths of it.
    const QSize free = m_area.viewport()->size();
    // For example, a 1000×600 viewport with share 5 gives a 500×600 window at x=500, and share 9
    // gives 900 wide at x=100. A hidden area, or one 300 pixels wide or less, gets a fixed 560×420
    // window.
    if (m_area.isVisible() && free.width() > 300)
    {
        const int width = free.width() * share / 10;
        window->resize(width, free.height());
        window->move(free.width() - width, 0);
    }
    else
        window->resize(560, 420);
    window->show();
    m_area.setActiveSubWindow(window);
}

CPlanFrame* CPlanCommands::ShowPlan(CTableDoc& doc)
{
    if (CPlanFrame* plan = PlanOf(doc))
    {
        m_area.setActiveSubWindow(plan);
        return plan;
    }
    // The callback captures this key, so each call runs GridOf again and finds whichever grid is
    // current.
    const CTableDoc* key = &doc;
    auto* plan = new CPlanFrame(doc, m_printer, [this, key] { return GridOf(*key); });
    m_plans[key] = plan;
    Place(plan, 5);
    return plan;
}

CCompareFrame* CPlanCommands::CompareWith(CTableDoc& design)
{
    QWidget* owner = m_area.window();
    QStringList files;
    if (!Prompts().PromptForFileName(owner, true, AppString(IDS_COMPARE_OPEN_TITLE),
                                     AppString(IDS_TABLE_FILTER),
                                     OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, files))
        return nullptr;
    const fs::path path = ToFsPath(files.front());
    // A table open in a window is compared as it stands there, edits included.
    CTableDoc read;
    CTableDoc* asBuilt = nullptr;
    std::error_code ec;
    // Paths are compared with fs::equivalent, so different spellings of the same file match. On an
    // error, ec takes it and the test is false. Instrument copies and unsaved tables never match,
    // and the last match found is used.
    for (CTableDoc* doc : m_docs.Documents())
        if (!m_docs.IsInstrumentCopy(*doc) && !doc->GetPathName().empty() &&
            fs::equivalent(doc->GetPathName(), path, ec))
            asBuilt = doc;
    if (!asBuilt)
    {
        // A file that is not open is read into the local table; a failed read ends the command
        // with null.
        if (!ReadTableFile(read, path, owner))
            return nullptr;
        asBuilt = &read;
    }
    // A table read from disk is named by its file name, an open one by its title.
    const QString asBuiltName =
        asBuilt == &read ? FromFsPath(path.filename()) : TableName(*asBuilt);
    TableComparison comparison = CompareTables(design, *asBuilt, m_settings.LastTolerances());
    auto* report = new CCompareWindow(std::move(comparison), SceneOfTable(design),
                                      TableName(design), asBuiltName, m_chDecimal);
    // A tolerance changed in the report is saved as the default for the next comparison.
    connect(report, &CCompareWindow::tolerancesChanged, this,
            [this](const CompareTolerances& tolerances) {
        m_settings.SetLastTolerances(tolerances);
    });
    auto* frame = new CCompareFrame(
        report, QStringLiteral("Сравнение: %1 - %2").arg(TableName(design), asBuiltName),
        m_printer);
    // The report needs the room: most of the area.
    Place(frame, 9);
    return frame;
}

} // namespace marvex
