#pragma once

#include <string>
#include <vector>

namespace marvex
{

// Finds serial ports from sysfs and /dev alone. Nothing is opened: opening a
// port raises DTR, and opening a bound rfcomm node starts a Bluetooth call.

enum class PortAccess
{
    Available,
    NoPermission,
    Busy,
    HeldByService
};

struct PortInfo
{
    std::string name;        // relative to /dev, e.g. "ttyUSB0"
    std::string byIdPath;    // "/dev/serial/by-id/usb-..." when such a link leads here, else empty
    std::string usbId;       // idVendor:idProduct of the USB device above it, e.g. "0403:6001"
    std::string description; // product, then manufacturer: "FT232R USB UART (FTDI)"; may be empty
    PortAccess access = PortAccess::Available;
    std::string group;  // group of the device node; for NoPermission the group to join
    std::string holder; // for Busy/HeldByService: the holding process, when it can be seen
    long holderPid = 0; // and its process id
};

// Where the system trees are; tests point these at a fake tree.
struct PortDiscoveryRoots
{
    std::string sys = "/sys";
    std::string dev = "/dev";
    std::string proc = "/proc";
};

// Serial devices in name order; a port the user cannot open is still listed.
std::vector<PortInfo> DiscoverPorts(const PortDiscoveryRoots& roots = {});

// The /dev name (relative) that a port name or path leads to: a by-id path
// ("/dev/serial/by-id/usb-..."), a bare by-id name ("usb-..."), a plain name
// ("ttyUSB0") or a path under /dev. Empty when it leads to no node under /dev.
std::string ResolvePortName(const std::string& name, const PortDiscoveryRoots& roots = {});

// Text without its leading and trailing blanks and line ends.
std::string TrimText(const std::string& text);
// The first line of a sysfs attribute or /proc file, trimmed.
bool ReadFirstLine(const std::string& path, std::string& value);

} // namespace marvex
