#include "Status.h"

namespace marvex
{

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
    case Status::NotOpen: return "not open";
    case Status::Io: return "i/o error";
    case Status::InvalidInput: return "invalid input";
    case Status::OutOfMemory: return "out of memory";
    }
    return "unknown";
}

} // namespace marvex
