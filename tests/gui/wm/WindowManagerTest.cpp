// The desktop program under a real window manager (Xvfb and openbox), where
// a close comes from the window manager and windows take turns at the focus:
// closing the main window or the progress window during an exchange, and
// the table the user was in after a failed connect.
#include "../app/AppTestSupport.h"

#include "QtProfile.h"
#include "SimProcess.h"
#include "app/DocManager.h"
#include "app/InstrumentSession.h"
#include "app/Resource.h"
#include "ui/FileProgressDlg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

using namespace marvex;
using namespace marvex::test;

namespace
{

// What the window manager sends when the user clicks a window's X or
// presses Alt+F4 on it.
bool CloseThroughTheWindowManager(QWidget* window)
{
    const QString id = QStringLiteral("0x%1").arg(window->winId(), 0, 16);
    return QProcess::execute(QStringLiteral("wmctrl"),
                             {QStringLiteral("-i"), QStringLiteral("-c"), id}) == 0;
}

QByteArray Lines(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes +=
            QByteArray("L%1").replace("%1", QByteArray::number(i)).leftJustified(126, ' ') + "\r\n";
    return bytes;
}

} // namespace

class CWindowManagerTest : public QObject
{
    Q_OBJECT

private:
    CTestPrompts m_prompts;
    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<CSimProcess> m_pSim;

    QString Temp(const QString& name) const { return m_pDir->filePath(name); }

    CMainFrame* Start(const std::vector<std::string>& faults, int retries, bool connect)
    {
        std::vector<std::string> args = {"--mem", Temp(QStringLiteral("mem")).toStdString(),
                                         "--card", Temp(QStringLiteral("card")).toStdString()};
        args.insert(args.end(), faults.begin(), faults.end());
        m_pSim = std::make_unique<CSimProcess>(args);
        if (!m_pSim->Started())
        {
            qWarning("the simulator did not start");
            return nullptr;
        }
        StoreInstrumentPort(m_pSim->Port(), retries);
        CMainFrame* frame = StartApp();
        if (!frame || !QTest::qWaitForWindowExposed(frame))
        {
            qWarning("the main window did not show");
            return nullptr;
        }
        if (connect)
        {
            frame->Action(ID_LINK_CONNECT)->trigger();
            if (!WaitIdle() || !theApp().Session().FileManager().IsConnected())
            {
                for (const auto& box : m_prompts.m_messages)
                    qWarning("%s", qPrintable(box.text));
                return nullptr;
            }
        }
        return frame;
    }

    static bool ProgressShown(CMainFrame& frame)
    {
        CFileProgressDlg& dialog = frame.ProgressDlg();
        return QTest::qWaitFor([&] { return dialog.isVisible(); }, 5000) &&
               QTest::qWaitForWindowExposed(&dialog);
    }

    // A slow download of LONG.TXT under way, its progress window shown.
    CMainFrame* StartDownload()
    {
        CMainFrame* frame = Start({"--fault", "delay:ms=30,cmd=0x11"}, 5, true);
        if (!frame)
            return nullptr;
        Select(*frame, {QStringLiteral("LONG.TXT")});
        m_prompts.m_files.push_back({Temp(QStringLiteral("long.txt"))});
        frame->Action(ID_FILE_DOWNLOAD)->trigger();
        return ProgressShown(*frame) ? frame : nullptr;
    }

private slots:
    void initTestCase()
    {
        // Without a window manager these cases would pass for the wrong reason.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QCOMPARE(QProcess::execute(QStringLiteral("wmctrl"), {QStringLiteral("-m")}), 0);
    }

    void init()
    {
        m_prompts = {};
        SetPromptLayer(&m_prompts);
        OpenProgramSettings()->clear();
        theApp().Session().FileManager().GetLink().SetSettings(LinkSettings{});
        m_pDir = std::make_unique<QTemporaryDir>();
        for (const char* folder : {"mem", "card"})
            QVERIFY(QDir().mkpath(Temp(QString::fromLatin1(folder))));
        QVERIFY(QFile::copy(QStringLiteral(MARVEX_SAMPLES_DIR "/mem/POINTS.TXT"),
                            Temp(QStringLiteral("mem/POINTS.TXT"))));
        QFile file(Temp(QStringLiteral("mem/LONG.TXT")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Lines(200));
    }

    void cleanup()
    {
        CloseApp();
        m_pSim.reset();
        m_pDir.reset();
    }

    // The main window's close asks while an exchange runs, however it
    // comes; Да stops the exchange and closes, Нет lets it finish.
    void mainWindowCloseAsksDuringAnExchange_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Да") << int(IDYES);
        QTest::newRow("Нет") << int(IDNO);
    }
    void mainWindowCloseAsksDuringAnExchange()
    {
        QFETCH(int, answer);
        CMainFrame* frame = StartDownload();
        QVERIFY(frame);
        QPointer<CMainFrame> alive(frame);
        m_prompts.m_answers.push_back(answer);
        QVERIFY(CloseThroughTheWindowManager(frame));
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts.m_messages.size(), 1u, 5000);
        QCOMPARE(m_prompts.m_messages[0].text,
                 QStringLiteral("Идёт обмен с тахеометром. Прервать его и закрыть программу?"));
        if (answer == IDYES)
        {
            QTRY_VERIFY_WITH_TIMEOUT(!alive, 5000);
            QVERIFY(!QFile::exists(Temp(QStringLiteral("long.txt"))));
            return;
        }
        QVERIFY(WaitIdle());
        QVERIFY(alive && alive->isVisible() && alive->isEnabled());
        QFile target(Temp(QStringLiteral("long.txt")));
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), Lines(200));
    }

    // The progress window's own close is its Отмена: no question, the
    // exchange ends told as a cancel, the program stays.
    void progressWindowCloseIsCancel()
    {
        CMainFrame* frame = StartDownload();
        QVERIFY(frame);
        // Some lines in, so that there is a part to tell of.
        CFileProgressDlg& dialog = frame->ProgressDlg();
        const QRegularExpression line(QStringLiteral("^Строка (\\d+) "));
        QTRY_VERIFY_WITH_TIMEOUT(
            (dialog.UpdateProgress(), line.match(dialog.LineText()).captured(1).toInt() >= 5),
            5000);
        QVERIFY(CloseThroughTheWindowManager(&dialog));
        QVERIFY(WaitIdle());
        QTRY_VERIFY_WITH_TIMEOUT(!frame->ProgressDlg().isVisible(), 5000);
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        QVERIFY2(m_prompts.m_messages[0].text.contains(QStringLiteral("прервано пользователем")),
                 qPrintable(m_prompts.m_messages[0].text));
        QVERIFY(frame->isVisible() && frame->isEnabled());
        QVERIFY(!QFile::exists(Temp(QStringLiteral("long.txt"))));
    }

    // A connect that fails leaves the user in the table they were in: the
    // main window, disabled meanwhile, gets its focus back where it was.
    void failedConnectKeepsTheTableTheUserWasIn()
    {
        CMainFrame* frame = Start({"--fault", "silence"}, 0, false);
        QVERIFY(frame);
        frame->RouteCommand(ID_FILE_NEW);
        frame->RouteCommand(ID_FILE_NEW);
        QMdiArea* area = frame->MdiArea();
        QCOMPARE(area->subWindowList().size(), 3);
        QMdiSubWindow* chosen = area->subWindowList().at(1);
        area->setActiveSubWindow(chosen);
        QTRY_VERIFY(chosen->isAncestorOf(QApplication::focusWidget()));
        frame->Action(ID_LINK_CONNECT)->trigger();
        QVERIFY(ProgressShown(*frame));
        QVERIFY(WaitIdle());
        QVERIFY(!theApp().Session().FileManager().IsConnected());
        QCOMPARE(m_prompts.m_messages.size(), 1u);
        QTRY_VERIFY(QApplication::activeWindow() == frame);
        QTest::qWait(200);
        QCOMPARE(area->activeSubWindow(), chosen);
        QVERIFY(chosen->isAncestorOf(QApplication::focusWidget()));
    }
};

MARVEX_APP_TEST_MAIN(CWindowManagerTest)
#include "WindowManagerTest.moc"
