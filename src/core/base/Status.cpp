/*
 * Maps errno values onto the core's Status and names each status for logs. FileError starts from
 * StatusFromErrno and then turns the device-only outcomes into Io.
 */
#include "Status.h"

#include <cerrno>

namespace marvex
{

Status StatusFromErrno(int err)
{
    // Values not listed, such as ENOSPC, fall to Io, which IsFatal counts as fatal.
    switch (err)
    {
    case ENOENT:
    case ENOTDIR: return Status::NotFound;
    case EACCES:
    case EPERM: return Status::Permission;
    case EBUSY:
    case EWOULDBLOCK: return Status::Busy;
    case ENOTTY: return Status::NotSerial;
    case EIO:
    case ENXIO:
    case ENODEV: return Status::DeviceGone;
    case ENOMEM: return Status::OutOfMemory;
    default: return Status::Io;
    }
}

Error FileError(int sysError, std::string object)
{
    // For example, EIO maps to DeviceGone here and then becomes Io, while ENOENT stays NotFound.
    Status status = StatusFromErrno(sysError);
    // On a file these are plain input/output failures, not a lost device.
    if (status == Status::DeviceGone || status == Status::NotSerial)
        status = Status::Io;
    return Error{status, sysError, Subject::File, std::move(object), 0};
}

const char* StatusName(Status status)
{
    switch (status)
    {
    case Status::Success: return "success";
    case Status::Cancelled: return "cancelled";
    case Status::Timeout: return "timeout";
    case Status::Protocol: return "protocol error";
    case Status::Refused: return "refused";
    case Status::DeviceGone: return "device gone";
    case Status::Permission: return "permission denied";
    case Status::Busy: return "busy";
    case Status::LeftLocked: return "left locked";
    case Status::NotFound: return "not found";
    case Status::NotSerial: return "not a serial device";
    case Status::NotRegular: return "not a regular file";
    case Status::NotOpen: return "not open";
    case Status::Io: return "i/o error";
    case Status::InvalidInput: return "invalid input";
    case Status::OutOfMemory: return "out of memory";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

} // namespace marvex
