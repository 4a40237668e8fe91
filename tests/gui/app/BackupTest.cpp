// Связь > Сохранить всё с прибора... against marvex-sim.
#include "AppTestSupport.h"

#include "Process.h"
#include "QtProfile.h"
#include "SimProcess.h"
#include "app/Resource.h"
#include "ui/FileList.h"
#include "ui/FileProgressDlg.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>

using namespace marvex;
using namespace marvex::test;

namespace
{

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Listed(CMainFrame& frame)
{
    // The names in column 0, in list order.
    QStringList names;
    QTreeWidget* list = frame.FileList().ListControl();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->text(0);
    return names;
}

void Run(CMainFrame& frame, unsigned id)
{
    frame.Action(id)->trigger();
    // QVERIFY inside this helper ends only the helper; the calling test goes on after a failure is
    // recorded.
    QVERIFY(WaitIdle());
}

bool Enabled(CMainFrame& frame, unsigned id)
{
    // The command states are refreshed first so the result follows the session's current state.
    frame.UpdateCommandUI();
    return frame.Action(id)->isEnabled();
}

} // namespace

class CBackupTest : public QObject
{
    Q_OBJECT

private:
    // Built with the test object; its constructor makes it the prompt layer for every case here.
    CTestPrompts m_prompts;
    QTemporaryDir m_dir;
    // Reset only after CloseApp, so the simulator outlives the application's connection.
    std::unique_ptr<CSimProcess> m_pSim;

    QString Temp(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void backsUpBothAreasAndShowsTheUsersAreaAgain()
    {
        // mem and card hold the simulator's two storage areas; out is where the backup is written.
        for (const char* folder : {"mem", "card", "out"})
            QVERIFY(QDir().mkpath(Temp(folder)));
        for (const QString& name : {QStringLiteral("mem/POINTS.TXT"),
                                    QStringLiteral("mem/STATION1.DAT"), QStringLiteral("card/PLAN.TXT")})
            QVERIFY(QFile::copy(QStringLiteral(MARVEX_SAMPLES_DIR "/") + name, Temp(name)));
        // The simulator serves the two folders just filled.
        m_pSim = std::make_unique<CSimProcess>(std::vector<std::string>{
            "--mem", Temp("mem").toStdString(), "--card", Temp("card").toStdString()});
        QVERIFY(m_pSim->Started());
        // Written before StartApp so the application reads the port when it starts.
        OpenProgramSettings()->setValue(QStringLiteral("Interface/Port"),
                                        QString::fromStdString(m_pSim->Port()));
        CMainFrame* frame = StartApp();
        QVERIFY(frame);
        // The backup action needs a connected instrument, so it is disabled before the connect.
        QVERIFY2(!Enabled(*frame, ID_LINK_BACKUP), "needs the instrument");
        Run(*frame, ID_LINK_CONNECT);
        QVERIFY(theApp().Session().FileManager().IsConnected());
        // The user looks at the card.
        Run(*frame, ID_STORAGE_CARD);
        QCOMPARE(Listed(*frame), QStringList{"PLAN.TXT"});
        QVERIFY(Enabled(*frame, ID_LINK_BACKUP));

        // Every name the list is given while the backup runs.
        QStringList added;
        // Every row the list receives is recorded, showing whether the list was switched to memory
        // during the backup.
        QAbstractItemModel* model = frame->FileList().ListControl()->model();
        const QMetaObject::Connection watch =
            connect(model, &QAbstractItemModel::rowsInserted, this,
                    [&](const QModelIndex& parent, int first, int last) {
            for (int row = first; row <= last; ++row)
                added << model->index(row, 0, parent).data().toString();
            });
        // The answer to the one folder question.
        m_prompts.m_folders = {Temp("out")};
        Run(*frame, ID_LINK_BACKUP);
        // Disconnected so that later listings are not counted.
        disconnect(watch);
        // The memory was read for the copy, but the list stayed on the card:
        // it showed the card as the copy read it, and again at the end.
        QCOMPARE(added, (QStringList{"PLAN.TXT", "PLAN.TXT"}));
        QCOMPARE(m_prompts.m_folderTitles.size(), std::size_t(1));
        // The backup makes exactly one subfolder inside out; its name is taken as found.
        const QStringList made = QDir(Temp("out")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(made.size(), 1);
        const QString folder = QDir(Temp("out")).filePath(made.front());
        for (const QString& name : {QStringLiteral("mem/POINTS.TXT"),
                                    QStringLiteral("mem/STATION1.DAT"), QStringLiteral("card/PLAN.TXT")})
            QCOMPARE(ReadAll(folder + u'/' + name), ReadAll(Temp(name)));
        // The folder is passed as $0 to the shell, which changes into it and checks every line of
        // SHA256SUMS.
        const RunResult check =
            Run({"/bin/sh", "-c", "cd \"$0\" && sha256sum --strict -c SHA256SUMS", folder.toStdString()});
        // On failure the checker's output becomes the message.
        QVERIFY2(check.exitCode == 0, (check.out + check.err).c_str());
        QCOMPARE(QString::fromStdString(check.out),
                 QStringLiteral("mem/POINTS.TXT: OK\nmem/STATION1.DAT: OK\ncard/PLAN.TXT: OK\n"));

        // One box says where the copy is; nothing else was said.
        QCOMPARE(m_prompts.m_messages.size(), std::size_t(1));
        QVERIFY2(m_prompts.m_messages[0].text.startsWith(
                     QStringLiteral("Все файлы тахеометра (3) сохранены в \"%1\".").arg(folder)),
                 qPrintable(m_prompts.m_messages[0].text));
        // The one progress counted the files of both areas.
        QVERIFY2(frame->ProgressDlg().NameText().startsWith(QStringLiteral("Файл 3 из 3: card/PLAN.TXT")),
                 qPrintable(frame->ProgressDlg().NameText()));
        // ... and the lines of all three: 24 + 16 + 9, each 128 bytes.
        frame->ProgressDlg().UpdateProgress();
        QCOMPARE(frame->ProgressDlg().ProgressValue(), 100);
        QCOMPARE(frame->ProgressDlg().LineText(), QStringLiteral("Строка 49 из 49"));
        // The progress window is hidden once the backup has finished.
        QVERIFY(!frame->ProgressDlg().isVisible());
        // The card is listed again, as before.
        QCOMPARE(Listed(*frame), QStringList{"PLAN.TXT"});
        // The session's state returns to the card the user was looking at.
        QCOMPARE(theApp().Session().State().area, StorageArea::MemoryCard);
        // The frame is enabled again after the backup.
        QVERIFY(frame->isEnabled());

        // The application is closed before the simulator stops.
        CloseApp();
        m_pSim.reset();
    }
};

// The test program's main: it isolates the environment, makes the application and runs
// CBackupTest.
MARVEX_APP_TEST_MAIN(CBackupTest)
#include "BackupTest.moc"
