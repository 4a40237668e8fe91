#include "CellEditor.h"

#include "TableView.h"
#include "table/CellInput.h"
#include "table/CellText.h"
#include "table/TableDoc.h"

#include <QKeyEvent>

namespace marvex
{

CCellEditor::CCellEditor(CTableView* view, const GridColumnDef& column, char16_t decimalSeparator,
                         unsigned serial)
    : QLineEdit(view->viewport()), m_pView(view), m_column(column), m_chDecimal(decimalSeparator),
      m_nSerial(serial)
{
    setFrame(false);
    // Pasted text bypasses the character check; lengths are read strictly
    // when saved all the same.
    setContextMenuPolicy(Qt::NoContextMenu);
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
