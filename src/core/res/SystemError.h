#pragma once

#include <string>

namespace marvex
{

// The reason of a system error in the program's language, UTF-8, for a
// person: "нет такого файла или папки". The C library's own texts would put
// English words into Russian messages.
std::string SystemErrorText(int error);

// The same error for a bug report or a trace, with its number and symbol:
// "errno 2 (ENOENT): нет такого файла или папки".
std::string SystemErrorDetail(int error);

} // namespace marvex
