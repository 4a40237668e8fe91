#include "SerialPort.h"

#include "res/StringTable.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace marvex
{
namespace
{

using Clock = std::chrono::steady_clock;
// How long a wait goes on before it looks at the cancel flag again.
constexpr int kCancelSliceMs = 40;

bool SpeedFor(unsigned baudRate, speed_t& speed)
{
    switch (baudRate)
    {
    case 4800: speed = B4800; return true;
    case 9600: speed = B9600; return true;
    case 19200: speed = B19200; return true;
    case 38400: speed = B38400; return true;
    case 57600: speed = B57600; return true;
    default: return false;
    }
}

// The port that is open now, for ReleaseForExit. Only one port is open at a
// time; the saved settings are written before the descriptor is published.
std::atomic<int> s_exitFd{-1};
termios s_exitTermios{};
std::atomic<bool> s_exitHasTermios{false};
// Low latency was switched on by us and must be switched off again.
std::atomic<bool> s_exitLowLatency{false};

int MillisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now() + std::chrono::microseconds(999));
    return left.count() < 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), INT_MAX));
}

// Whether any process holds a lock on the device, as the kernel lists locks
// ("1: FLOCK ADVISORY WRITE 1234 00:05:87 0 EOF"). When the list cannot be
// read, the answer is yes: the port is then reported busy as before.
bool IsLockHeld(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return true;
    std::ifstream locks("/proc/locks");
    if (!locks)
        return true;
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::string token;
    while (locks >> token)
        if (token == wanted)
            return true;
    return false;
}

} // namespace

int CLowLatency::SystemIoctl(int fd, unsigned long request, serial_struct* info)
{
    return ::ioctl(fd, request, info);
}

bool CLowLatency::Take(int fd)
{
    m_bTaken = false;
    m_bChanged = false;
    serial_struct info{};
    if (m_ioctl(fd, TIOCGSERIAL, &info) != 0)
    {
        // A pseudo-terminal or a driver without the setting: nothing to do.
        const int err = errno;
        m_note = err == ENOTTY || err == EINVAL ? "no (the driver has no such setting)"
                                                : "no (" + std::string(std::strerror(err)) + ")";
        return false;
    }
    if (info.flags & ASYNC_LOW_LATENCY)
    {
        m_bTaken = true;
        m_note = "yes (already set)";
        return true;
    }
    info.flags |= ASYNC_LOW_LATENCY;
    if (m_ioctl(fd, TIOCSSERIAL, &info) != 0)
    {
        m_note = "no (refused: " + std::string(std::strerror(errno)) + ")";
        return false;
    }
    // Some drivers accept the call and keep their own flags.
    serial_struct check{};
    if (m_ioctl(fd, TIOCGSERIAL, &check) != 0 || !(check.flags & ASYNC_LOW_LATENCY))
    {
        m_note = "no (the driver ignored it)";
        return false;
    }
    m_bTaken = true;
    m_bChanged = true;
    m_note = "yes";
    return true;
}

void CLowLatency::Restore(int fd)
{
    if (!m_bChanged)
        return;
    m_bChanged = false;
    m_bTaken = false;
    // Only our flag goes back: anything else may have been changed by others
    // since, and is theirs.
    serial_struct info{};
    if (m_ioctl(fd, TIOCGSERIAL, &info) != 0)
        return;
    info.flags &= ~ASYNC_LOW_LATENCY;
    m_ioctl(fd, TIOCSSERIAL, &info);
}

std::string CSerialPort::DevicePath(const std::string& portName)
{
    if (!portName.empty() && portName.front() == '/')
        return portName;
    return "/dev/" + portName;
}

std::unique_ptr<CSerialPort> CSerialPort::Open(const std::string& portName, Error& error)
{
    const std::string path = DevicePath(portName);
    error = Error{Status::Success, 0, Subject::Port, path, 0};
    auto fail = [&](Status status, int err) {
        error.status = status;
        error.sysError = err;
        return nullptr;
    };
    if (portName.empty())
        return fail(Status::NotFound, ENOENT);

    // Non-blocking so that a modem line without carrier cannot stall the open.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        const int err = errno;
        // Exclusive use refuses the open; whoever set it and still uses the
        // port also holds its lock.
        if (err == EBUSY && !IsLockHeld(path))
            return fail(Status::LeftLocked, err);
        return fail(StatusFromErrno(err), err);
    }
    if (!::isatty(fd))
    {
        ::close(fd);
        return fail(Status::NotSerial, ENOTTY);
    }
    // flock is what refuses a second opener even for root, who passes TIOCEXCL.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int err = errno;
        ::close(fd);
        return fail(err == EWOULDBLOCK ? Status::Busy : StatusFromErrno(err), err);
    }
    auto port = std::unique_ptr<CSerialPort>(new CSerialPort(fd, path));
    if (::tcgetattr(fd, &port->m_savedTermios) == 0)
        port->m_bSavedTermios = true;
    // Published before exclusive use is taken, so that a program ended at
    // any moment from here on can give it back.
    if (s_exitFd.load() < 0)
    {
        s_exitTermios = port->m_savedTermios;
        s_exitHasTermios.store(port->m_bSavedTermios);
        s_exitFd.store(fd);
    }
    ::ioctl(fd, TIOCEXCL);
    if (port->m_lowLatency.Take(fd) && s_exitFd.load() == fd)
        s_exitLowLatency.store(port->m_lowLatency.Changed());
    return port;
}

CSerialPort::CSerialPort(int fd, std::string path) : m_fd(fd), m_path(std::move(path))
{
    m_lastError.object = m_path;
}

CSerialPort::~CSerialPort()
{
    Close();
}

Status CSerialPort::Fail(Status status, int sysError, unsigned detail)
{
    m_lastError = Error{status, sysError, Subject::Port, m_path, detail};
    if (status == Status::DeviceGone)
        m_bGone = true;
    return status;
}

Status CSerialPort::Configure(unsigned baudRate)
{
    if (m_fd < 0)
        return Fail(Status::NotOpen, 0);
    speed_t speed = 0;
    if (!SpeedFor(baudRate, speed))
        return Fail(Status::InvalidInput, 0, IDS_SPEED_UNSUPPORTED);

    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        return Fail(StatusFromErrno(errno), errno);
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CRTSCTS);
    tio.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return Fail(StatusFromErrno(errno), errno);

    // tcsetattr succeeds if any one change took; read back what the driver kept.
    termios actual{};
    if (::tcgetattr(m_fd, &actual) != 0)
        return Fail(StatusFromErrno(errno), errno);
    const tcflag_t mask = CSIZE | CSTOPB | PARENB | CRTSCTS;
    if ((actual.c_cflag & mask) != (tio.c_cflag & mask) || ::cfgetospeed(&actual) != speed)
        return Fail(Status::Io, EINVAL, IDS_LINE_SETTINGS_REFUSED);

    // Bytes that arrived before raw mode are mangled.
    ::tcflush(m_fd, TCIOFLUSH);

    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(m_fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
        return Fail(StatusFromErrno(errno), errno);
    return Status::Success;
}

Status CSerialPort::Read(std::uint8_t* buffer, std::size_t count, ReadTimeouts timeouts,
                         std::size_t& got)
{
    got = 0;
    if (m_fd < 0)
        return Fail(Status::NotOpen, 0);
    if (m_bGone)
        return Fail(Status::DeviceGone, m_lastError.sysError);
    const auto start = Clock::now();
    const auto totalDeadline = start + timeouts.total;
    auto lastByte = start;
    while (got < count)
    {
        if (CancelRequested())
            return Fail(Status::Cancelled, 0);
        auto deadline = totalDeadline;
        if (got > 0)
            deadline = std::min(deadline, lastByte + timeouts.interval);
        // Waits are cut short so that a cancel is seen while the line is silent.
        const int waitMs = std::min(MillisecondsUntil(deadline), kCancelSliceMs);
        pollfd pfd{m_fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, waitMs);
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            return Fail(StatusFromErrno(errno), errno);
        }
        if (ready == 0)
        {
            // A cancel that came during the last slice is why the wait ended.
            if (Clock::now() >= deadline)
                return Fail(CancelRequested() ? Status::Cancelled : Status::Timeout, 0);
            continue;
        }
        if (pfd.revents & POLLNVAL)
            return Fail(Status::DeviceGone, EBADF);
        if (pfd.revents & POLLIN)
        {
            const ssize_t n = ::read(m_fd, buffer + got, count - got);
            if (n > 0)
            {
                got += static_cast<std::size_t>(n);
                lastByte = Clock::now();
                continue;
            }
            if (n == 0)
                return Fail(Status::DeviceGone, EIO);
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return Fail(StatusFromErrno(errno), errno);
        }
        // Hang-up or error without data: the device is gone.
        return Fail(Status::DeviceGone, EIO);
    }
    return Status::Success;
}

Status CSerialPort::Write(const std::uint8_t* bytes, std::size_t count,
                          std::chrono::milliseconds timeout, std::size_t& put)
{
    put = 0;
    if (m_fd < 0)
        return Fail(Status::NotOpen, 0);
    if (m_bGone)
        return Fail(Status::DeviceGone, m_lastError.sysError);
    const auto deadline = Clock::now() + timeout;
    while (put < count)
    {
        const ssize_t n = ::write(m_fd, bytes + put, count - put);
        if (n > 0)
        {
            put += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return Fail(StatusFromErrno(errno), errno);
        if (CancelRequested())
            return Fail(Status::Cancelled, 0);
        pollfd pfd{m_fd, POLLOUT, 0};
        const int ready = ::poll(&pfd, 1, std::min(MillisecondsUntil(deadline), kCancelSliceMs));
        if (ready < 0 && errno != EINTR)
            return Fail(StatusFromErrno(errno), errno);
        if (ready == 0 && Clock::now() >= deadline)
            return Fail(CancelRequested() ? Status::Cancelled : Status::Timeout, 0);
        if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return Fail(Status::DeviceGone, EIO);
    }
    return Status::Success;
}

Status CSerialPort::Purge(bool /*abort*/)
{
    // Transfers are never left pending here, so there is nothing to abort.
    if (m_fd < 0)
        return Fail(Status::NotOpen, 0);
    if (::tcflush(m_fd, TCIOFLUSH) != 0)
        return Fail(StatusFromErrno(errno), errno);
    return Status::Success;
}

void CSerialPort::Sleep(std::chrono::milliseconds duration)
{
    const auto end = Clock::now() + duration;
    while (!CancelRequested())
    {
        const auto now = Clock::now();
        if (now >= end)
            return;
        std::this_thread::sleep_for(
            std::min<Clock::duration>(end - now, std::chrono::milliseconds(kCancelSliceMs)));
    }
}

bool CSerialPort::Close()
{
    if (m_fd < 0)
        return false;
    // TIOCEXCL outlives the close on a pseudo-terminal and would refuse our
    // own next open.
    ::ioctl(m_fd, TIOCNXCL);
    if (m_bSavedTermios && !m_bGone)
        ::tcsetattr(m_fd, TCSANOW, &m_savedTermios);
    if (!m_bGone)
        m_lowLatency.Restore(m_fd);
    if (s_exitFd.load() == m_fd)
        s_exitLowLatency.store(false);
    // Only now: a program ended before this line still gives the port back.
    int expected = m_fd;
    s_exitFd.compare_exchange_strong(expected, -1);
    // Linux releases the descriptor even when close reports an error.
    ::close(m_fd);
    m_fd = -1;
    return true;
}

void CSerialPort::ReleaseForExit() noexcept
{
    const int fd = s_exitFd.exchange(-1);
    if (fd < 0)
        return;
    ::ioctl(fd, TIOCNXCL);
    if (s_exitHasTermios.load())
        ::tcsetattr(fd, TCSANOW, &s_exitTermios);
    // ioctl is safe in a signal handler; the flag goes back as Close gives it.
    serial_struct info{};
    if (s_exitLowLatency.exchange(false) && ::ioctl(fd, TIOCGSERIAL, &info) == 0)
    {
        info.flags &= ~ASYNC_LOW_LATENCY;
        ::ioctl(fd, TIOCSSERIAL, &info);
    }
}

} // namespace marvex
