// Port discovery over a fake sysfs, /dev and /proc tree, and once over the
// real ones of this machine.
#include "link/PortDiscovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;

// By-id link names that BuildDev creates under dev/serial/by-id; the first leads to ttyUSB0 and
// the second to ttyACM0, and the expected listing compares byIdPath with full paths built from
// them.
const char* const kFtdiById = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
const char* const kArduinoById = "usb-Arduino__www.arduino.cc__0043_7583033-if00";
// Relative to the fake root, like every path the builders take; they call substr(4) on paths below
// it to drop the leading "sys/" when a class link climbs back up to sys.
const char* const kUsbDevices = "sys/devices/pci0000:00/0000:00:14.0/usb1";

// Falls back to the gid as decimal text when the group database has no entry, so an expectation
// can still be formed for a gid without a name.
std::string GroupNameOf(gid_t gid)
{
    const group* entry = ::getgrgid(gid);
    return entry ? entry->gr_name : std::to_string(gid);
}

// Text for gtest messages and for the line report the child process writes; a value outside the
// four named cases prints as "?".
const char* AccessName(PortAccess access)
{
    switch (access)
    {
    case PortAccess::Available: return "Available";
    case PortAccess::NoPermission: return "NoPermission";
    case PortAccess::Busy: return "Busy";
    case PortAccess::HeldByService: return "HeldByService";
    }
    return "?";
}

// Laid out as the kernel and udev do it: class/tty entries link into the
// devices hierarchy, and each tty's `device` link is relative from there.
class PortDiscoveryFakeTree : public ::testing::Test
{
protected:
    // Builds a fresh tree under a unique temporary directory for every test, so cases never see
    // one another's nodes or processes.
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "marvex-ports-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why the string's writable buffer
        // is passed and the filled-in pattern becomes the root.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // Open to all, so a child that drops to an ordinary user can read it.
        fs::permissions(m_root, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        // Set before the builders run, because BuildProc writes fd link targets as absolute paths
        // under roots.dev.
        roots = {m_root + "/sys", m_root + "/dev", m_root + "/proc"};
        // Fake pids are offsets of 1000 and 2000 from this one, so those holders never collide
        // with this process's own entry.
        m_ownPid = ::getpid();
        BuildSys();
        BuildDev();
        BuildProc();
    }

    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of teardown.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    void Write(const std::string& relative, const std::string& text)
    {
        // Parent directories are created on demand and the stream creates or truncates the file;
        // an empty text leaves an empty file.
        const fs::path path = m_root + "/" + relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    void Link(const std::string& target, const std::string& relative)
    {
        // The target is stored as given, so a relative target resolves from the directory holding
        // the link.
        const fs::path path = m_root + "/" + relative;
        fs::create_directories(path.parent_path());
        fs::create_symlink(target, path);
    }

    // A USB serial tty below an interface, as usb-serial drivers register it.
    void UsbSerialTty(const std::string& usbDevice, const std::string& name)
    {
        // For usbDevice 1-2 and name ttyUSB0 this is
        // sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0.
        const std::string ttyDir = std::string(kUsbDevices) + "/" + usbDevice + "/" + usbDevice +
                                   ":1.0/" + name + "/tty/" + name;
        Write(ttyDir + "/uevent", "DEVNAME=" + name + "\n");
        // From that directory three levels up reach 1-2:1.0, so the device link lands on
        // 1-2:1.0/ttyUSB0, the port directory below the interface.
        Link("../../../" + name, ttyDir + "/device");
        // The class link sits in sys/class/tty; ../../ climbs to sys, and substr(4) strips "sys/"
        // from the tty path so the two join.
        Link("../../" + ttyDir.substr(4), "sys/class/tty/" + name);
    }

    void PlatformTty(const std::string& name, const char* type)
    {
        // Platform ports have no USB ids; their type file is the only hint of hardware, and the
        // device link from tty/<name> climbs to devices/platform/serial8250.
        const std::string ttyDir = "sys/devices/platform/serial8250/tty/" + name;
        Write(ttyDir + "/type", type);
        Link("../../../serial8250", ttyDir + "/device");
        Link("../../" + ttyDir.substr(4), "sys/class/tty/" + name);
    }

    void BuildSys()
    {
        const std::string usb = kUsbDevices;
        // Product followed by manufacturer in parentheses is the description this device is
        // expected to get.
        Write(usb + "/1-2/idVendor", "0403\n");
        Write(usb + "/1-2/idProduct", "6001\n");
        Write(usb + "/1-2/product", "FT232R USB UART\n");
        Write(usb + "/1-2/manufacturer", "FTDI\n");
        UsbSerialTty("1-2", "ttyUSB0");

        // No manufacturer here, and the product's trailing blanks are expected to be trimmed,
        // giving the description USB2.0-Serial alone.
        Write(usb + "/1-4/idVendor", "1a86\n");
        Write(usb + "/1-4/idProduct", "7523\n");
        Write(usb + "/1-4/product", "USB2.0-Serial  \n");
        // Half an id on the way up is not the USB device yet.
        Write(usb + "/1-4/1-4:1.0/idVendor", "ffff\n");
        UsbSerialTty("1-4", "ttyUSB1");

        // cdc-acm hangs its tty straight off the interface; no uevent here,
        // so the node name comes from the class entry.
        Write(usb + "/1-3/idVendor", "2341\n");
        Write(usb + "/1-3/idProduct", "0043\n");
        // With a manufacturer but no product file, the expected description is the manufacturer
        // text alone.
        Write(usb + "/1-3/manufacturer", "Arduino (www.arduino.cc)\n");
        // From .../1-3:1.0/tty/ttyACM0 three levels up reach 1-3, so this device link lands on the
        // interface itself.
        Link("../../../1-3:1.0", usb + "/1-3/1-3:1.0/tty/ttyACM0/device");
        Link("../../" + usb.substr(4) + "/1-3/1-3:1.0/tty/ttyACM0", "sys/class/tty/ttyACM0");

        PlatformTty("ttyS0", "0\n"); // no UART behind it
        PlatformTty("ttyS1", "4\n"); // a 16550A
        PlatformTty("ttyS2", "4\n"); // real, but udev made no node

        // A tty under devices/virtual with a uevent and a dev node but no device link; the
        // expected listing leaves it out.
        Write("sys/devices/virtual/tty/tty0/uevent", "DEVNAME=tty0\n");
        Link("../../devices/virtual/tty/tty0", "sys/class/tty/tty0");

        // Ids above the sysfs root must never be taken for a USB parent.
        Write("idVendor", "dead\n");
        Write("idProduct", "beef\n");
        // An existing file outside dev, used to show that ResolvePortName turns down paths that
        // leave the dev root.
        Write("outside", "");
    }

    void BuildDev()
    {
        // Each node here is read-write for owner, group and others; ttyS2 is not in this list, so
        // it has no node at all.
        for (const char* node : {"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS0", "ttyS1", "tty0"})
        {
            Write(std::string("dev/") + node, "");
            fs::permissions(m_root + "/dev/" + node,
                            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read |
                                fs::perms::others_write);
        }
        const std::string locked = m_root + "/dev/ttyUSB1";
        // Only ttyUSB1 loses its others bits, so only its owner and group can open it.
        fs::permissions(locked, fs::perms::others_all, fs::perm_options::remove);
        gid_t lockedGid = ::getegid();
        // As root the node is chowned to root and to dialout when that group exists, else to this
        // process's group; the child later drops all supplementary groups before switching user.
        if (::geteuid() == 0)
        {
            if (const group* dialout = ::getgrnam("dialout"))
                lockedGid = dialout->gr_gid;
            ASSERT_EQ(::chown(locked.c_str(), 0, lockedGid), 0);
        }
        // The name the listing is expected to report as ttyUSB1's group, in both the privileged
        // and the ordinary-user runs.
        m_lockedGroup = GroupNameOf(lockedGid);

        Link(std::string("../../ttyUSB0"), std::string("dev/serial/by-id/") + kFtdiById);
        Link(std::string("../../ttyACM0"), std::string("dev/serial/by-id/") + kArduinoById);
        // No ttyUSB7 node exists, so this link dangles and must resolve to nothing.
        Link("../../ttyUSB7", "dev/serial/by-id/usb-gone-if00-port0");
    }

    void FakeProcess(pid_t pid, const std::string& comm, const std::string& fd,
                     const std::string& target)
    {
        // Each fake process gets a comm line and fd 0 pointing at /dev/null, so a scan meets a
        // descriptor that leads to no port.
        const std::string dir = "proc/" + std::to_string(pid);
        Write(dir + "/comm", comm + "\n");
        Link("/dev/null", dir + "/fd/0");
        Link(target, dir + "/fd/" + fd);
    }

    void BuildProc()
    {
        // The expected listing reports ttyACM0 as HeldByService and ttyUSB0 as Busy, each with
        // this comm name as holder.
        FakeProcess(m_ownPid + 1000, "ModemManager", "3", roots.dev + "/ttyACM0");
        FakeProcess(m_ownPid + 2000, "minicom", "4", roots.dev + "/ttyUSB0");
        // We hold nothing against ourselves, whether seen by pid or by "self".
        FakeProcess(m_ownPid, "marvex-cli", "5", roots.dev + "/ttyS1");
        // A relative target, so proc/self resolves to this process's directory just as the pid
        // entry does.
        Link(std::to_string(m_ownPid), "proc/self");
    }

    std::string m_root;
    std::string m_lockedGroup;
    pid_t m_ownPid = 0;
    PortDiscoveryRoots roots;
};

TEST_F(PortDiscoveryFakeTree, ListsSerialDevicesWithTheirDetails)
{
    struct Expected
    {
        const char* name;
        std::string byId;
        const char* usbId;
        const char* description;
        PortAccess access;
        const char* holder;
        std::string group;
    };
    const std::string byId = roots.dev + "/serial/by-id/";
    // Nodes made by Write carry this process's effective group, so every port but the locked one
    // is expected to report it.
    const std::string ownGroup = GroupNameOf(::getegid());
    // Root passes every access() check; the unprivileged view has its own test.
    const PortAccess lockedAccess =
        ::geteuid() == 0 ? PortAccess::Available : PortAccess::NoPermission;
    // In name order; ttyS1 has no USB parent and no by-id link, and ttyUSB1 has no by-id link, so
    // those fields are expected empty.
    const Expected expected[] = {
        {"ttyACM0", byId + kArduinoById, "2341:0043", "Arduino (www.arduino.cc)",
         PortAccess::HeldByService, "ModemManager", ownGroup},
        {"ttyS1", "", "", "", PortAccess::Available, "", ownGroup},
        {"ttyUSB0", byId + kFtdiById, "0403:6001", "FT232R USB UART (FTDI)", PortAccess::Busy,
         "minicom", ownGroup},
        {"ttyUSB1", "", "1a86:7523", "USB2.0-Serial", lockedAccess, "", m_lockedGroup},
    };

    const std::vector<PortInfo> ports = DiscoverPorts(roots);
    std::vector<std::string> names;
    for (const PortInfo& port : ports)
        names.push_back(port.name);
    // Asserted rather than expected, because the index loop below reads ports[i] for each expected
    // row.
    ASSERT_EQ(names, (std::vector<std::string>{"ttyACM0", "ttyS1", "ttyUSB0", "ttyUSB1"}));

    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        const Expected& want = expected[i];
        const PortInfo& got = ports[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(got.byIdPath, want.byId);
        EXPECT_EQ(got.usbId, want.usbId);
        EXPECT_EQ(got.description, want.description);
        EXPECT_STREQ(AccessName(got.access), AccessName(want.access));
        EXPECT_EQ(got.holder, want.holder);
        EXPECT_EQ(got.group, want.group);
    }
}

// Seen as an ordinary user: root is dropped to nobody in a child process.
TEST_F(PortDiscoveryFakeTree, NodeTheUserCannotOpenIsListedWithItsGroup)
{
    std::string report;
    if (::geteuid() != 0)
    {
        for (const PortInfo& port : DiscoverPorts(roots))
            report += port.name + " " + AccessName(port.access) + " " + port.group + "\n";
    }
    else
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(fds[0]);
            // setgroups and setgid must come before setuid, since after dropping to uid 65534 they
            // would be refused; exit code 100 marks a drop that could not be made.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(100);
            std::string text;
            for (const PortInfo& port : DiscoverPorts(roots))
                text += port.name + " " + AccessName(port.access) + " " + port.group + "\n";
            // The whole report goes out in one write, and _exit skips the handlers the child
            // inherited from the parent; a short write gives exit code 1.
            const bool written =
                ::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::_exit(written ? 0 : 1);
        }
        ::close(fds[1]);
        char buffer[4096];
        ssize_t got;
        // Reads until end of file, which comes once the child exits, because the parent closed its
        // own write end first.
        while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
            report.append(buffer, static_cast<std::size_t>(got));
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 100)
            GTEST_SKIP() << "running as root and cannot switch to the nobody user";
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }

    std::istringstream lines(report);
    std::string name, access, group;
    std::map<std::string, std::pair<std::string, std::string>> seen;
    // Each report line is three whitespace-separated words, so a group name containing a space
    // would break the parse.
    while (lines >> name >> access >> group)
        seen[name] = {access, group};
    // operator[] yields an empty pair for a missing port, so a port left out of the report fails
    // the comparison instead of crashing.
    EXPECT_EQ(seen["ttyUSB1"], std::make_pair(std::string("NoPermission"), m_lockedGroup));
    // The other nodes are open to all and stay listed as usable or held.
    EXPECT_EQ(seen["ttyUSB0"].first, "Busy");
    EXPECT_EQ(seen["ttyACM0"].first, "HeldByService");
}

TEST_F(PortDiscoveryFakeTree, ResolvesByIdNamesAndPaths)
{
    const std::string ftdiPath = roots.dev + "/serial/by-id/" + kFtdiById;
    const struct
    {
        // Inputs cover full by-id path, bare by-id name, path relative to dev, bare node name and
        // full node path; an empty expected result means not resolved.
        std::string input;
        const char* expected;
    } cases[] = {
        {ftdiPath, "ttyUSB0"},
        {kFtdiById, "ttyUSB0"},
        {std::string("serial/by-id/") + kArduinoById, "ttyACM0"},
        {"ttyS1", "ttyS1"},
        {roots.dev + "/ttyS1", "ttyS1"},
        {"usb-gone-if00-port0", ""}, // dangling link
        {"ttyUSB7", ""},
        {"", ""},
        {"../outside", ""}, // exists, but not under dev
        {m_root + "/outside", ""},
        {"serial", ""}, // a folder, not a node
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolvePortName(c.input, roots), c.expected) << "input: " << c.input;
}

TEST(PortDiscoveryMissingTree, GivesNothing)
{
    // Roots that do not exist give an empty listing and an empty name rather than a failure.
    const PortDiscoveryRoots nowhere{"/nonexistent/sys", "/nonexistent/dev", "/nonexistent/proc"};
    EXPECT_TRUE(DiscoverPorts(nowhere).empty());
    EXPECT_EQ(ResolvePortName("ttyS0", nowhere), "");
}

// Listed in name order, each with a node, each name and by-id link leading
// back to its port.
void ExpectConsistentListing(const std::vector<PortInfo>& ports, const PortDiscoveryRoots& roots)
{
    EXPECT_TRUE(
        std::is_sorted(ports.begin(), ports.end(),
                       [](const PortInfo& a, const PortInfo& b) { return a.name < b.name; }));
    for (const PortInfo& port : ports)
    {
        SCOPED_TRACE(port.name);
        EXPECT_TRUE(fs::exists(roots.dev + "/" + port.name));
        EXPECT_EQ(ResolvePortName(port.name, roots), port.name);
        EXPECT_EQ(ResolvePortName(roots.dev + "/" + port.name, roots), port.name);
        if (!port.byIdPath.empty())
        {
            EXPECT_EQ(ResolvePortName(port.byIdPath, roots), port.name);
        }
    }
}

// Everywhere, on the fake tree.
TEST_F(PortDiscoveryFakeTree, ListingIsConsistent)
{
    const std::vector<PortInfo> ports = DiscoverPorts(roots);
    ASSERT_EQ(ports.size(), 4u);
    ExpectConsistentListing(ports, roots);
    // Only ttyUSB0 and ttyACM0 have by-id links; the dangling usb-gone link attaches to no port.
    EXPECT_EQ(std::count_if(ports.begin(), ports.end(),
                            [](const PortInfo& p) { return !p.byIdPath.empty(); }),
              2);
}

// And on this machine, with whatever it has.
TEST(PortDiscoveryRealSystem, ListsThisMachinesPortsConsistently)
{
    // Default-constructed roots; the port count varies by machine and may be zero, so only
    // consistency is checked.
    ExpectConsistentListing(DiscoverPorts(), PortDiscoveryRoots{});
}

} // namespace
} // namespace marvex
