#pragma once

#include "link/InstrumentLink.h"

#include <filesystem>

namespace marvex
{

class CFileManager;

// get --all: every file of both storage areas, byte for byte, into a new
// folder dest/marvex-YYYYMMDD-HHMMSS/{mem,card}/ with a SHA256SUMS file that
// sha256sum -c accepts. The folder's path goes to standard output; what
// failed, one line a file, then a summary line, to standard error. userArea
// is selected again at the end. Returns the exit status.
int BackupAll(CFileManager& fm, const std::filesystem::path& dest,
              StorageArea userArea = StorageArea::InternalMemory);

} // namespace marvex
