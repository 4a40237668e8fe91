#pragma once

#include "CmdTarget.h"

#include <QObject>
#include <QPointer>

class QPrinter;

namespace marvex
{

class CTableView;

// The commands of one table grid in the route: edit mode, insert and delete
// record, copy, printing, and the two status bar panes. The grid knows nothing of
// commands; this is where they meet it.
class CTableViewCommands final : public CCmdTarget
{
public:
    explicit CTableViewCommands(CTableView& view);

    void OnFilePrint(bool withDialog);
    void OnFilePrintPreview();

    // A print is going out (the main window is disabled meanwhile).
    bool IsPrinting() const { return !m_pPrint.isNull(); }

private:
    CTableView& m_view;
    // The print under way, a page a step with a cancellable progress.
    QPointer<QObject> m_pPrint;
};

} // namespace marvex
