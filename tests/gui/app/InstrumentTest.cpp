// The instrument commands against marvex-sim: connect, storage, download,
// upload, delete, opening from the list, closing while connected.
#include "AppTestSupport.h"

#include "QtProfile.h"
#include "SimProcess.h"
#include "app/DocManager.h"
#include "app/FileManagerHost.h"
#include "app/InstrumentSession.h"
#include "app/Resource.h"
#include "table/TableDoc.h"
#include "ui/FileList.h"
#include "ui/FileProgressDlg.h"
#include "ui/LinkSettingsSheet.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QStatusTipEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <memory>

using namespace marvex;
using namespace marvex::test;
namespace fs = std::filesystem;

namespace
{

// Gives back an empty array when the file cannot be opened. A missing file therefore compares
// equal to an empty one, so tests that must prove a file is absent check QFile::exists instead.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncate replaces whatever was there, which lets a test plant stale content such as "old" in a
// target. A failed open makes QVERIFY return from this helper only; the failure is recorded, but
// the calling test goes on.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Copies the bytes from Pattern into a QByteArray of the same length. The read-back comparisons
// rely on one size and seed always giving the same bytes, so data written here can be matched
// against what the simulator later holds or sends.
QByteArray PatternBytes(std::size_t size, std::uint8_t seed)
{
    const Bytes bytes = Pattern(size, seed);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Reads column 0 of the top-level items in display order. A comparison against a QStringList
// therefore checks the order of the listed names as well as the names themselves.
QStringList Listed(CMainFrame& frame)
{
    QStringList names;
    QTreeWidget* list = frame.FileList().ListControl();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->text(0);
    return names;
}

// A command as the user gives it, and what it started carried to its end.
void Run(CMainFrame& frame, unsigned id)
{
    // Triggers the action as a menu click would, then waits for WaitIdle. Tests that must act
    // while an exchange is still running call trigger() directly instead, because this helper only
    // returns after the work has ended.
    frame.Action(id)->trigger();
    QVERIFY(WaitIdle());
}

// What the status line shows when no menu prompt covers it.
QString StatusText(CMainFrame& frame)
{
    // A temporary message from the status bar wins. When there is none, the text of the child
    // label named "IdleText" is read, which is where the summary and the last result stay shown.
    const QString message = frame.statusBar()->currentMessage();
    return message.isEmpty() ? frame.findChild<QLabel*>(QStringLiteral("IdleText"))->text() : message;
}

bool Enabled(CMainFrame& frame, unsigned id)
{
    // Refreshes the command state first, so the answer reflects the session as it is now rather
    // than as it was at the last refresh.
    frame.UpdateCommandUI();
    return frame.Action(id)->isEnabled();
}

// Counts the events of one type a widget gets.
class CEventCounter final : public QObject
{
public:
    // Installs itself as an event filter on construction and removes itself on destruction, so
    // events are counted only while the object lives. The count is held by reference, so the
    // caller's int must outlive the counter.
    CEventCounter(QObject* target, QEvent::Type type, int& count)
        : m_target(target), m_type(type), m_count(count)
    {
        target->installEventFilter(this);
    }
    ~CEventCounter() override { m_target->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            ++m_count;
        // Returning false lets every event, including counted ones, reach the target as usual, so
        // counting never changes what the widget does.
        return false;
    }

private:
    QObject* m_target;
    QEvent::Type m_type;
    int& m_count;
};

} // namespace

// Each test runs against its own temporary folders, seeded from the sample files, with a simulator
// serving them. The tests drive the application through its actions and the recording prompt
// layer, then check the windows, the status line, the prompts and the simulator's files on disk.
class CInstrumentTest : public QObject
{
    Q_OBJECT

private:
    // Records every message box, file dialog and settings sheet the application raises, and
    // supplies the answers the tests queue ahead of time (m_files, m_answers, m_folders,
    // m_tablesToSave, m_settingsAnswer).
    CTestPrompts m_prompts;
    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<CSimProcess> m_pSim;
    // The folders the simulator serves as internal memory (--mem) and card (--card). Tests read
    // them directly to see what the instrument holds.
    QString m_mem;
    QString m_card;

    QString Temp(const QString& name) const { return m_pDir->filePath(name); }

    // The simulator on fresh copies of the sample files, with the given extras.
    void StartSim(const std::vector<std::string>& extra = {})
    {
        // The old simulator is released before the new one is built, so a test that restarts it
        // with faults never has two simulators running at once.
        m_pSim.reset();
        std::vector<std::string> args = {"--mem", m_mem.toStdString(), "--card",
                                         m_card.toStdString()};
        args.insert(args.end(), extra.begin(), extra.end());
        m_pSim = std::make_unique<CSimProcess>(args);
        QVERIFY(m_pSim->Started());
    }

    // Stores the simulator's port with the given retry count, starts the application and connects.
    // It returns null both when the application fails to start and when the link did not come up,
    // so one QVERIFY(frame) in the caller covers both cases.
    CMainFrame* StartConnected(int retries = 5)
    {
        StoreInstrumentPort(m_pSim->Port(), retries);
        CMainFrame* frame = StartApp();
        if (!frame)
            return nullptr;
        Run(*frame, ID_LINK_CONNECT);
        return theApp().Session().FileManager().IsConnected() ? frame : nullptr;
    }

private slots:
    void init()
    {
        // Clears the queued answers and recorded prompts, and removes any stored port or speed, so
        // no test inherits another test's choices.
        m_prompts = {};
        SetPromptLayer(&m_prompts);
        OpenProgramSettings()->clear();
        // The one file manager lives through all tests; each starts afresh.
        theApp().Session().FileManager().GetLink().SetSettings(LinkSettings{});
        m_pDir = std::make_unique<QTemporaryDir>();
        m_mem = Temp(QStringLiteral("mem"));
        m_card = Temp(QStringLiteral("card"));
        QDir().mkpath(m_mem);
        QDir().mkpath(m_card);
        // QFile::copy refuses to overwrite, so a fresh temporary folder each time is what makes
        // these copies succeed. The sample layout gives two files in memory and one on the card.
        for (const QString& name : {QStringLiteral("mem/POINTS.TXT"), QStringLiteral("mem/STATION1.DAT"),
                                    QStringLiteral("card/PLAN.TXT")})
            QVERIFY(QFile::copy(QStringLiteral(MARVEX_SAMPLES_DIR "/") + name, Temp(name)));
        StartSim();
    }

    void cleanup()
    {
        // The application is closed while the simulator is still running and its folders still
        // exist. The simulator goes next, and the folders it serves are removed last.
        CloseApp();
        m_pSim.reset();
        m_pDir.reset();
    }

    // A window that closes when a job ends puts the job away from
    // busyChanged: what the job meant to do next must not run after that.
    void jobPutAwayAsItEndsDoesNotRunItsDone()
    {
        // A standalone session, not the application's, so this test needs no window. The handler
        // cancels the session as soon as busyChanged reports false, just as a closing window
        // would.
        CInstrumentSession session;
        bool doneRan = false;
        QObject::connect(&session, &CInstrumentSession::busyChanged, [&](bool busy) {
            if (!busy)
                session.CancelAndWait();
        });
        // The work does nothing, so the job ends at once. Only the done callback can show whether
        // it ran after the session was put away.
        QVERIFY(session.Start(
            IDS_DOWNLOAD_TITLE, [](CFileManager&) {}, [&] { doneRan = true; }));
        QTRY_VERIFY(!session.IsBusy());
        // Lets any queued callbacks run before the check. A done callback posted after busyChanged
        // would set the flag here and fail the test.
        QCoreApplication::processEvents();
        QVERIFY(!doneRan);

        // Left alone, a job's done runs once.
        CInstrumentSession other;
        int runs = 0;
        QVERIFY(other.Start(
            IDS_DOWNLOAD_TITLE, [](CFileManager&) {}, [&] { ++runs; }));
        QTRY_VERIFY(!other.IsBusy());
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }

    void connectAndDisconnect()
    {
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        // The memory area is listed after connecting, and the two sample files come in this order.
        QCOMPARE(Listed(*frame), (QStringList{"POINTS.TXT", "STATION1.DAT"}));
        QVERIFY(frame->FileList().ListControl()->isEnabled());
        // The decimal separator is the application's own. With a comma the expected text ends "5,0
        // Кбайт"; with a point it ends "5.0 Кбайт".
        const QString summary = QStringLiteral("Файлов: 2, общий объём 5%1 Кбайт")
                                    .arg(QString(QChar(theApp().DecimalSeparator())) + u'0');
        QCOMPARE(StatusText(*frame), summary);
        // A prompt shown and taken away (the pointer over a button and off
        // it again) leaves the summary in place.
        QStatusTipEvent over(QStringLiteral("Подсказка"));
        // A status tip with text followed by one with empty text mimics the pointer entering and
        // leaving a button. The idle summary must still be shown afterwards.
        QApplication::sendEvent(frame, &over);
        QStatusTipEvent away{QString()};
        QApplication::sendEvent(frame, &away);
        QCOMPARE(StatusText(*frame), summary);
        frame->UpdateCommandUI();
        QVERIFY(frame->Action(ID_LINK_CONNECT)->isChecked());
        // QVERIFY2 prints the command id, so a failure names the one action that was wrongly
        // disabled.
        for (const unsigned id : {ID_LINK_CONNECT, ID_LINK_REFRESH, ID_STORAGE_MEMORY,
                                  ID_STORAGE_CARD, ID_FILE_UPLOAD, ID_LINK_SETTINGS})
            QVERIFY2(Enabled(*frame, id), qPrintable(QString::number(id)));
        // Download and delete follow the selection.
        QVERIFY(!Enabled(*frame, ID_FILE_DOWNLOAD));
        QVERIFY(!Enabled(*frame, ID_FILE_DELETE));
        // With a file selected, download and delete become enabled. This is checked through
        // Enabled, which refreshes the command state before reading it.
        Select(*frame, {QStringLiteral("STATION1.DAT")});
        QVERIFY(Enabled(*frame, ID_FILE_DOWNLOAD));
        QVERIFY(Enabled(*frame, ID_FILE_DELETE));
        QVERIFY(frame->StorageButton(ID_STORAGE_CARD)->isEnabled());
        SaveShot(frame, QStringLiteral("app-connected"));

        // Again: disconnects at once, without a question.
        Run(*frame, ID_LINK_CONNECT);
        QVERIFY(!theApp().Session().FileManager().IsConnected());
        QCOMPARE(Listed(*frame), QStringList());
        QVERIFY(!frame->FileList().ListControl()->isEnabled());
        QVERIFY(!frame->Action(ID_LINK_CONNECT)->isChecked());
        for (const unsigned id : {ID_LINK_REFRESH, ID_STORAGE_MEMORY, ID_STORAGE_CARD,
                                  ID_FILE_UPLOAD, ID_FILE_DOWNLOAD, ID_FILE_DELETE})
            QVERIFY2(!Enabled(*frame, id), qPrintable(QString::number(id)));
        QVERIFY(m_prompts.m_messages.empty());
    }

    void failedConnectShowsOneError_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no such port") << "missing";
        QTest::newRow("port in use") << "busy";
        QTest::newRow("silent instrument") << "silent";
    }

    void failedConnectShowsOneError()
    {
        QFETCH(QString, kind);
        // The port defaults to the simulator's. Each row replaces it, or how the port behaves, so
        // that connecting fails in its own way.
        std::string port = m_pSim->Port();
        // Declared at function scope so that, in the "busy" row, the link opened here holds the
        // port until the test ends, across the application's connect attempt.
        CInstrumentLink other;
        if (kind == QStringLiteral("missing"))
            port = Temp(QStringLiteral("ttyNONE")).toStdString();
        else if (kind == QStringLiteral("busy"))
        {
            LinkSettings settings;
            settings.portName = port;
            other.SetSettings(settings);
            QVERIFY(other.Open());
        }
        else
            StartSim({"--fault", "silence"}), port = m_pSim->Port();
        // One try, so a failing connect ends after a single attempt and yields one error box.
        StoreInstrumentPort(port, 1);
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        Run(*frame, ID_LINK_CONNECT);
        QVERIFY(!theApp().Session().FileManager().IsConnected());
        QCOMPARE(m_prompts.m_messages.size(), std::size_t(1));
        const CTestPrompts::Message& box = m_prompts.m_messages.front();
        // The masks split the style into its icon bits and its button bits, so each can be checked
        // on its own.
        QCOMPARE(box.style & MB_ICONMASK, unsigned(MB_ICONERROR));
        QCOMPARE(box.style & MB_TYPEMASK, unsigned(MB_OK));
        qInfo("%s", qPrintable(box.text));
        // The expected box has exactly three lines: a fixed heading, a reason in words, and the
        // port named in full.
        const QStringList lines = box.text.split(u'\n');
        QCOMPARE(lines.value(0), QStringLiteral("Не удаётся открыть..."));
        // The user is told why, in words, and which port; the system's
        // numbers stay out of the text.
        const QString reason = kind == QStringLiteral("missing") ? QStringLiteral("устройство не найдено")
                             : kind == QStringLiteral("busy")    ? QStringLiteral("порт занят другой программой")
                                                                 : QStringLiteral("прибор не отвечает");
        QVERIFY2(lines.value(1).startsWith(reason), qPrintable(box.text));
        QCOMPARE(lines.value(2), QStringLiteral("Порт: ") + QString::fromStdString(port));
        QCOMPARE(lines.size(), 3);
        // No error number from the system may leak into the text; the reason line carries the
        // meaning instead.
        QVERIFY2(!box.text.contains(QStringLiteral("errno")), qPrintable(box.text));
        QVERIFY(!frame->Action(ID_LINK_CONNECT)->isChecked());
        QVERIFY(!frame->FileList().ListControl()->isEnabled());
        QVERIFY(!Enabled(*frame, ID_LINK_REFRESH));
    }

    void settingsSheetOnFirstConnect_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("port chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    // No port is stored, because init cleared the settings, so connecting has to open the settings
    // sheet. The answer fills in the simulator's port and accepts or cancels as the row says.
    void settingsSheetOnFirstConnect()
    {
        QFETCH(bool, ok);
        const std::string port = m_pSim->Port();
        m_prompts.m_settingsAnswer = [&](LinkSettings& settings) {
            settings.portName = port;
            return ok;
        };
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        Run(*frame, ID_LINK_CONNECT);
        QCOMPARE(m_prompts.m_nSettingsSheets, 1);
        QCOMPARE(theApp().Session().FileManager().IsConnected(), ok);
        QCOMPARE(m_prompts.m_messages.size(), std::size_t(ok ? 0 : 1));
        // Not a device that cannot be found: no port was chosen.
        if (!ok)
            QCOMPARE(m_prompts.m_messages[0].text,
                     QStringLiteral("Порт не выбран. Выберите его в окне \"Связь > Настройка...\"."));
        // The port is stored only when the sheet was accepted. A cancelled sheet leaves nothing
        // stored and gives a "no port chosen" message rather than a not-found error.
        QCOMPARE(OpenProgramSettings()->value(QStringLiteral("Interface/Port")).toString(),
                 ok ? QString::fromStdString(port) : QString());
        if (ok)
            QCOMPARE(Listed(*frame).size(), 2);
    }

    // MARVEX_PORT: used for the run, never stored; a port the user changes is.
    void portForOneRun()
    {
        // The stored port differs from the simulator's, so a working connection proves the
        // environment variable was used instead.
        StoreInstrumentPort("ttySTORED");
        // The variable is set only around StartApp, which shows it is read when the application
        // starts.
        qputenv("MARVEX_PORT", QByteArray::fromStdString(m_pSim->Port()));
        CMainFrame* frame = StartApp();
        qunsetenv("MARVEX_PORT");
        QVERIFY(frame);
        Run(*frame, ID_LINK_CONNECT);
        QVERIFY(theApp().Session().FileManager().IsConnected());
        QCOMPARE(Listed(*frame).size(), 2);
        auto storedPort = [] {
            return OpenProgramSettings()->value(QStringLiteral("Interface/Port")).toString();
        };
        // OK with the port as it is, a new speed: the speed is stored, the port not.
        m_prompts.m_settingsAnswer = [](LinkSettings& settings) {
            // Only the speed is changed. The port field keeps the value the run took from the
            // environment, which must not end up stored.
            settings.baudIndex = 2;
            return true;
        };
        Run(*frame, ID_LINK_SETTINGS);
        QCOMPARE(m_prompts.m_nSettingsSheets, 1);
        QCOMPARE(storedPort(), QStringLiteral("ttySTORED"));
        QCOMPARE(OpenProgramSettings()->value(QStringLiteral("Interface/Baud rate")).toInt(), 2);
        // A port the user chooses is stored.
        m_prompts.m_settingsAnswer = [](LinkSettings& settings) {
            settings.portName = "ttyUSB7";
            return true;
        };
        Run(*frame, ID_LINK_SETTINGS);
        QCOMPARE(storedPort(), QStringLiteral("ttyUSB7"));
        QVERIFY(m_prompts.m_messages.empty());
    }

    void downloadOneFile()
    {
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        Select(*frame, {QStringLiteral("POINTS.TXT")});
        // Cancelled: nothing written.
        Run(*frame, ID_FILE_DOWNLOAD);
        QCOMPARE(m_prompts.m_fileDialogs.size(), std::size_t(1));
        const CTestPrompts::FileDialog& dialog = m_prompts.m_fileDialogs.front();
        QVERIFY(!dialog.open);
        QCOMPARE(dialog.initial, QStringList{QStringLiteral("POINTS.TXT")});
        QCOMPARE(dialog.flags, unsigned(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST));

        const QString target = Temp(QStringLiteral("saved.txt"));
        // A queued file makes the next save dialog answer with this path.
        m_prompts.m_files.push_back({target});
        Run(*frame, ID_FILE_DOWNLOAD);
        QCOMPARE(ReadAll(target), ReadAll(m_mem + QStringLiteral("/POINTS.TXT")));
        QVERIFY(m_prompts.m_messages.empty());
    }

    void downloadSeveralIntoFolder()
    {
        // Each file is seeded with the first letter of its name, so A, B and C get different
        // contents of 384 bytes.
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
            WriteAll(m_mem + u'/' + QLatin1String(name), PatternBytes(384, std::uint8_t(name[0])));
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        const QString folder = Temp(QStringLiteral("out"));
        QDir().mkpath(folder);
        // A stale B.TXT in the target folder raises exactly one replace question.
        WriteAll(folder + QStringLiteral("/B.TXT"), "old");
        Select(*frame, {QStringLiteral("A.TXT"), QStringLiteral("B.TXT"), QStringLiteral("C.TXT")});
        m_prompts.m_folders.push_back(folder);
        // No to the replace question: B keeps its old contents, while A and C are still written.
        m_prompts.m_answers.push_back(IDNO);
        Run(*frame, ID_FILE_DOWNLOAD);
        QCOMPARE(m_prompts.m_folderTitles, std::vector<QString>{QStringLiteral("Выгрузка файлов из тахеометра")});
        QCOMPARE(m_prompts.m_messages.size(), std::size_t(1));
        const CTestPrompts::Message& question = m_prompts.m_messages.front();
        QCOMPARE(question.text,
                 QStringLiteral("Файл \"%1/B.TXT\" уже существует. Заменить?").arg(folder));
        // MB_DEFBUTTON2 makes No the default for replacing a file on the PC.
        QCOMPARE(question.style, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
        QCOMPARE(ReadAll(folder + QStringLiteral("/A.TXT")), PatternBytes(384, 'A'));
        QCOMPARE(ReadAll(folder + QStringLiteral("/B.TXT")), QByteArray("old"));
        QCOMPARE(ReadAll(folder + QStringLiteral("/C.TXT")), PatternBytes(384, 'C'));
    }

    void uploadReplacing_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(IDYES);
        QTest::newRow("no") << int(IDNO);
    }

    void uploadReplacing()
    {
        QFETCH(int, answer);
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        const QString folder = Temp(QStringLiteral("pc"));
        QDir().mkpath(folder);
        const QString replacement = folder + QStringLiteral("/POINTS.TXT");
        const QString fresh = folder + QStringLiteral("/NEW.TXT");
        // The replacement clashes with the instrument's POINTS.TXT; NEW.TXT does not, so only one
        // question is expected.
        WriteAll(replacement, PatternBytes(512, 7));
        WriteAll(fresh, PatternBytes(256, 9));
        const QByteArray before = ReadAll(m_mem + QStringLiteral("/POINTS.TXT"));
        // Both files come from one multi-select dialog answer.
        m_prompts.m_files.push_back({replacement, fresh});
        m_prompts.m_answers.push_back(answer);
        Run(*frame, ID_FILE_UPLOAD);
        QCOMPARE(m_prompts.m_fileDialogs.size(), std::size_t(1));
        QVERIFY(m_prompts.m_fileDialogs.front().open);
        QVERIFY(m_prompts.m_fileDialogs.front().flags & OFN_ALLOWMULTISELECT);
        // Titled by what it does, and showing both kinds of table.
        QCOMPARE(m_prompts.m_fileDialogs.front().title, QStringLiteral("Загрузить в тахеометр"));
        QCOMPARE(DialogFilters(m_prompts.m_fileDialogs.front().filter),
                 (QStringList{QStringLiteral("Таблицы данных (*.txt *.dat)"),
                              QStringLiteral("Все файлы (*)")}));
        // One question, Yes by default; the other file goes up unasked.
        QCOMPARE(m_prompts.m_messages.size(), std::size_t(1));
        QCOMPARE(m_prompts.m_messages[0].text,
                 QStringLiteral("Файл \"POINTS.TXT\" уже существует. Заменить?"));
        // Unlike the download question, this style has no MB_DEFBUTTON2, so Yes is the default
        // when uploading.
        QCOMPARE(m_prompts.m_messages[0].style, unsigned(MB_YESNO | MB_ICONQUESTION));
        QCOMPARE(ReadAll(m_mem + QStringLiteral("/POINTS.TXT")),
                 answer == IDYES ? PatternBytes(512, 7) : before);
        QCOMPARE(ReadAll(m_mem + QStringLiteral("/NEW.TXT")), PatternBytes(256, 9));
        QVERIFY(Listed(*frame).contains(QStringLiteral("NEW.TXT")));
        QVERIFY(Listed(*frame).contains(QStringLiteral("POINTS.TXT")));
    }

    void deleteAsks_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        const QString one = QStringLiteral("Вы действительно хотите удалить файл \"STATION1.DAT\"?");
        const QString several = QStringLiteral("Вы действительно хотите удалить выбранные файлы?");
        QTest::newRow("one, yes") << QStringList{"STATION1.DAT"} << int(IDYES) << one;
        QTest::newRow("one, no") << QStringList{"STATION1.DAT"} << int(IDNO) << one;
        QTest::newRow("two, yes") << QStringList{"POINTS.TXT", "STATION1.DAT"} << int(IDYES)
                                  << several;
        QTest::newRow("two, no") << QStringList{"POINTS.TXT", "STATION1.DAT"} << int(IDNO)
                                 << several;
    }

    void deleteAsks()
    {
        QFETCH(QStringList, names);
        QFETCH(int, answer);
        QFETCH(QString, question);
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        Select(*frame, names);
        m_prompts.m_answers.push_back(answer);
        Run(*frame, ID_FILE_DELETE);
        QCOMPARE(m_prompts.m_messages.size(), std::size_t(1));
        QCOMPARE(m_prompts.m_messages[0].text, question);
        QCOMPARE(m_prompts.m_messages[0].style, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
        for (const QString& name : names)
        {
            // The simulator's folder shows the effect on the instrument itself: each named file is
            // gone only after Yes. The listing must agree with it.
            QCOMPARE(QFile::exists(m_mem + u'/' + name), answer != IDYES);
            QCOMPARE(Listed(*frame).contains(name), answer != IDYES);
        }
    }

    void storageByMenuAndToolbar()
    {
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        QToolButton* memory = frame->StorageButton(ID_STORAGE_MEMORY);
        QToolButton* card = frame->StorageButton(ID_STORAGE_CARD);
        // The menu reads the card, and the pair shows the area listed.
        Run(*frame, ID_STORAGE_CARD);
        QCOMPARE(Listed(*frame), QStringList{QStringLiteral("PLAN.TXT")});
        QVERIFY(!memory->isChecked());
        QVERIFY(card->isChecked());
        Run(*frame, ID_STORAGE_MEMORY);
        QCOMPARE(Listed(*frame).size(), 2);
        QVERIFY(memory->isChecked());
        // A click on the pair switches both.
        QTest::mouseClick(card, Qt::LeftButton);
        QVERIFY(WaitIdle());
        QVERIFY(card->isChecked());
        QVERIFY(!memory->isChecked());
        QCOMPARE(Listed(*frame), QStringList{QStringLiteral("PLAN.TXT")});
        // Reconnecting starts in the internal memory, and the pair says so.
        Run(*frame, ID_LINK_CONNECT);
        Run(*frame, ID_LINK_CONNECT);
        QVERIFY(theApp().Session().FileManager().IsConnected());
        QCOMPARE(Listed(*frame).size(), 2);
        QVERIFY(memory->isChecked());
        // Clicking the area already shown keeps it checked and does not clear the list.
        QTest::mouseClick(memory, Qt::LeftButton);
        QVERIFY(WaitIdle());
        QVERIFY(memory->isChecked());
        QCOMPARE(Listed(*frame).size(), 2);
        QVERIFY(m_prompts.m_messages.empty());
    }

    void openFromListAndCloseWhileConnected()
    {
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        Select(*frame, {QStringLiteral("POINTS.TXT"), QStringLiteral("STATION1.DAT")});
        frame->FileList().OpenSelectedFiles();
        QVERIFY(WaitIdle());
        // The first title is the window present from start-up. Each opened file gets a window
        // titled with its name, in selection order.
        QCOMPARE(ChildTitles(*frame), (QStringList{"Таблица1", "POINTS.TXT", "STATION1.DAT"}));
        const auto docs = theApp().GetDocManager().Documents();
        QCOMPARE(docs[1]->GetRecordCount(), 24u);
        QVERIFY(theApp().GetDocManager().IsInstrumentCopy(*docs[1]));
        // Again: the window it has, nothing fetched.
        const LinkStatistics before = [] {
            LinkStatistics s;
            theApp().Session().FileManager().GetLink().GetStatistics(s);
            return s;
        }();
        frame->FileList().OpenSelectedFiles();
        QVERIFY(WaitIdle());
        QCOMPARE(ChildTitles(*frame).size(), 3);
        LinkStatistics after;
        theApp().Session().FileManager().GetLink().GetStatistics(after);
        // An unchanged received-byte count proves the second open reused the existing window
        // without fetching anything.
        QCOMPARE(after.bytesReceived, before.bytesReceived);
        // Never a recently used file.
        frame->UpdateCommandUI();
        QVERIFY(!frame->Action(ID_FILE_MRU_FILE1)->isEnabled());

        // The cache path is read while the application is still up. After closing, the whole
        // folder must be gone along with the link.
        const fs::path cache = theApp().Session().FileManager().GetCacheDir();
        QVERIFY(fs::exists(cache / "POINTS.TXT"));
        CloseApp();
        QVERIFY(!theApp().GetMainFrame());
        QVERIFY(!theApp().Session().FileManager().IsConnected());
        QVERIFY(!fs::exists(cache));
        QVERIFY(m_prompts.m_messages.empty());
    }

    // A download that breaks off opens what arrived, titled as incomplete,
    // and saved only to a file the user picks; with nothing arrived, nothing
    // opens. Nothing is left in the cache to be taken for the file later.
    void brokenDownloadOpensWhatArrived_data()
    {
        QTest::addColumn<int>("blocks");
        QTest::newRow("some lines") << 5;
        QTest::newRow("no line") << 0;
    }

    void brokenDownloadOpensWhatArrived()
    {
        QFETCH(int, blocks);
        // The simulator stalls after the given number of blocks. Five gives five records of the
        // 24-record file; zero gives nothing at all.
        StartSim({"--fault", "stall:after=" + std::to_string(blocks) + ",cmd=0x11"});
        // One try, so the stall ends the transfer instead of being retried past.
        CMainFrame* frame = StartConnected(1);
        QVERIFY(frame);
        Select(*frame, {QStringLiteral("POINTS.TXT")});
        frame->FileList().OpenSelectedFiles();
        QVERIFY(WaitIdle());
        // A partial file must not stay in the cache, where a later open could take it for the
        // whole file.
        QVERIFY(!fs::exists(theApp().Session().FileManager().GetCacheDir() / "POINTS.TXT"));
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        const CTestPrompts::Message& box = m_prompts.m_messages[0];
        qInfo("%s", qPrintable(box.text));
        if (blocks == 0)
        {
            QCOMPARE(ChildTitles(*frame), QStringList{"Таблица1"});
            QCOMPARE(box.style & MB_ICONMASK, unsigned(MB_ICONERROR));
            QCOMPARE(theApp().GetDocManager().Documents().size(), 1u);
            return;
        }
        // Marked as changed: closed unsaved, the lines would be gone.
        const QString title = QStringLiteral("POINTS.TXT (неполный: 5 из 24 строк)*");
        QCOMPARE(ChildTitles(*frame), (QStringList{"Таблица1", title}));
        QCOMPARE(box.style & MB_ICONMASK, unsigned(MB_ICONWARNING));
        QVERIFY2(box.text.contains(QStringLiteral("5 из 24")), qPrintable(box.text));
        QVERIFY2(!box.text.contains(QStringLiteral(".part")), qPrintable(box.text));
        SaveShot(frame, QStringLiteral("app-incomplete-table"));
        CTableDoc& doc = *theApp().GetDocManager().Documents().back();
        QCOMPARE(doc.GetRecordCount(), 5u);
        QVERIFY(!theApp().GetDocManager().IsInstrumentCopy(doc));
        // Exactly the lines that arrived, saved where the user says.
        const QString target = Temp(QStringLiteral("part.txt"));
        m_prompts.m_files.push_back({target});
        Run(*frame, ID_FILE_SAVE);
        QCOMPARE(m_prompts.m_fileDialogs.size(), 1u);
        QCOMPARE(m_prompts.m_fileDialogs[0].initial, QStringList{"POINTS.TXT"});
        // Five records of 128 bytes each: the saved file must equal the first 640 bytes of the
        // instrument's file.
        QCOMPARE(ReadAll(target), ReadAll(m_mem + QStringLiteral("/POINTS.TXT")).left(5 * 128));
    }

    // Tried again and cancelled again: what arrived replaces the incomplete
    // window of the last try while the user has not touched it; an edited
    // one is kept and the new lines get a window of their own. Quitting then
    // asks once about them all.
    void cancelledOpensShareOneIncompleteWindow()
    {
        // Sixty records of 128 bytes, 7680 bytes in all, slowed by a 30 ms delay so that
        // cancelling lands mid-transfer.
        WriteAll(m_mem + QStringLiteral("/LONG.TXT"), PatternBytes(128 * 60, 3));
        StartSim({"--fault", "delay:ms=30,cmd=0x11"});
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        // Opens LONG.TXT, waits until the progress line reports at least the given line number,
        // then presses Cancel.
        auto openAndCancel = [&](std::uint32_t lines) {
            Select(*frame, {QStringLiteral("LONG.TXT")});
            frame->FileList().OpenSelectedFiles();
            CFileProgressDlg& dialog = frame->ProgressDlg();
            QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 5000);
            // Refreshes the dialog, then reads the leading line number from its text. It returns 0
            // when the text does not match yet, so the wait simply continues.
            const auto shownLine = [&dialog] {
                dialog.UpdateProgress();
                const auto match =
                    QRegularExpression(QStringLiteral("^Строка (\\d+) ")).match(dialog.LineText());
                return match.hasMatch() ? match.captured(1).toUInt() : 0u;
            };
            QTRY_VERIFY_WITH_TIMEOUT(shownLine() >= lines, 5000);
            dialog.CancelButton()->click();
            QVERIFY(WaitIdle());
        };
        auto& docs = theApp().GetDocManager();
        // The title of the incomplete window of what arrived last.
        const auto incomplete = [&docs] {
            // Built from the record count of the newest document, so the title follows however
            // many lines actually arrived, not the threshold that was waited for.
            return QStringLiteral("LONG.TXT (неполный: %1 из 60 строк)*")
                .arg(docs.Documents().back()->GetRecordCount());
        };
        openAndCancel(3);
        QCOMPARE(ChildTitles(*frame), (QStringList{"Таблица1", incomplete()}));
        CTableDoc& part = *docs.Documents().back();
        const std::uint32_t first = part.GetRecordCount();
        // Waiting for first + 3 lines guarantees that the second try brings more lines than the
        // first, so growth of the same document can be seen.
        openAndCancel(first + 3);
        // Still two documents, and the kept reference has grown: the untouched incomplete window
        // was refilled in place.
        QCOMPARE(docs.Documents().size(), 2u);
        QCOMPARE(ChildTitles(*frame), (QStringList{"Таблица1", incomplete()}));
        QVERIFY(part.GetRecordCount() > first);

        // Edited: kept as it is.
        part.SelectRecord(0);
        const std::int32_t height = 1234;
        part.SetField(FIELD_HEIGHT, &height, sizeof height);
        const std::uint32_t edited = part.GetRecordCount();
        openAndCancel(3);
        QCOMPARE(docs.Documents().size(), 3u);
        QCOMPARE(ChildTitles(*frame).size(), 3);
        QCOMPARE(ChildTitles(*frame)[2], incomplete());
        QCOMPARE(part.GetRecordCount(), edited);

        // Two changed tables: one question that lists both.
        m_prompts.m_tablesToSave.push_back({IDNO, {}});
        m_prompts.m_messages.clear();
        QPointer<CMainFrame> alive(frame);
        frame->close();
        // The QPointer turns null once the frame is destroyed, which shows the close went through
        // after the single question.
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 2000);
        QCOMPARE(m_prompts.m_tablesAsked.size(), 1u);
        QCOMPARE(m_prompts.m_tablesAsked[0].size(), 2);
        QVERIFY(m_prompts.m_messages.empty());
    }

    // One instrument file, one window: a copy fetched again after a new
    // listing gets the window of the same bytes, and a changed file a window
    // of its own, told apart by its title.
    void sameFileOneWindowUnlessChanged()
    {
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        Select(*frame, {QStringLiteral("POINTS.TXT")});
        frame->FileList().OpenSelectedFiles();
        QVERIFY(WaitIdle());
        // A refresh gives a new listing. Opening the unchanged file again must still land in the
        // window that holds the same bytes.
        Run(*frame, ID_LINK_REFRESH);
        Select(*frame, {QStringLiteral("POINTS.TXT")});
        frame->FileList().OpenSelectedFiles();
        QVERIFY(WaitIdle());
        QCOMPARE(ChildTitles(*frame), (QStringList{"Таблица1", "POINTS.TXT"}));
        // Now it has changed on the instrument.
        QFile::remove(m_mem + QStringLiteral("/POINTS.TXT"));
        // The memory copy of POINTS.TXT is replaced with the card's PLAN.TXT, so its contents now
        // differ under the same name.
        QVERIFY(QFile::copy(m_card + QStringLiteral("/PLAN.TXT"), m_mem + QStringLiteral("/POINTS.TXT")));
        Run(*frame, ID_LINK_REFRESH);
        Select(*frame, {QStringLiteral("POINTS.TXT")});
        frame->FileList().OpenSelectedFiles();
        QVERIFY(WaitIdle());
        // The changed copy gets its own window with a " (2)" suffix, and the status line says that
        // it differs.
        QCOMPARE(ChildTitles(*frame), (QStringList{"Таблица1", "POINTS.TXT", "POINTS.TXT (2)"}));
        QVERIFY2(StatusText(*frame).contains(QStringLiteral("отличается")), qPrintable(StatusText(*frame)));
        // Within one listing, the window it has.
        Select(*frame, {QStringLiteral("POINTS.TXT")});
        frame->FileList().OpenSelectedFiles();
        QVERIFY(WaitIdle());
        QCOMPARE(ChildTitles(*frame).size(), 3);
        QVERIFY(m_prompts.m_messages.empty());
    }

    // A line gone dead: the windows still paint, and Escape ends the wait
    // within a quarter of a second, told as a cancel.
    void escapeEndsAnExchangeOnADeadLine_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("connecting");
        QTest::newRow("silent instrument, connecting") << "silence" << true;
        QTest::newRow("stalled in a download") << "stall:after=3" << false;
    }

    void escapeEndsAnExchangeOnADeadLine()
    {
        QFETCH(QString, fault);
        QFETCH(bool, connecting);
        // Forty records of 128 bytes, enough for the "stall:after=3" row to stop well before the
        // end.
        WriteAll(m_mem + QStringLiteral("/LONG.TXT"), PatternBytes(128 * 40, 3));
        CMainFrame* frame = nullptr;
        if (connecting)
        {
            StartSim({"--fault", fault.toStdString()});
            StoreInstrumentPort(m_pSim->Port(), 5);
            frame = StartApp();
            QVERIFY(frame);
            // trigger() rather than Run, because Run would wait until idle, and the test has to
            // act while the exchange is hanging.
            frame->Action(ID_LINK_CONNECT)->trigger();
        }
        else
        {
            StartSim({"--fault", fault.toStdString() + ",cmd=0x11"});
            frame = StartConnected();
            QVERIFY(frame);
            Select(*frame, {QStringLiteral("LONG.TXT")});
            m_prompts.m_files.push_back({Temp(QStringLiteral("long.txt"))});
            frame->Action(ID_FILE_DOWNLOAD)->trigger();
        }
        CFileProgressDlg& dialog = frame->ProgressDlg();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 5000);
        QVERIFY(theApp().Session().IsBusy());
        // Well into the dead line: past the first wait for an answer.
        QTest::qWait(700);
        QVERIFY(theApp().Session().IsBusy());
        int paints = 0;
        // Counts paint events on the status bar. update() only schedules a paint, so a paint
        // within 100 ms shows the event loop still runs during the dead line.
        CEventCounter counter(frame->statusBar(), QEvent::Paint, paints);
        frame->statusBar()->update();
        QTRY_VERIFY_WITH_TIMEOUT(paints > 0, 100);
        SaveShot(&dialog, connecting ? QStringLiteral("app-connecting") : QStringLiteral("app-stalled"));
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 1000);
        const qint64 elapsed = clock.elapsed();
        qInfo("Escape to closed dialog: %lld ms", elapsed);
        // Escape has to close the dialog within 250 ms, measured from the key press.
        QVERIFY2(elapsed <= 250, qPrintable(QString::number(elapsed)));
        QVERIFY(WaitIdle());
        QVERIFY(frame->isEnabled());
        for (const CTestPrompts::Message& box : m_prompts.m_messages)
            QVERIFY2(!box.text.contains(QStringLiteral("не отвечает")), qPrintable(box.text));
        if (connecting)
        {
            QVERIFY(m_prompts.m_messages.empty());
            QVERIFY(!theApp().Session().State().connected);
            QCOMPARE(StatusText(*frame), QStringLiteral("Прервано пользователем"));
        }
        else
        {
            QCOMPARE(m_prompts.m_messages.size(), 1u);
            QVERIFY2(m_prompts.m_messages[0].text.contains(QStringLiteral("прервано пользователем")),
                     qPrintable(m_prompts.m_messages[0].text));
            QVERIFY(!QFile::exists(Temp(QStringLiteral("long.txt"))));
            // The target was never created; the .part file beside it holds the three blocks that
            // arrived, which is 384 bytes.
            QCOMPARE(ReadAll(Temp(QStringLiteral("long.txt.part"))), PatternBytes(128 * 3, 3));
        }
    }

    // Cancelled before the first line arrived: nothing to keep and no box,
    // but the status line says it, so that it is not taken for a download
    // that went through.
    void cancelBeforeAnythingArrivedIsSaid_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("download") << false;
        QTest::newRow("open from the list") << true;
    }
    void cancelBeforeAnythingArrivedIsSaid()
    {
        QFETCH(bool, open);
        // Stalls before the first block, so nothing can arrive before the cancel.
        StartSim({"--fault", "stall:after=0,cmd=0x11"});
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        Select(*frame, {QStringLiteral("POINTS.TXT")});
        const QString target = Temp(QStringLiteral("points.txt"));
        // A save target is queued for the download row. Both rows check that it was never created.
        m_prompts.m_files.push_back({target});
        if (open)
            frame->FileList().OpenSelectedFiles();
        else
            frame->Action(ID_FILE_DOWNLOAD)->trigger();
        CFileProgressDlg& dialog = frame->ProgressDlg();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 5000);
        dialog.CancelButton()->click();
        QVERIFY(WaitIdle());
        QVERIFY(m_prompts.m_messages.empty());
        QVERIFY(!QFile::exists(target));
        QCOMPARE(ChildTitles(*frame), QStringList{"Таблица1"});
        // QTRY_COMPARE, because the status text may be set only after the session has gone idle.
        QTRY_COMPARE(StatusText(*frame), QStringLiteral("Прервано пользователем"));
    }

    // An upload cut short reads the list again afterwards, so the user sees
    // what the instrument kept; the cancel is told once.
    void cancelledUploadReadsTheListAgain()
    {
        // An 80 ms delay on every step of the upload makes the 600 ms wait below fall
        // mid-transfer.
        StartSim({"--fault", "delay:ms=80,cmd=0x22"});
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        const QString local = Temp(QStringLiteral("UP.TXT"));
        WriteAll(local, PatternBytes(128 * 40, 5));
        m_prompts.m_files.push_back({local});
        frame->Action(ID_FILE_UPLOAD)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(frame->ProgressDlg().isVisible(), 5000);
        QTest::qWait(600);
        frame->ProgressDlg().CancelButton()->click();
        QVERIFY(WaitIdle());
        // The listing read after the cancel must be complete, not marked as cancelled.
        QCOMPARE(theApp().Session().State().listing, ListingResult::Complete);
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        QVERIFY2(m_prompts.m_messages[0].text.contains(QStringLiteral("прервана")),
                 qPrintable(m_prompts.m_messages[0].text));
        // The list is the instrument's own: what it holds of the file, if anything.
        QCOMPARE(Listed(*frame).contains(QStringLiteral("UP.TXT")), QFile::exists(m_mem + QStringLiteral("/UP.TXT")));
        QVERIFY(StatusText(*frame).startsWith(QStringLiteral("Файлов: ")));
    }

    // Several files opened together: one that fails is told, the others open.
    void oneOfSeveralOpensFails()
    {
        // The simulator refuses a command twice, and StartConnected(1) gives one try, so a refusal
        // is final. The check that follows expects POINTS.TXT to fail and STATION1.DAT to open.
        StartSim({"--fault", "refuse:cmd=0x55,count=2"});
        CMainFrame* frame = StartConnected(1);
        QVERIFY(frame);
        Select(*frame, {QStringLiteral("POINTS.TXT"), QStringLiteral("STATION1.DAT")});
        frame->FileList().OpenSelectedFiles();
        QVERIFY(WaitIdle());
        QCOMPARE(ChildTitles(*frame), (QStringList{"Таблица1", "STATION1.DAT"}));
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        QVERIFY2(m_prompts.m_messages[0].text.contains(QStringLiteral("POINTS.TXT")),
                 qPrintable(m_prompts.m_messages[0].text));
    }

    // Closed with Yes while a file is being opened: nothing opens or speaks
    // after the window has gone.
    void closingWhileOpeningFromTheList()
    {
        WriteAll(m_mem + QStringLiteral("/LONG.TXT"), PatternBytes(128 * 30, 3));
        StartSim({"--fault", "delay:ms=60,cmd=0x11"});
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        Select(*frame, {QStringLiteral("LONG.TXT")});
        frame->FileList().OpenSelectedFiles();
        QTRY_VERIFY_WITH_TIMEOUT(frame->ProgressDlg().isVisible(), 5000);
        // Yes to the question the close raises while the open is still running.
        m_prompts.m_answers.push_back(IDYES);
        QPointer<CMainFrame> alive(frame);
        frame->close();
        QVERIFY(WaitIdle());
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 2000);
        // An extra 50 ms gives any late callback a chance to open a window or show a box. The
        // checks after it must still find only the close question and no documents.
        QTest::qWait(50);
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        QCOMPARE(theApp().GetDocManager().Documents().size(), 0u);
    }

    // An instrument that vanishes is never shown as an empty memory.
    void vanishedInstrumentIsTold()
    {
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        // Destroying the simulator ends it, so its port is gone and the next refresh finds the
        // instrument missing.
        m_pSim.reset();
        Run(*frame, ID_LINK_REFRESH);
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        const QString text = m_prompts.m_messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("Не удалось прочитать список файлов")), qPrintable(text));
        QCOMPARE(m_prompts.m_messages[0].style & MB_ICONMASK, unsigned(MB_ICONERROR));
        // The status line carries the same text as the error box, never an empty "0 files"
        // summary.
        QCOMPARE(StatusText(*frame), text);
        QVERIFY(!StatusText(*frame).contains(QStringLiteral("Файлов: 0")));
        // The port is gone: the link is down, and the toolbar says so.
        QVERIFY(!theApp().Session().State().connected);
        QVERIFY(!frame->Action(ID_LINK_CONNECT)->isChecked());
        QVERIFY(!Enabled(*frame, ID_LINK_REFRESH));
        QCOMPARE(Listed(*frame), QStringList());
    }

    // Closing during a transfer asks; Yes stops it and closes, No goes on.
    void closingDuringATransfer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(IDYES);
        QTest::newRow("no") << int(IDNO);
    }

    void closingDuringATransfer()
    {
        QFETCH(int, answer);
        WriteAll(m_mem + QStringLiteral("/LONG.TXT"), PatternBytes(128 * 30, 3));
        StartSim({"--fault", "delay:ms=60,cmd=0x11"});
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        Select(*frame, {QStringLiteral("LONG.TXT")});
        const QString target = Temp(QStringLiteral("long.txt"));
        m_prompts.m_files.push_back({target});
        frame->Action(ID_FILE_DOWNLOAD)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(frame->ProgressDlg().isVisible(), 5000);
        m_prompts.m_answers.push_back(answer);
        QPointer<CMainFrame> alive(frame);
        // The question is asked inside close(): it is already recorded when the next line runs,
        // before any waiting.
        frame->close();
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        QCOMPARE(m_prompts.m_messages[0].text,
                 QStringLiteral("Идёт обмен с тахеометром. Прервать его и закрыть программу?"));
        QVERIFY(WaitIdle());
        if (answer == IDYES)
        {
            // With Yes, the frame goes away and the download never reaches its target.
            QTRY_VERIFY_WITH_TIMEOUT(!alive, 2000);
            QVERIFY(!QFile::exists(target));
        }
        else
        {
            QVERIFY(alive);
            QVERIFY(alive->isVisible());
            // With No, the transfer goes on to the end: 30 records, 3840 bytes in the target.
            QCOMPARE(ReadAll(target), PatternBytes(128 * 30, 3));
        }
    }

    // The same name in the other storage area is another file: opened anew,
    // never shown as the first one's window.
    void sameNameInTheOtherAreaIsFetched()
    {
        // A file named like the memory's POINTS.TXT but holding PLAN.TXT's contents, so the card
        // copy differs in size.
        QVERIFY(QFile::copy(m_card + QStringLiteral("/PLAN.TXT"), m_card + QStringLiteral("/POINTS.TXT")));
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        Select(*frame, {QStringLiteral("POINTS.TXT")});
        frame->FileList().OpenSelectedFiles();
        QVERIFY(WaitIdle());
        Run(*frame, ID_STORAGE_CARD);
        QVERIFY(Listed(*frame).contains(QStringLiteral("POINTS.TXT")));
        Select(*frame, {QStringLiteral("POINTS.TXT")});
        frame->FileList().OpenSelectedFiles();
        QVERIFY(WaitIdle());
        const auto docs = theApp().GetDocManager().Documents();
        QCOMPARE(docs.size(), 3u);
        QCOMPARE(docs[1]->GetRecordCount(), 24u);
        // The card document's record count times 128 bytes has to equal the card file's size,
        // which shows it was fetched from the card and not reused.
        QCOMPARE(qint64(docs[2]->GetRecordCount()) * 128,
                 QFileInfo(m_card + QStringLiteral("/POINTS.TXT")).size());
        QVERIFY(docs[2]->GetRecordCount() != 24u);
        QVERIFY(m_prompts.m_messages.empty());
    }

    // A table of the instrument is saved to a file of the PC that the user
    // picks; from then on it is that file.
    void savingAnInstrumentTableAsksForAFile()
    {
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        Select(*frame, {QStringLiteral("POINTS.TXT")});
        frame->FileList().OpenSelectedFiles();
        QVERIFY(WaitIdle());
        QCOMPARE(ChildTitles(*frame).last(), QStringLiteral("POINTS.TXT"));
        CTableDoc& doc = *theApp().GetDocManager().Documents().back();
        // Marking the document modified gives the save command something to write.
        doc.SetModifiedFlag(true);
        const QString target = Temp(QStringLiteral("points-copy.txt"));
        m_prompts.m_files.push_back({target});
        Run(*frame, ID_FILE_SAVE);
        QCOMPARE(m_prompts.m_fileDialogs.size(), 1u);
        QVERIFY(!m_prompts.m_fileDialogs[0].open);
        QCOMPARE(m_prompts.m_fileDialogs[0].initial, QStringList{"POINTS.TXT"});
        QCOMPARE(ReadAll(target), ReadAll(m_mem + QStringLiteral("/POINTS.TXT")));
        QVERIFY(!doc.IsModified());
        QVERIFY(!theApp().GetDocManager().IsInstrumentCopy(doc));
        // After the first save the window takes the new file's name, and the document is no longer
        // a copy from the instrument.
        QCOMPARE(ChildTitles(*frame).last(), QStringLiteral("points-copy.txt"));
        // A second save goes to that file without asking.
        Run(*frame, ID_FILE_SAVE);
        QCOMPARE(m_prompts.m_fileDialogs.size(), 1u);
        QVERIFY(m_prompts.m_messages.empty());
    }

    // A slow instrument: the progress shows, the main window is disabled,
    // and Cancel stops the download without writing the target.
    void progressAndCancel()
    {
        WriteAll(m_mem + QStringLiteral("/LONG.TXT"), PatternBytes(128 * 40, 3));
        StartSim({"--fault", "delay:ms=120,cmd=0x11"});
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        Select(*frame, {QStringLiteral("LONG.TXT")});
        const QString target = Temp(QStringLiteral("long.txt"));
        m_prompts.m_files.push_back({target});
        bool sawProgress = false;
        bool frameDisabled = false;
        QString lineText;
        QString rateText;
        // Run blocks until idle, so this timer fires during the download with the frame as its
        // context. It reads the dialog's state, takes the screenshots and then presses Cancel.
        QTimer::singleShot(2600, frame, [&] {
            CFileProgressDlg& dlg = frame->ProgressDlg();
            sawProgress = dlg.isVisible();
            frameDisabled = !frame->isEnabled();
            dlg.UpdateProgress();
            lineText = dlg.LineText();
            rateText = dlg.RateText();
            SaveShot(&dlg, QStringLiteral("app-progress"));
            QPixmap shot = frame->grab();
            QPainter painter(&shot);
            // The dialog is a separate window, so its grab is painted onto the frame's grab at its
            // offset from the frame.
            painter.drawPixmap(dlg.geometry().topLeft() - frame->geometry().topLeft(), dlg.grab());
            painter.end();
            shot.save(ShotPath(QStringLiteral("app-progress-over-frame")));
            dlg.CancelButton()->click();
        });
        Run(*frame, ID_FILE_DOWNLOAD);
        QVERIFY(sawProgress);
        QVERIFY(frameDisabled);
        // The progress line counts against the file's 40 records.
        QVERIFY2(lineText.startsWith(QStringLiteral("Строка ")) &&
                     lineText.endsWith(QStringLiteral(" из 40")),
                 qPrintable(lineText));
        // Speed and time left, in the user's numbers.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+[.,]\\d Кбайт/с, осталось \\d+:\\d\\d$"))
                     .match(rateText)
                     .hasMatch(),
                 qPrintable(rateText));
        QCOMPARE(theApp().Session().FileManager().GetLastTransferResult(), TransferResult::Cancelled);
        QVERIFY(!QFile::exists(target));
        QVERIFY(frame->isEnabled());
        QVERIFY(!frame->ProgressDlg().isVisible());
        // What arrived is kept beside the target, and the user told so.
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        QVERIFY(QFile::exists(target + QStringLiteral(".part")));
        QVERIFY2(m_prompts.m_messages[0].text.contains(QStringLiteral("прервано пользователем")),
                 qPrintable(m_prompts.m_messages[0].text));
        // The listing after a cancel is not taken for cancelled.
        Run(*frame, ID_LINK_REFRESH);
        // The refresh lists three files, the two samples and LONG.TXT. This proves the earlier
        // cancel left no cancelled state behind that would change the listing.
        QCOMPARE(Listed(*frame).size(), 3);
    }

    // The sheet's statistics are the link's own counters, moved by a real
    // exchange with faults in it.
    void settingsSheetShowsTheLinksCounters()
    {
        // One bad checksum during the download, which the link has to recover from.
        StartSim({"--fault", "badsum:1,cmd=0x11"});
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        Select(*frame, {QStringLiteral("POINTS.TXT")});
        m_prompts.m_files.push_back({Temp(QStringLiteral("points.txt"))});
        Run(*frame, ID_FILE_DOWNLOAD);
        QCOMPARE(ReadAll(Temp(QStringLiteral("points.txt"))), ReadAll(m_mem + QStringLiteral("/POINTS.TXT")));
        LinkStatistics link;
        theApp().Session().FileManager().GetLink().GetStatistics(link);
        // One corrupted data block and one retry in the counters, while the saved file still
        // equals the original exactly.
        QCOMPARE(link.dataCorrupted, 1u);
        QCOMPARE(link.retries, 1u);
        QStringList shown;
        m_prompts.m_settingsAnswer = [&](LinkSettings& settings) {
            const auto showMessage = [](QWidget* owner, const QString& text) {
                Prompts().MessageBox(owner, text, MB_OK);
            };
            // A real sheet is built inside the prompt answer, so the values shown are the ones the
            // sheet itself reads from the statistics handed to it.
            CLinkSettingsSheet sheet(settings, DiscoverPorts(), m_prompts.m_statistics, showMessage,
                                     frame);
            sheet.show();
            if (!QTest::qWaitForWindowExposed(&sheet))
                return false;
            SaveShot(&sheet, QStringLiteral("app-settings"));
            // Index 1 is taken as the statistics tab. UpdateStatistics refreshes the six values
            // before they are read.
            sheet.Tabs()->setCurrentIndex(1);
            sheet.UpdateStatistics();
            for (int i = 0; i < 6; ++i)
                shown << sheet.StatisticsValue(i)->text();
            SaveShot(&sheet, QStringLiteral("app-settings-statistics"));
            sheet.reject();
            // Rejected and false, so the link settings stay as they were.
            return false;
        };
        Run(*frame, ID_LINK_SETTINGS);
        QCOMPARE(m_prompts.m_nSettingsSheets, 1);
        // The order here must match the sheet's value rows 0 to 5.
        const QStringList expected = {QString::number(link.bytesSent), QString::number(link.bytesReceived),
                                      QString::number(link.retries), QString::number(link.commandsNotAccepted),
                                      QString::number(link.commandsCorrupted), QString::number(link.dataCorrupted)};
        QCOMPARE(shown, expected);
        // More than 24 × 128 = 3072 bytes received: the whole file arrived, plus whatever else the
        // exchange carried.
        QVERIFY(link.bytesSent > 0 && link.bytesReceived > 24 * 128);
    }
};

MARVEX_APP_TEST_MAIN(CInstrumentTest)
#include "InstrumentTest.moc"
