// marvex-sim: plays the total station on a pseudo-terminal.
#include "SimInstrument.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

namespace
{

using namespace marvex::sim;

// Unread bytes below which a listing that does not end sends more.
constexpr std::size_t kStreamAhead = 128;
constexpr std::size_t kEntrySize = 16;

const char kUsage[] =
    "Usage: marvex-sim --mem DIR [--card DIR] [--baud BAUD] [--seed N] [--fault KIND[:ARGS]]...\n"
    "Plays a total station on a pseudo-terminal: prints the terminal's path as its\n"
    "first line, then serves the files of DIR (internal memory) and of the card\n"
    "folder (memory card) until SIGTERM or SIGINT.\n"
    "  --mem DIR     folder of the internal memory (storage area 0)\n"
    "  --card DIR    folder of the memory card (storage area 1; empty without it)\n"
    "  --baud BAUD   pace the line to BAUD bit/s, 11 bits a byte, both ways; what a\n"
    "                client sends with its line set to another speed is not heard\n"
    "  --seed N      seed for faults with a probability (default 1)\n"
    "  --fault SPEC  inject a fault, see below\n"
    "  -v            log each request on stderr\n"
    "  -h, --help    print this help and exit\n"
    "  --version     print the version and exit\n\n";

struct Options
{
    std::string memoryDir;
    std::optional<std::string> cardDir;
    long baud = 0;
    unsigned seed = 1;
    std::vector<FaultSpec> faults;
    bool verbose = false;
};

[[noreturn]] void UsageError(const std::string& message)
{
    std::fprintf(stderr, "marvex-sim: %s\n%s%s", message.c_str(), kUsage, FaultSyntaxHelp());
    std::exit(2);
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                UsageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h")
        {
            std::printf("%s%s", kUsage, FaultSyntaxHelp());
            std::exit(0);
        }
        else if (arg == "--version")
        {
            std::printf("marvex-sim %s\n", MARVEX_VERSION);
            std::exit(0);
        }
        else if (arg == "--mem")
            options.memoryDir = value();
        else if (arg == "--card")
            options.cardDir = value();
        else if (arg == "--baud")
        {
            const std::string text = value();
            char* end = nullptr;
            options.baud = std::strtol(text.c_str(), &end, 10);
            if (*end != '\0' || options.baud < 50 || options.baud > 4000000)
                UsageError("bad speed '" + text + "'");
        }
        else if (arg == "--seed")
        {
            const std::string text = value();
            char* end = nullptr;
            options.seed = static_cast<unsigned>(std::strtoul(text.c_str(), &end, 10));
            if (*end != '\0' || text.empty())
                UsageError("bad seed '" + text + "'");
        }
        else if (arg == "--fault")
        {
            FaultSpec fault;
            std::string error;
            if (!ParseFault(value(), fault, error))
                UsageError(error);
            options.faults.push_back(fault);
        }
        else if (arg == "-v")
            options.verbose = true;
        else
            UsageError("unknown option '" + arg + "'");
    }
    if (options.memoryDir.empty())
        UsageError("--mem DIR is required");
    for (const auto* dir : {&options.memoryDir, options.cardDir ? &*options.cardDir : nullptr})
        if (dir && !std::filesystem::is_directory(*dir))
            UsageError("not a folder: " + *dir);
    return options;
}

std::int64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SleepUntilNs(std::int64_t deadline)
{
    timespec ts{static_cast<time_t>(deadline / 1000000000),
                static_cast<long>(deadline % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR)
    {
    }
}

bool SignalPending(int signalFd)
{
    pollfd pfd{signalFd, POLLIN, 0};
    return poll(&pfd, 1, 0) > 0;
}

// Waits until the deadline; false when a signal came first.
bool WaitUntilNs(std::int64_t deadline, int signalFd)
{
    for (;;)
    {
        const std::int64_t left = deadline - NowNs();
        if (left <= 0)
            return true;
        pollfd pfd{signalFd, POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>((left + 999999) / 1000000));
        if (ready > 0)
            return false;
        if (ready < 0 && errno != EINTR)
            return true;
    }
}

bool InputWaiting(int fd)
{
    pollfd pfd{fd, POLLIN, 0};
    return poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN);
}

// Bytes sent to the client that it has not read yet.
// Whether the client set the line to the speed the instrument is paced at
// (always, when no speed was given or it has no terminal constant).
bool AtLineSpeed(int slave, long baud)
{
    static const std::pair<long, speed_t> kSpeeds[] = {
        {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
    };
    termios tio{};
    if (baud <= 0 || tcgetattr(slave, &tio) != 0)
        return true;
    for (const auto& [rate, constant] : kSpeeds)
        if (rate == baud)
            return cfgetospeed(&tio) == constant;
    return true;
}

std::size_t Unread(int slave)
{
    int queued = 0;
    if (ioctl(slave, FIONREAD, &queued) != 0 || queued < 0)
        return 0;
    return static_cast<std::size_t>(queued);
}

// Writes everything, waiting a little for a reader; a reply nobody takes is
// dropped. A signal ends the wait at once.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count, int signalFd)
{
    while (count > 0)
    {
        const ssize_t n = write(fd, bytes, count);
        if (n > 0)
        {
            bytes += n;
            count -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        pollfd fds[2] = {{fd, POLLOUT, 0}, {signalFd, POLLIN, 0}};
        if (poll(fds, 2, 1000) <= 0 || (fds[1].revents & POLLIN))
            return false;
    }
    return true;
}

// Line time is kept on absolute deadlines: relative sleeps of a fifth of a
// millisecond overshoot badly.
class CLinePacer
{
public:
    explicit CLinePacer(long baud) : m_byteNs(baud > 0 ? 11'000'000'000LL / baud : 0) {}

    bool Send(int fd, const std::vector<std::uint8_t>& reply, std::size_t requestBytes,
              int signalFd)
    {
        if (m_byteNs == 0)
            return WriteAll(fd, reply.data(), reply.size(), signalFd);
        // The request took its time on the line before the reply can start.
        m_lineFree = std::max(m_lineFree, NowNs() + std::int64_t(requestBytes) * m_byteNs);
        for (std::uint8_t byte : reply)
        {
            m_lineFree += m_byteNs;
            SleepUntilNs(m_lineFree);
            if (!WriteAll(fd, &byte, 1, signalFd) || SignalPending(signalFd))
                return false;
        }
        return true;
    }

private:
    std::int64_t m_byteNs;
    std::int64_t m_lineFree = 0;
};

std::string Hex(const std::uint8_t* bytes, std::size_t count)
{
    std::string text;
    char buffer[4];
    for (std::size_t i = 0; i < count && i < 16; ++i)
    {
        std::snprintf(buffer, sizeof buffer, "%02X ", bytes[i]);
        text += buffer;
    }
    if (count > 16)
        text += "...";
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);

    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    const int signalFd = signalfd(-1, &mask, SFD_CLOEXEC);

    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || signalFd < 0)
    {
        std::fprintf(stderr, "marvex-sim: cannot open a pseudo-terminal: %s\n",
                     std::strerror(errno));
        return 1;
    }
    const std::string slavePath = ptsname(master);
    // Holding the slave open keeps the master from hanging up between clients;
    // raw mode keeps the line discipline from echoing requests back at us.
    const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave < 0 || tcgetattr(slave, &tio) != 0)
    {
        std::fprintf(stderr, "marvex-sim: %s: %s\n", slavePath.c_str(), std::strerror(errno));
        return 1;
    }
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    CSimInstrument instrument(
        options.memoryDir,
        options.cardDir ? std::optional<std::filesystem::path>(*options.cardDir) : std::nullopt,
        options.seed);
    for (const FaultSpec& fault : options.faults)
        instrument.AddFault(fault);
    CLinePacer pacer(options.baud);

    std::printf("%s\n", slavePath.c_str());
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    bool pending = false;   // bytes came in since the line was last quiet
    bool streaming = false; // a listing that does not end is going out
    std::vector<std::uint8_t> reply;
    for (;;)
    {
        // A listing that does not end keeps only a little ahead of the
        // client, so that what it sends next is answered about as soon as
        // on a real line.
        const bool streamNow = streaming && Unread(slave) < kStreamAhead;
        pollfd fds[2] = {{master, POLLIN, 0}, {signalFd, POLLIN, 0}};
        // 100 ms of silence ends a partial frame or a discarded burst.
        const int timeout = streamNow ? 0 : streaming ? 10 : pending ? 100 : -1;
        const int ready = poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN)
            break;
        if (ready == 0 && streaming)
        {
            if (!streamNow)
                continue;
            reply.clear();
            instrument.ContinueStream(reply);
            // Entry by entry, so that a request cuts the stream short soon
            // even on a slow line; the rest of the batch is never sent.
            bool stopped = false;
            for (std::size_t at = 0; at < reply.size() && !InputWaiting(master); at += kEntrySize)
            {
                const auto from = reply.begin() + static_cast<std::ptrdiff_t>(at);
                const std::vector<std::uint8_t> entry(
                    from,
                    from + static_cast<std::ptrdiff_t>(std::min(kEntrySize, reply.size() - at)));
                if (!pacer.Send(master, entry, 0, signalFd))
                {
                    stopped = true;
                    streaming = false;
                    break;
                }
            }
            if (stopped && SignalPending(signalFd))
                break;
            continue;
        }
        if (ready == 0)
        {
            instrument.LineQuiet();
            pending = false;
            continue;
        }
        if (!(fds[0].revents & POLLIN))
        {
            if (fds[0].revents & (POLLHUP | POLLERR))
                usleep(10000);
            continue;
        }
        std::uint8_t buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        // A real instrument hears only noise from a line set to another
        // speed; the client's speed is the terminal's, which the pair shares.
        if (!AtLineSpeed(slave, options.baud))
        {
            if (options.verbose)
                std::fprintf(stderr, "marvex-sim: %zd bytes at another speed, not heard\n", n);
            continue;
        }
        pending = true;
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        reply.clear();
        instrument.Feed(buffer, static_cast<std::size_t>(n), now, reply);
        streaming = instrument.IsStreaming();
        const auto delay = instrument.TakeReplyDelay();
        if (options.verbose)
            std::fprintf(stderr, "marvex-sim: <- %s-> %zu bytes%s\n",
                         Hex(buffer, static_cast<std::size_t>(n)).c_str(), reply.size(),
                         delay.count() > 0 && !reply.empty() ? " (late)" : "");
        if (reply.empty())
            continue;
        // Requests that come in meanwhile wait in the terminal and are
        // answered afterwards, in order.
        if (delay.count() > 0 && !WaitUntilNs(NowNs() + delay.count() * 1000000, signalFd))
            break;
        if (!pacer.Send(master, reply, instrument.LastRequestSize(), signalFd))
        {
            if (SignalPending(signalFd))
                break;
            streaming = false;
        }
    }
    close(slave);
    close(master);
    return 0;
}
