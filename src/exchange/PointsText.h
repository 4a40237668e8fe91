#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace marvex
{

// An insert of a message of the exchange: a UTF-8 text or a number.
using PointsArg = std::variant<std::string_view, unsigned long long>;

// A text of the string table (res/StringTable.h) with its inserts, UTF-8 as
// the exchange's messages are.
std::string PointsText(unsigned id, std::initializer_list<PointsArg> args = {});

} // namespace marvex
