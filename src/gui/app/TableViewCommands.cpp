#include "TableViewCommands.h"

#include "AppStrings.h"
#include "MarvexApp.h"
#include "Prompts.h"
#include "Resource.h"
#include "table/TableDoc.h"
#include "view/TablePrint.h"
#include "view/TableView.h"

#include <QApplication>
#include <QFile>
#include <QPrinter>
#include <QProgressDialog>

#include <memory>

namespace marvex
{

CTableViewCommands::CTableViewCommands(CTableView& view) : m_view(view)
{
    OnCommand(ID_EDIT_MODE, [this] { m_view.OnEditMode(); });
    OnUpdate(ID_EDIT_MODE, [this](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(m_view.IsEditMode());
    });
    OnCommand(ID_INSERT_RECORD, [this] { m_view.OnInsertRecord(); });
    OnCommand(ID_DELETE_RECORD, [this] { m_view.OnDeleteRecord(); });
    OnUpdateRange(ID_INSERT_RECORD, ID_DELETE_RECORD,
                  [this](CCmdUI& ui) { ui.Enable(m_view.IsEditMode()); });

    // The current or selected records, as tab-separated cell texts.
    OnCommand(ID_EDIT_COPY, [this] { m_view.Copy(); });
    OnUpdate(ID_EDIT_COPY, [](CCmdUI& ui) { ui.Enable(true); });

    OnCommand(ID_FILE_PRINT, [this] { OnFilePrint(true); });
    OnCommand(ID_FILE_PRINT_DIRECT, [this] { OnFilePrint(false); });
    OnCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });

    OnUpdate(ID_INDICATOR_POSITION, [this](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetText(m_view.PositionText());
    });
    OnUpdate(ID_INDICATOR_UNIT, [this](CCmdUI& ui) {
        const std::optional<QString> unit = m_view.UnitText();
        ui.Enable(unit.has_value());
        if (unit)
            ui.SetText(*unit);
    });
}

int CTableViewCommands::Print(QPrinter& printer, bool showProgress)
{
    CTableDoc& doc = *m_view.GetDocument();
    const QString title = ToQString(doc.GetTitle());
    std::unique_ptr<QProgressDialog> progress;
    if (showProgress)
    {
        progress = std::make_unique<QProgressDialog>(m_view.window());
        progress->setWindowTitle(AppString(IDS_APP_TITLE));
        progress->setCancelButtonText(QStringLiteral("Отмена"));
        progress->setWindowModality(Qt::WindowModal);
        // Only a long print is worth a window.
        progress->setMinimumDuration(500);
    }
    PrintProgress report;
    if (progress)
        report = [&](int page, int pages) {
            progress->setMaximum(pages);
            progress->setLabelText(FormatAppString(
                IDS_PRINTING, {ToU16(title), static_cast<unsigned long long>(page) + 1,
                               static_cast<unsigned long long>(pages)}));
            progress->setValue(page);
            if (!progress->wasCanceled())
                return true;
            // Dropped while the pages are still open, so no printer gets half a job.
            printer.abort();
            return false;
        };
    return PrintTable(doc, m_view.Columns(), m_view.DecimalSeparator(), printer, title, report);
}

void CTableViewCommands::OnFilePrint(bool withDialog)
{
    QPrinter& printer = theApp().Printer();
    const QString title = ToQString(m_view.GetDocument()->GetTitle());
    printer.setDocName(title);
    if (withDialog && !Prompts().PrintDialog(m_view.window(), printer))
        return;
    const int pages = Print(printer, true);
    if (pages < 0)
    {
        // A cancelled print to a file leaves no half of it behind.
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
        return;
    }
    if (pages == 0)
        ShowFormattedMessage(m_view.window(), IDS_CANNOT_PRINT, MB_OK | MB_ICONERROR,
                             {ToU16(title)});
}

void CTableViewCommands::OnFilePrintPreview()
{
    QPrinter& printer = theApp().Printer();
    printer.setDocName(ToQString(m_view.GetDocument()->GetTitle()));
    Prompts().PrintPreview(m_view.window(), printer,
                           [this](QPrinter& target) { Print(target, false); });
}

} // namespace marvex
