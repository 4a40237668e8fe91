/*
 * Shows the help pages in a top-level window: a QTextBrowser whose relative links resolve in the
 * help folder, with a toolbar for back and forward and two buttons that jump to the contents or
 * the index page. ShowTopic builds the page's path and checks that the file exists. Only then does
 * it load the page and bring the window to the front, so a missing page leaves everything as it
 * was.
 */
#include "HelpWindow.h"

#include "AppStrings.h"
#include "Icons.h"
#include "Resource.h"

#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace marvex
{

// Qt::Window gives it its own frame even when it has a parent.
CHelpWindow::CHelpWindow(const QString& helpPath, QWidget* parent)
    : QWidget(parent, Qt::Window), m_strHelpPath(helpPath)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(AppString(IDS_HELP_TITLE));
    setWindowIcon(AppIcon());
    resize(720, 560);
    m_pBrowser = new QTextBrowser(this);
    m_pBrowser->setOpenExternalLinks(true);
    // The search path lets relative links and images inside the pages resolve in the help folder.
    m_pBrowser->setSearchPaths({helpPath});
    auto* bar = new QToolBar(this);
    QAction* back = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Назад"));
    QAction* forward =
        bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Вперёд"));
    bar->addSeparator();
    QAction* contents = bar->addAction(QStringLiteral("Содержание"));
    QAction* index = bar->addAction(QStringLiteral("Указатель"));
    // Both start disabled; the browser's backwardAvailable and forwardAvailable signals enable
    // them once there is history.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QAction::triggered, m_pBrowser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, m_pBrowser, &QTextBrowser::forward);
    connect(m_pBrowser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_pBrowser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    connect(contents, &QAction::triggered, this, [this] { ShowTopic(Topic::Contents); });
    connect(index, &QAction::triggered, this, [this] { ShowTopic(Topic::Index); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_pBrowser);
}

QString CHelpWindow::PageName(Topic topic)
{
    // Any topic other than Index maps to index.html, so Contents gets index.html and Index gets
    // keywords.html.
    return topic == Topic::Index ? QStringLiteral("keywords.html") : QStringLiteral("index.html");
}

bool CHelpWindow::ShowTopic(Topic topic)
{
    const QString page = QDir(m_strHelpPath).filePath(PageName(topic));
    // A missing file returns false before the browser or the window is touched.
    if (!QFileInfo::exists(page))
        return false;
    m_pBrowser->setSource(QUrl::fromLocalFile(page));
    // show, raise and activate in turn, so a help window already open behind others comes to the
    // front as well.
    show();
    raise();
    activateWindow();
    return true;
}

} // namespace marvex
