#pragma once

#include <cstdint>
#include <string>

namespace marvex
{

// One status for the whole core. The words for the user are made from the
// string table above this layer, never here.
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
    NotRegular,   // a folder, device or FIFO where a regular file must be
    NotOpen,      // no port is open
    Io,           // any other system error
    InvalidInput, // bad settings, arguments or file content
    OutOfMemory,
};

// What a failure concerns; the wording of a status depends on it.
enum class Subject : std::uint8_t
{
    Port,
    File,
};

// A failure as every layer reports it: what went wrong, the system's errno,
// what it concerns, and the id of a text that narrows the reason. Texts are
// made from it in one place (res/ErrorText).
struct Error
{
    Status status = Status::Success;
    int sysError = 0; // errno, 0 when none applies
    Subject subject = Subject::Port;
    std::string object;  // the port or file concerned, UTF-8
    unsigned detail = 0; // a string id, 0 when the status says enough

    bool Ok() const { return status == Status::Success; }
};

// A system error on a file.
Error FileError(int sysError, std::string object);

// The status a system error stands for.
Status StatusFromErrno(int err);

// True for failures after which the device cannot answer any more, so that
// repeating a command would only waste the user's time.
inline bool IsFatal(Status status)
{
    return status == Status::DeviceGone || status == Status::Io || status == Status::NotOpen;
}

// True for the instrument's side of a failure: no answer, or none that made
// sense or was accepted, in every attempt. The user's cancel outweighs it,
// since the user had stopped waiting for that answer anyway.
inline bool IsGiveUp(Status status)
{
    return status == Status::Timeout || status == Status::Protocol || status == Status::Refused;
}

// A name for logs and traces (English, never shown in a message).
const char* StatusName(Status status);

} // namespace marvex
