#pragma once

#include "base/Status.h"

#include <string>

namespace marvex
{

// The reason of a failure in the program's language, said once and without
// what it concerns or any number: for a message to a person that names the
// file or port in its own words.
std::u16string ErrorReason(const Error& error);

// The failure as one line: what it concerns, then the reason (the command
// line's error lines).
std::u16string FormatError(const Error& error);

// The technical side of a failure for a bug report, a trace or the details
// of a message box: the port or file, the status and the system's error
// with its number, e.g. "/dev/ttyUSB0: busy; errno 16 (EBUSY): устройство
// или ресурс занят". Empty for no failure.
std::u16string ErrorDetail(const Error& error);

} // namespace marvex
