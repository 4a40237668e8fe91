#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace marvex
{

// Writes everything, retrying short and interrupted writes.
bool WriteAll(int fd, const void* bytes, std::size_t count);

// Writes a file through a temporary file beside it and renames that over the
// target, so the target is replaced whole or not at all. fill writes to the
// descriptor it is given; a new file gets the usual mode, an existing one
// keeps its own. error gets the reason of a failure.
bool ReplaceFile(const std::filesystem::path& target, const std::function<bool(int fd)>& fill,
                 std::string& error);

} // namespace marvex
