/*
 * Tests the link settings dialog, which is built from stored LinkSettings, a list of ports, a
 * statistics source and a message callback. The tests set the port, speed and retries through its
 * accessors, press OK, Cancel or the check button, and read back Settings, the findings text and
 * the statistics labels. The check runs through a doctor runner installed with SetDoctorRunner.
 * Tests replace that runner to control timing and to see the request, and cleanup clears it.
 * Messages go to Tell, which records each text and its owner, and init empties both records.
 */
#include "ui/LinkSettingsSheet.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace marvex;

namespace
{

// The two messages for a bad retries value: text that is not a plain integer of 0 or more, and an
// integer outside 0 to 20.
const QString kNotNumber = QStringLiteral("Введите положительное целое число.");
const QString kOutOfRange = QStringLiteral("Введите целое число в диапазоне от 0 до 20.");
// A device path far longer than a short port name, used as a port's by-id path and as a stored or
// typed port name.
const std::string kByIdPath = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0";

// Four ports, one for each access case the sheet describes: no permission, with the group to join;
// an openable USB port with a description, USB ID and by-id path; a port held by a service; and a
// busy one. The ttyUSB1 description carries markup and an escape sequence, which the details and
// tool tips must not pass on raw.
std::vector<PortInfo> Ports()
{
    PortInfo s0;
    s0.name = "ttyS0";
    s0.access = PortAccess::NoPermission;
    s0.group = "dialout";
    PortInfo usb0;
    usb0.name = "ttyUSB0";
    usb0.description = "FT232R USB UART (FTDI)";
    usb0.usbId = "0403:6001";
    usb0.byIdPath = kByIdPath;
    PortInfo usb1;
    usb1.name = "ttyUSB1";
    usb1.description = "<b>CP2102</b>\x1b[2J";
    usb1.access = PortAccess::HeldByService;
    usb1.holder = "ModemManager";
    PortInfo usb10;
    usb10.name = "ttyUSB10";
    usb10.access = PortAccess::Busy;
    usb10.holder = "minicom";
    return {s0, usb0, usb1, usb10};
}

// Stored settings with defaults used by most tests: port ttyUSB0, speed index 2 and 5 retries, so
// a rejected retries value leaves 5.
LinkSettings Given(const std::string& port = "ttyUSB0", std::uint8_t baud = 2,
                   std::uint8_t retries = 5)
{
    LinkSettings settings;
    settings.portName = port;
    settings.baudIndex = baud;
    settings.maxRetries = retries;
    return settings;
}

// Compares only the three fields the sheet edits, for cancelChangesNothing.
bool operator==(const LinkSettings& a, const LinkSettings& b)
{
    return a.portName == b.portName && a.baudIndex == b.baudIndex && a.maxRetries == b.maxRetries;
}

// Finds a dialog button by its exact text; returns null if no button matches.
QPushButton* Button(CLinkSettingsSheet& sheet, const QString& text)
{
    for (QPushButton* button : sheet.findChildren<QPushButton*>())
    {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Replaces the whole retries text with real key events: select all, delete, then type. An empty
// text leaves the field cleared.
void SetRetries(CLinkSettingsSheet& sheet, const QString& text)
{
    QLineEdit* edit = sheet.RetriesEdit()->Edit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace

class CLinkSettingsSheetTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_messages.clear();
        m_owners.clear();
    }
    // Clears the runner after each test, since a test's runner refers to that test's local
    // variables.
    void cleanup() { CLinkSettingsSheet::SetDoctorRunner(nullptr); }

    // "Проверить" runs the checks beside the window: the sheet is used
    // meanwhile, then shows the findings as plain text, each with its fix.
    void checkRunsBesideTheSheet_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("link down") << false;
        QTest::newRow("link up") << true;
    }
    void checkRunsBesideTheSheet()
    {
        QFETCH(bool, connected);
        // The runner blocks until release is set, which holds the check open so the test can use
        // the sheet meanwhile.
        std::atomic<bool> release{false};
        // seen and runnerThread are written on the runner's thread and read by the test, so both
        // sides take the mutex.
        std::mutex mutex;
        std::optional<DoctorRequest> seen;
        std::thread::id runnerThread;
        CLinkSettingsSheet::SetDoctorRunner([&](const DoctorRequest& request) {
            {
                const std::lock_guard lock(mutex);
                seen = request;
                runnerThread = std::this_thread::get_id();
            }
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            DoctorResult result;
            // The second finding has markup in its text and a fix, to check plain-text display and
            // the fix line.
            result.findings = {
                {FindingSeverity::Ok, "права на ttyUSB1 есть (группа устройства dialout)", ""},
                {FindingSeverity::Problem, "ttyUSB1 занят программой <b>minicom</b>", "kill 4242"}};
            return result;
        });
        // The statistics source returns a value only when connected; the request's portInUseHere
        // is expected to follow it.
        const std::optional<LinkStatistics> stats =
            connected ? std::optional<LinkStatistics>(LinkStatistics{}) : std::nullopt;
        CLinkSettingsSheet sheet(
            Given("ttyUSB0", 2), Ports(), [stats] { return stats; }, Tell());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        // The port and speed chosen in the sheet are checked, not the stored ones.
        sheet.PortCombo()->setCurrentIndex(sheet.PortCombo()->findText(QStringLiteral("ttyUSB1")));
        // Speed index 3 is expected to reach the runner as storedBaud 38400.
        sheet.SpeedCombo()->setCurrentIndex(3);
        QTest::mouseClick(sheet.CheckButton(), Qt::LeftButton);
        // The button is disabled at once, while the runner is still blocked.
        QVERIFY(!sheet.CheckButton()->isEnabled());

        // While the check waits on the line, the sheet still takes keys.
        SetRetries(sheet, QStringLiteral("7"));
        QCOMPARE(sheet.RetriesEdit()->text(), QStringLiteral("7"));
        // QTRY_VERIFY keeps processing events until the runner thread has stored the request.
        QTRY_VERIFY(seen.has_value());
        {
            const std::lock_guard lock(mutex);
            // A runner on the test's own thread would have blocked it in the wait loop before the
            // typing above.
            QVERIFY(runnerThread != std::this_thread::get_id());
            QCOMPARE(seen->port, std::string("ttyUSB1"));
            QCOMPARE(seen->storedBaud, 38400u);
            QCOMPARE(seen->portInUseHere, connected);
            // Fixes name the sheet's fields, not the command line.
            QVERIFY(seen->frontEnd == DoctorFrontEnd::Desktop);
        }
        // Still disabled, because the runner has not returned yet.
        QVERIFY(!sheet.CheckButton()->isEnabled());

        // Lets the runner return its findings; the check button comes back once the result reaches
        // the sheet.
        release = true;
        QTRY_VERIFY(sheet.CheckButton()->isEnabled());
        // Each finding is one line with its severity label. A nonempty fix adds an indented line,
        // and the empty fix of the first finding adds none.
        QCOMPARE(sheet.FindingsView()->toPlainText(),
                 QStringLiteral("в порядке: права на ttyUSB1 есть (группа устройства dialout)\n"
                                "ПРОБЛЕМА: ttyUSB1 занят программой <b>minicom</b>\n"
                                "    исправить: kill 4242"));
    }

    // Closed while a check runs: the check is told to stop, and nothing of
    // it reaches the sheet that is gone.
    void closingStopsTheCheck()
    {
        std::atomic<bool> started{false};
        std::atomic<bool> sawCancel{false};
        CLinkSettingsSheet::SetDoctorRunner([&](const DoctorRequest& request) {
            started = true;
            // This runner returns only once the request's cancel flag is set, so reaching
            // sawCancel shows that the sheet set it.
            while (!request.cancel->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sawCancel = true;
            return DoctorResult{{{FindingSeverity::Ok, "late", ""}}, 0};
        });
        auto sheet = std::make_unique<CLinkSettingsSheet>(
            Given(), Ports(), CLinkSettingsSheet::StatisticsSource{}, Tell());
        sheet->show();
        QVERIFY(QTest::qWaitForWindowActive(sheet.get()));
        QTest::mouseClick(sheet->CheckButton(), Qt::LeftButton);
        QTRY_VERIFY(started.load());
        sheet->reject();
        sheet.reset();
        // Checked right after destruction with no waiting, so the runner had already seen the
        // cancel by the time the sheet was gone.
        QVERIFY(sawCancel.load());
        // Anything the worker posted went with the sheet.
        QCoreApplication::processEvents();
    }

    void retriesValidatedOnOk_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: accepted
        // stored is the maxRetries that Settings reports afterwards: the typed value when
        // accepted, otherwise the given 5.
        QTest::addColumn<int>("stored");
        QTest::newRow("0") << QStringLiteral("0") << QString() << 0;
        QTest::newRow("20") << QStringLiteral("20") << QString() << 20;
        QTest::newRow("21") << QStringLiteral("21") << kOutOfRange << 5;
        // A number too large for any integer type is still reported as out of range, not as not a
        // number.
        QTest::newRow("huge") << QStringLiteral("99999999999999999999999") << kOutOfRange << 5;
        QTest::newRow("abc") << QStringLiteral("abc") << kNotNumber << 5;
        QTest::newRow("empty") << QString() << kNotNumber << 5;
        // A minus sign or a decimal point makes the text not a number, rather than out of range.
        QTest::newRow("negative") << QStringLiteral("-1") << kNotNumber << 5;
        QTest::newRow("fraction") << QStringLiteral("2.5") << kNotNumber << 5;
    }
    void retriesValidatedOnOk()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(int, stored);
        CLinkSettingsSheet sheet(Given(), Ports(), {}, Tell());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        SetRetries(sheet, typed);
        // The field takes any text as typed; the check happens only on OK.
        QCOMPARE(sheet.RetriesEdit()->text(), typed);

        QTest::mouseClick(Button(sheet, QStringLiteral("OK")), Qt::LeftButton);
        if (message.isEmpty())
        {
            QVERIFY(m_messages.isEmpty());
            QVERIFY(!sheet.isVisible());
            QCOMPARE(sheet.result(), int(QDialog::Accepted));
        }
        else
        {
            QCOMPARE(m_messages, QStringList{message});
            // Shown over the sheet, by the way its creator gave.
            QCOMPARE(m_owners, QList<QWidget*>{&sheet});
            QVERIFY(sheet.isVisible());
            // Focus on the field, its text selected for retyping.
            QCOMPARE(sheet.focusWidget(), sheet.RetriesEdit());
            // The whole bad text is selected, so new typing replaces it.
            QCOMPARE(sheet.RetriesEdit()->Edit()->selectedText(), typed);
        }
        QCOMPARE(int(sheet.Settings().maxRetries), stored);
    }

    // Leaving "Общие" checks it as OK does; a bad value keeps the page.
    void switchingPageValidates()
    {
        CLinkSettingsSheet sheet(Given(), Ports(), {}, Tell());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        SetRetries(sheet, QStringLiteral("abc"));
        // setCurrentIndex stands for the user leaving the page; with a bad value the sheet is
        // expected to return to page 0.
        sheet.Tabs()->setCurrentIndex(1);
        QCOMPARE(m_messages, QStringList{kNotNumber});
        QCOMPARE(sheet.Tabs()->currentIndex(), 0);
        QCOMPARE(sheet.focusWidget(), sheet.RetriesEdit());

        SetRetries(sheet, QStringLiteral("7"));
        sheet.Tabs()->setCurrentIndex(1);
        QCOMPARE(sheet.Tabs()->currentIndex(), 1);
        // A good value on leaving brings no further message.
        QCOMPARE(m_messages.size(), 1);
        // OK from the other page keeps what was checked on leaving.
        QTest::mouseClick(Button(sheet, QStringLiteral("OK")), Qt::LeftButton);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QCOMPARE(int(sheet.Settings().maxRetries), 7);
    }

    void cancelChangesNothing()
    {
        // Each stored value differs from the change made to it below, so a change that leaked into
        // Settings would show.
        const LinkSettings given = Given("ttyUSB1", 3, 9);
        CLinkSettingsSheet sheet(
            given, Ports(), [] { return std::optional(LinkStatistics{}); }, Tell());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        sheet.PortCombo()->setCurrentIndex(0);
        sheet.SpeedCombo()->setCurrentIndex(0);
        SetRetries(sheet, QStringLiteral("1"));
        sheet.Tabs()->setCurrentIndex(1);
        QTest::mouseClick(Button(sheet, QStringLiteral("Отмена")), Qt::LeftButton);
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QVERIFY(sheet.Settings() == given);
        QVERIFY(!sheet.IsStatisticsTimerActive());
    }

    void storedPortName_data()
    {
        QTest::addColumn<QString>("stored");
        // index is the port list row selected for the stored name, or -1 when no row matches and
        // the name stays as edit text.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("shown");
        QTest::newRow("exact") << QStringLiteral("ttyUSB1") << 2 << QStringLiteral("ttyUSB1");
        // A stored name that starts the listed names selects the first of them, ttyUSB0, and OK
        // then saves that full name.
        QTest::newRow("prefix") << QStringLiteral("ttyUSB") << 1 << QStringLiteral("ttyUSB0");
        QTest::newRow("not listed") << QStringLiteral("pts/3") << -1 << QStringLiteral("pts/3");
        // Matching is case sensitive: ttyusb0 matches no row.
        QTest::newRow("case differs")
            << QStringLiteral("ttyusb0") << -1 << QStringLiteral("ttyusb0");
        // A by-id path is kept as text, even though the ttyUSB0 entry lists that same path.
        QTest::newRow("by-id path")
            << QString::fromStdString(kByIdPath) << -1 << QString::fromStdString(kByIdPath);
        QTest::newRow("none") << QString() << -1 << QString();
    }
    void storedPortName()
    {
        QFETCH(QString, stored);
        QFETCH(int, index);
        QFETCH(QString, shown);
        CLinkSettingsSheet sheet(Given(stored.toStdString()), Ports(), {}, Tell());
        // Checked before show, so the constructor makes the selection.
        QCOMPARE(sheet.PortCombo()->currentIndex(), index);
        QCOMPARE(sheet.PortCombo()->currentText(), shown);
        sheet.show();
        QTest::mouseClick(Button(sheet, QStringLiteral("OK")), Qt::LeftButton);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QCOMPARE(QString::fromStdString(sheet.Settings().portName), shown);
    }

    // The list shows what each port is and why it cannot be opened, but a
    // chosen item puts only the name into the field.
    void portListShowsDetailsButChoosesTheName()
    {
        CLinkSettingsSheet sheet(Given(""), Ports(), {}, Tell());
        QComboBox* combo = sheet.PortCombo();
        QCOMPARE(combo->count(), 4);
        const QAbstractItemModel* model = combo->model();
        // Details sit in a second model column beside the name; the test reads column 1 directly.
        auto details = [model](int row) { return model->index(row, 1).data().toString(); };
        QVERIFY(details(0).contains(QStringLiteral("dialout")));
        QVERIFY(details(1).contains(QStringLiteral("FT232R USB UART (FTDI)")));
        QVERIFY(
            details(1).contains(QStringLiteral("usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0")));
        QVERIFY(details(2).contains(QStringLiteral("ModemManager")));
        QVERIFY(details(3).contains(QStringLiteral("minicom")));
        // Device texts stay plain: no escape sequence, no markup in tool tips.
        QVERIFY(!details(2).contains(QChar(0x1b)));
        const QString tip = model->index(2, 0).data(Qt::ToolTipRole).toString();
        // The tool tip escapes the angle brackets, so a tool tip read as rich text shows them as
        // written.
        QVERIFY(tip.contains(QStringLiteral("&lt;b&gt;CP2102")));
        QVERIFY(!tip.contains(QStringLiteral("<b>")));
        // The no-permission port's tool tip mentions usermod, the standard command for adding a
        // user to a group.
        QVERIFY(model->index(0, 0)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("usermod")));

        combo->setCurrentIndex(1);
        QCOMPARE(combo->currentText(), QStringLiteral("ttyUSB0"));
        QCOMPARE(combo->lineEdit()->text(), QStringLiteral("ttyUSB0"));
        // Typed names are not completed from the list nor added to it.
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("ttyUSB"));
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QCOMPARE(combo->currentText(), QStringLiteral("ttyUSB"));
        // Under the combo box's default insert policy, Return would add the typed text as an item;
        // a count of 4 shows that it was not added.
        QCOMPARE(combo->count(), 4);
    }

    // Linux device paths are longer than the old twelve characters.
    void longPortPathTyped()
    {
        CLinkSettingsSheet sheet(Given(""), Ports(), {}, Tell());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QLineEdit* edit = sheet.PortCombo()->lineEdit();
        QTest::keyClicks(edit, QString::fromStdString(kByIdPath));
        QTest::mouseClick(Button(sheet, QStringLiteral("OK")), Qt::LeftButton);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QCOMPARE(sheet.Settings().portName, kByIdPath);

        // The field stops at a length no device path reaches.
        CLinkSettingsSheet second(Given(""), Ports(), {}, Tell());
        QTest::keyClicks(second.PortCombo()->lineEdit(), QString(300, QLatin1Char('a')));
        // 300 typed characters are cut to 255.
        QCOMPARE(second.PortCombo()->currentText().size(), 255);
    }

    void speedIndex_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        // shown is the row selected for the stored index, -1 when the index is past the five
        // speeds.
        QTest::addColumn<int>("chosen"); // -1: leave as shown
        QTest::addColumn<int>("result");
        QTest::newRow("kept") << 2 << 2 << -1 << 2;
        QTest::newRow("changed") << 0 << 0 << 4 << 4;
        // An index with no row selects none, and OK keeps the stored 7.
        QTest::newRow("out of range, none chosen") << 7 << -1 << -1 << 7;
        // 200 is also past the list, but choosing row 1 replaces it.
        QTest::newRow("out of range, chosen") << 200 << -1 << 1 << 1;
    }
    void speedIndex()
    {
        QFETCH(int, stored);
        QFETCH(int, shown);
        QFETCH(int, chosen);
        QFETCH(int, result);
        CLinkSettingsSheet sheet(Given("ttyUSB0", std::uint8_t(stored)), Ports(), {}, Tell());
        QComboBox* speed = sheet.SpeedCombo();
        QCOMPARE(speed->count(), 5);
        QCOMPARE(speed->itemText(0), QStringLiteral("4800"));
        QCOMPARE(speed->itemText(4), QStringLiteral("57600"));
        QCOMPARE(speed->currentIndex(), shown);
        if (chosen >= 0)
            speed->setCurrentIndex(chosen);
        sheet.show();
        QTest::mouseClick(Button(sheet, QStringLiteral("OK")), Qt::LeftButton);
        QCOMPARE(int(sheet.Settings().baudIndex), result);
    }

    // The arrows step from the number shown and stop at 0 and 20.
    void upDownArrowsStopAtTheEnds()
    {
        CLinkSettingsSheet sheet(Given("ttyUSB0", 0, 19), Ports(), {}, Tell());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        CUpDownEdit* retries = sheet.RetriesEdit();
        retries->setFocus();
        QTest::keyClick(retries, Qt::Key_Up);
        // From 19, one Up reaches 20, and a second Up stays at 20.
        QCOMPARE(retries->text(), QStringLiteral("20"));
        QTest::keyClick(retries, Qt::Key_Up);
        QCOMPARE(retries->text(), QStringLiteral("20"));
        SetRetries(sheet, QStringLiteral("1"));
        QTest::keyClick(retries, Qt::Key_Down);
        QTest::keyClick(retries, Qt::Key_Down);
        QCOMPARE(retries->text(), QStringLiteral("0"));
        // A typed number past the end is brought back into the range.
        SetRetries(sheet, QStringLiteral("35"));
        QTest::keyClick(retries, Qt::Key_Down);
        // 35 is brought back to 20 first, so Down gives 19.
        QCOMPARE(retries->text(), QStringLiteral("19"));
        // No number: the arrows go on from where they were.
        SetRetries(sheet, QStringLiteral("x"));
        QTest::keyClick(retries, Qt::Key_Up);
        // x is no number, so Up goes on from 19, the last number shown, and gives 20.
        QCOMPARE(retries->text(), QStringLiteral("20"));
    }

    // Not connected when the sheet is built: "-" for good, never asked again.
    void statisticsWhileDisconnected()
    {
        int asked = 0;
        CLinkSettingsSheet sheet(
            Given(), Ports(),
            [&asked]() -> std::optional<LinkStatistics> {
                ++asked;
                return std::nullopt;
            },
            Tell());
        // The constructor asks the source once; with no value, the timer is never started.
        QCOMPARE(asked, 1);
        QVERIFY(!sheet.IsStatisticsTimerActive());
        // Even after an explicit update, every counter still shows "-".
        sheet.UpdateStatistics();
        for (int i = 0; i < CLinkSettingsSheet::kStatisticsCount; ++i)
            QCOMPARE(sheet.StatisticsValue(i)->text(), QStringLiteral("-"));
    }

    void statisticsWhileConnected()
    {
        // current is captured by reference, so each change below is what the next update reads.
        std::optional<LinkStatistics> current = LinkStatistics{1, 2, 3, 4, 5, 6};
        CLinkSettingsSheet sheet(
            Given(), Ports(), [&current] { return current; }, Tell());
        // A value at construction starts the timer and fills the labels at once.
        QVERIFY(sheet.IsStatisticsTimerActive());
        const QStringList first{"1", "2", "3", "4", "5", "6"};
        for (int i = 0; i < CLinkSettingsSheet::kStatisticsCount; ++i)
            QCOMPARE(sheet.StatisticsValue(i)->text(), first.at(i));

        // Counters are unsigned 32-bit, shown in counter order.
        current = LinkStatistics{4294967295u, 70000, 0, 12, 0, 3};
        sheet.UpdateStatistics();
        const QStringList second{"4294967295", "70000", "0", "12", "0", "3"};
        for (int i = 0; i < CLinkSettingsSheet::kStatisticsCount; ++i)
            QCOMPARE(sheet.StatisticsValue(i)->text(), second.at(i));

        // The link went down: the last values stay, the timer goes on.
        current.reset();
        sheet.UpdateStatistics();
        // With no value from the source the labels keep their last values.
        QCOMPARE(sheet.StatisticsValue(0)->text(), QStringLiteral("4294967295"));
        QVERIFY(sheet.IsStatisticsTimerActive());

        // And the timer itself brings new values.
        current = LinkStatistics{10, 20, 30, 40, 50, 60};
        // No direct update here: only the timer can bring 60 within five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(sheet.StatisticsValue(5)->text(), QStringLiteral("60"), 5000);
    }

private:
    // What the sheet asked its creator to show, and over which window.
    CLinkSettingsSheet::ShowMessage Tell()
    {
        // Records instead of showing, so the tests can check the text and its owner without a
        // window appearing.
        return [this](QWidget* owner, const QString& text) {
            m_owners << owner;
            m_messages << text;
        };
    }

    // Texts and owners are appended together, so index i of each list belongs to the same request.
    QStringList m_messages;
    QList<QWidget*> m_owners;
};

QTEST_MAIN(CLinkSettingsSheetTest)
#include "LinkSettingsSheetTest.moc"
