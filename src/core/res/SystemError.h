#pragma once

#include <string>

namespace marvex
{

// The reason of a system error in the program's language, UTF-8, with its
// number kept for a bug report: "нет такого файла или папки (errno 2)". The C
// library's own texts would put English words into Russian messages.
std::string SystemErrorText(int error);

} // namespace marvex
