/*
 * Turns an Error into text for people: a reason taken from the string table, a one-line form that
 * puts the port or file name before the reason, and a technical detail built from the status name
 * and the system's error. For a file the reason is the first of three sources that is set: the
 * error's own detail text, then the system's error text, then a text chosen by status. For a port
 * the reason is always the status text, with the detail text added in parentheses when there is
 * one.
 */
#include "ErrorText.h"

#include "StringTable.h"
#include "SystemError.h"
#include "base/TextCodec.h"

namespace marvex
{
namespace
{

// Picks the string id for a port failure from the status. NotFound is split by whether a port was
// named: an empty object means no port was chosen, so it reads as "no port" rather than "device
// not found". NotSerial and NotRegular share one text.
unsigned PortStatusText(const Error& error)
{
    switch (error.status)
    {
    case Status::Success: return IDS_ERR_NONE;
    case Status::Timeout: return IDS_ERR_TIMEOUT;
    case Status::InvalidInput: return IDS_ERR_BAD_SETTINGS;
    case Status::NotFound: return error.object.empty() ? IDS_NO_PORT : IDS_ERR_DEVICE_NOT_FOUND;
    case Status::Permission: return IDS_ERR_PORT_PERMISSION;
    case Status::Busy: return IDS_ERR_PORT_BUSY;
    case Status::LeftLocked: return IDS_ERR_LEFT_LOCKED;
    case Status::NotSerial: return IDS_ERR_NOT_SERIAL;
    case Status::NotRegular: return IDS_ERR_NOT_SERIAL;
    case Status::DeviceGone: return IDS_ERR_DEVICE_GONE;
    case Status::Io: return IDS_ERR_IO;
    case Status::NotOpen: return IDS_ERR_NOT_OPEN;
    case Status::Protocol: return IDS_ERR_PROTOCOL;
    case Status::Refused: return IDS_ERR_REFUSED;
    case Status::Cancelled: return IDS_ERR_CANCELLED;
    case Status::OutOfMemory: return IDS_ERR_NO_MEMORY;
    }
    // The switch has no default, so a status value it does not list reaches here and reads as an
    // I/O error.
    return IDS_ERR_IO;
}

// Only Success, NotRegular, OutOfMemory, Cancelled and InvalidInput have texts of their own for a
// file; every other status reads as an I/O error.
unsigned FileStatusText(Status status)
{
    switch (status)
    {
    case Status::Success: return IDS_ERR_NONE;
    case Status::NotRegular: return IDS_TARGET_NOT_REGULAR;
    case Status::OutOfMemory: return IDS_ERR_NO_MEMORY;
    case Status::Cancelled: return IDS_ERR_CANCELLED;
    case Status::InvalidInput: return IDS_ERR_BAD_CONTENT;
    default: return IDS_ERR_IO;
    }
}

} // namespace

std::u16string ErrorReason(const Error& error)
{
    // Order matters: a detail id beats the system error, which beats the status, so a set detail
    // hides the errno text from the reason.
    if (error.subject == Subject::File)
    {
        // The system's words are the most precise for a file.
        if (error.detail != 0)
            return std::u16string(LoadString(error.detail));
        if (error.sysError != 0)
            return FromUtf8(SystemErrorText(error.sysError));
        return std::u16string(LoadString(FileStatusText(error.status)));
    }
    // For a port the status says what happened and what to do; the system's
    // words would only say it again ("порт занят: устройство занято"), so
    // they go to the details. A detail of ours narrows the status.
    std::u16string reason(LoadString(PortStatusText(error)));
    // The detail narrows the status text rather than replacing it, e.g. "status text (detail
    // text)".
    if (error.detail != 0)
        reason += u" (" + std::u16string(LoadString(error.detail)) + u")";
    return reason;
}

std::u16string FormatError(const Error& error)
{
    std::u16string reason = ErrorReason(error);
    // With no object the reason stands alone, with no leading ": ".
    return error.object.empty() ? reason : FromUtf8(error.object) + u": " + reason;
}

std::u16string ErrorDetail(const Error& error)
{
    // A successful Error gives an empty detail, so a message box can leave its details part out.
    if (error.Ok())
        return {};
    std::string detail = error.object.empty() ? std::string() : error.object + ": ";
    detail += StatusName(error.status);
    // The system's error is added only when it is nonzero; with no object and no errno the result
    // is just the status name.
    if (error.sysError != 0)
        detail += "; " + SystemErrorDetail(error.sysError);
    return FromUtf8(detail);
}

} // namespace marvex
