#include "ChildFrame.h"

#include "DocManager.h"
#include "Icons.h"
#include "Resource.h"

#include <QCloseEvent>

namespace marvex
{

CChildFrame::CChildFrame(CDocManager& docManager, CTableDoc& doc, QWidget* parent)
    : QMdiSubWindow(parent), m_docManager(docManager), m_doc(doc)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(TableIcon());
    OnCommand(ID_FILE_CLOSE, [this] { m_docManager.CloseDocument(m_doc); });
    OnCommand(ID_FILE_SAVE, [this] { m_docManager.SaveDocument(m_doc, false); });
    OnCommand(ID_FILE_SAVE_AS, [this] { m_docManager.SaveDocument(m_doc, true); });
}

CChildFrame::~CChildFrame()
{
    // The view goes before its table may.
    delete widget();
    m_docManager.OnFrameDestroyed(*this);
}

CCmdTarget* CChildFrame::GetActiveView() const
{
    return dynamic_cast<CCmdTarget*>(widget());
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    if (!m_docManager.CanCloseFrame(*this))
    {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

} // namespace marvex
