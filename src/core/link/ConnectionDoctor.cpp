/*
 * Finds what keeps the user from reaching an instrument over a serial port and returns findings in
 * the order the checks ran, each with a severity, a text and an optional fix. A CDoctor reads the
 * group file once, discovers ports and running programs, then describes every port. For each
 * examined port it checks permission, then holders, then the latency timer. Only the target port
 * is opened, and only when a probe is requested and the asking program does not hold that port. A
 * successful open leads to a speed probe through CInstrumentLink. The cancel flag ends both the
 * port loop and the probe.
 */
#include "ConnectionDoctor.h"

#include "InstrumentLink.h"
#include "SerialPort.h"
#include "base/TextCodec.h"
#include "res/StringTable.h"
#include "res/SystemError.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marvex
{
namespace
{

// Shell pipeline offered with the no-ports finding; it shows which of four USB-serial driver
// modules are loaded.
constexpr const char* kUsbDrivers = "lsmod | grep -e ftdi_sio -e pl2303 -e ch341 -e cp210x";

// One parsed group-file line; members are trimmed, and empty member names are dropped.
struct GroupEntry
{
    std::string name;
    unsigned gid = 0;
    std::vector<std::string> members;
};

// The group file as written: name:password:gid:member,member
std::vector<GroupEntry> ReadGroups(const std::string& path)
{
    std::vector<GroupEntry> groups;
    std::ifstream in(path);
    std::string line;
    // A missing or unreadable file yields an empty list, so membership then comes only from the
    // identity's gid list.
    while (std::getline(in, line))
    {
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, ':'))
            fields.push_back(field);
        // getline drops an empty last field, so "name:x:" gives two fields and is skipped, like
        // any line without a name.
        if (fields.size() < 3 || fields[0].empty())
            continue;
        GroupEntry entry;
        entry.name = fields[0];
        char* end = nullptr;
        entry.gid = static_cast<unsigned>(std::strtoul(fields[2].c_str(), &end, 10));
        // The gid must be all digits. An empty field or "12a" skips the line, so a bad entry never
        // maps to a wrong gid.
        if (end == fields[2].c_str() || *end != '\0')
            continue;
        if (fields.size() > 3)
        {
            std::stringstream members(fields[3]);
            while (std::getline(members, field, ','))
                if (!field.empty())
                    entry.members.push_back(TrimText(field));
        }
        groups.push_back(std::move(entry));
    }
    return groups;
}

// Looks in the parsed file first, then the system group database, and finally falls back to the
// number itself, so a finding always has some group name to show.
std::string GroupNameOf(unsigned gid, const std::vector<GroupEntry>& groups)
{
    for (const GroupEntry& entry : groups)
        if (entry.gid == gid)
            return entry.name;
    if (const group* entry = ::getgrgid(static_cast<gid_t>(gid)); entry && entry->gr_name)
        return entry->gr_name;
    return std::to_string(gid);
}

// The command names of the processes this user can see.
std::set<std::string> RunningPrograms(const std::string& procRoot)
{
    std::set<std::string> names;
    DIR* dir = ::opendir(procRoot.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string pid = entry->d_name;
        // Only all-digit entries are process folders, so entries such as "self" are skipped. A
        // process whose comm cannot be read is left out without notice.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string comm;
        if (ReadFirstLine(procRoot + "/" + pid + "/comm", comm) && !comm.empty())
            names.insert(comm);
    }
    ::closedir(dir);
    return names;
}

// Example: a port with a description and a USB id but no by-id path gets the details text
// "description, <USB id text>". A port with none of the three gets the plain found text.
std::string Describe(const PortInfo& port)
{
    std::vector<std::string> parts;
    if (!port.description.empty())
        parts.push_back(port.description);
    if (!port.usbId.empty())
        parts.push_back(FormatUtf8(IDS_DOC_USB_ID, {port.usbId}));
    if (!port.byIdPath.empty())
        parts.push_back(port.byIdPath);
    if (parts.empty())
        return FormatUtf8(IDS_DOC_PORT_FOUND, {port.name});
    std::string details;
    for (const std::string& part : parts)
        details += (details.empty() ? "" : ", ") + part;
    return FormatUtf8(IDS_DOC_PORT_FOUND_DETAILS, {port.name, details});
}

// brltty gets a package removal, gpsd a stop of its socket unit as well as the service, and any
// other service a plain systemctl stop.
std::string ServiceFix(const std::string& service)
{
    if (service == "brltty")
        return "sudo apt remove brltty";
    if (service == "gpsd")
        return "sudo systemctl stop gpsd.socket gpsd";
    return "sudo systemctl stop " + service;
}

// One diagnosis run. The request is held by reference and must outlive the object. Run moves the
// result out, so each CDoctor serves a single run.
class CDoctor
{
public:
    explicit CDoctor(const DoctorRequest& request)
        : m_request(request), m_groups(ReadGroups(request.groupFile))
    {
    }

    DoctorResult Run();

private:
    // Findings are appended, so their order is the order in which the checks ran.
    void Add(FindingSeverity severity, std::string text, std::string fix = {})
    {
        m_result.findings.push_back({severity, std::move(text), std::move(fix)});
    }
    // A null cancel pointer means the run can never be cancelled.
    bool Cancelled() const { return m_request.cancel && m_request.cancel->load(); }
    bool Desktop() const { return m_request.frontEnd == DoctorFrontEnd::Desktop; }

    // False when the permissions stand in the way.
    bool CheckPermission(const PortInfo& port);
    void CheckHolders(const PortInfo& port);
    // Opens the port once to see whether it can be; true when it could.
    bool TryOpen(const PortInfo& port, bool& lowLatency, bool permissionOk);
    void CheckLatencyTimer(const PortInfo& port, bool opened, bool lowLatency);
    void ProbeSpeeds(const PortInfo& port);
    // Uses the request's opener when one is given. Otherwise it opens the serial port and asks it
    // whether low latency took.
    DoctorOpened Open(const std::string& name, Error& error) const;

    const DoctorRequest& m_request;
    std::vector<GroupEntry> m_groups;
    // Filled by Run before the port loop; CheckHolders and the no-ports check read it.
    std::set<std::string> m_running;
    DoctorResult m_result;
};

DoctorOpened CDoctor::Open(const std::string& name, Error& error) const
{
    if (m_request.open)
        return m_request.open(name, error);
    DoctorOpened opened;
    auto port = CSerialPort::Open(name, error);
    if (port)
    {
        opened.lowLatency = port->LowLatency();
        opened.channel = std::move(port);
    }
    return opened;
}

// Follows the kernel's mode check, in which exactly one class of bits applies. Example: a 0660
// device of group dialout is allowed for a dialout member. The owner of a 0060 device is refused
// even when in the group, because the owner bits decide. uid 0 is always allowed.
bool CDoctor::CheckPermission(const PortInfo& port)
{
    const std::string path = m_request.roots.dev + "/" + port.name;
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return true; // said elsewhere: nothing to open
    const DoctorIdentity& who = m_request.identity;
    const bool inGroup = std::find(who.groups.begin(), who.groups.end(),
                                   static_cast<unsigned>(st.st_gid)) != who.groups.end();
    bool allowed = who.uid == 0;
    // Owner, else group, else other: the else chain keeps a later class from rescuing an earlier
    // refusal.
    if (!allowed && st.st_uid == who.uid)
        allowed = (st.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR);
    else if (!allowed && inGroup)
        allowed = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    else if (!allowed)
        allowed = (st.st_mode & (S_IROTH | S_IWOTH)) == (S_IROTH | S_IWOTH);
    // Access lists (a desktop session's seat) may grant more than the mode.
    if (!allowed && who.thisProcess && ::access(path.c_str(), R_OK | W_OK) == 0)
        allowed = true;

    const std::string groupName = GroupNameOf(static_cast<unsigned>(st.st_gid), m_groups);
    if (allowed)
    {
        Add(FindingSeverity::Ok, FormatUtf8(IDS_DOC_PERMISSION_OK, {port.name, groupName}));
        return true;
    }
    // The user is named in the file's member list for the port's group, yet the process lacks that
    // gid. This means the session predates the membership, so logging in again fixes it, not
    // usermod. Membership only through a primary gid is not in the list and falls to the usermod
    // advice.
    const bool listed = std::any_of(m_groups.begin(), m_groups.end(), [&](const GroupEntry& g) {
        return g.gid == static_cast<unsigned>(st.st_gid) &&
               std::find(g.members.begin(), g.members.end(), who.user) != g.members.end();
    });
    // An identity without a user name gets the generic wording.
    const std::string user =
        who.user.empty() ? FormatUtf8(IDS_DOC_USER) : FormatUtf8(IDS_DOC_USER_NAMED, {who.user});
    // The commands are the shell's, whichever program shows them.
    if (listed)
        Add(FindingSeverity::Problem,
            FormatUtf8(IDS_DOC_SESSION_BEFORE_GROUP, {port.name, user, groupName}),
            FormatUtf8(IDS_DOC_LOG_IN_AGAIN, {groupName}));
    else
        Add(FindingSeverity::Problem,
            FormatUtf8(IDS_DOC_NOT_IN_GROUP, {port.name, groupName, user}),
            "sudo usermod -aG " + groupName + " $USER");
    return false;
}

void CDoctor::CheckHolders(const PortInfo& port)
{
    // A busy port with a known holder gets a kill of that pid; without one, the fix lists holders
    // with fuser. Either way the check returns before the running-service warnings.
    if (port.access == PortAccess::Busy)
    {
        if (port.holder.empty())
            Add(FindingSeverity::Problem, FormatUtf8(IDS_DOC_BUSY, {port.name}),
                "sudo fuser -v /dev/" + port.name);
        else
            Add(FindingSeverity::Problem,
                FormatUtf8(IDS_DOC_BUSY_BY,
                           {port.name, port.holder, std::to_string(port.holderPid)}),
                "kill " + std::to_string(port.holderPid));
        return;
    }
    if (port.access == PortAccess::HeldByService)
    {
        // brltty and ModemManager get their own texts; any other service gets the general one. The
        // fix comes from ServiceFix in every case.
        unsigned text = IDS_DOC_HELD_BY_SERVICE;
        if (port.holder == "brltty")
            text = IDS_DOC_HELD_BY_BRLTTY;
        else if (port.holder == "ModemManager")
            text = IDS_DOC_HELD_BY_MODEMMANAGER;
        Add(FindingSeverity::Problem, FormatUtf8(text, {port.name, port.holder}),
            ServiceFix(port.holder));
        return;
    }
    // Not holding it now, but they take new USB ports as they appear.
    if (port.usbId.empty())
        return;
    // Only USB ports (non-empty usbId) get these warnings, and one port may get both.
    if (m_running.count("ModemManager"))
        Add(FindingSeverity::Warning, FormatUtf8(IDS_DOC_MODEMMANAGER_RUNS, {port.name}),
            ServiceFix("ModemManager"));
    if (m_running.count("brltty"))
        Add(FindingSeverity::Warning, FormatUtf8(IDS_DOC_BRLTTY_RUNS, {port.name}),
            ServiceFix("brltty"));
}

// A successful open is closed at once; only the driver's low-latency answer is kept for the timer
// check.
bool CDoctor::TryOpen(const PortInfo& port, bool& lowLatency, bool permissionOk)
{
    Error error;
    DoctorOpened opened = Open(port.name, error);
    if (opened.channel)
    {
        lowLatency = opened.lowLatency;
        opened.channel->Close();
        return true;
    }
    switch (error.status)
    {
    case Status::LeftLocked:
        // Root may open the port past the lock, and this check then lifts it;
        // the desktop is not run as root.
        if (Desktop())
            Add(FindingSeverity::Problem, FormatUtf8(IDS_DOC_LEFT_LOCKED_DESKTOP, {port.name}),
                FormatUtf8(IDS_DOC_REPLUG));
        else
            Add(FindingSeverity::Problem, FormatUtf8(IDS_DOC_LEFT_LOCKED_CLI, {port.name}),
                "sudo " + m_request.cliName + " doctor -p " + port.name);
        break;
    case Status::Busy:
        // A holder already named needs no second line.
        if (port.access != PortAccess::Busy && port.access != PortAccess::HeldByService)
            Add(FindingSeverity::Problem, FormatUtf8(IDS_DOC_BUSY, {port.name}),
                "sudo fuser -v /dev/" + port.name);
        break;
    case Status::Permission:
        // When CheckPermission already refused, the Problem is already listed; this finding is
        // only for a refusal the mode bits did not predict.
        if (permissionOk)
            Add(FindingSeverity::Problem, FormatUtf8(IDS_DOC_NO_PERMISSION_TO_OPEN, {port.name}),
                "ls -l /dev/" + port.name);
        break;
    default:
        // An error without a system code shows EIO's text.
        Add(FindingSeverity::Problem,
            FormatUtf8(IDS_DOC_CANNOT_OPEN,
                       {port.name, SystemErrorText(error.sysError ? error.sysError : EIO)}));
        break;
    }
    return false;
}

// A port with no latency_timer file under the usb-serial devices, or an empty one, gets no
// finding.
void CDoctor::CheckLatencyTimer(const PortInfo& port, bool opened, bool lowLatency)
{
    const std::string timerPath =
        m_request.roots.sys + "/bus/usb-serial/devices/" + port.name + "/latency_timer";
    std::string text;
    if (!ReadFirstLine(timerPath, text) || text.empty())
        return;
    const long ms = std::strtol(text.c_str(), nullptr, 10);
    const std::string value = std::to_string(ms); // as the file says, whatever it says
    const std::string fix = "echo 1 | sudo tee /sys/bus/usb-serial/devices/" + port.name +
                            "/latency_timer";
    // Example: 16 ms on an opened port whose driver took low latency is Ok, without it is a
    // Warning with the echo fix, and on an unopened port is a Note. A value of 1 or less is Ok in
    // every case.
    if (ms <= 1)
        Add(FindingSeverity::Ok, FormatUtf8(IDS_DOC_TIMER, {port.name, value}));
    else if (opened && lowLatency)
        Add(FindingSeverity::Ok, FormatUtf8(IDS_DOC_TIMER_LOW_LATENCY, {port.name, value}));
    else if (opened)
        Add(FindingSeverity::Warning, FormatUtf8(IDS_DOC_TIMER_NO_LOW_LATENCY, {port.name, value}),
            fix);
    else
        Add(FindingSeverity::Note, FormatUtf8(IDS_DOC_TIMER_UNKNOWN, {port.name, value}), fix);
}

void CDoctor::ProbeSpeeds(const PortInfo& port)
{
    // The stored speed first: most often it is the right one.
    std::vector<unsigned> speeds(CInstrumentLink::kBaudRates.begin(),
                                 CInstrumentLink::kBaudRates.end());
    // Moves the stored speed to the front and keeps the rest in table order. Example: table a,
    // 4800, b with 4800 stored gives 4800, a, b.
    std::stable_partition(speeds.begin(), speeds.end(),
                          [&](unsigned baud) { return baud == m_request.storedBaud; });
    CInstrumentLink link;
    link.SetCancelFlag(m_request.cancel);
    // The link opens through Open, so an opener given in the request also serves the probe.
    link.SetChannelFactory([this](const std::string& name, Error& error) {
        return Open(name, error).channel;
    });
    for (const unsigned baud : speeds)
    {
        if (Cancelled())
            break;
        // The speed's position in kBaudRates, which is what LinkSettings carries; it is always
        // found, since speeds is a copy of that table.
        const auto index = static_cast<std::uint8_t>(
            std::find(CInstrumentLink::kBaudRates.begin(), CInstrumentLink::kBaudRates.end(),
                      baud) -
            CInstrumentLink::kBaudRates.begin());
        link.SetSettings(LinkSettings{port.name, index, 0});
        bool answered = false;
        if (link.Open())
        {
            // A refusal is an answer too: someone at this speed understood.
            answered = link.SelectStorage(StorageArea::InternalMemory) ||
                       link.GetLastError().status == Status::Refused;
        }
        // Closed after every try, whether or not Open succeeded, so the next speed starts on a
        // fresh port.
        link.Close();
        if (answered)
        {
            m_result.answeredBaud = baud;
            break;
        }
    }
    // A cancel seen here gives only this note, even if a speed answered before it; answeredBaud
    // still keeps that speed.
    if (Cancelled())
    {
        Add(FindingSeverity::Note, FormatUtf8(IDS_DOC_PROBE_CANCELLED));
        return;
    }
    const unsigned long long stored = m_request.storedBaud;
    const unsigned long long answered = m_result.answeredBaud;
    // Example: 4800 stored and 9600 answered gives a Problem whose fix names 9600. No answer at
    // all gives a Problem stating the range that was tried.
    if (answered == stored)
        Add(FindingSeverity::Ok,
            FormatUtf8(Desktop() ? IDS_DOC_SPEED_AS_STORED_DESKTOP : IDS_DOC_SPEED_AS_STORED_CLI,
                       {stored}));
    else if (answered != 0 && Desktop())
        Add(FindingSeverity::Problem, FormatUtf8(IDS_DOC_SPEED_OTHER_DESKTOP, {answered, stored}),
            FormatUtf8(IDS_DOC_CHOOSE_SPEED, {answered}));
    else if (answered != 0)
        Add(FindingSeverity::Problem, FormatUtf8(IDS_DOC_SPEED_OTHER_CLI, {answered, stored}),
            m_request.cliName + " -p " + port.name + " -b " + std::to_string(answered) + " ls");
    else
    {
        // The slowest and fastest table speeds name the range tried.
        const auto [slowest, fastest] = std::minmax_element(CInstrumentLink::kBaudRates.begin(),
                                                            CInstrumentLink::kBaudRates.end());
        const unsigned long long from = *slowest;
        const unsigned long long to = *fastest;
        // The desktop keeps no record of the exchange: it has nothing more to offer.
        if (Desktop())
            Add(FindingSeverity::Problem,
                FormatUtf8(IDS_DOC_NO_ANSWER_DESKTOP, {port.name, from, to}));
        else
            Add(FindingSeverity::Problem, FormatUtf8(IDS_DOC_NO_ANSWER_CLI, {port.name, from, to}),
                m_request.cliName + " -p " + port.name + " --trace " +
                    FormatUtf8(IDS_DOC_TRACE_FILE) + " ls");
    }
}

DoctorResult CDoctor::Run()
{
    const PortDiscoveryRoots& roots = m_request.roots;
    // Ports and running programs are gathered once for the whole run.
    const std::vector<PortInfo> ports = DiscoverPorts(roots);
    m_running = RunningPrograms(roots.proc);

    // Every discovered port gets a Note, including ports that are not examined below.
    for (const PortInfo& port : ports)
        Add(FindingSeverity::Note, Describe(port));

    // The ports to look at, and the one to ask for an instrument.
    std::vector<PortInfo> examined;
    std::optional<std::size_t> target;
    if (!m_request.port.empty())
    {
        // The user's name, path or by-id name is resolved to a port name. An empty result means
        // nothing matched, and then no port is examined.
        const std::string name = ResolvePortName(m_request.port, roots);
        if (name.empty())
        {
            Add(FindingSeverity::Problem, FormatUtf8(IDS_DOC_PORT_NOT_FOUND, {m_request.port}),
                Desktop() ? FormatUtf8(IDS_DOC_CHOOSE_LISTED_PORT) : m_request.cliName + " ports");
        }
        else
        {
            const auto found = std::find_if(ports.begin(), ports.end(),
                                            [&](const PortInfo& p) { return p.name == name; });
            PortInfo port;
            if (found != ports.end())
                port = *found;
            else
                port.name = name; // a pseudo-terminal or a port sysfs does not list
            examined.push_back(port);
            target = 0;
        }
    }
    else
    {
        examined = ports;
        // With several ports, each is examined for permission, holders and timer, but none is the
        // target, so none is opened or probed.
        if (ports.size() == 1)
            target = 0;
        else if (ports.size() > 1)
            Add(FindingSeverity::Note, FormatUtf8(IDS_DOC_SEVERAL_PORTS),
                Desktop() ? FormatUtf8(IDS_DOC_CHOOSE_PORT)
                          : m_request.cliName + " doctor -p " + ports.front().name);
    }
    // The no-ports Problem is skipped when a named port resolved outside discovery, since that
    // port is examined anyway.
    if (ports.empty() && examined.empty())
    {
        Add(FindingSeverity::Problem, FormatUtf8(IDS_DOC_NO_PORTS),
            std::string("sudo dmesg | tail -n 20; ") + kUsbDrivers);
        if (m_running.count("brltty"))
            Add(FindingSeverity::Problem, FormatUtf8(IDS_DOC_BRLTTY_TAKES_PORTS),
                ServiceFix("brltty"));
    }

    for (std::size_t i = 0; i < examined.size() && !Cancelled(); ++i)
    {
        const PortInfo& port = examined[i];
        // Permission runs first because TryOpen uses its verdict to avoid repeating a permission
        // Problem.
        const bool permissionOk = CheckPermission(port);
        CheckHolders(port);
        bool opened = false;
        bool lowLatency = false;
        // Only the target may be opened, and only when probing was asked for.
        const bool mayOpen = target && *target == i && m_request.probe;
        if (mayOpen && m_request.portInUseHere)
            Add(FindingSeverity::Note,
                FormatUtf8(Desktop() ? IDS_DOC_IN_USE_HERE_DESKTOP : IDS_DOC_IN_USE_HERE_CLI));
        else if (mayOpen)
            opened = TryOpen(port, lowLatency, permissionOk);
        CheckLatencyTimer(port, opened, lowLatency);
        // The speed probe needs a successful open; a refused port gets no probe.
        if (opened)
            ProbeSpeeds(port);
    }
    return std::move(m_result);
}

} // namespace

// Builds the identity from the effective uid and the effective gid, followed by the supplementary
// groups. A duplicate gid there is harmless, since membership is tested with find.
DoctorIdentity DoctorIdentity::OfThisProcess()
{
    DoctorIdentity who;
    who.thisProcess = true;
    who.uid = static_cast<unsigned>(::geteuid());
    who.groups.push_back(static_cast<unsigned>(::getegid()));
    const int count = ::getgroups(0, nullptr);
    if (count > 0)
    {
        std::vector<gid_t> list(static_cast<std::size_t>(count));
        // The second call may return fewer groups than the first reported, so only got entries are
        // copied.
        const int got = ::getgroups(count, list.data());
        for (int i = 0; i < got; ++i)
            who.groups.push_back(static_cast<unsigned>(list[static_cast<std::size_t>(i)]));
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf can return -1 when there is no limit, and 4096 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 4096);
    passwd entry{};
    passwd* found = nullptr;
    // The user name comes from the password database, else from $USER. If neither is present it
    // stays empty, and CheckPermission then uses the generic user text.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        who.user = found->pw_name;
    else if (const char* user = std::getenv("USER"))
        who.user = user;
    return who;
}

DoctorResult RunConnectionDoctor(const DoctorRequest& request)
{
    return CDoctor(request).Run();
}

} // namespace marvex
