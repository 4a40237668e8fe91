// Start-up, menus, bars, status bar, enable rules without a link, layout,
// outside names shown as text.
#include "../ShownText.h"
#include "AppTestSupport.h"

#include "QtProfile.h"
#include "SimProcess.h"
#include "app/ChildFrame.h"
#include "app/DocManager.h"
#include "app/Icons.h"
#include "app/Resource.h"
#include "ui/FileList.h"
#include "ui/MenuMnemonics.h"
#include "view/TableView.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <cerrno>
#include <functional>
#include <memory>

using namespace marvex;
using namespace marvex::test;

namespace
{

// The ids of a menu's items, 0 for a separator, hidden items left out.
QList<unsigned> MenuIds(QMenu* menu)
{
    QList<unsigned> ids;
    for (QAction* action : menu->actions())
        if (action->isSeparator())
            ids << 0;
        else if (action->isVisible())
            ids << action->data().toUInt();
    return ids;
}

QList<unsigned> BarIds(QToolBar* bar)
{
    QList<unsigned> ids;
    for (QAction* action : bar->actions())
        ids << (action->isSeparator() ? 0u : action->data().toUInt());
    return ids;
}

QString Sample(const QString& name)
{
    return QStringLiteral(MARVEX_SAMPLES_DIR "/mem/") + name;
}

// A message box of the desktop as it came up.
struct SeenBox
{
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    Qt::TextFormat labelFormat = Qt::AutoText;
    QString labelText;
    QString details;
    QStringList buttons;
};

// Runs action with the desktop's own message boxes in place of the test's
// answers; each box that comes up is read, then closed with its escape
// button (No where there is one).
std::vector<SeenBox> WithDesktopBoxes(IPromptLayer& testLayer, const std::function<void()>& action)
{
    std::vector<SeenBox> seen;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        SeenBox record;
        record.format = box->textFormat();
        record.text = box->text();
        if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        {
            record.labelFormat = label->textFormat();
            record.labelText = label->text();
        }
        record.details = box->detailedText();
        for (QAbstractButton* button : box->buttons())
            record.buttons << button->text();
        SaveShot(box, QStringLiteral("app-box-%1-%2")
                          .arg(QLatin1String(QTest::currentTestFunction()))
                          .arg(seen.size() + 1));
        seen.push_back(record);
        if (QAbstractButton* button = box->escapeButton())
            button->click();
        else
            box->reject();
    });
    watch.start();
    SetPromptLayer(nullptr);
    action();
    SetPromptLayer(&testLayer);
    return seen;
}

// Alt and a letter as a Russian keyboard sends them, to wherever the keys go.
void PressAlt(QWidget* window, char16_t lower)
{
    QWidget* target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    const QChar letter(lower);
    QTest::sendKeyEvent(QTest::Click, target, Qt::Key(letter.toUpper().unicode()), QString(letter),
                        Qt::AltModifier);
}

// The main window's title as its title bar shows it.
QString FrameTitle(CMainFrame& frame)
{
    return ShownTitle(frame.windowTitle(), frame.isWindowModified());
}

QString OpenMenuTitle()
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu ? menu->title() : QString();
}

} // namespace

class CFrameTest : public QObject
{
    Q_OBJECT

private:
    CTestPrompts m_prompts;
    QTemporaryDir m_dir;

private slots:
    void init()
    {
        m_prompts.m_messages.clear();
        m_prompts.m_answers.clear();
        OpenProgramSettings()->clear();
    }

    void cleanup() { CloseApp(); }

    // The main window gone without a close (the application ending with it
    // open), a table in two windows: its windows and tables go while it is
    // whole, and no window outlives its table.
    void mainWindowGoneWithoutCloseTakesItsTablesAlong()
    {
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        frame->RouteCommand(ID_WINDOW_NEW);
        QCOMPARE(frame->MdiArea()->subWindowList().size(), 2);
        delete frame;
        QVERIFY(theApp().GetDocManager().Documents().empty());
    }

    void startupWithoutArgumentOpensOneEmptyTable()
    {
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        QCOMPARE(ChildTitles(*frame), QStringList{QStringLiteral("Таблица1")});
        QCOMPARE(FrameTitle(*frame), QStringLiteral("Marvex - Таблица1"));
        QCOMPARE(theApp().GetDocManager().Documents().size(), std::size_t(1));
        QVERIFY(m_prompts.m_messages.empty());
    }

    // The main window's title names the table once, maximised or not, and
    // marks it when changed; the mark goes with a save.
    void titleNamesTheTableOnceAndMarksAChange()
    {
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        QMdiSubWindow* child = frame->MdiArea()->activeSubWindow();
        QVERIFY(child);
        CTableDoc& doc = *theApp().GetDocManager().Documents().front();
        struct Case
        {
            bool maximised;
            bool changed;
            QString frame;
            QString child;
        };
        const Case cases[] = {
            {false, false, "Marvex - Таблица1", "Таблица1"},
            {true, false, "Marvex - [Таблица1]", "Таблица1"},
            {true, true, "Marvex - [Таблица1*]", "Таблица1*"},
            {false, true, "Marvex - Таблица1*", "Таблица1*"},
            {false, false, "Marvex - Таблица1", "Таблица1"},
        };
        for (const Case& c : cases)
        {
            if (c.maximised)
                child->showMaximized();
            else
                child->showNormal();
            doc.SetModifiedFlag(c.changed);
            QCoreApplication::processEvents();
            QCOMPARE(FrameTitle(*frame), c.frame);
            QCOMPARE(ChildTitles(*frame), QStringList{c.child});
        }
        // A save takes the mark away.
        doc.SetModifiedFlag(true);
        m_prompts.m_files.push_back({m_dir.filePath(QStringLiteral("saved.txt"))});
        frame->Action(ID_FILE_SAVE)->trigger();
        QCOMPARE(FrameTitle(*frame), QStringLiteral("Marvex - saved.txt"));
    }

    // The first start takes most of the screen, in its middle; later starts
    // open the window as the user left it. A table window is wide enough
    // for every column when the area has the room.
    void windowsOpenAtASizeThatShowsTheTable()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        CMainFrame* frame = StartApp({Sample(QStringLiteral("POINTS.TXT"))});
        QVERIFY(frame);
        QCOMPARE(frame->size(), screen.size() * 4 / 5);
        QVERIFY(screen.contains(frame->frameGeometry()));
        // Another window on the table in a main window of a laptop's size:
        // every column where the area allows, else the area's whole width.
        frame->resize(1280, 800);
        QCoreApplication::processEvents();
        frame->RouteCommand(ID_WINDOW_NEW);
        auto* child = qobject_cast<CChildFrame*>(frame->MdiArea()->currentSubWindow());
        QVERIFY(child);
        const int full = child->GetView()->FullWidth();
        const int area = frame->MdiArea()->viewport()->width();
        QVERIFY2(full > area * 3 / 4, "the sample is wider than the window a table used to get");
        QVERIFY2(child->widget()->width() >= std::min(full, area - child->x() - 20),
                 qPrintable(QStringLiteral("%1 of %2 in %3 at %4")
                                .arg(child->widget()->width())
                                .arg(full)
                                .arg(area)
                                .arg(child->x())));
        // Windows as wide as the area still cascade, each inside the area,
        // so that every one of them can be seen and clicked.
        for (int i = 0; i < 3; ++i)
            frame->RouteCommand(ID_WINDOW_NEW);
        QSet<QPoint> corners;
        for (QMdiSubWindow* window : frame->MdiArea()->subWindowList())
        {
            corners.insert(window->pos());
            QVERIFY2(window->geometry().right() < area, qPrintable(window->windowTitle()));
        }
        QCOMPARE(corners.size(), frame->MdiArea()->subWindowList().size());

        frame->resize(640, 480);
        frame->move(screen.topLeft() + QPoint(10, 20));
        const QRect left = frame->geometry();
        CloseApp();
        frame = StartApp();
        QVERIFY(frame);
        QCOMPARE(frame->geometry().size(), left.size());
    }

    void startupWithFileOpensThatFileOnly()
    {
        const QString copy = m_dir.filePath(QStringLiteral("POINTS.TXT"));
        QFile::remove(copy);
        QVERIFY(QFile::copy(Sample(QStringLiteral("POINTS.TXT")), copy));
        CMainFrame* frame = StartApp({copy});
        QVERIFY(frame);
        QCOMPARE(ChildTitles(*frame), QStringList{QStringLiteral("POINTS.TXT")});
        const auto docs = theApp().GetDocManager().Documents();
        QCOMPARE(docs.size(), std::size_t(1));
        QVERIFY(docs.front()->GetRecordCount() > 0);
        QVERIFY(m_prompts.m_messages.empty());
        // Opening it again shows the window it has.
        QCOMPARE(theApp().GetDocManager().OpenDocumentFile(copy), docs.front());
        QCOMPARE(ChildTitles(*frame).size(), 1);
    }

    void startupWithMissingFileFails()
    {
        const QString missing = m_dir.filePath(QStringLiteral("NONE.TXT"));
        QVERIFY(!StartApp({missing}));
        QVERIFY(!theApp().GetMainFrame());
        QCOMPARE(m_prompts.m_messages.size(), std::size_t(1));
        QVERIFY(m_prompts.m_messages[0].text.contains(missing));
        QCOMPARE(m_prompts.m_messages[0].style & MB_ICONMASK, unsigned(MB_ICONERROR));
    }

    void menusFollowTheActiveWindow()
    {
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        frame->UpdateCommandUI();
        QCOMPARE(MenuTitles(*frame),
                 (QStringList{"&Файл", "&Правка", "С&вязь", "&Вид", "&Окно", "&Справка"}));
        const auto menus = frame->menuBar()->actions();
        QCOMPARE(MenuIds(menus[0]->menu()),
                 (QList<unsigned>{57600, 57601, 57602, 57603, 57604, 0, ID_FILE_IMPORT,
                                  ID_FILE_EXPORT, ID_FILE_COMPARE, 0, 57607, 57609, 57606, 0,
                                  57616, 0, 57665}));
        QCOMPARE(MenuIds(menus[1]->menu()), (QList<unsigned>{57643, ID_EDIT_REDO, 0, 57635, 57634,
                                                             57637, 32782, 32790, 32793}));
        QCOMPARE(MenuIds(menus[2]->menu()),
                 (QList<unsigned>{32796, 32774, 0, 32779, 32780, 0, ID_LINK_BACKUP}));
        QCOMPARE(MenuIds(menus[3]->menu()),
                 (QList<unsigned>{59392, 59408, ID_VIEW_PLAN, 59393, 59424}));
        QCOMPARE(MenuIds(menus[4]->menu()), (QList<unsigned>{57648, 57650, 57651, 57652, 57649}));
        QCOMPARE(MenuIds(menus[5]->menu()), (QList<unsigned>{57667, 0, 57664}));
        QCOMPARE(frame->Action(ID_FILE_PRINT_SETUP)->text(),
                 QStringLiteral("Па&раметры печати..."));
        QCOMPARE(frame->Action(ID_FILE_NEW)->text(), QStringLiteral("Созд&ать\tCtrl+N"));

        // Without a table window: the frame's own menu.
        frame->Action(ID_FILE_CLOSE)->trigger();
        QTRY_COMPARE(ChildTitles(*frame).size(), 0);
        frame->UpdateCommandUI();
        QCOMPARE(MenuTitles(*frame), (QStringList{"&Файл", "&Вид", "С&вязь", "&Справка"}));
        const auto frameMenus = frame->menuBar()->actions();
        QCOMPARE(MenuIds(frameMenus[0]->menu()),
                 (QList<unsigned>{57600, 57601, ID_FILE_IMPORT, 0, 57606, 0, 57616, 0, 57665}));
        QCOMPARE(MenuIds(frameMenus[1]->menu()), (QList<unsigned>{59396, 59393, 59424}));
        QCOMPARE(MenuIds(frameMenus[2]->menu()),
                 (QList<unsigned>{32796, 32774, 0, 32779, 32780, 0, ID_LINK_BACKUP}));
        QCOMPARE(MenuIds(frameMenus[3]->menu()), (QList<unsigned>{57667, 0, 57664}));
        QCOMPARE(frame->Action(ID_FILE_PRINT_SETUP)->text(),
                 QStringLiteral("&Параметры печати..."));
        QCOMPARE(frame->Action(ID_APP_EXIT)->text(), QStringLiteral("&Выход"));
        QCOMPARE(frame->windowTitle(), QStringLiteral("Marvex"));
        // The empty recent list shows its place, greyed.
        QCOMPARE(frame->Action(ID_FILE_MRU_FILE1)->text(), QStringLiteral("Последние файлы"));
        QVERIFY(!frame->Action(ID_FILE_MRU_FILE1)->isEnabled());

        // Ctrl+N is a new table, numbered on.
        QTest::keyClick(frame, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(ChildTitles(*frame), QStringList{QStringLiteral("Таблица2")});
    }

    void toolbarsAndAccelerators()
    {
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        QCOMPARE(BarIds(frame->ToolBar()),
                 (QList<unsigned>{57600, 57601, 57603, 0, 57607, 0, 32796, 32774, 32778, 32779,
                                  32780, 0, 32783, 32781, 32787, 0, 57664, 57669}));
        QCOMPARE(BarIds(frame->TableBar()),
                 (QList<unsigned>{32782, 32790, 32793, 57635, 57634, 57637, 0, ID_VIEW_PLAN}));
        QCOMPARE(frame->ToolBar()->iconSize(), QSize(16, 15));
        QCOMPARE(frame->toolBarArea(frame->ToolBar()), Qt::TopToolBarArea);
        QVERIFY(frame->Action(ID_LINK_CONNECT)->isCheckable());
        QVERIFY(frame->Action(ID_EDIT_MODE)->isCheckable());
        // The menu items of the storage pair carry no check mark; the
        // buttons are a radio pair starting at the internal memory.
        QVERIFY(!frame->Action(ID_STORAGE_MEMORY)->isCheckable());
        QVERIFY(frame->StorageButton(ID_STORAGE_MEMORY)->isChecked());
        QVERIFY(!frame->StorageButton(ID_STORAGE_CARD)->isChecked());
        for (const unsigned id :
             {57600u, 57601u, 57603u, 57607u, 32796u, 32774u, 32778u, 32779u, 32780u, 32783u,
              32781u, 32787u, 57664u, 57669u, 32782u, 32790u, 32793u, 57635u, 57634u, 57637u})
            QVERIFY2(!ToolbarImage(id).toImage().isNull() &&
                         ToolbarImage(id).size() == QSize(16, 15),
                     qPrintable(QString::number(id)));

        // Four times as large, to look at the drawing.
        for (QToolBar* bar : {frame->ToolBar(), frame->TableBar()})
        {
            const QPixmap shot = bar->grab();
            shot.scaled(shot.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .save(ShotPath(QStringLiteral("app-%1-x4").arg(bar->objectName())));
        }

        const QList<std::pair<unsigned, QKeySequence>> keys = {
            {57600, QKeySequence("Ctrl+N")},   {57601, QKeySequence("Ctrl+O")},
            {57603, QKeySequence("Ctrl+S")},   {57607, QKeySequence("Ctrl+P")},
            {57643, QKeySequence("Ctrl+Z")},   {57643, QKeySequence("Alt+Backspace")},
            {57635, QKeySequence("Ctrl+X")},   {57635, QKeySequence("Shift+Del")},
            {57634, QKeySequence("Ctrl+C")},   {57634, QKeySequence("Ctrl+Ins")},
            {57637, QKeySequence("Ctrl+V")},   {57637, QKeySequence("Shift+Ins")},
            {57680, QKeySequence("F6")},       {57681, QKeySequence("Shift+F6")},
            {57669, QKeySequence("Shift+F1")}, {57670, QKeySequence("F1")}};
        for (const auto& [id, key] : keys)
            QVERIFY2(frame->Action(id)->shortcuts().contains(key), qPrintable(key.toString()));
    }

    // The rules that hold with no link: every command in one place.
    void enableRulesWithoutLink()
    {
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        frame->UpdateCommandUI();
        auto enabled = [frame](unsigned id) { return frame->Action(id)->isEnabled(); };
        for (const unsigned id :
             {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_PASTE, ID_VIEW_CELLS, ID_LINK_REFRESH,
              ID_STORAGE_MEMORY, ID_STORAGE_CARD, ID_FILE_UPLOAD, ID_FILE_DOWNLOAD, ID_FILE_DELETE})
            QVERIFY2(!enabled(id), qPrintable(QString::number(id)));
        QVERIFY(!frame->StorageButton(ID_STORAGE_CARD)->isEnabled());
        // Copy takes the table's current record.
        for (const unsigned id :
             {ID_EDIT_COPY, ID_LINK_CONNECT, ID_LINK_SETTINGS, ID_FILE_NEW, ID_FILE_OPEN,
              ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_APP_ABOUT, ID_HELP_FINDER,
              ID_VIEW_TOOLBAR, ID_VIEW_TOOLBARS, ID_VIEW_STATUS_BAR, ID_VIEW_FILELIST,
              ID_WINDOW_NEW, ID_WINDOW_CASCADE, ID_APP_EXIT})
            QVERIFY2(enabled(id), qPrintable(QString::number(id)));
        QVERIFY(!frame->Action(ID_LINK_CONNECT)->isChecked());
        QVERIFY(!frame->FileList().ListControl()->isEnabled());

        // The file list, docked left, can go left or right only.
        QCOMPARE(frame->dockWidgetArea(&frame->FileList()), Qt::LeftDockWidgetArea);
        QCOMPARE(frame->FileList().allowedAreas(),
                 Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
        QCOMPARE(frame->FileList().windowTitle(), QStringLiteral("Список файлов"));

        // Bars shown and hidden by their commands; one of them has no bar.
        struct Toggle
        {
            unsigned id;
            QWidget* bar;
        };
        for (const Toggle& toggle : {Toggle{ID_VIEW_TOOLBAR, frame->TableBar()},
                                     Toggle{ID_VIEW_STATUS_BAR, frame->statusBar()},
                                     Toggle{ID_VIEW_FILELIST, &frame->FileList()}})
        {
            QVERIFY(toggle.bar->isVisible());
            QVERIFY(frame->Action(toggle.id)->isChecked());
            frame->Action(toggle.id)->trigger();
            QVERIFY(!toggle.bar->isVisible());
            QVERIFY(!frame->Action(toggle.id)->isChecked());
            frame->Action(toggle.id)->trigger();
            QVERIFY(toggle.bar->isVisible());
        }
        frame->Action(ID_VIEW_TOOLBARS)->trigger();
        QVERIFY(frame->ToolBar()->isVisible() && frame->TableBar()->isVisible());
        QVERIFY(!frame->Action(ID_VIEW_TOOLBARS)->isChecked());
    }

    void statusBarAndPrompts()
    {
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        frame->UpdateCommandUI();
        QLabel* idle = frame->statusBar()->findChild<QLabel*>(QStringLiteral("IdleText"));
        QVERIFY(idle);
        QCOMPARE(idle->text(), QStringLiteral("Для вызова справки нажмите F1"));
        // The new table's grid fills the position pane; the unit pane stays
        // blank outside edit mode. Both are wide enough for what a view puts
        // there, and blank with no table window.
        QCOMPARE(frame->IndicatorPane(ID_INDICATOR_POSITION)->text(), QStringLiteral("1 / 1"));
        QVERIFY(frame->IndicatorPane(ID_INDICATOR_UNIT)->text().isEmpty());
        frame->MdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame->UpdateCommandUI();
        for (const auto& [id, sample] :
             {std::pair{ID_INDICATOR_POSITION, QStringLiteral("9999 / 9999")},
              std::pair{ID_INDICATOR_UNIT, QStringLiteral("ММ")}})
        {
            QLabel* pane = frame->IndicatorPane(id);
            QVERIFY(pane);
            QVERIFY(pane->text().isEmpty());
            QVERIFY(pane->width() >= pane->fontMetrics().horizontalAdvance(sample));
        }
        // A prompt shows in the message pane while its item is pointed at;
        // the tooltip is the part after the line break.
        QAction* connect = frame->Action(ID_LINK_CONNECT);
        QCOMPARE(connect->toolTip(), QStringLiteral("Связь"));
        connect->showStatusText(frame);
        QCOMPARE(frame->statusBar()->currentMessage(),
                 QStringLiteral("Установка связи с тахеометром"));
        QAction* upload = frame->Action(ID_FILE_UPLOAD);
        QCOMPARE(upload->toolTip(), QStringLiteral("Загрузить..."));
        QCOMPARE(frame->Action(ID_EDIT_MODE)->statusTip(),
                 QStringLiteral("Переключение в режим правки таблицы"));
        QCOMPARE(frame->Action(ID_INSERT_RECORD)->toolTip(), QStringLiteral("Вставить запись"));
        // Leaving the item brings the idle text back.
        QStatusTipEvent leave{QString()};
        QCoreApplication::sendEvent(frame, &leave);
        QVERIFY(frame->statusBar()->currentMessage().isEmpty());
        QVERIFY(idle->isVisible());

        QCOMPARE(frame->minimumSize(), QSize(200, 200));
        frame->resize(50, 50);
        QVERIFY(frame->width() >= 200 && frame->height() >= 200);
        SaveShot(frame, QStringLiteral("app-frame-small"));
    }

    void barLayoutIsRestored()
    {
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        frame->addDockWidget(Qt::RightDockWidgetArea, &frame->FileList());
        frame->TableBar()->hide();
        CloseApp();
        QVERIFY(OpenProgramSettings()->contains(QStringLiteral("Toolbars/State")));

        frame = StartApp();
        QVERIFY(frame);
        QCOMPARE(frame->dockWidgetArea(&frame->FileList()), Qt::RightDockWidgetArea);
        QVERIFY(!frame->TableBar()->isVisible());
        QVERIFY(frame->ToolBar()->isVisible());
    }

    void recentFilesAndHelp()
    {
        const QString copy = m_dir.filePath(QStringLiteral("STATION1.DAT"));
        QFile::remove(copy);
        QVERIFY(QFile::copy(Sample(QStringLiteral("STATION1.DAT")), copy));
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        m_prompts.m_files.push_back({copy});
        frame->Action(ID_FILE_OPEN)->trigger();
        QCOMPARE(ChildTitles(*frame),
                 (QStringList{QStringLiteral("Таблица1"), QStringLiteral("STATION1.DAT")}));
        // The chooser shows the .dat tables beside the .txt ones, in the
        // dialog's own words.
        const CTestPrompts::FileDialog& open = m_prompts.m_fileDialogs.back();
        QVERIFY(open.open);
        QCOMPARE(open.title, QStringLiteral("Открыть"));
        QCOMPARE(DialogFilters(open.filter),
                 (QStringList{QStringLiteral("Таблицы данных (*.txt *.dat)"),
                              QStringLiteral("Все файлы (*)")}));
        frame->UpdateCommandUI();
        QAction* recent = frame->Action(ID_FILE_MRU_FILE1);
        QVERIFY(recent->isEnabled());
        QVERIFY(recent->text().startsWith(QStringLiteral("&1 ")));
        QVERIFY(recent->text().endsWith(QStringLiteral("STATION1.DAT")));
        CloseApp();
        QCOMPARE(OpenProgramSettings()->value(QStringLiteral("Recent File List/File1")).toString(),
                 copy);

        // Reopened from the list in the next run.
        frame = StartApp();
        QVERIFY(frame);
        frame->UpdateCommandUI();
        frame->Action(ID_FILE_MRU_FILE1)->trigger();
        QVERIFY(ChildTitles(*frame).contains(QStringLiteral("STATION1.DAT")));

        // Help opens at its contents.
        frame->Action(ID_HELP_FINDER)->trigger();
        QVERIFY(frame->HelpWindow());
        QVERIFY(frame->HelpWindow()->isVisible());
        QVERIFY(frame->HelpWindow()->Browser()->source().toString().endsWith(
            QStringLiteral("index.html")));
        QVERIFY(!frame->HelpWindow()->Browser()->toPlainText().isEmpty());
        SaveShot(frame->HelpWindow(), QStringLiteral("app-help"));
        QVERIFY(m_prompts.m_messages.empty());
    }

    // A file name full of markup, from disk: the warning about its odd line
    // shows the name as written, never as a big red heading.
    void markupInALocalFileNameStaysText()
    {
        const QString name = QStringLiteral("<h1><font color=red>BIG<u>x.txt");
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        QVERIFY(QFile::copy(Sample(QStringLiteral("POINTS.TXT")), path));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write("no record here\r\n");
        }
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        const std::vector<SeenBox> boxes = WithDesktopBoxes(
            m_prompts, [&path] { theApp().GetDocManager().OpenDocumentFile(path); });
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].format, Qt::PlainText);
        QCOMPARE(boxes[0].labelFormat, Qt::PlainText);
        QVERIFY2(boxes[0].labelText.contains(QLatin1Char('"') + name + QLatin1Char('"')),
                 qPrintable(boxes[0].labelText));
        // The table opened all the same, under its name.
        QVERIFY(ChildTitles(*frame).contains(name));
        QVERIFY(FrameTitle(*frame).endsWith(name));
    }

    // Names from the instrument with markup in them: the list, its tool tip
    // and the question before deleting show them as they are.
    void markupInAnInstrumentNameStaysText()
    {
        QTemporaryDir folders;
        const QString mem = folders.filePath(QStringLiteral("mem"));
        const QString card = folders.filePath(QStringLiteral("card"));
        QVERIFY(QDir().mkpath(mem) && QDir().mkpath(card));
        const QStringList names{QStringLiteral("<B>X.TXT"), QStringLiteral("<I>.TXT"),
                                QStringLiteral("<H1>A&B.DAT")};
        for (const QString& name : names)
            QVERIFY(QFile::copy(Sample(QStringLiteral("POINTS.TXT")), mem + u'/' + name));
        test::CSimProcess sim({"--mem", mem.toStdString(), "--card", card.toStdString()});
        QVERIFY(sim.Started());
        OpenProgramSettings()->setValue(QStringLiteral("Interface/Port"),
                                        QString::fromStdString(sim.Port()));
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        frame->Action(ID_LINK_CONNECT)->trigger();
        QTreeWidget* list = frame->FileList().ListControl();
        QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 3, 15000);
        QStringList shown;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
        {
            const QTreeWidgetItem* row = list->topLevelItem(i);
            shown << row->text(0);
            QVERIFY(ShownToolTip(row->toolTip(0)).startsWith(row->text(0) + u'\n'));
        }
        shown.sort();
        QStringList expected = names;
        expected.sort();
        QCOMPARE(shown, expected);

        // Asked before deleting; No keeps the file.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setSelected(list->topLevelItem(i)->text(0) == names[0]);
        frame->UpdateCommandUI();
        const std::vector<SeenBox> boxes =
            WithDesktopBoxes(m_prompts, [frame] { frame->Action(ID_FILE_DELETE)->trigger(); });
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].labelFormat, Qt::PlainText);
        QCOMPARE(boxes[0].labelText,
                 QStringLiteral("Вы действительно хотите удалить файл \"<B>X.TXT\"?"));
        QVERIFY(QFile::exists(mem + QStringLiteral("/<B>X.TXT")));
        frame->Action(ID_LINK_CONNECT)->trigger();
    }

    // A failure is told in words in the box; its technical side waits
    // behind the details button. A layer without details gets the words.
    void errorBoxKeepsTheTechnicalPartInItsDetails()
    {
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        const Error busy{Status::Busy, EBUSY, Subject::Port, "/dev/ttyUSB0", 0};
        const QString text =
            QStringLiteral("Не удаётся открыть канал связи: порт занят другой программой.");
        const std::vector<SeenBox> boxes =
            WithDesktopBoxes(m_prompts, [&] { ShowErrorMessage(frame, text, busy); });
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].labelFormat, Qt::PlainText);
        QCOMPARE(boxes[0].labelText, text);
        QCOMPARE(
            boxes[0].details,
            QStringLiteral("/dev/ttyUSB0: busy; errno 16 (EBUSY): устройство или ресурс занят"));
        // Qt names its details button in the program's language.
        QVERIFY2(boxes[0].buttons.join(u' ').contains(QStringLiteral("одробн")),
                 qPrintable(boxes[0].buttons.join(u',')));

        m_prompts.m_messages.clear();
        ShowErrorMessage(frame, text, busy);
        QCOMPARE(m_prompts.m_messages.size(), std::size_t(1));
        QCOMPARE(m_prompts.m_messages[0].text, text);
        QCOMPARE(m_prompts.m_messages[0].style, unsigned(MB_OK | MB_ICONERROR));
    }

    // Qt's own dialogs speak Russian whatever the locale says: the system's
    // catalogue of Qt's words, and the words it lacks (a folder's type in
    // the file dialog).
    void qtDialogsSpeakRussian()
    {
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        struct Word
        {
            const char* context;
            const char* source;
            const char* disambiguation;
            const char* russian;
        };
        const Word words[] = {
            {"QMessageBox", "Show Details...", nullptr, "Показать подробности..."},
            {"QFileDialog", "Look in:", nullptr, "Перейти к:"},
            {"QFileSystemModel", "Date Modified", nullptr, "Дата изменения"},
            {"QAbstractFileIconProvider", "Folder", "All other platforms", "Папка"},
        };
        for (const Word& word : words)
            QCOMPARE(QCoreApplication::translate(word.context, word.source, word.disambiguation),
                     QString::fromUtf8(word.russian));

        // As the user sees it: Qt's own file dialog, in its detailed view.
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("Съёмка")));
        QFileDialog dialog(frame, QStringLiteral("Открыть"), folder.path());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setViewMode(QFileDialog::Detail);
        dialog.show();
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        const QAbstractItemModel* model = view->model();
        QTRY_COMPARE(model->rowCount(view->rootIndex()), 1);
        QStringList headers;
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column)
            headers << model->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({QStringLiteral("Имя"), QStringLiteral("Размер"),
                                       QStringLiteral("Тип"), QStringLiteral("Дата изменения")}));
        QCOMPARE(model->index(0, 0, view->rootIndex()).data().toString(), QStringLiteral("Съёмка"));
        QCOMPARE(model->index(0, 2, view->rootIndex()).data().toString(), QStringLiteral("Папка"));
        SaveShot(&dialog, QStringLiteral("app-qt-file-dialog"));
    }

    // Alt+В goes round "С&вязь" and "&Вид" in the order the bar shows them,
    // in both menu sets.
    void altLetterReachesEveryMenuWithIt()
    {
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        QVERIFY2(frame->menuBar()->findChild<CMenuMnemonics*>(),
                 "the main window's menu bar has no CMenuMnemonics");
        QApplication::setActiveWindow(frame);
        QVERIFY(QTest::qWaitForWindowActive(frame));
        const auto closeMenus = [frame] {
            while (QApplication::activePopupWidget())
                QApplication::activePopupWidget()->close();
            frame->menuBar()->setActiveAction(nullptr);
        };
        for (const QString& title :
             {QStringLiteral("С&вязь"), QStringLiteral("&Вид"), QStringLiteral("С&вязь")})
        {
            PressAlt(frame, u'в');
            QTRY_COMPARE(OpenMenuTitle(), title);
        }
        closeMenus();

        // The frame's own menus, without a table.
        frame->Action(ID_FILE_CLOSE)->trigger();
        QTRY_COMPARE(ChildTitles(*frame).size(), 0);
        frame->UpdateCommandUI();
        QCOMPARE(MenuTitles(*frame), (QStringList{"&Файл", "&Вид", "С&вязь", "&Справка"}));
        for (const QString& title :
             {QStringLiteral("&Вид"), QStringLiteral("С&вязь"), QStringLiteral("&Вид")})
        {
            PressAlt(frame, u'в');
            QTRY_COMPARE(OpenMenuTitle(), title);
        }
        closeMenus();
    }
};

MARVEX_APP_TEST_MAIN(CFrameTest)
#include "FrameTest.moc"
