/*
 * Shows one table in a subwindow of the main frame. The subwindow holds a grid view whose
 * questions (length unit, paste, find text, messages) are answered by dialogs on the top-level
 * window. It also holds a commands object that the route asks first while this window is active.
 * Close, Save and Save As go to the document manager, which also decides whether the window may
 * close.
 */
#include "ChildFrame.h"

#include "DocManager.h"
#include "Icons.h"
#include "Prompts.h"
#include "Resource.h"
#include "TableViewCommands.h"
#include "text/QtText.h"
#include "view/ModalFocus.h"
#include "view/TableView.h"

#include <QCloseEvent>

namespace marvex
{

CChildFrame::CChildFrame(CDocManager& docManager, CTableDoc& doc, PrinterSource printer,
                         char16_t decimalSeparator, QWidget* parent)
    : QMdiSubWindow(parent), m_docManager(docManager), m_doc(doc)
{
    // The window is deleted once it has closed, so the destructor runs at that point.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(TableIcon());
    CTableView::Questions questions;
    questions.lengthUnit = [this](int offered) {
        return Prompts().ChooseLengthUnit(window(), offered);
    };
    questions.pasteGoodRows = [this](const QString& text) {
        return Prompts().PasteGoodRows(window(), text);
    };
    questions.findText = [this](const QString& last) {
        return Prompts().AskText(window(), ToQString(LoadString(IDS_FIND_TITLE)),
                                 ToQString(LoadString(IDS_FIND_PROMPT)), last);
    };
    questions.message = [this](const QString& text, CTableView::MessageKind kind) {
        Prompts().MessageBox(
            window(), text,
            MB_OK |
                (kind == CTableView::MessageKind::Warning ? MB_ICONWARNING : MB_ICONINFORMATION));
    };
    // The question callbacks call window() only when they are asked, so they use whatever
    // top-level window holds the frame at that moment.
    m_pView = new CTableView(&doc, decimalSeparator, std::move(questions));
    // The grid gets the keys back after every dialog the program shows.
    KeepFocusAfterModalDialogs();
    setWidget(m_pView);
    m_pCommands = std::make_unique<CTableViewCommands>(*m_pView, std::move(printer));
    OnCommand(ID_FILE_CLOSE, [this] { m_docManager.CloseDocument(m_doc); });
    OnCommand(ID_FILE_SAVE, [this] { m_docManager.SaveDocument(m_doc, false); });
    OnCommand(ID_FILE_SAVE_AS, [this] { m_docManager.SaveDocument(m_doc, true); });
}

CChildFrame::~CChildFrame()
{
    // The view goes before its table may, and its commands before it; the
    // table's owner hears of the window's end after this.
    m_pCommands.reset();
    delete widget();
}

CCmdTarget* CChildFrame::GetActiveView() const
{
    return m_pCommands.get();
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    // When the close is refused (the save question on the table's last window was cancelled), the
    // event is ignored and the window stays open.
    if (!m_docManager.CanCloseWindow(m_doc))
    {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

} // namespace marvex
