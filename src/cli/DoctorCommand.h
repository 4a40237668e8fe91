#pragma once

#include <string>

namespace marvex
{

// marvex-cli doctor: why connecting fails, one finding a line with the
// command that fixes it. port as given with -p (or MARVEX_PORT, or the stored
// one); storedBaud is the speed the settings ask for. 0 when an instrument
// answered, 1 otherwise.
int RunDoctor(const std::string& port, unsigned storedBaud);

} // namespace marvex
