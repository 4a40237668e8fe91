// The connection doctor's findings over fake sysfs, /dev, /proc and group
// files, with a fake instrument behind the port.
#include "link/ConnectionDoctor.h"
#include "link/InstrumentLink.h"
#include "link/Protocol.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;

// Answers the storage choice only when configured at its own speed, as an
// instrument hears nothing but noise at any other.
class CFakeInstrument final : public IByteChannel
{
public:
    // speed is the only baud at which the storage choice gets a reply. configured is held by
    // reference, so the vector must outlive every instrument made from it. The fixture shares one
    // vector across opens, which lets a test read every speed tried, in order.
    CFakeInstrument(unsigned speed, std::vector<unsigned>& configured)
        : m_speed(speed), m_configured(configured)
    {
    }
    // Each call appends to the shared list in call order. The probe test compares that list, so
    // each speed the doctor tries leaves exactly one entry.
    Status Configure(unsigned baudRate) override
    {
        m_baud = baudRate;
        m_configured.push_back(baudRate);
        return Status::Success;
    }
    // Copies queued reply bytes in arrival order until count is met or the queue runs dry. The
    // timeouts are ignored, so an empty queue returns at once. A short read reports Timeout, with
    // got still holding the number of bytes copied.
    Status Read(std::uint8_t* buffer, std::size_t count, ReadTimeouts, std::size_t& got) override
    {
        got = 0;
        while (got < count && !m_replies.empty())
        {
            buffer[got++] = m_replies.front();
            m_replies.pop_front();
        }
        // Recorded so that GetLastError reports the status of the most recent read.
        m_error.status = got == count ? Status::Success : Status::Timeout;
        return m_error.status;
    }
    // Every write claims all bytes were sent. A reply is queued only when the current speed equals
    // m_speed, the frame has the storage frame's exact length and its first byte selects storage.
    // Example: with speed 19200 and Configure(4800), nothing is queued and the next read times
    // out.
    Status Write(const std::uint8_t* bytes, std::size_t count, std::chrono::milliseconds,
                 std::size_t& put) override
    {
        put = count;
        if (m_baud == m_speed && count == protocol::kStorageFrame &&
            bytes[0] == protocol::kSelectStorage)
            m_replies.insert(m_replies.end(), {0x00, 0x00, 0x00});
        return Status::Success;
    }
    // A purge discards any reply still unread.
    Status Purge(bool) override
    {
        m_replies.clear();
        return Status::Success;
    }
    void Sleep(std::chrono::milliseconds) override {}
    bool Close() override { return true; }
    const Error& GetLastError() const override { return m_error; }

private:
    unsigned m_speed;
    // Stays 0 until Configure is called.
    unsigned m_baud = 0;
    std::vector<unsigned>& m_configured;
    std::deque<std::uint8_t> m_replies;
    // Only its status is ever set, by Read.
    Error m_error;
};

// Builds a throwaway root holding sys, dev, proc and etc/group folders and points the request's
// roots at them. The doctor therefore reads only files these helpers write. Each TEST_F gets a
// fresh root, and the table-driven tests rebuild it by hand for every case.
class ConnectionDoctorTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing Xs in place, so it needs the string's own writable buffer.
        // An assertion failure here ends SetUp before any path is used.
        std::string pattern = (fs::temp_directory_path() / "marvex-doctor-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // Sysfs, device and process roots, in that order.
        request.roots = {m_root + "/sys", m_root + "/dev", m_root + "/proc"};
        request.groupFile = m_root + "/etc/group";
        fs::create_directories(m_root + "/sys/class/tty");
        fs::create_directories(m_root + "/dev");
        fs::create_directories(m_root + "/proc");
        // Starts with an empty group file, so no group is named until DialoutGroup writes one.
        Write("etc/group", "");
        // Someone who is not the owner of the nodes and not root.
        request.identity.uid = static_cast<unsigned>(::getuid()) + 12345;
        request.identity.user = "alice";
        request.identity.groups = {54321};
        request.identity.thisProcess = false;
        // Probing is off by default, so the port is opened only after InstrumentAt or
        // LeftLockedByAnInterruptedRun turns it on.
        request.probe = false;
        // Root gives the node a group of the fake group file (below); others
        // cannot, and keep their own. Every check runs either way.
        m_deviceGid = ::geteuid() == 0 ? 4242u : static_cast<unsigned>(::getegid());
    }

    // Uses the error_code overload so removal never throws. It is also called between cases to
    // clear the previous tree.
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // Creates the missing parent folders, then truncates or creates the file.
    void Write(const std::string& relative, const std::string& text)
    {
        const fs::path path = m_root + "/" + relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    // The target is stored exactly as given. A relative target resolves against the link's own
    // folder, not against m_root.
    void Link(const std::string& target, const std::string& relative)
    {
        const fs::path path = m_root + "/" + relative;
        fs::create_directories(path.parent_path());
        fs::create_symlink(target, path);
    }

    // An FTDI adapter as ttyUSB0, its node rw for owner and group only.
    void AddFtdiPort()
    {
        // The USB device folder holds the vendor, product id and product name. The interface and
        // tty folders sit below it, and the finding quotes them back as "0403:6001" and the
        // product text.
        const std::string usb = "sys/devices/pci0000:00/usb1/1-2";
        Write(usb + "/idVendor", "0403\n");
        Write(usb + "/idProduct", "6001\n");
        Write(usb + "/product", "FT232R USB UART\n");
        const std::string tty = usb + "/1-2:1.0/ttyUSB0/tty/ttyUSB0";
        Write(tty + "/uevent", "DEVNAME=ttyUSB0\n");
        // Seen from .../ttyUSB0/tty/ttyUSB0, three levels up is the interface folder 1-2:1.0, so
        // the link lands on its ttyUSB0 child.
        Link("../../../ttyUSB0", tty + "/device");
        // substr(4) drops "sys/", so the link resolves from sys/class/tty two levels up into
        // sys/devices/....
        Link("../../" + tty.substr(4), "sys/class/tty/ttyUSB0");
        // The 16 ms timer is the value the latency findings quote.
        Write("sys/bus/usb-serial/devices/ttyUSB0/latency_timer", "16\n");
        Write("dev/ttyUSB0", "");
        const std::string node = m_root + "/dev/ttyUSB0";
        // 0660 leaves no access to a user who is neither the owner nor in the node's group, which
        // the fixture's identity is by default.
        ASSERT_EQ(::chmod(node.c_str(), 0660), 0);
        // Only root may change the node's group. Otherwise the node keeps the creator's group,
        // which SetUp already stored in m_deviceGid.
        if (::geteuid() == 0)
        {
            ASSERT_EQ(::chown(node.c_str(), 0, m_deviceGid), 0);
        }
        // From dev/serial/by-id, the path two levels up lands on dev/ttyUSB0.
        Link("../../ttyUSB0", "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    }

    // A built-in UART as ttyS0, beside whatever else there is.
    void AddUartPort()
    {
        const std::string tty = "sys/devices/platform/serial8250/tty/ttyS0";
        Write(tty + "/uevent", "DEVNAME=ttyS0\n");
        Link("../../../serial8250", tty + "/device");
        Link("../../" + tty.substr(4), "sys/class/tty/ttyS0");
        Write("dev/ttyS0", "");
    }

    // Each fake process is a proc/<pid> folder with a comm file. Holding a port is shown as an
    // fd/3 link whose absolute target is the node under the fake dev folder.
    void AddProcess(int pid, const std::string& comm, const std::string& heldNode = {})
    {
        const std::string dir = "proc/" + std::to_string(pid);
        Write(dir + "/comm", comm + "\n");
        if (!heldNode.empty())
            Link(m_root + "/dev/" + heldNode, dir + "/fd/3");
    }

    // The group named dialout gets m_deviceGid, the node's group, so the doctor can name the
    // node's group. members is a comma-separated list.
    void DialoutGroup(const std::string& members)
    {
        Write("etc/group", "root:x:0:\ndialout:x:" + std::to_string(m_deviceGid) + ":" +
                               members + "\n");
    }

    // The instrument behind the port answers at speed (0: never); the
    // driver gives low latency or not.
    void InstrumentAt(unsigned speed, bool lowLatency = true)
    {
        // Every open counts into opens and builds a fresh instrument that writes into the
        // fixture's configured list. lowLatency travels in the second field of DoctorOpened.
        request.probe = true;
        request.open = [this, speed, lowLatency](const std::string&, Error&) {
            ++opens;
            return DoctorOpened{std::make_unique<CFakeInstrument>(speed, configured), lowLatency};
        };
    }

    // ttyUSB0 refuses to open: a lock an interrupted run left on it.
    void LeftLockedByAnInterruptedRun()
    {
        request.probe = true;
        request.port = "ttyUSB0";
        // No channel is returned, only the error. Its path is formed as /dev/<name>, not under the
        // fake root.
        request.open = [](const std::string& name, Error& error) {
            error = Error{Status::LeftLocked, EBUSY, Subject::Port, "/dev/" + name, 0};
            return DoctorOpened{};
        };
    }

    std::string m_root;
    unsigned m_deviceGid = 0;
    DoctorRequest request;
    std::vector<unsigned> configured;
    int opens = 0;
};

const char* SeverityName(FindingSeverity severity)
{
    // Covers all four severities. "?" appears only for a value outside the enum.
    switch (severity)
    {
    case FindingSeverity::Ok: return "Ok";
    case FindingSeverity::Note: return "Note";
    case FindingSeverity::Warning: return "Warning";
    case FindingSeverity::Problem: return "Problem";
    }
    return "?";
}

// Prints one line per finding as "severity: text | fix". It is used in failure messages and in the
// absence checks.
std::string Dump(const DoctorResult& result)
{
    std::string text;
    for (const DoctorFinding& f : result.findings)
        text += std::string(SeverityName(f.severity)) + ": " + f.text + " | " + f.fix + "\n";
    return text;
}

struct Expect
{
    FindingSeverity severity;
    std::string text; // a part of the finding's text
    std::string fix;  // the whole fix
};

// Passes when any single finding matches severity, text part and whole fix together. On failure it
// prints the wanted finding and every finding produced.
void ExpectFinding(const DoctorResult& result, const Expect& want)
{
    const bool found =
        std::any_of(result.findings.begin(), result.findings.end(), [&](const DoctorFinding& f) {
            return f.severity == want.severity && f.text.find(want.text) != std::string::npos &&
                   f.fix == want.fix;
        });
    EXPECT_TRUE(found) << SeverityName(want.severity) << ": " << want.text << " | " << want.fix
                       << "\nin:\n"
                       << Dump(result);
}

TEST_F(ConnectionDoctorTree, NoPortsPointsAtTheKernelAndTheDriver)
{
    // The process holds no port, yet its running alone must yield its own finding next to the
    // missing-ports one.
    AddProcess(700, "brltty");
    const DoctorResult result = RunConnectionDoctor(request);
    ExpectFinding(result,
                  {FindingSeverity::Problem, "последовательные порты не найдены",
                   "sudo dmesg | tail -n 20; lsmod | grep -e ftdi_sio -e pl2303 -e ch341 -e cp210x"});
    ExpectFinding(result, {FindingSeverity::Problem, "работает brltty", "sudo apt remove brltty"});
    // 0 means no speed answered; here nothing was probed.
    EXPECT_EQ(result.answeredBaud, 0u);
}

TEST_F(ConnectionDoctorTree, FindingsForEachObstacle)
{
    // The tree is made anew for each case, under another folder.
    const Expect listed{FindingSeverity::Note,
                        "найден порт ttyUSB0: FT232R USB UART, USB 0403:6001, /", ""};
    const Expect usermod{FindingSeverity::Problem,
                         "нет прав на ttyUSB0: устройство принадлежит группе dialout, а "
                         "пользователь alice в ней не состоит",
                         "sudo usermod -aG dialout $USER"};
    // arrange runs after a fresh tree and adapter exist. Each expected finding must be present,
    // and each absent part must not occur anywhere in the dump.
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        std::vector<Expect> expected;
        std::vector<std::string> absent; // parts of texts that must not be there
    };
    const std::vector<Case> cases =
        {
            {"not in the group",
             [&] {
        DialoutGroup("bob");
             },
             {listed, usermod},
             {"права на ttyUSB0 есть"}},
            {"in the group, not in this session",
             [&] { DialoutGroup("bob,alice"); },
             {{FindingSeverity::Problem,
               "нет прав на ttyUSB0: пользователь alice уже в группе dialout, но этот сеанс начат "
               "до "
               "того; войдите в систему заново",
               "войдите в систему заново (или на время: newgrp dialout)"}},
             {"usermod"}},
            {"in the group",
             [&] {
        DialoutGroup("alice");
        // Adding the node's group to the identity's groups makes the session itself a member. The
        // previous case lists the user only in the group file, which yields the log-in-again
        // finding instead.
        request.identity.groups.push_back(m_deviceGid);
             },
             {{FindingSeverity::Ok, "права на ttyUSB0 есть (группа устройства dialout)", ""}},
             {"нет прав"}},
                            {"held by a program",
                             [&] {
        DialoutGroup("alice");
        // The process both runs and holds the node through its fd link.
        AddProcess(4242, "minicom", "ttyUSB0");
                             },
                             {{FindingSeverity::Problem,
                               "ttyUSB0 занят программой minicom (процесс 4242)", "kill 4242"}},
                             {}},
        {"held by ModemManager",
         [&] { AddProcess(4243, "ModemManager", "ttyUSB0"); },
         {{FindingSeverity::Problem, "ttyUSB0 занят службой ModemManager",
           "sudo systemctl stop ModemManager"}},
         {"работает ModemManager"}},
        {"ModemManager probing new ports",
         [&] { AddProcess(4243, "ModemManager"); },
         {{FindingSeverity::Warning, "работает ModemManager", "sudo systemctl stop ModemManager"}},
         {"занят"}},
        {"held by brltty",
         [&] { AddProcess(4244, "brltty", "ttyUSB0"); },
         {{FindingSeverity::Problem, "ttyUSB0 занят службой brltty", "sudo apt remove brltty"}},
         {}},
        {"lock left by an interrupted run",
         [&] { LeftLockedByAnInterruptedRun(); },
         {{FindingSeverity::Problem, "ttyUSB0 заперт прерванным запуском",
           "sudo marvex-cli doctor -p ttyUSB0"},
          // Not opened: whether low latency would be taken is not known.
          {FindingSeverity::Note, "ttyUSB0: таймер задержки адаптера 16 мс",
           "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer"}},
         {"тахеометр"}},
        {"FTDI timer, driver takes low latency",
         [&] { InstrumentAt(0, true); },
         {{FindingSeverity::Ok,
           "ttyUSB0: таймер задержки адаптера 16 мс; программа включает малую задержку", ""}},
         {}},
        {"FTDI timer, driver refuses low latency",
         [&] { InstrumentAt(0, false); },
         {{FindingSeverity::Warning, "каждый блок ждёт до 16 мс дольше",
           "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer"}},
         {}},
        {"nothing answers",
         [&] { InstrumentAt(0); },
         {{FindingSeverity::Problem, "тахеометр не ответил на ttyUSB0 ни на одной скорости",
           "marvex-cli -p ttyUSB0 --trace обмен.txt ls"}},
         {}},
        {"answers at another speed",
         [&] {
        InstrumentAt(19200);
        // The stored speed differs from the one the instrument answers at, so a mismatch is
        // reported with the speed that worked.
        request.storedBaud = 4800;
         },
         {{FindingSeverity::Problem, "тахеометр ответил на 19200 бит/с; в настройках 4800 бит/с",
           "marvex-cli -p ttyUSB0 -b 19200 ls"}},
         {"не ответил"}},
        {"answers at the stored speed",
         [&] {
        InstrumentAt(38400);
        request.storedBaud = 38400;
         },
         {{FindingSeverity::Ok, "тахеометр ответил на 38400 бит/с, как в настройках", ""}},
         {}},
        {"port in use by this program",
         [&] {
        InstrumentAt(4800);
        // Only the desktop holds a connection while it checks.
        request.frontEnd = DoctorFrontEnd::Desktop;
        // With the port marked as in use here, no speed is probed, so no instrument finding may
        // appear.
        request.portInUseHere = true;
         },
         {{FindingSeverity::Note,
           "порт занят этой программой: отключитесь (Связь > Установить), чтобы проверить "
           "скорость",
           ""}},
         {"тахеометр"}},
        };
    // Tears down and rebuilds the tree and adapter before each case, so files from one case never
    // reach the next.
    for (const Case& c : cases)
    {
        // Prefixes every failure inside this iteration with the case name.
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        AddFtdiPort();
        c.arrange();
        const DoctorResult result = RunConnectionDoctor(request);
        for (const Expect& want : c.expected)
            ExpectFinding(result, want);
        for (const std::string& part : c.absent)
            EXPECT_EQ(Dump(result).find(part), std::string::npos) << part << "\nin:\n"
                                                                  << Dump(result);
    }
}

// Each front end is sent to what it has: the command line to its options, the
// settings sheet to its fields; neither to the other's.
TEST_F(ConnectionDoctorTree, FixesNameWhatTheAskingProgramOffers)
{
    // finding picks which finding to inspect. cli and desktop are what that finding's text plus
    // fix must contain for each front end.
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        std::string finding; // a part of the text both wordings share
        std::string cli;     // a part of the command line's text and fix
        std::string desktop; // a part of the desktop's, empty: none required
    };
    const std::vector<Case>
        cases =
            {
                {"answers at another speed",
                 [&] {
        InstrumentAt(19200);
        request.storedBaud = 4800;
                 },
                 "тахеометр ответил на 19200 бит/с", "marvex-cli -p ttyUSB0 -b 19200 ls",
                 "выберите 19200 в поле «Скорость»"},
                {"answers at the stored speed",
                 [&] {
        InstrumentAt(9600);
        request.storedBaud = 9600;
                 },
                 "тахеометр ответил на 9600 бит/с", "как в настройках", "в поле «Скорость»"},
        {"nothing answers", [&] { InstrumentAt(0); },
         "тахеометр не ответил на ttyUSB0 ни на одной скорости (4800-57600 бит/с)",
         "marvex-cli -p ttyUSB0 --trace обмен.txt ls", ""},
        {"lock left by an interrupted run", [&] { LeftLockedByAnInterruptedRun(); },
         "ttyUSB0 заперт прерванным запуском", "sudo marvex-cli doctor -p ttyUSB0",
         "выньте адаптер"},
        {"unknown port", [&] { request.port = "ttyUSB7"; }, "порт ttyUSB7 не найден",
         "marvex-cli ports", "в поле «Порт»"},
        {"several ports", [&] { AddUartPort(); }, "портов несколько", "marvex-cli doctor -p ttyS0",
         "в поле «Порт»"},
        {"port in use here",
         [&] {
        InstrumentAt(4800);
        request.portInUseHere = true;
         },
         "порт занят этой программой", "отключитесь, чтобы", "Связь > Установить"},
        };
    // Markers that belong only to the desktop's wording; a command-line finding must contain none
    // of them.
    const std::vector<std::string> desktopOnly = {"Связь >", "«", "в поле"};
    // Markers that belong only to the command line's wording; a desktop finding must contain none
    // of them.
    const std::vector<std::string> cliOnly = {"marvex-cli", "--", " -b", " -p", "ключом"};
    for (const Case& c : cases)
    {
        // Every case runs once per front end on a freshly built tree.
        for (const DoctorFrontEnd frontEnd : {DoctorFrontEnd::Cli, DoctorFrontEnd::Desktop})
        {
            const bool desktop = frontEnd == DoctorFrontEnd::Desktop;
            SCOPED_TRACE(std::string(c.name) + (desktop ? ", desktop" : ", command line"));
            TearDown();
            // The request is reset in full here, so fields a previous arrange set, such as port,
            // storedBaud or open, do not carry into this run.
            request = DoctorRequest{};
            SetUp();
            AddFtdiPort();
            c.arrange();
            request.frontEnd = frontEnd;
            const DoctorResult result = RunConnectionDoctor(request);
            // Only the first finding containing the shared text is judged.
            const auto found = std::find_if(result.findings.begin(), result.findings.end(),
                                            [&](const DoctorFinding& f) {
                return f.text.find(c.finding) != std::string::npos;
            });
            ASSERT_NE(found, result.findings.end()) << Dump(result);
            const std::string said = found->text + " | " + found->fix;
            // An empty wanted string is found at position 0, so it requires nothing.
            const std::string& wanted = desktop ? c.desktop : c.cli;
            EXPECT_NE(said.find(wanted), std::string::npos) << wanted << "\nin: " << said;
            for (const std::string& other : desktop ? cliOnly : desktopOnly)
                EXPECT_EQ(said.find(other), std::string::npos) << other << "\nin: " << said;
            // Every insert filled, every text found in the table.
            for (const DoctorFinding& f : result.findings)
            {
                EXPECT_FALSE(f.text.empty()) << Dump(result);
                // A leftover '%' would show an insert that was never filled, so none may appear in
                // any finding's text or fix.
                EXPECT_EQ((f.text + f.fix).find('%'), std::string::npos) << Dump(result);
            }
        }
    }
}

TEST_F(ConnectionDoctorTree, ProbeTriesTheStoredSpeedFirstThenEachOther)
{
    AddFtdiPort();
    // The instrument answers only at 57600, which forces the probe through every speed before it
    // succeeds.
    InstrumentAt(57600);
    request.storedBaud = 9600;
    const DoctorResult result = RunConnectionDoctor(request);
    EXPECT_EQ(result.answeredBaud, 57600u) << Dump(result);
    // The stored 9600 comes first, then the others in ascending order with 9600 skipped. Because
    // 57600 is last, all five appear, each configured once.
    EXPECT_EQ(configured, (std::vector<unsigned>{9600, 4800, 19200, 38400, 57600}));

    // Held by this program: the port is never opened.
    opens = 0;
    // With the port held here, open must never be called and no speed answers.
    request.portInUseHere = true;
    EXPECT_EQ(RunConnectionDoctor(request).answeredBaud, 0u);
    EXPECT_EQ(opens, 0);
}

TEST_F(ConnectionDoctorTree, AnUnknownPortIsSaidSo)
{
    AddFtdiPort();
    // ttyUSB7 has no sysfs entry or node in the fake tree, unlike the ttyUSB0 just added.
    request.port = "ttyUSB7";
    const DoctorResult result = RunConnectionDoctor(request);
    ExpectFinding(result, {FindingSeverity::Problem, "порт ttyUSB7 не найден", "marvex-cli ports"});
}

} // namespace
} // namespace marvex
