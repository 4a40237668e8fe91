/*
 * Connects the table grid's menu, toolbar and status-pane commands to one CTableView, registering
 * each command's handler and update handler with the CCmdTarget base in the constructor. Update
 * handlers read the view, its document and the document's history every time they are asked, so
 * enabling, check marks and item texts follow the current state without being stored here.
 * Printing asks the PrinterSource for the printer on each request. A direct or dialog print starts
 * a CPrintRun over a paged CTablePrint and keeps it in m_pPrint, which refuses a second print
 * until that object is gone, while preview paints the whole table through PrintTable.
 */
#include "TableViewCommands.h"

#include "AppStrings.h"
#include "PrintRun.h"
#include "Prompts.h"
#include "Resource.h"
#include "table/TableDoc.h"
#include "table/TableHistory.h"
#include "text/QtText.h"
#include "view/TablePrint.h"
#include "view/TableView.h"

#include <QApplication>
#include <QPrinter>

#include <memory>

namespace marvex
{
namespace
{

// "Отменить: удаление записи" as a menu item: its letter, then its keys.
QString MenuItemText(const std::u16string& text, const QString& keys)
{
    // The leading '&' makes the history text's first letter the item's mnemonic, and the tab puts
    // the keys in the shortcut column: "Undo" with "Ctrl+Z" becomes "&Undo\tCtrl+Z".
    return u'&' + ToQString(text) + u'\t' + keys;
}

} // namespace

CTableViewCommands::CTableViewCommands(CTableView& view, PrinterSource printer)
    : m_view(view), m_printer(std::move(printer))
{
    OnCommand(ID_EDIT_MODE, [this] { m_view.OnEditMode(); });
    OnUpdate(ID_EDIT_MODE, [this](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(m_view.IsEditMode());
    });
    OnCommand(ID_INSERT_RECORD, [this] { m_view.OnInsertRecord(); });
    OnCommand(ID_DELETE_RECORD, [this] { m_view.OnDeleteRecord(); });
    // One update handler serves the id range from insert to delete, so both record commands are
    // offered only in edit mode.
    OnUpdateRange(ID_INSERT_RECORD, ID_DELETE_RECORD,
                  [this](CCmdUI& ui) { ui.Enable(m_view.IsEditMode()); });

    // The current or selected records, as tab-separated cell texts and in
    // the form that pastes back exactly.
    OnCommand(ID_EDIT_COPY, [this] { m_view.Copy(); });
    // Copy leaves the table unchanged, so it stays enabled outside edit mode too.
    OnUpdate(ID_EDIT_COPY, [](CCmdUI& ui) { ui.Enable(true); });
    OnCommand(ID_EDIT_CUT, [this] { m_view.Cut(); });
    // Worked case: with 5 records, a selection of 1..4 spans 4 < 5 and may be cut, while 0..4
    // spans 5 and may not; a table of one record can never be cut.
    OnUpdate(ID_EDIT_CUT, [this](CCmdUI& ui) {
        const CTableDoc& doc = *m_view.GetDocument();
        const CGridLayout& layout = m_view.Layout();
        // The table keeps one record: what would take them all is not offered.
        ui.Enable(m_view.IsEditMode() && doc.GetRecordCount() > 1 &&
                  layout.SelectionLast() - layout.SelectionFirst() + 1 < doc.GetRecordCount());
    });
    OnCommand(ID_EDIT_PASTE, [this] { m_view.Paste(); });
    OnUpdate(ID_EDIT_PASTE, [this](CCmdUI& ui) { ui.Enable(m_view.CanPaste()); });

    // The table's history; the items name what they take back or redo.
    OnCommand(ID_EDIT_UNDO, [this] { m_view.Undo(); });
    OnUpdate(ID_EDIT_UNDO, [this](CCmdUI& ui) {
        const CTableHistory& history = m_view.GetDocument()->GetHistory();
        ui.Enable(history.CanUndo());
        ui.SetText(MenuItemText(history.UndoText(), QStringLiteral("Ctrl+Z")));
    });
    OnCommand(ID_EDIT_REDO, [this] { m_view.Redo(); });
    OnUpdate(ID_EDIT_REDO, [this](CCmdUI& ui) {
        const CTableHistory& history = m_view.GetDocument()->GetHistory();
        ui.Enable(history.CanRedo());
        ui.SetText(MenuItemText(history.RedoText(), QStringLiteral("Ctrl+Y")));
    });

    // Both print commands share OnFilePrint; only the first shows the print dialog.
    OnCommand(ID_FILE_PRINT, [this] { OnFilePrint(true); });
    OnCommand(ID_FILE_PRINT_DIRECT, [this] { OnFilePrint(false); });
    OnCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });

    OnUpdate(ID_INDICATOR_POSITION, [this](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetText(m_view.PositionText());
    });
    // With no unit the pane is disabled and SetText is not called, so it keeps its earlier text.
    OnUpdate(ID_INDICATOR_UNIT, [this](CCmdUI& ui) {
        const std::optional<QString> unit = m_view.UnitText();
        ui.Enable(unit.has_value());
        if (unit)
            ui.SetText(*unit);
    });
}

namespace
{

} // namespace

// The title is read once and serves as both the printer's document name and the run's title. A
// cancelled dialog returns before anything is created.
void CTableViewCommands::OnFilePrint(bool withDialog)
{
    // One print at a time; the window is disabled while one runs.
    if (m_pPrint)
        return;
    QPrinter& printer = m_printer();
    const QString title = ToQString(m_view.GetDocument()->GetTitle());
    printer.setDocName(title);
    if (withDialog && !Prompts().PrintDialog(m_view.window(), printer))
        return;
    auto* run = new CPrintRun(
        m_view, printer, title,
        std::make_unique<CPagedPrint<CTablePrint>>(*m_view.GetDocument(), m_view.Columns(),
                                                   m_view.DecimalSeparator(), printer, title));
    // m_pPrint is set before Start, so IsPrinting and the guard above already see the run while it
    // starts. Being a QPointer, it goes null by itself once the run object is destroyed.
    m_pPrint = run;
    run->Start();
}

// Preview ignores m_pPrint. The callback reads the document, columns, separator and title when it
// runs, not when the preview opens.
void CTableViewCommands::OnFilePrintPreview()
{
    QPrinter& printer = m_printer();
    printer.setDocName(ToQString(m_view.GetDocument()->GetTitle()));
    Prompts().PrintPreview(m_view.window(), printer, [this](QPrinter& target) {
        PrintTable(*m_view.GetDocument(), m_view.Columns(), m_view.DecimalSeparator(), target,
                   ToQString(m_view.GetDocument()->GetTitle()));
    });
}

} // namespace marvex
