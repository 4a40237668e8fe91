#pragma once

#include "base/FileHandle.h"
#include "base/FileIo.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace marvex
{

// A name from the instrument that cannot leave its folder when made a path:
// not empty, not "." or "..", no "/", "\" or control characters.
bool IsSafeInstrumentName(std::string_view name);

// The instrument name (code page 866) for a PC file name: refused when the
// code page lacks a character or when the 8.3 form would cut it into another
// name.
bool MakeInstrumentName(std::u16string_view fileName, std::string& name);

struct NulScan
{
    bool found = false;
    std::uint64_t firstOffset = 0; // of the first NUL byte
    std::uint64_t lostBytes = 0;   // from each block's first NUL to its end
};

// Looks for NUL bytes in the first length bytes of a file, cut into blocks
// of blockSize: a NUL ends a block's text on the wire.
bool ScanForNul(const std::filesystem::path& path, std::uint64_t length, std::size_t blockSize,
                NulScan& scan, Error& error);

// The per-user cache folder: under $XDG_RUNTIME_DIR when set, else in the
// temporary folder with the user id in its name.
std::filesystem::path DefaultCacheDir(std::u16string_view title);

// Creates the folder with mode 0700 or accepts an existing one that is a real
// folder (no symlink) of this user, closed to others. error says why.
bool PreparePrivateDir(const std::filesystem::path& dir, Error& error);

// Opens for reading and writing, created or emptied; never through a symlink.
CFileHandle CreatePrivateFile(const std::filesystem::path& path);

// Copies from a descriptor's start to target through a temporary file beside
// it, so that the target is replaced whole or not at all.
bool CopyToTarget(int fromFd, const std::filesystem::path& target, Error& error);

// Creates a new file for the kept part of a download beside base: base.part,
// or base.1.part, base.2.part, ... when the name is taken. Made with O_EXCL,
// so no existing file, a symlink or one that appears meanwhile among them, is
// ever opened or replaced. created gets the name made, or the one that
// failed; error the reason of a failure.
CFileHandle CreatePartFile(const std::filesystem::path& base, std::filesystem::path& created,
                           Error& error);

// Copies a PC file into a fresh private file and leaves it open at its start.
CFileHandle CopyFromLocal(const std::filesystem::path& source, const std::filesystem::path& copy,
                          Error& error);

// Writes the bytes to path through a temporary file beside it, so that the
// file is replaced whole or not at all.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, Error& error);

} // namespace marvex
