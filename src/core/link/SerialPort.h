#pragma once

#include "ByteChannel.h"

#include <memory>
#include <string>
#include <vector>

#include <termios.h>

struct serial_struct;

namespace marvex
{

// Low latency of a serial driver (ASYNC_LOW_LATENCY): a USB adapter then
// hands over a reply at once rather than when its latency timer runs out,
// which a block protocol waiting for each reply pays on every block. The
// driver's own setting is given back afterwards.
class CLowLatency
{
public:
    // TIOCGSERIAL and TIOCSSERIAL; tests put a fake driver here.
    using SerialIoctl = int (*)(int fd, unsigned long request, serial_struct* info);
    static int SystemIoctl(int fd, unsigned long request, serial_struct* info);

    explicit CLowLatency(SerialIoctl ioctl = SystemIoctl) : m_ioctl(ioctl) {}

    // Asks the driver of fd for low latency. False when it has no such
    // setting (a pseudo-terminal) or will not take it: the port is then used
    // as it is, and that is no error.
    bool Take(int fd);
    // Gives the driver back the setting it had before Take, if Take changed it.
    void Restore(int fd);
    bool Taken() const { return m_bTaken; }
    // Whether Take switched it on (so Restore has something to give back).
    bool Changed() const { return m_bChanged; }
    // What came of it, for a trace: "yes", "no (...)".
    const std::string& Note() const { return m_note; }

private:
    SerialIoctl m_ioctl;
    bool m_bTaken = false;
    bool m_bChanged = false;
    std::string m_note = "no (not asked)";
};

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

    // Whether the driver took low latency at open, and a note on it.
    bool LowLatency() const { return m_lowLatency.Taken(); }
    const std::string& LowLatencyNote() const { return m_lowLatency.Note(); }

private:
    bool CancelRequested() const { return m_pCancel && m_pCancel->load(); }

    CSerialPort(int fd, std::string path);
    Status Fail(Status status, int sysError, unsigned detail = 0);

    int m_fd = -1;
    std::string m_path;
    termios m_savedTermios{};
    bool m_bSavedTermios = false;
    bool m_bGone = false;
    CLowLatency m_lowLatency;
    Error m_lastError;
    const std::atomic<bool>* m_pCancel = nullptr;
};

} // namespace marvex
