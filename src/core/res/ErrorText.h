#pragma once

#include "base/Status.h"

#include <string>

namespace marvex
{

// The reason of a failure in the program's language, without what it
// concerns: for a message that names the file or port itself.
std::u16string ErrorReason(const Error& error);

// The failure as one line: what it concerns, then the reason.
std::u16string FormatError(const Error& error);

} // namespace marvex
