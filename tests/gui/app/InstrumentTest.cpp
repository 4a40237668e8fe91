// The instrument commands against marvex-sim: connect, storage, download,
// upload, delete, opening from the list, closing while connected.
#include "AppTestSupport.h"

#include "QtProfile.h"
#include "SimProcess.h"
#include "app/DocManager.h"
#include "app/FileManagerHost.h"
#include "app/Resource.h"
#include "table/TableDoc.h"
#include "ui/FileList.h"
#include "ui/FileProgressDlg.h"
#include "ui/LinkSettingsSheet.h"

#include <QDir>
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

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray PatternBytes(std::size_t size, std::uint8_t seed)
{
    const Bytes bytes = Pattern(size, seed);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QStringList Listed(CMainFrame& frame)
{
    QStringList names;
    QTreeWidget* list = frame.FileList().ListControl();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->text(0);
    return names;
}

void Select(CMainFrame& frame, const QStringList& names)
{
    QTreeWidget* list = frame.FileList().ListControl();
    list->clearSelection();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (names.contains(list->topLevelItem(i)->text(0)))
            list->topLevelItem(i)->setSelected(true);
    frame.UpdateCommandUI();
}

bool Enabled(CMainFrame& frame, unsigned id)
{
    frame.UpdateCommandUI();
    return frame.Action(id)->isEnabled();
}

} // namespace

class CInstrumentTest : public QObject
{
    Q_OBJECT

private:
    CTestPrompts m_prompts;
    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<CSimProcess> m_pSim;
    QString m_mem;
    QString m_card;

    QString Temp(const QString& name) const { return m_pDir->filePath(name); }

    // The simulator on fresh copies of the sample files, with the given extras.
    void StartSim(const std::vector<std::string>& extra = {})
    {
        m_pSim.reset();
        std::vector<std::string> args = {"--mem", m_mem.toStdString(), "--card",
                                         m_card.toStdString()};
        args.insert(args.end(), extra.begin(), extra.end());
        m_pSim = std::make_unique<CSimProcess>(args);
        QVERIFY(m_pSim->Started());
    }

    void StorePort(const std::string& port, int retries = 5)
    {
        auto settings = OpenProgramSettings();
        settings->setValue(QStringLiteral("Interface/Port"), QString::fromStdString(port));
        settings->setValue(QStringLiteral("Interface/Max retries"), retries);
    }

    CMainFrame* StartConnected(int retries = 5)
    {
        StorePort(m_pSim->Port(), retries);
        CMainFrame* frame = StartApp();
        if (!frame)
            return nullptr;
        frame->Action(ID_LINK_CONNECT)->trigger();
        return theApp().m_fileManager.IsConnected() ? frame : nullptr;
    }

private slots:
    void init()
    {
        m_prompts = {};
        SetPromptLayer(&m_prompts);
        OpenProgramSettings()->clear();
        // The one file manager lives through all tests; each starts afresh.
        theApp().m_fileManager.GetLink().SetSettings(LinkSettings{});
        m_pDir = std::make_unique<QTemporaryDir>();
        m_mem = Temp(QStringLiteral("mem"));
        m_card = Temp(QStringLiteral("card"));
        QDir().mkpath(m_mem);
        QDir().mkpath(m_card);
        for (const QString& name : {QStringLiteral("mem/POINTS.TXT"), QStringLiteral("mem/STATION1.DAT"),
                                    QStringLiteral("card/PLAN.TXT")})
            QVERIFY(QFile::copy(QStringLiteral(MARVEX_SAMPLES_DIR "/") + name, Temp(name)));
        StartSim();
    }

    void cleanup()
    {
        CloseApp();
        m_pSim.reset();
        m_pDir.reset();
    }

    void connectAndDisconnect()
    {
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        QCOMPARE(Listed(*frame), (QStringList{"POINTS.TXT", "STATION1.DAT"}));
        QVERIFY(frame->FileList().ListControl()->isEnabled());
        QCOMPARE(frame->statusBar()->currentMessage(),
                 QStringLiteral("Файлов: 2, общий объём 5%1 Кбайт")
                     .arg(QString(QChar(theApp().DecimalSeparator())) + u'0'));
        frame->UpdateCommandUI();
        QVERIFY(frame->Action(ID_LINK_CONNECT)->isChecked());
        for (const unsigned id : {ID_LINK_CONNECT, ID_LINK_REFRESH, ID_STORAGE_MEMORY,
                                  ID_STORAGE_CARD, ID_FILE_UPLOAD, ID_LINK_SETTINGS})
            QVERIFY2(Enabled(*frame, id), qPrintable(QString::number(id)));
        // Download and delete follow the selection.
        QVERIFY(!Enabled(*frame, ID_FILE_DOWNLOAD));
        QVERIFY(!Enabled(*frame, ID_FILE_DELETE));
        Select(*frame, {QStringLiteral("STATION1.DAT")});
        QVERIFY(Enabled(*frame, ID_FILE_DOWNLOAD));
        QVERIFY(Enabled(*frame, ID_FILE_DELETE));
        QVERIFY(frame->StorageButton(ID_STORAGE_CARD)->isEnabled());
        SaveShot(frame, QStringLiteral("app-connected"));

        // Again: disconnects at once, without a question.
        frame->Action(ID_LINK_CONNECT)->trigger();
        QVERIFY(!theApp().m_fileManager.IsConnected());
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
        std::string port = m_pSim->Port();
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
        StorePort(port, 1);
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        frame->Action(ID_LINK_CONNECT)->trigger();
        QVERIFY(!theApp().m_fileManager.IsConnected());
        QCOMPARE(m_prompts.m_messages.size(), std::size_t(1));
        const CTestPrompts::Message& box = m_prompts.m_messages.front();
        QCOMPARE(box.style & MB_ICONMASK, unsigned(MB_ICONERROR));
        QCOMPARE(box.style & MB_TYPEMASK, unsigned(MB_OK));
        qInfo("%s", qPrintable(box.text));
        const QStringList lines = box.text.split(u'\n');
        QCOMPARE(lines.value(0), QStringLiteral("Не удаётся открыть..."));
        // The user is told why.
        QVERIFY2(lines.size() == 2 && !lines[1].isEmpty(), qPrintable(box.text));
        QVERIFY(!frame->Action(ID_LINK_CONNECT)->isChecked());
        QVERIFY(!frame->FileList().ListControl()->isEnabled());
        QVERIFY(!Enabled(*frame, ID_LINK_REFRESH));
        if (kind != QStringLiteral("silent"))
            QVERIFY2(lines[1].contains(QString::fromStdString(port)), qPrintable(box.text));
    }

    void settingsSheetOnFirstConnect_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("port chosen") << true;
        QTest::newRow("cancelled") << false;
    }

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
        frame->Action(ID_LINK_CONNECT)->trigger();
        QCOMPARE(m_prompts.m_nSettingsSheets, 1);
        QCOMPARE(theApp().m_fileManager.IsConnected(), ok);
        QCOMPARE(m_prompts.m_messages.size(), std::size_t(ok ? 0 : 1));
        QCOMPARE(OpenProgramSettings()->value(QStringLiteral("Interface/Port")).toString(),
                 ok ? QString::fromStdString(port) : QString());
        if (ok)
            QCOMPARE(Listed(*frame).size(), 2);
    }

    // MARVEX_PORT: used for the run, never stored; a port the user changes is.
    void portForOneRun()
    {
        StorePort("ttySTORED");
        qputenv("MARVEX_PORT", QByteArray::fromStdString(m_pSim->Port()));
        CMainFrame* frame = StartApp();
        qunsetenv("MARVEX_PORT");
        QVERIFY(frame);
        frame->Action(ID_LINK_CONNECT)->trigger();
        QVERIFY(theApp().m_fileManager.IsConnected());
        QCOMPARE(Listed(*frame).size(), 2);
        auto storedPort = [] {
            return OpenProgramSettings()->value(QStringLiteral("Interface/Port")).toString();
        };
        // OK with the port as it is, a new speed: the speed is stored, the port not.
        m_prompts.m_settingsAnswer = [](LinkSettings& settings) {
            settings.baudIndex = 2;
            return true;
        };
        frame->Action(ID_LINK_SETTINGS)->trigger();
        QCOMPARE(m_prompts.m_nSettingsSheets, 1);
        QCOMPARE(storedPort(), QStringLiteral("ttySTORED"));
        QCOMPARE(OpenProgramSettings()->value(QStringLiteral("Interface/Baud rate")).toInt(), 2);
        // A port the user chooses is stored.
        m_prompts.m_settingsAnswer = [](LinkSettings& settings) {
            settings.portName = "ttyUSB7";
            return true;
        };
        frame->Action(ID_LINK_SETTINGS)->trigger();
        QCOMPARE(storedPort(), QStringLiteral("ttyUSB7"));
        QVERIFY(m_prompts.m_messages.empty());
    }

    void downloadOneFile()
    {
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        Select(*frame, {QStringLiteral("POINTS.TXT")});
        // Cancelled: nothing written.
        frame->Action(ID_FILE_DOWNLOAD)->trigger();
        QCOMPARE(m_prompts.m_fileDialogs.size(), std::size_t(1));
        const CTestPrompts::FileDialog& dialog = m_prompts.m_fileDialogs.front();
        QVERIFY(!dialog.open);
        QCOMPARE(dialog.initial, QStringList{QStringLiteral("POINTS.TXT")});
        QCOMPARE(dialog.flags, unsigned(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST));

        const QString target = Temp(QStringLiteral("saved.txt"));
        m_prompts.m_files.push_back({target});
        frame->Action(ID_FILE_DOWNLOAD)->trigger();
        QCOMPARE(ReadAll(target), ReadAll(m_mem + QStringLiteral("/POINTS.TXT")));
        QVERIFY(m_prompts.m_messages.empty());
    }

    void downloadSeveralIntoFolder()
    {
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
            WriteAll(m_mem + u'/' + QLatin1String(name), PatternBytes(384, std::uint8_t(name[0])));
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        const QString folder = Temp(QStringLiteral("out"));
        QDir().mkpath(folder);
        WriteAll(folder + QStringLiteral("/B.TXT"), "old");
        Select(*frame, {QStringLiteral("A.TXT"), QStringLiteral("B.TXT"), QStringLiteral("C.TXT")});
        m_prompts.m_folders.push_back(folder);
        m_prompts.m_answers.push_back(IDNO);
        frame->Action(ID_FILE_DOWNLOAD)->trigger();
        QCOMPARE(m_prompts.m_folderTitles, std::vector<QString>{QStringLiteral("Выгрузка файлов из тахеометра")});
        QCOMPARE(m_prompts.m_messages.size(), std::size_t(1));
        const CTestPrompts::Message& question = m_prompts.m_messages.front();
        QCOMPARE(question.text,
                 QStringLiteral("Файл \"%1/B.TXT\" уже существует. Заменить?").arg(folder));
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
        WriteAll(replacement, PatternBytes(512, 7));
        WriteAll(fresh, PatternBytes(256, 9));
        const QByteArray before = ReadAll(m_mem + QStringLiteral("/POINTS.TXT"));
        m_prompts.m_files.push_back({replacement, fresh});
        m_prompts.m_answers.push_back(answer);
        frame->Action(ID_FILE_UPLOAD)->trigger();
        QCOMPARE(m_prompts.m_fileDialogs.size(), std::size_t(1));
        QVERIFY(m_prompts.m_fileDialogs.front().open);
        QVERIFY(m_prompts.m_fileDialogs.front().flags & OFN_ALLOWMULTISELECT);
        // One question, Yes by default; the other file goes up unasked.
        QCOMPARE(m_prompts.m_messages.size(), std::size_t(1));
        QCOMPARE(m_prompts.m_messages[0].text,
                 QStringLiteral("Файл \"POINTS.TXT\" уже существует. Заменить?"));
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
        frame->Action(ID_FILE_DELETE)->trigger();
        QCOMPARE(m_prompts.m_messages.size(), std::size_t(1));
        QCOMPARE(m_prompts.m_messages[0].text, question);
        QCOMPARE(m_prompts.m_messages[0].style, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
        for (const QString& name : names)
        {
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
        // The menu reads the card; the pair keeps showing the memory.
        frame->Action(ID_STORAGE_CARD)->trigger();
        QCOMPARE(Listed(*frame), QStringList{QStringLiteral("PLAN.TXT")});
        QVERIFY(memory->isChecked());
        QVERIFY(!card->isChecked());
        frame->Action(ID_STORAGE_MEMORY)->trigger();
        QCOMPARE(Listed(*frame).size(), 2);
        // A click on the pair switches both.
        QTest::mouseClick(card, Qt::LeftButton);
        QVERIFY(card->isChecked());
        QVERIFY(!memory->isChecked());
        QCOMPARE(Listed(*frame), QStringList{QStringLiteral("PLAN.TXT")});
        // Reconnecting starts in the internal memory, whatever the pair shows.
        frame->Action(ID_LINK_CONNECT)->trigger();
        frame->Action(ID_LINK_CONNECT)->trigger();
        QVERIFY(theApp().m_fileManager.IsConnected());
        QCOMPARE(Listed(*frame).size(), 2);
        QVERIFY(card->isChecked());
        QTest::mouseClick(memory, Qt::LeftButton);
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
        QCOMPARE(ChildTitles(*frame), (QStringList{"Таблица1", "POINTS.TXT", "STATION1.DAT"}));
        const auto docs = theApp().GetDocManager().Documents();
        QCOMPARE(docs[1]->GetRecordCount(), 24u);
        QVERIFY(theApp().GetDocManager().IsInstrumentCopy(*docs[1]));
        // Again: the window it has, nothing fetched.
        const LinkStatistics before = [] {
            LinkStatistics s;
            theApp().m_fileManager.GetLink().GetStatistics(s);
            return s;
        }();
        frame->FileList().OpenSelectedFiles();
        QCOMPARE(ChildTitles(*frame).size(), 3);
        LinkStatistics after;
        theApp().m_fileManager.GetLink().GetStatistics(after);
        QCOMPARE(after.bytesReceived, before.bytesReceived);
        // Never a recently used file.
        frame->UpdateCommandUI();
        QVERIFY(!frame->Action(ID_FILE_MRU_FILE1)->isEnabled());

        const fs::path cache = theApp().m_fileManager.GetCacheDir();
        QVERIFY(fs::exists(cache / "POINTS.TXT"));
        CloseApp();
        QVERIFY(!theApp().GetMainFrame());
        QVERIFY(!theApp().m_fileManager.IsConnected());
        QVERIFY(!fs::exists(cache));
        QVERIFY(m_prompts.m_messages.empty());
    }

    // A download that breaks off opens nothing: one message, no window, and
    // nothing left in the cache to be taken for the file later.
    void failedDownloadOpensNothing()
    {
        StartSim({"--fault", "stall:after=1,cmd=0x11"});
        CMainFrame* frame = StartConnected(1);
        QVERIFY(frame);
        Select(*frame, {QStringLiteral("POINTS.TXT")});
        frame->FileList().OpenSelectedFiles();
        QCOMPARE(ChildTitles(*frame), QStringList{"Таблица1"});
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        QCOMPARE(m_prompts.m_messages[0].style & MB_ICONMASK, unsigned(MB_ICONERROR));
        QVERIFY(!fs::exists(theApp().m_fileManager.GetCacheDir() / "POINTS.TXT"));
        QCOMPARE(theApp().GetDocManager().Documents().size(), 1u);
    }

    // The same name in the other storage area is another file: opened anew,
    // never shown as the first one's window.
    void sameNameInTheOtherAreaIsFetched()
    {
        QVERIFY(QFile::copy(m_card + QStringLiteral("/PLAN.TXT"), m_card + QStringLiteral("/POINTS.TXT")));
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        Select(*frame, {QStringLiteral("POINTS.TXT")});
        frame->FileList().OpenSelectedFiles();
        frame->Action(ID_STORAGE_CARD)->trigger();
        QVERIFY(Listed(*frame).contains(QStringLiteral("POINTS.TXT")));
        Select(*frame, {QStringLiteral("POINTS.TXT")});
        frame->FileList().OpenSelectedFiles();
        const auto docs = theApp().GetDocManager().Documents();
        QCOMPARE(docs.size(), 3u);
        QCOMPARE(docs[1]->GetRecordCount(), 24u);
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
        QCOMPARE(ChildTitles(*frame).last(), QStringLiteral("POINTS.TXT"));
        CTableDoc& doc = *theApp().GetDocManager().Documents().back();
        doc.SetModifiedFlag(true);
        const QString target = Temp(QStringLiteral("points-copy.txt"));
        m_prompts.m_files.push_back({target});
        frame->Action(ID_FILE_SAVE)->trigger();
        QCOMPARE(m_prompts.m_fileDialogs.size(), 1u);
        QVERIFY(!m_prompts.m_fileDialogs[0].open);
        QCOMPARE(m_prompts.m_fileDialogs[0].initial, QStringList{"POINTS.TXT"});
        QCOMPARE(ReadAll(target), ReadAll(m_mem + QStringLiteral("/POINTS.TXT")));
        QVERIFY(!doc.IsModified());
        QVERIFY(!theApp().GetDocManager().IsInstrumentCopy(doc));
        QCOMPARE(ChildTitles(*frame).last(), QStringLiteral("points-copy.txt"));
        // A second save goes to that file without asking.
        frame->Action(ID_FILE_SAVE)->trigger();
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
        QTimer::singleShot(1200, frame, [&] {
            CFileProgressDlg& dlg = frame->ProgressDlg();
            sawProgress = dlg.isVisible();
            frameDisabled = !frame->isEnabled();
            dlg.UpdateProgress();
            lineText = dlg.LineText();
            SaveShot(&dlg, QStringLiteral("app-progress"));
            QPixmap shot = frame->grab();
            QPainter painter(&shot);
            painter.drawPixmap(dlg.geometry().topLeft() - frame->geometry().topLeft(), dlg.grab());
            painter.end();
            shot.save(QStringLiteral("/tmp/shots/app-progress-over-frame.png"));
            dlg.CancelButton()->click();
        });
        frame->Action(ID_FILE_DOWNLOAD)->trigger();
        QVERIFY(sawProgress);
        QVERIFY(frameDisabled);
        QVERIFY2(lineText.startsWith(QStringLiteral("Строка ")) &&
                     lineText.endsWith(QStringLiteral(" из 40")),
                 qPrintable(lineText));
        QCOMPARE(theApp().m_fileManager.GetLastTransferResult(), TransferResult::Cancelled);
        QVERIFY(!QFile::exists(target));
        QVERIFY(frame->isEnabled());
        QVERIFY(!frame->ProgressDlg().isVisible());
        QVERIFY(m_prompts.m_messages.empty());
        // The listing after a cancel is not taken for cancelled.
        frame->Action(ID_LINK_REFRESH)->trigger();
        QCOMPARE(Listed(*frame).size(), 3);
    }

    void settingsSheetPicture()
    {
        CMainFrame* frame = StartConnected();
        QVERIFY(frame);
        CFileManager& fm = theApp().m_fileManager;
        LinkSettings settings;
        fm.GetLink().GetSettings(settings);
        CLinkSettingsSheet sheet(settings, DiscoverPorts(), [&fm]() -> std::optional<LinkStatistics> {
            LinkStatistics stats;
            fm.GetLink().GetStatistics(stats);
            return stats;
        }, frame);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        SaveShot(&sheet, QStringLiteral("app-settings"));
        sheet.Tabs()->setCurrentIndex(1);
        sheet.UpdateStatistics();
        QVERIFY(sheet.StatisticsValue(0)->text() != QStringLiteral("-"));
        SaveShot(&sheet, QStringLiteral("app-settings-statistics"));
        sheet.reject();
    }
};

MARVEX_APP_TEST_MAIN(CInstrumentTest)
#include "InstrumentTest.moc"
