#pragma once

#include "ByteChannel.h"

#include <memory>
#include <string>
#include <vector>

#include <termios.h>

namespace marvex
{

// A serial device on POSIX termios, held for exclusive use (flock and
// TIOCEXCL) from Open to Close.
class CSerialPort final : public IByteChannel
{
public:
    // portName is relative to /dev (ttyUSB0, pts/3) or an absolute path.
    static std::unique_ptr<CSerialPort> Open(const std::string& portName, Error& error);
    static std::string DevicePath(const std::string& portName);

    // Gives the open port back as Close would (exclusive flag cleared, old
    // settings restored) without closing it; safe in a signal handler, for a
    // program that must end at once.
    static void ReleaseForExit() noexcept;

    ~CSerialPort() override;
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    Status Configure(unsigned baudRate) override;
    Status Read(std::uint8_t* buffer, std::size_t count, ReadTimeouts timeouts,
                std::size_t& got) override;
    Status Write(const std::uint8_t* bytes, std::size_t count, std::chrono::milliseconds timeout,
                 std::size_t& put) override;
    Status Purge(bool abort) override;
    void Sleep(std::chrono::milliseconds duration) override;
    bool Close() override;
    const Error& GetLastError() const override { return m_lastError; }
    void SetCancelFlag(const std::atomic<bool>* cancel) override { m_pCancel = cancel; }

private:
    bool CancelRequested() const { return m_pCancel && m_pCancel->load(); }

    CSerialPort(int fd, std::string path);
    Status Fail(Status status, int sysError, unsigned detail = 0);

    int m_fd = -1;
    std::string m_path;
    termios m_savedTermios{};
    bool m_bSavedTermios = false;
    bool m_bGone = false;
    Error m_lastError;
    const std::atomic<bool>* m_pCancel = nullptr;
};

} // namespace marvex
