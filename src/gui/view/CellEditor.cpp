#include "CellEditor.h"

#include "TableView.h"
#include "table/CellInput.h"
#include "table/CellText.h"
#include "table/TableDoc.h"

#include <QKeyEvent>

namespace marvex
{
namespace
{

// A line break or tab in a name would break the table's line in the file.
bool IsControlChar(char16_t ch)
{
    return ch < 0x20 || ch == 0x7F;
}

} // namespace

CCellEditor::CCellEditor(CTableView* view, const GridColumnDef& column, char16_t decimalSeparator,
                         unsigned serial)
    : QLineEdit(view->viewport()), m_pView(view), m_column(column), m_chDecimal(decimalSeparator),
      m_nSerial(serial)
{
    setFrame(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Pasted text meets the same check as typed text, whole or not at all;
    // dropped text has no way past it.
    setAcceptDrops(false);
    setValidator(new CCharValidator(*this));
}

QValidator::State CCellEditor::CCharValidator::validate(QString& input, int&) const
{
    for (const QChar ch : input)
        if (!m_editor.FilterChar(ch.unicode()) || IsControlChar(ch.unicode()))
            return Invalid;
    return Acceptable;
}

void CCellEditor::keyPressEvent(QKeyEvent* event)
{
    switch (event->key())
    {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // The view decides, after this handler has returned.
        QMetaObject::invokeMethod(m_pView, "OnEditorKey", Qt::QueuedConnection,
                                  Q_ARG(int, event->key()), Q_ARG(unsigned, m_nSerial));
        return;
    case Qt::Key_Delete:
        // How a length is corrected; some platforms give the key a control
        // character as its text.
        QLineEdit::keyPressEvent(event);
        event->accept();
        return;
    default: break;
    }
    const QString text = event->text();
    for (const QChar ch : text)
        if (!FilterChar(ch.unicode()))
        {
            m_pView->Beep();
            return;
        }
    QLineEdit::keyPressEvent(event);
    // Up, Down and the page keys are the editor's too: they must not reach
    // the grid and move the cell under the typed text.
    event->accept();
}

bool CCellEditor::FilterChar(char16_t ch) const
{
    if (m_column.fieldId == FIELD_NAME || m_column.fieldId == FIELD_NOTE)
        return AcceptCellChar(m_column.fieldId, ch, 0, m_chDecimal);
    return AcceptCellChar(m_column.fieldId, ch, m_pView->CurrentLengthUnitDigit(), m_chDecimal);
}

void CCellEditor::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Any loss of focus discards the edit, once the focus has settled.
    QMetaObject::invokeMethod(m_pView, "OnEditorKey", Qt::QueuedConnection,
                              Q_ARG(int, int(Qt::Key_Escape)), Q_ARG(unsigned, m_nSerial));
}

} // namespace marvex
