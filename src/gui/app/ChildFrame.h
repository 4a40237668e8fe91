#pragma once

#include "CmdTarget.h"
#include "TableViewCommands.h"

#include <QMdiSubWindow>

#include <memory>

namespace marvex
{

class CDocManager;
class CTableDoc;
class CTableView;
class CTableViewCommands;

// The window of one table inside the main frame: a grid on the table.
class CChildFrame : public QMdiSubWindow, public CCmdTarget
{
    Q_OBJECT

public:
    CChildFrame(CDocManager& docManager, CTableDoc& doc, PrinterSource printer,
                char16_t decimalSeparator, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CTableDoc& GetDocument() const { return m_doc; }
    CTableView* GetView() const { return m_pView; }
    // The view's commands, first in the route while this window is active.
    CCmdTarget* GetActiveView() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CDocManager& m_docManager;
    CTableDoc& m_doc;
    CTableView* m_pView = nullptr;
    std::unique_ptr<CTableViewCommands> m_pCommands;
};

} // namespace marvex
