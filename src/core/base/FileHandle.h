/*
 * Owns a POSIX file descriptor and closes it on destruction; ownership moves but is never copied,
 * and -1 marks an empty handle.
 */
#pragma once

#include <unistd.h>

namespace marvex
{

// An open file descriptor that closes itself; invalid when -1.
class CFileHandle
{
public:
    CFileHandle() = default;
    explicit CFileHandle(int fd) : m_fd(fd) {}
    ~CFileHandle() { Close(); }
    CFileHandle(CFileHandle&& other) noexcept : m_fd(other.Release()) {}
    CFileHandle& operator=(CFileHandle&& other) noexcept
    {
        // Without this check a self-move would close the descriptor and then leave the handle at
        // -1.
        if (this != &other)
        {
            Close();
            m_fd = other.Release();
        }
        return *this;
    }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    int Get() const { return m_fd; }
    // The caller takes ownership, so nothing is closed here.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

} // namespace marvex
