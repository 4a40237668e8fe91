#pragma once

namespace marvex
{

// One status for the whole core. What failed and the system's errno travel
// beside it (see LinkError); the words for the user are made from the string
// table, not here.
enum class Status
{
    Success,
    Cancelled,    // the user stopped it
    Timeout,      // fewer bytes than asked arrived in time
    Protocol,     // the instrument's answer was damaged or made no sense
    Refused,      // the instrument answered but did not accept the command
    DeviceGone,   // the device vanished (unplugged, peer gone)
    Permission,   // permission denied
    Busy,         // another program holds it
    LeftLocked,   // exclusive use is still set, but nobody holds the port
    NotFound,     // no such file or device
    NotSerial,    // the device is not a terminal
    NotOpen,      // no port is open
    Io,           // any other system error
    InvalidInput, // bad settings or arguments: speed index, port name
    OutOfMemory,
};

// True for failures after which the device cannot answer any more, so that
// repeating a command would only waste the user's time.
inline bool IsFatal(Status status)
{
    return status == Status::DeviceGone || status == Status::Io || status == Status::NotOpen;
}

// A name for logs and traces (English, never shown in a message).
const char* StatusName(Status status);

} // namespace marvex
