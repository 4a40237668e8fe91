#pragma once

#include <QString>
#include <QTextDocument>

namespace marvex::test
{

// What a tool tip shows: QToolTip reads markup when the text looks like it.
inline QString ShownToolTip(const QString& tip)
{
    QTextDocument document;
    if (Qt::mightBeRichText(tip))
        document.setHtml(tip);
    else
        document.setPlainText(tip);
    return document.toPlainText();
}

} // namespace marvex::test
