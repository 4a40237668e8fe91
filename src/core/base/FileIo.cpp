/*
 * Provides read and write loops over raw descriptors that retry after interrupts, and replaces
 * files atomically. ReplaceFile checks that the target is absent or a regular file, lets a
 * caller's fill callback write a hidden temporary beside it, applies permissions, syncs, then
 * renames the temporary over the target. Once the temporary exists, any failure unlinks it and
 * reports through the Error argument.
 */
#include "FileIo.h"

#include "TextCodec.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marvex
{
namespace fs = std::filesystem;

// Loops because write may take fewer bytes than asked; EINTR retries, and a zero or negative
// result fails.
bool WriteAll(int fd, const void* bytes, std::size_t count)
{
    const auto* p = static_cast<const char*>(bytes);
    while (count > 0)
    {
        const ssize_t n = ::write(fd, p, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Returns the bytes read, which are fewer than count only at end of file, or -1 on error.
long long ReadFull(int fd, void* buffer, std::size_t count)
{
    auto* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < count)
    {
        const ssize_t n = ::read(fd, p + got, count - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got);
}

// Rewinds first so the whole file is copied, and a short chunk marks the end; for example, 70000
// bytes go as 65536 then 4464.
bool CopyAll(int fromFd, int toFd)
{
    if (::lseek(fromFd, 0, SEEK_SET) != 0)
        return false;
    char buffer[65536];
    for (;;)
    {
        const long long n = ReadFull(fromFd, buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n > 0 && !WriteAll(toFd, buffer, static_cast<std::size_t>(n)))
            return false;
        if (n < static_cast<long long>(sizeof buffer))
            return true;
    }
}

namespace
{

mode_t NewFileMode(const fs::path& target)
{
    struct stat st
    {
    };
    // Permission bits only: content from elsewhere never inherits set-user-id.
    if (::stat(target.c_str(), &st) == 0)
        return st.st_mode & 0777;
    // umask can only be read by setting it, so it is restored at once; with a umask of 022 this
    // yields 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool CanReplaceFile(const fs::path& target, Error& error)
{
    struct stat st
    {
    };
    if (::lstat(target.c_str(), &st) != 0)
    {
        if (errno == ENOENT)
            return true;
        error = FileError(errno, target.string());
        return false;
    }
    // A dangling symlink is replaced like a missing file.
    if (S_ISLNK(st.st_mode) && ::stat(target.c_str(), &st) != 0)
    {
        if (errno == ENOENT)
            return true;
        error = FileError(errno, target.string());
        return false;
    }
    if (S_ISREG(st.st_mode))
        return true;
    error = Error{Status::NotRegular, 0, Subject::File, target.string(), 0};
    return false;
}

bool ReplaceFile(const fs::path& requested, const std::function<bool(int fd)>& fill, Error& error)
{
    if (!CanReplaceFile(requested, error))
        return false;
    // Through a symlink the file it names is replaced, and the link stays.
    fs::path target = requested;
    std::error_code ec;
    if (fs::is_symlink(requested, ec))
    {
        const fs::path resolved = fs::canonical(requested, ec);
        if (!ec)
            target = resolved;
    }
    // The temporary sits beside the target so the rename stays on one filesystem.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp = (folder / ("." + target.filename().string() + ".marvex-XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
    {
        error = FileError(errno, requested.string());
        return false;
    }
    // Cleared so that a fill which fails without setting errno or error reports EIO rather than a
    // stale code.
    errno = 0;
    bool ok = fill(fd);
    if (!ok && error.Ok())
        error = FileError(errno ? errno : EIO, requested.string());
    // mkostemp creates the file with mode 0600, so the intended mode is set here, and fsync puts
    // the content on disk before the rename exposes it.
    if (ok && (::fchmod(fd, NewFileMode(target)) != 0 || ::fsync(fd) != 0))
    {
        ok = false;
        error = FileError(errno, requested.string());
    }
    ::close(fd);
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0)
    {
        ok = false;
        error = FileError(errno, requested.string());
    }
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace marvex
