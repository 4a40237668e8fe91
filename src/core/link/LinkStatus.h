#pragma once

#include "base/Status.h"

#include <string>

namespace marvex
{

// The link's last failure: its status, the system's errno and the device.
struct LinkError
{
    Status status = Status::Success;
    int sysError = 0;   // errno, 0 when none applies
    std::string port;   // the device the failure concerns
    std::string detail; // extra words, UTF-8
};

// One line in the program's language naming the port and the reason (UTF-8).
std::string FormatLinkError(const LinkError& error);

} // namespace marvex
