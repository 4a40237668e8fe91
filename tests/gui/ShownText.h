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

// What a title bar shows of a window title: "[*]" is the place of the
// change mark (a star on a modified window), "[*][*]" the text "[*]".
inline QString ShownTitle(const QString& title, bool modified)
{
    const QString mark = QStringLiteral("[*]");
    QString shown;
    for (qsizetype i = 0; i < title.size();)
    {
        if (title.mid(i, 6) == mark + mark)
        {
            shown += mark;
            i += 6;
        }
        else if (title.mid(i, 3) == mark)
        {
            if (modified)
                shown += u'*';
            i += 3;
        }
        else
            shown += title[i++];
    }
    return shown;
}

} // namespace marvex::test
