/*
 * Drives the transfer progress dialog the way the frame uses it: CreateModeless, then Start with a
 * title string ID, a file name and a line count, then SetPosition followed by UpdateProgress or a
 * tick of the dialog's timer, and finally DestroyWindow. The checks read the dialog back through
 * its accessors for the name, the line counter, the bar value, the cancel flag, the update timer
 * and the animation. Each slot gets a fresh, shown main window from init. Its enabled state shows
 * whether the dialog has disabled its owner for the transfer.
 */
#include "ui/FileProgressDlg.h"
#include "ui/TransferAnimation.h"

#include "res/StringTable.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace marvex;

// Registers the callback type so QTest data columns can carry the ways of cancelling that
// cancelOnlySetsTheFlag applies.
Q_DECLARE_METATYPE(std::function<void(CFileProgressDlg&)>)

namespace
{
using CancelAction = std::function<void(CFileProgressDlg&)>;

// Clicks the dialog's own Cancel button; used as a data row value and called directly in
// startClearsTheFlag.
void ClickCancel(CFileProgressDlg& dlg)
{
    QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
}
} // namespace

class CFileProgressDlgTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A fresh frame per test, with a line edit as its central widget, so that both the frame's
        // enabled state and the widget's can be checked.
        m_main = std::make_unique<QMainWindow>();
        m_main->setCentralWidget(new QLineEdit);
        m_main->resize(800, 600);
        m_main->show();
    }
    // Destroying the frame here keeps one test's disabled frame from reaching the next test.
    void cleanup() { m_main.reset(); }

    // No lines: the counter says line 0 of 0 and the bar is full.
    void emptyTransferIsComplete()
    {
        CFileProgressDlg dlg;
        dlg.CreateModeless(m_main.get());
        dlg.Start(IDS_DOWNLOAD_TITLE, QStringLiteral("ПУСТОЙ.TXT"), 0);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Выгрузка из тахеометра"));
        QCOMPARE(dlg.NameText(), QStringLiteral("ПУСТОЙ.TXT"));
        QCOMPARE(dlg.LineText(), QStringLiteral("Строка 0 из 0"));
        // A zero count gives a full bar, not an empty one.
        QCOMPARE(dlg.ProgressValue(), 100);
        dlg.DestroyWindow();
        // DestroyWindow must give the frame back its enabled state even for an empty transfer.
        QVERIFY(m_main->isEnabled());
    }

    void tickShowsRecordedPosition_data()
    {
        QTest::addColumn<quint32>("count");
        QTest::addColumn<quint32>("pos");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("percent");
        // The expected percentages drop the fraction: 1 of 3 gives 100 / 3 = 33.3, shown as 33,
        // and 5 of 12 gives 500 / 12 = 41.7, shown as 41.
        QTest::newRow("1 of 3") << 3u << 1u << QStringLiteral("Строка 1 из 3") << 33;
        QTest::newRow("5 of 12") << 12u << 5u << QStringLiteral("Строка 5 из 12") << 41;
        QTest::newRow("last of 3") << 3u << 3u << QStringLiteral("Строка 3 из 3") << 100;
        // pos * 100 must not overflow 32 bits.
        QTest::newRow("huge") << 4294967295u << 4294967294u
                              << QStringLiteral("Строка 4294967294 из 4294967295") << 99;
    }
    void tickShowsRecordedPosition()
    {
        QFETCH(quint32, count);
        QFETCH(quint32, pos);
        QFETCH(QString, line);
        QFETCH(int, percent);
        CFileProgressDlg dlg(m_main.get());
        dlg.CreateModeless(m_main.get());
        dlg.Start(IDS_UPLOAD_TITLE, QStringLiteral("A.TXT"), count);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Загрузка в тахеометр"));
        QCOMPARE(dlg.ProgressValue(), 0);
        // SetPosition reports success for every position used here, count itself included.
        QVERIFY(dlg.SetPosition(pos));
        // Recorded only: the window changes on the next tick.
        QCOMPARE(dlg.LineText(), QStringLiteral("Строка 0 из ") + QString::number(count));
        // UpdateProgress is the tick the dialog's timer would deliver; calling it directly avoids
        // waiting.
        dlg.UpdateProgress();
        QCOMPARE(dlg.LineText(), line);
        QCOMPARE(dlg.ProgressValue(), percent);
        dlg.DestroyWindow();
    }

    // The dialog's own timer brings the position to the screen.
    void timerRepaintsPosition()
    {
        CFileProgressDlg dlg;
        dlg.CreateModeless(m_main.get());
        dlg.Start(IDS_DOWNLOAD_TITLE, QStringLiteral("A.TXT"), 3);
        // Start must start the timer, or the position set next would never reach the window.
        QVERIFY(dlg.IsUpdateTimerActive());
        dlg.SetPosition(2);
        QTRY_COMPARE_WITH_TIMEOUT(dlg.LineText(), QStringLiteral("Строка 2 из 3"), 5000);
        // 2 of 3 gives 200 / 3 = 66.7, shown as 66.
        QCOMPARE(dlg.ProgressValue(), 66);
        dlg.DestroyWindow();
        // DestroyWindow must also stop the timer.
        QVERIFY(!dlg.IsUpdateTimerActive());
    }

    void cancelOnlySetsTheFlag_data()
    {
        // Each row applies two ways of cancelling in turn, to show that a second request keeps the
        // dialog up and the flag set.
        QTest::addColumn<CancelAction>("first");
        QTest::addColumn<CancelAction>("second");
        const CancelAction escape = [](CFileProgressDlg& d) {
            QTest::keyClick(&d, Qt::Key_Escape);
        };
        const CancelAction enter = [](CFileProgressDlg& d) { QTest::keyClick(&d, Qt::Key_Return); };
        // close() stands for the window's close box.
        const CancelAction closeBox = [](CFileProgressDlg& d) { d.close(); };
        QTest::newRow("cancel twice") << CancelAction(ClickCancel) << CancelAction(ClickCancel);
        QTest::newRow("cancel then close box") << CancelAction(ClickCancel) << closeBox;
        QTest::newRow("close box twice") << closeBox << closeBox;
        QTest::newRow("escape then enter") << escape << enter;
    }
    void cancelOnlySetsTheFlag()
    {
        QFETCH(CancelAction, first);
        QFETCH(CancelAction, second);
        // Owned by the frame, as the program does it: a disabled parent
        // must not take the dialog's Cancel with it.
        CFileProgressDlg dlg(m_main.get());
        dlg.CreateModeless(m_main.get());
        dlg.Start(IDS_DOWNLOAD_TITLE, QStringLiteral("A.TXT"), 10);
        // After Start the frame and its central widget are disabled, while the dialog and its
        // Cancel button stay usable.
        QVERIFY(!m_main->isEnabled());
        QVERIFY(!m_main->centralWidget()->isEnabled());
        QVERIFY(dlg.isEnabled());
        QVERIFY(dlg.CancelButton()->isEnabled());
        QVERIFY(!dlg.IsCancelled());

        // A cancel only records the request; hiding the dialog is left to DestroyWindow.
        first(dlg);
        QVERIFY(dlg.IsCancelled());
        QVERIFY(dlg.isVisible());
        second(dlg);
        QVERIFY(dlg.IsCancelled());
        QVERIFY(dlg.isVisible());
        QVERIFY(!m_main->isEnabled());

        // The transfer ends: the frame is usable again after a cancel too.
        dlg.DestroyWindow();
        QVERIFY(!dlg.isVisible());
        QVERIFY(m_main->isEnabled());
        QVERIFY(m_main->centralWidget()->isEnabled());
        QVERIFY(dlg.IsCancelled());
    }

    void startClearsTheFlag()
    {
        // One object is created and started twice, so the second Start must undo the cancel made
        // during the first run.
        CFileProgressDlg dlg;
        dlg.CreateModeless(m_main.get());
        dlg.Start(IDS_DOWNLOAD_TITLE, QStringLiteral("A.TXT"), 4);
        ClickCancel(dlg);
        QVERIFY(dlg.IsCancelled());
        dlg.DestroyWindow();

        dlg.CreateModeless(m_main.get());
        dlg.Start(IDS_DOWNLOAD_TITLE, QStringLiteral("B.TXT"), 4);
        // The flag is clear again, and the name, the counter and the Cancel button are those of
        // the new transfer.
        QVERIFY(!dlg.IsCancelled());
        QCOMPARE(dlg.NameText(), QStringLiteral("B.TXT"));
        QCOMPARE(dlg.LineText(), QStringLiteral("Строка 0 из 4"));
        QVERIFY(dlg.CancelButton()->isEnabled());
        dlg.DestroyWindow();
        QVERIFY(m_main->isEnabled());
    }

    // The clip loops while shown and stops with the window.
    void animationRunsOnlyWhileShown()
    {
        CFileProgressDlg dlg;
        CTransferAnimation* clip = dlg.Animation();
        // The clip exists before the window is created, at a fixed 272 by 60, and stays still
        // until Start.
        QCOMPARE(clip->size(), QSize(272, 60));
        QVERIFY(!clip->IsRunning());
        dlg.CreateModeless(m_main.get());
        dlg.Start(IDS_DOWNLOAD_TITLE, QStringLiteral("A.TXT"), 4);
        QVERIFY(clip->IsRunning());
        // A frame other than 0 shows that the clip is advancing, not merely marked as running.
        QTRY_VERIFY_WITH_TIMEOUT(clip->Frame() != 0, 5000);
        dlg.DestroyWindow();
        QVERIFY(!clip->IsRunning());
    }

    // A name is put in as it is, not read as a format.
    void nameIsShownAsItIs()
    {
        CFileProgressDlg dlg;
        dlg.CreateModeless(m_main.get());
        // Percent signs and !u! would be taken in by a format; the name must come out exactly as
        // given.
        dlg.Start(IDS_DOWNLOAD_TITLE, QStringLiteral("%1%2!u!.TXT"), 1);
        QCOMPARE(dlg.NameText(), QStringLiteral("%1%2!u!.TXT"));
        dlg.DestroyWindow();
    }

private:
    // The frame that each test opens the dialog over; init creates a new one for every test.
    std::unique_ptr<QMainWindow> m_main;
};

QTEST_MAIN(CFileProgressDlgTest)
#include "FileProgressDlgTest.moc"
