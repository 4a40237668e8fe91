#pragma once

#include "CmdTarget.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QPrinter;

namespace marvex
{

class CTableView;

// The application's printer, made when first asked for (making one asks the
// print system, which start-up need not wait for).
using PrinterSource = std::function<QPrinter&()>;

// The commands of one table grid in the route: edit mode, insert and delete
// record, copy, printing, and the two status bar panes. The grid knows nothing of
// commands; this is where they meet it.
class CTableViewCommands final : public CCmdTarget
{
public:
    CTableViewCommands(CTableView& view, PrinterSource printer);

    void OnFilePrint(bool withDialog);
    void OnFilePrintPreview();

    // A print is going out (the main window is disabled meanwhile).
    bool IsPrinting() const { return !m_pPrint.isNull(); }

private:
    CTableView& m_view;
    // The application's, set up by "Параметры печати".
    PrinterSource m_printer;
    // The print under way, a page a step with a cancellable progress.
    QPointer<QObject> m_pPrint;
};

} // namespace marvex
