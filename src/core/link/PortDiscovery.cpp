/*
 * Finds the serial ports of the system by walking the tty class in sysfs, keeping entries that
 * have a real device behind them and a device node to open. For each one it records the node's
 * group, whether this user may read and write it, and the USB ids and names of the nearest USB
 * ancestor. After sorting by name, it adds the first serial/by-id link that points at each node
 * and the first other process that holds it open, read from /proc fd links. The roots give the
 * dev, sys and proc trees, so other trees can stand in for them. ResolvePortName turns a name the
 * user gave into a path relative to the dev root.
 */
#include "PortDiscovery.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marvex
{
namespace
{

// Programs that grab serial ports on their own; the user has to stop or
// configure them, which is different advice from "close the other program".
constexpr const char* kServices[] = {"ModemManager", "brltty", "gpsd"};

// All symlinks resolved; empty when the path leads nowhere.
std::string Canonical(const std::string& path)
{
    // With a null buffer, realpath allocates the result, which is freed once it has been copied.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string result = resolved;
    std::free(resolved);
    return result;
}

// The part of path below root (both canonical), or empty when it is not below.
std::string Below(const std::string& path, const std::string& root)
{
    // For root "/dev", the prefix is "/dev/" and "/dev/ttyS0" gives "ttyS0". The path "/dev"
    // itself gives empty, because the size test needs at least one character past the prefix.
    const std::string prefix = root == "/" ? root : root + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return {};
    return path.substr(prefix.size());
}

std::string ParentOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // "/sys/a/b" gives "/sys/a"; "/sys" and a path with no slash both give "/".
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::vector<std::string> ListDir(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    // Sorted so that results do not depend on readdir order; "first link" and pid order below rely
    // on this.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadLink(const std::string& path)
{
    char buffer[PATH_MAX];
    // readlink does not add a NUL, so the returned length bounds the string; a failure or an empty
    // result gives "".
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

// The node name from uevent's DEVNAME; the class entry name has '!' where
// the node name has '/'.
std::string NodeName(const std::string& classEntry, const std::string& entryName)
{
    std::ifstream in(classEntry + "/uevent");
    std::string line;
    while (std::getline(in, line))
    {
        // rfind at position 0 is a prefix test; 8 is the length of "DEVNAME=".
        if (line.rfind("DEVNAME=", 0) == 0)
            return TrimText(line.substr(8));
    }
    std::string name = entryName;
    std::replace(name.begin(), name.end(), '!', '/');
    return name;
}

std::string GroupName(gid_t gid)
{
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 4096);
    group entry{};
    group* found = nullptr;
    int err;
    // ERANGE means the buffer was too small, so it is doubled and the call repeated; any other
    // failure falls back to the numeric gid.
    while ((err = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (err == 0 && found && found->gr_name)
        return found->gr_name;
    return std::to_string(gid);
}

// The USB device the port hangs off: the nearest ancestor directory with
// both ids. Stops at the sysfs root so nothing outside it is read.
void ReadUsbDetails(const std::string& deviceDir, const std::string& sysTop, PortInfo& port)
{
    // The walk goes up one directory at a time while dir is still strictly below sysTop. ParentOf
    // ends at sysTop or "/", where Below is empty and the loop stops.
    for (std::string dir = deviceDir; !Below(dir, sysTop).empty(); dir = ParentOf(dir))
    {
        std::string vendor;
        std::string product;
        if (!ReadFirstLine(dir + "/idVendor", vendor) || !ReadFirstLine(dir + "/idProduct", product))
            continue;
        port.usbId = vendor + ":" + product;
        std::string productText;
        std::string maker;
        ReadFirstLine(dir + "/product", productText);
        ReadFirstLine(dir + "/manufacturer", maker);
        // The description is the product, the maker, or "product (maker)", depending on which
        // files had text.
        if (productText.empty())
            port.description = maker;
        else if (maker.empty())
            port.description = productText;
        else
            port.description = productText + " (" + maker + ")";
        return;
    }
}

void FindByIdLinks(const PortDiscoveryRoots& roots, std::vector<PortInfo>& ports)
{
    const std::string byIdDir = roots.dev + "/serial/by-id";
    std::map<std::string, std::string> linkOf; // canonical node -> first link
    for (const std::string& link : ListDir(byIdDir))
    {
        const std::string target = Canonical(byIdDir + "/" + link);
        if (!target.empty())
            linkOf.emplace(target, byIdDir + "/" + link);
    }
    for (PortInfo& port : ports)
    {
        const auto it = linkOf.find(Canonical(roots.dev + "/" + port.name));
        if (it != linkOf.end())
            port.byIdPath = it->second;
    }
}

bool AllDigits(const std::string& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads which processes have the ports open from their fd links. Only the
// processes this user may look into are seen; the links are read, never
// followed, so nothing is opened or stat'ed behind them.
void FindHolders(const PortDiscoveryRoots& roots, std::vector<PortInfo>& ports)
{
    std::map<std::string, PortInfo*> portOf; // node path as an fd link shows it
    for (PortInfo& port : ports)
    {
        // Ports this user cannot open are left out, so they never change from NoPermission to a
        // holder state.
        if (port.access == PortAccess::NoPermission)
            continue;
        const std::string path = roots.dev + "/" + port.name;
        portOf.emplace(path, &port);
        const std::string canonical = Canonical(path);
        // Both the plain and the resolved path are keys, since a process's fd link may show either
        // one.
        if (!canonical.empty())
            portOf.emplace(canonical, &port);
    }
    if (portOf.empty())
        return;

    std::vector<long> pids;
    for (const std::string& entry : ListDir(roots.proc))
    {
        // Fewer than 10 digits keeps std::stol within range.
        if (AllDigits(entry) && entry.size() < 10)
            pids.push_back(std::stol(entry));
    }
    std::sort(pids.begin(), pids.end());
    const long self = static_cast<long>(::getpid());
    for (long pid : pids)
    {
        // The program's own process is skipped so that a port it has open is not reported as held.
        if (pid == self)
            continue;
        const std::string pidDir = roots.proc + "/" + std::to_string(pid);
        for (const std::string& fd : ListDir(pidDir + "/fd"))
        {
            const auto it = portOf.find(ReadLink(pidDir + "/fd/" + fd));
            // Only Available ports take a holder, so the lowest pid found first stays the recorded
            // holder.
            if (it == portOf.end() || it->second->access != PortAccess::Available)
                continue;
            PortInfo& port = *it->second;
            ReadFirstLine(pidDir + "/comm", port.holder);
            port.holderPid = pid;
            const bool service = std::any_of(std::begin(kServices), std::end(kServices),
                                             [&](const char* s) { return port.holder == s; });
            port.access = service ? PortAccess::HeldByService : PortAccess::Busy;
        }
    }
}

} // namespace

std::vector<PortInfo> DiscoverPorts(const PortDiscoveryRoots& roots)
{
    std::vector<PortInfo> ports;
    // Without a resolvable sys root nothing is read and the list is empty.
    const std::string sysTop = Canonical(roots.sys);
    if (sysTop.empty())
        return ports;
    const std::string classDir = roots.sys + "/class/tty";
    for (const std::string& entry : ListDir(classDir))
    {
        const std::string entryDir = classDir + "/" + entry;
        // Virtual consoles and pseudo-terminals have no device behind them.
        const std::string device = Canonical(entryDir + "/device");
        if (device.empty())
            continue;
        // 8250 ports are registered whether or not a UART answers; type 0
        // (PORT_UNKNOWN) means none did.
        std::string type;
        // A missing type file keeps the port; only a type that reads exactly "0" drops it.
        if (ReadFirstLine(entryDir + "/type", type) && type == "0")
            continue;

        PortInfo port;
        port.name = NodeName(entryDir, entry);
        const std::string node = roots.dev + "/" + port.name;
        struct stat st;
        if (port.name.empty() || ::stat(node.c_str(), &st) != 0)
            continue; // no node to open (yet)
        port.group = GroupName(st.st_gid);
        // Only EACCES or EPERM mark the port NoPermission; other access failures leave its access
        // unchanged.
        if (::access(node.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM))
            port.access = PortAccess::NoPermission;
        ReadUsbDetails(device, sysTop, port);
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return a.name < b.name; });

    FindByIdLinks(roots, ports);
    FindHolders(roots, ports);
    return ports;
}

std::string ResolvePortName(const std::string& name, const PortDiscoveryRoots& roots)
{
    if (name.empty())
        return {};
    const std::string devTop = Canonical(roots.dev);
    if (devTop.empty())
        return {};
    // An absolute name is tried as it stands; a relative one is tried first under dev, then under
    // dev/serial/by-id. For example, "usb-X" that resolves to "/dev/ttyUSB0" gives "ttyUSB0".
    const std::vector<std::string> candidates =
        name.front() == '/'
            ? std::vector<std::string>{name}
            : std::vector<std::string>{roots.dev + "/" + name, roots.dev + "/serial/by-id/" + name};
    for (const std::string& candidate : candidates)
    {
        const std::string target = Canonical(candidate);
        struct stat st;
        // Unresolvable paths, paths that stat rejects, and directories are skipped. A target
        // outside the dev root also yields nothing.
        if (target.empty() || ::stat(target.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        const std::string relative = Below(target, devTop);
        if (!relative.empty())
            return relative;
    }
    return {};
}

std::string TrimText(const std::string& text)
{
    const char* const space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    // Text made only of spaces, tabs or line ends gives an empty string.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool ReadFirstLine(const std::string& path, std::string& value)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    std::getline(in, line);
    // Only a hard stream error fails. An empty file still returns true with an empty value.
    if (in.bad())
        return false;
    value = TrimText(line);
    return true;
}

} // namespace marvex
