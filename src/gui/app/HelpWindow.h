#pragma once

#include <QWidget>

class QTextBrowser;

namespace marvex
{

// The help pages in a window of their own, with the contents and the index
// a click away.
class CHelpWindow : public QWidget
{
    Q_OBJECT

public:
    enum class Topic
    {
        Contents,
        Index,
    };

    CHelpWindow(const QString& helpPath, QWidget* parent = nullptr);

    // False, and nothing shown, when the page is not there.
    bool ShowTopic(Topic topic);
    QTextBrowser* Browser() const { return m_pBrowser; }
    static QString PageName(Topic topic);

private:
    QString m_strHelpPath;
    QTextBrowser* m_pBrowser = nullptr;
};

} // namespace marvex
