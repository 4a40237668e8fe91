/*
 * Buffers reads and writes on a file descriptor through one 64 KiB vector. Loading hands out bytes
 * from m_nPos up to m_nEnd, and storing fills the buffer up to m_nEnd until Flush. The first errno
 * is kept in m_nError and stops all further transfer.
 */
#include "Archive.h"

#include "base/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace marvex
{

namespace
{
constexpr std::size_t kBufferSize = 1 << 16;
}

CArchive::CArchive(int fd, Mode mode) : m_fd(fd), m_mode(mode), m_buffer(kBufferSize) {}

CArchive::~CArchive()
{
    if (IsStoring())
        Flush();
}

std::size_t CArchive::Read(void* buffer, std::size_t count)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    // The buffer is refilled only once it is used up. An interrupted read is retried; a failing
    // one records errno and returns the bytes copied so far.
    while (done < count && m_nError == 0)
    {
        if (m_nPos == m_nEnd)
        {
            const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                m_nError = errno;
            if (n <= 0)
                break;
            m_nPos = 0;
            m_nEnd = static_cast<std::size_t>(n);
        }
        const std::size_t take = std::min(count - done, m_nEnd - m_nPos);
        std::memcpy(out + done, m_buffer.data() + m_nPos, take);
        m_nPos += take;
        done += take;
    }
    return done;
}

bool CArchive::Write(const void* bytes, std::size_t count)
{
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    while (count > 0 && m_nError == 0)
    {
        // A full buffer is written out before more is copied; a failed flush leaves the rest of
        // the input unwritten.
        if (m_nEnd == m_buffer.size() && !Flush())
            break;
        const std::size_t take = std::min(count, m_buffer.size() - m_nEnd);
        std::memcpy(m_buffer.data() + m_nEnd, in, take);
        m_nEnd += take;
        in += take;
        count -= take;
    }
    return m_nError == 0;
}

bool CArchive::Flush()
{
    if (!IsStoring())
        return m_nError == 0;
    if (m_nError == 0 && m_nEnd > 0)
    {
        // errno is cleared first so that a failure which leaves errno at 0 still records EIO.
        errno = 0;
        if (!WriteAll(m_fd, m_buffer.data(), m_nEnd))
            m_nError = errno != 0 ? errno : EIO;
    }
    m_nEnd = 0;
    return m_nError == 0;
}

std::uint64_t CArchive::GetLength() const
{
    struct stat st
    {
    };
    // The size of the whole file, not the bytes left to read; 0 when fstat fails.
    return ::fstat(m_fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

} // namespace marvex
