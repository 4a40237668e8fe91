/*
 * Support code for tests that drive the whole application. A test program starts through
 * MARVEX_APP_TEST_MAIN, which moves settings and the runtime folder into a temporary root before
 * the application object exists. Each case then gets a fresh CTestPrompts as the prompt layer:
 * every modal question the program asks is recorded there and answered from queues the test
 * filled, or with a default when a queue is empty. StartApp and CloseApp bracket a case, and the
 * free helpers read windows, menus, the file list and the session so tests can check them.
 */
#include "AppTestSupport.h"
#include "../ShownText.h"

#include "QtProfile.h"
#include "app/ChildFrame.h"
#include "app/DocManager.h"
#include "app/InstrumentSession.h"
#include "app/Resource.h"
#include "table/TableDoc.h"
#include "ui/FileList.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdlib>

namespace marvex::test
{

void IsolateEnvironment()
{
    // Static, so the folders outlive every test case and are removed only when the program exits.
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/marvex-app-test-XXXXXX"));
    const QString config = root.filePath(QStringLiteral("config"));
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    QDir().mkpath(config);
    QDir().mkpath(runtime);
    // Owner-only access, as the XDG rules require of a runtime folder.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qunsetenv("MARVEX_PORT");
    // A platform chosen by the caller is kept; otherwise tests run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

int CTestPrompts::MessageBoxWithDetails(QWidget* owner, const QString& text,
                                        const QString& details, unsigned style)
{
    const int answer = MessageBox(owner, text, style);
    // Details are filled after MessageBox returns, so an m_onMessage callback run inside it still
    // sees them empty.
    m_messages.back().details = details;
    return answer;
}

int CTestPrompts::MessageBox(QWidget*, const QString& text, unsigned style)
{
    m_messages.push_back({text, style, {}});
    if (m_onMessage)
    {
        // The callback is cleared before it runs: a box it opens itself does not run it again, and
        // it may set a new m_onMessage for the next box.
        auto once = std::move(m_onMessage);
        m_onMessage = nullptr;
        once();
    }
    if (!m_answers.empty())
    {
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    // With no scripted answer the default button is pressed, e.g. MB_YESNOCANCEL | MB_DEFBUTTON2
    // gives IDNO and MB_OKCANCEL alone gives IDOK.
    const bool second = (style & MB_DEFMASK) == MB_DEFBUTTON2;
    switch (style & MB_TYPEMASK)
    {
    case MB_YESNO:
        return second ? IDNO : IDYES;
    case MB_YESNOCANCEL:
        return second ? IDNO : IDYES;
    case MB_OKCANCEL:
        return second ? IDCANCEL : IDOK;
    default:
        return IDOK;
    }
}

bool CTestPrompts::PromptForFileName(QWidget*, bool open, const QString& title,
                                     const QString& filter, unsigned flags, QStringList& files)
{
    // The list is recorded before it is replaced, so `initial` holds what the program offered.
    m_fileDialogs.push_back({open, title, files, flags, filter});
    if (m_files.empty())
        return false;
    files = m_files.front();
    m_files.pop_front();
    // A scripted empty list counts as a cancel.
    return !files.isEmpty();
}

bool CTestPrompts::BrowseForFolder(QWidget*, const QString& title, QString& folder)
{
    m_folderTitles.push_back(title);
    if (m_folders.empty())
        return false;
    folder = m_folders.front();
    m_folders.pop_front();
    return !folder.isEmpty();
}

bool CTestPrompts::EditLinkSettings(QWidget*, LinkSettings& settings, StatisticsSource statistics)
{
    ++m_nSettingsSheets;
    m_statistics = std::move(statistics);
    return m_settingsAnswer ? m_settingsAnswer(settings) : false;
}

std::optional<QString> CTestPrompts::AskText(QWidget*, const QString& title, const QString&,
                                             const QString&)
{
    m_textTitles.push_back(title);
    if (m_texts.empty())
        return std::nullopt;
    QString text = m_texts.front();
    m_texts.pop_front();
    return text;
}

bool CTestPrompts::ChoosePoints(QWidget*, CPointsDlg::Mode mode, PointsChoice& choice)
{
    m_pointsOffered.push_back(choice);
    if (m_points.empty())
        return false;
    const auto answer = std::move(m_points.front());
    m_points.pop_front();
    return answer(mode, choice);
}

bool CTestPrompts::PasteGoodRows(QWidget*, const QString& text)
{
    m_pasteAsked.push_back(text);
    if (m_pasteGoodRows.empty())
        return false;
    const bool answer = m_pasteGoodRows.front();
    m_pasteGoodRows.pop_front();
    return answer;
}

int CTestPrompts::ChooseTablesToSave(QWidget*, const QStringList& titles, std::vector<bool>& chosen)
{
    m_tablesAsked.push_back(titles);
    if (m_tablesToSave.empty())
        return IDCANCEL;
    auto [answer, kept] = m_tablesToSave.front();
    m_tablesToSave.pop_front();
    // An empty scripted vector leaves the program's own check marks as they were.
    if (!kept.empty())
        chosen = kept;
    return answer;
}

int CTestPrompts::ChooseLengthUnit(QWidget*, int offered)
{
    ++m_nUnitQuestions;
    m_unitsOffered.push_back(offered);
    // -1 is the Cancel answer of the units question.
    if (m_units.empty())
        return -1;
    const int unit = m_units.front();
    m_units.pop_front();
    return unit;
}

bool CTestPrompts::PrintDialog(QWidget*, QPrinter& printer)
{
    ++m_nPrintDialogs;
    return m_printAnswer ? m_printAnswer(printer) : false;
}

bool CTestPrompts::PageSetup(QWidget*, QPrinter& printer)
{
    return m_pageSetupAnswer ? m_pageSetupAnswer(printer) : false;
}

void CTestPrompts::PrintPreview(QWidget*, QPrinter& printer,
                                const std::function<void(QPrinter&)>& paint)
{
    ++m_nPreviews;
    if (m_previewAnswer)
        m_previewAnswer(printer, paint);
}

CMainFrame* StartApp(const QStringList& arguments)
{
    if (!theApp().InitInstance(arguments))
        return nullptr;
    CMainFrame* frame = theApp().GetMainFrame();
    // The result is ignored: a frame that never gets exposed still lets the test go on.
    if (frame)
        (void)QTest::qWaitForWindowExposed(frame);
    return frame;
}

void CloseApp()
{
    // A test that failed part way may leave an exchange running.
    theApp().Session().CancelAndWait();
    if (CMainFrame* frame = theApp().GetMainFrame())
    {
        // What a test left changed is not to be saved: nothing may stop the
        // close, or the next start would replace the tables under its windows.
        for (CTableDoc* doc : theApp().GetDocManager().Documents())
            doc->SetModifiedFlag(false);
        frame->close();
    }
    // The first pass deletes objects already scheduled for deletion, processEvents lets the close
    // finish and schedule more, and the second pass deletes those, so the next case starts without
    // leftover windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void CAppTestCase::init()
{
    // The temporary CTestPrompts registers itself and then unregisters on destruction, so the
    // layer must be set again on the line after.
    m_prompts = {};
    SetPromptLayer(&m_prompts);
    // A new folder for every case; cleanup removes it after the app is closed.
    m_pDir = std::make_unique<QTemporaryDir>();
}

void CAppTestCase::cleanup()
{
    CloseApp();
    m_pDir.reset();
}

int PdfPages(const QString& path)
{
    QFile pdf(path);
    // Counts the byte sequence "/Type /Page" followed by a newline, so "/Type /Pages" is not
    // counted.
    return pdf.open(QIODevice::ReadOnly) ? int(pdf.readAll().count("/Type /Page\n")) : -1;
}

CChildFrame* ActiveChild(CMainFrame& frame)
{
    // Null when no subwindow is current or the current one is not a CChildFrame.
    return qobject_cast<CChildFrame*>(frame.MdiArea()->currentSubWindow());
}

CTableView* ActiveView(CMainFrame& frame)
{
    CChildFrame* child = ActiveChild(frame);
    return child ? child->GetView() : nullptr;
}

void StoreInstrumentPort(const std::string& port, int retries)
{
    auto settings = OpenProgramSettings();
    settings->setValue(QStringLiteral("Interface/Port"), QString::fromStdString(port));
    settings->setValue(QStringLiteral("Interface/Max retries"), retries);
}

QString WriteFileIn(const QTemporaryDir& dir, const QString& name, const std::string& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        return {};
    return path;
}

QStringList ChildTitles(CMainFrame& frame)
{
    QStringList titles;
    for (QMdiSubWindow* window : frame.MdiArea()->subWindowList())
        titles << ShownTitle(window->windowTitle(), window->isWindowModified());
    return titles;
}

void Select(CMainFrame& frame, const QStringList& names)
{
    QTreeWidget* list = frame.FileList().ListControl();
    list->clearSelection();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (names.contains(list->topLevelItem(i)->text(0)))
            list->topLevelItem(i)->setSelected(true);
    // The command states are refreshed so that actions depending on the selection follow it.
    frame.UpdateCommandUI();
}

bool WaitIdle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (theApp().Session().IsBusy() && !deadline.hasExpired())
        QTest::qWait(5);
    // False when the deadline passed with the session still busy, e.g. after the default 30000 ms.
    return !theApp().Session().IsBusy();
}

QStringList MenuTitles(CMainFrame& frame)
{
    QStringList titles;
    for (QAction* action : frame.menuBar()->actions())
        titles << action->text();
    return titles;
}

QString ShotPath(const QString& name)
{
    // MARVEX_SHOTS_DIR keeps them to be looked at; otherwise a folder of
    // this run, gone with it, so that runs neither collide nor litter.
    static const QString folder = [] {
        QString dir = qEnvironmentVariable("MARVEX_SHOTS_DIR");
        // Static, so a folder chosen from it lasts until the program exits.
        static QTemporaryDir own;
        if (dir.isEmpty())
            dir = own.path();
        QDir().mkpath(dir);
        qInfo("screenshots: %s", qPrintable(dir));
        return dir;
    }();
    return QDir(folder).filePath(name + QStringLiteral(".png"));
}

void SaveShot(QWidget* widget, const QString& name)
{
    // The widget is painted into an image and saved as NAME.png in the shots folder.
    widget->grab().save(ShotPath(name));
}

} // namespace marvex::test
