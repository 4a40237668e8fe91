#pragma once

#include <string>

namespace marvex
{

// One status for every byte-channel operation; the link keeps the last
// failure with its system error so that a caller can tell the user why.
enum class LinkStatus
{
    Success,
    Timeout,     // fewer bytes than asked arrived in time
    InvalidArgs, // bad settings: speed index, port name
    NotFound,    // no such device
    Access,      // permission denied
    Busy,        // another program holds the port
    LeftLocked,  // exclusive use is still set, but nobody holds the port
    NotSerial,   // the device is not a terminal
    NoDevice,    // the device vanished (unplugged, peer gone)
    Io,          // any other system error
    NotOpen,     // no port is open
    Corrupt,     // the instrument's answer was damaged
    Refused,     // the instrument answered but did not accept the command
};

struct LinkError
{
    LinkStatus status = LinkStatus::Success;
    int sysError = 0;   // errno, 0 when none applies
    std::string port;   // the device the failure concerns
    std::string detail; // extra words, UTF-8
};

// True for failures after which the device cannot answer any more, so that
// repeating a command would only waste the user's time.
inline bool IsFatal(LinkStatus status)
{
    return status == LinkStatus::NoDevice || status == LinkStatus::Io ||
           status == LinkStatus::NotOpen;
}

// One line in the program's language naming the port and the reason (UTF-8).
std::string FormatLinkError(const LinkError& error);

const char* LinkStatusName(LinkStatus status);

} // namespace marvex
