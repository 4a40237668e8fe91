/*
 * Local-disk helpers for instrument transfers. They check names the instrument can take, scan a
 * local file for NUL bytes block by block, and set up a private cache folder and private files.
 * They also replace targets through ReplaceFile, open numbered .part files without ever
 * overwriting one, and make a private, rewound copy of a local file. Each function that can fail
 * reports a FileError or status in its Error argument.
 */
#include "LocalFiles.h"

#include "base/FileIo.h"
#include "base/TextCodec.h"
#include "link/InstrumentLink.h"
#include "res/StringTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace marvex
{
namespace fs = std::filesystem;

// Bytes from 0x80 up pass, since names are code-page text. Only empty, dot names, control bytes,
// DEL and both slashes are refused.
bool IsSafeInstrumentName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

// name is written only on success. The name must encode without loss, fit kMaxNameLength, pass
// IsSafeInstrumentName and survive the round trip through the wire form unchanged.
bool MakeInstrumentName(std::u16string_view fileName, std::string& name)
{
    bool lossless = false;
    const std::string encoded = CTextLocale().Encode(fileName, '?', &lossless);
    if (!lossless || encoded.size() > CInstrumentLink::kMaxNameLength ||
        !IsSafeInstrumentName(encoded))
        return false;
    // The wire form keeps 8 + 3 characters; whatever it would drop or change
    // would make another name.
    if (CInstrumentLink::FromWireName(CInstrumentLink::ToWireName(encoded)) != encoded)
        return false;
    name = encoded;
    return true;
}

bool ScanForNul(const fs::path& path, std::uint64_t length, std::size_t blockSize, NulScan& scan,
                Error& error)
{
    // Reset first, so a failed or clean scan never shows an earlier result.
    scan = NulScan{};
    CFileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsValid())
    {
        error = FileError(errno, path.string());
        return false;
    }
    std::vector<char> block(blockSize);
    for (std::uint64_t offset = 0; offset < length; offset += blockSize)
    {
        const long long read = ReadFull(file.Get(), block.data(), blockSize);
        if (read < 0)
        {
            error = FileError(errno, path.string());
            return false;
        }
        const auto got = static_cast<std::size_t>(read);
        // Only the first NUL in a block counts. From it, the rest of the block is counted as lost.
        // Example with 128-byte blocks: a NUL at 100 in the second block gives firstOffset 228 and
        // 28 lost bytes.
        const std::size_t text = static_cast<std::size_t>(
            std::find(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got), '\0') -
            block.begin());
        if (text < got)
        {
            if (!scan.found)
                scan.firstOffset = offset + text;
            scan.found = true;
            scan.lostBytes += blockSize - text;
        }
        // A short read ends the scan before length is reached.
        if (got < blockSize)
            break;
    }
    return true;
}

fs::path DefaultCacheDir(std::u16string_view title)
{
    const std::string name = ToUtf8(title);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute XDG_RUNTIME_DIR is used. The fallback under TMPDIR or /tmp adds the
    // effective user id, so users get different folders.
    if (runtime && runtime[0] == '/')
        return fs::path(runtime) / name;
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = tmp && tmp[0] == '/' ? fs::path(tmp) : fs::path("/tmp");
    return base / (name + "-" + std::to_string(::geteuid()));
}

bool PreparePrivateDir(const fs::path& dir, Error& error)
{
    // An existing path is accepted here; the checks below decide whether it will do.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    {
        error = FileError(errno, dir.string());
        return false;
    }
    // Check what is there now without following a link planted in its place.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        const int err = errno;
        error = err == ELOOP || err == ENOTDIR
                    ? Error{Status::NotRegular, 0, Subject::File, dir.string(), IDS_NOT_A_FOLDER}
                    : FileError(err, dir.string());
        return false;
    }
    struct stat st
    {
    };
    // The folder must be owned by the effective user. Any group or other permission bits are
    // removed through the open descriptor, so the folder checked is the one changed.
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 077) != 0)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!ok)
        error = Error{Status::Permission, 0, Subject::File, dir.string(), IDS_FOLDER_NOT_PRIVATE};
    return ok;
}

CFileHandle CreatePrivateFile(const fs::path& path)
{
    // Truncates an existing file; a link in the last path component makes the open fail.
    return CFileHandle(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
}

bool CopyToTarget(int fromFd, const fs::path& target, Error& error)
{
    return ReplaceFile(
        target, [&](int to) { return CopyAll(fromFd, to); }, error);
}

bool WriteFileAtomically(const fs::path& path, std::string_view bytes, Error& error)
{
    return ReplaceFile(
        path, [&](int to) { return WriteAll(to, bytes.data(), bytes.size()); }, error);
}

// Tries base.part, then base.1.part up to base.999.part. O_EXCL means an existing file is never
// reused. On failure, created holds the last path tried, for the message.
CFileHandle CreatePartFile(const fs::path& base, fs::path& created, Error& error)
{
    // Enough for any folder a person keeps parts in; beyond, a name is refused
    // rather than searched for without end.
    constexpr unsigned kMaxTries = 1000;
    for (unsigned n = 0; n < kMaxTries; ++n)
    {
        fs::path path = base;
        path += n == 0 ? std::string(".part") : "." + std::to_string(n) + ".part";
        CFileHandle file(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file.IsValid())
        {
            created = std::move(path);
            return file;
        }
        if (errno != EEXIST || n + 1 == kMaxTries)
        {
            error = FileError(errno, path.string());
            created = std::move(path);
            return {};
        }
    }
    return {};
}

CFileHandle CopyFromLocal(const fs::path& source, const fs::path& copy, Error& error)
{
    CFileHandle from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st
    {
    };
    if (!from.IsValid() || ::fstat(from.Get(), &st) != 0)
    {
        error = FileError(errno, source.string());
        return {};
    }
    if (!S_ISREG(st.st_mode))
    {
        error = S_ISDIR(st.st_mode)
                    ? FileError(EISDIR, source.string())
                    : Error{Status::NotRegular, 0, Subject::File, source.string(), 0};
        return {};
    }
    CFileHandle to = CreatePrivateFile(copy);
    // The private copy is rewound to its start, so the caller reads it from the beginning. An
    // errno of 0 is reported as EIO.
    if (!to.IsValid() || !CopyAll(from.Get(), to.Get()) || ::lseek(to.Get(), 0, SEEK_SET) != 0)
    {
        error = FileError(errno ? errno : EIO, source.string());
        return {};
    }
    return to;
}

} // namespace marvex
