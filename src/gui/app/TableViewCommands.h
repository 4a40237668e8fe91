#pragma once

#include "CmdTarget.h"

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

private:
    // Prints the whole table in the current column set, with a cancellable
    // progress while the pages go out. Pages printed, 0 on failure, -1
    // when cancelled.
    int Print(QPrinter& printer, bool showProgress);

    CTableView& m_view;
};

} // namespace marvex
