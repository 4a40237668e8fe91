#pragma once

#include "CmdTarget.h"

#include <QMdiSubWindow>

namespace marvex
{

class CDocManager;
class CTableDoc;

// The window of one table inside the main frame.
class CChildFrame : public QMdiSubWindow, public CCmdTarget
{
    Q_OBJECT

public:
    CChildFrame(CDocManager& docManager, CTableDoc& doc, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CTableDoc& GetDocument() const { return m_doc; }
    // The view inside, when it handles commands of its own.
    CCmdTarget* GetActiveView() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CDocManager& m_docManager;
    CTableDoc& m_doc;
};

} // namespace marvex
