#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "Status.h"

namespace marvex
{

// Writes everything, retrying short and interrupted writes.
bool WriteAll(int fd, const void* bytes, std::size_t count);
// Reads until count bytes came or the file ended, retrying short and
// interrupted reads; the bytes read, or -1 with errno set.
long long ReadFull(int fd, void* buffer, std::size_t count);
// Copies a descriptor from its start to the end onto another.
bool CopyAll(int fromFd, int toFd);

// Whether target may be replaced: it does not exist, or it is a regular file
// or a symlink to one. A device node, a FIFO or a folder is never replaced by
// a regular file. error gets the reason.
bool CanReplaceFile(const std::filesystem::path& target, Error& error);

// Writes a file through a temporary file beside it and renames that over the
// target, so the target is replaced whole or not at all. fill writes to the
// descriptor it is given; a new file gets the usual mode, an existing one
// keeps its own; a symlink to a file is followed and the file replaced. A
// target that CanReplaceFile refuses is left alone. error gets the reason of
// a failure.
// fill may set error itself; otherwise errno at its failure is the reason.
bool ReplaceFile(const std::filesystem::path& target, const std::function<bool(int fd)>& fill,
                 Error& error);

} // namespace marvex
