// Low latency of the serial driver: asked for on open, given back on close,
// and a port that has no such setting used as it is.
#include "link/SerialPort.h"
#include "link/TraceChannel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/serial.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace marvex
{
namespace
{

// One driver's serial_struct, and what the code under test did to it.
struct FakeDriver
{
    int flags = 0;
    int getError = 0;   // errno for TIOCGSERIAL, 0: works
    int setError = 0;   // errno for TIOCSSERIAL
    bool ignoresSet = false;
};
std::vector<unsigned long> g_calls;
FakeDriver g_driver;

int FakeIoctl(int /*fd*/, unsigned long request, serial_struct* info)
{
    g_calls.push_back(request);
    if (request == TIOCGSERIAL)
    {
        if (g_driver.getError != 0)
        {
            errno = g_driver.getError;
            return -1;
        }
        *info = serial_struct{};
        info->flags = g_driver.flags;
        return 0;
    }
    if (g_driver.setError != 0)
    {
        errno = g_driver.setError;
        return -1;
    }
    if (!g_driver.ignoresSet)
        g_driver.flags = info->flags;
    return 0;
}

TEST(LowLatency, TakenFromTheDriverAndGivenBack)
{
    const int kOther = ASYNC_SKIP_TEST; // a flag of the driver's own
    struct Case
    {
        const char* name;
        FakeDriver driver;
        bool taken;
        const char* note;
        int flagsWhileOpen;
        int flagsAfterClose;
    };
    const Case cases[] = {
        {"off before", {kOther}, true, "yes", kOther | ASYNC_LOW_LATENCY, kOther},
        {"on before", {kOther | ASYNC_LOW_LATENCY}, true, "yes (already set)",
         kOther | ASYNC_LOW_LATENCY, kOther | ASYNC_LOW_LATENCY},
        {"pseudo-terminal", {0, ENOTTY}, false, "no (the driver has no such setting)", 0, 0},
        {"no serial_struct", {0, EINVAL}, false, "no (the driver has no such setting)", 0, 0},
        {"refused", {kOther, 0, EPERM}, false, nullptr, kOther, kOther},
        {"ignored", {kOther, 0, 0, true}, false, "no (the driver ignored it)", kOther, kOther},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_driver = c.driver;
        CLowLatency latency(FakeIoctl);
        EXPECT_EQ(latency.Take(3), c.taken);
        EXPECT_EQ(latency.Taken(), c.taken);
        if (c.note)
        {
            EXPECT_EQ(latency.Note(), c.note);
        }
        else
        {
            EXPECT_EQ(latency.Note().rfind("no (refused: ", 0), 0u) << latency.Note();
        }
        EXPECT_EQ(g_driver.flags, c.flagsWhileOpen);

        // Meanwhile someone else changes another flag: that stays theirs.
        g_driver.flags ^= ASYNC_SPD_HI;
        g_calls.clear();
        latency.Restore(3);
        EXPECT_EQ(g_driver.flags, c.flagsAfterClose ^ ASYNC_SPD_HI);
        // Only a change of ours is given back, and only once.
        EXPECT_EQ(g_calls.empty(), !(c.flagsWhileOpen != c.flagsAfterClose));
        g_calls.clear();
        latency.Restore(3);
        EXPECT_TRUE(g_calls.empty());
    }
}

// A pseudo-terminal has no serial driver behind it: the port opens and works
// as before, and the trace says low latency was not taken.
TEST(LowLatency, PseudoTerminalIsUsedAsItIs)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);

    Error error;
    auto port = CSerialPort::Open(slave, error);
    ASSERT_NE(port, nullptr) << StatusName(error.status);
    EXPECT_TRUE(error.Ok());
    EXPECT_FALSE(port->LowLatency());
    EXPECT_EQ(port->LowLatencyNote(), "no (the driver has no such setting)");

    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* log = ::open_memstream(&text, &size);
    ASSERT_NE(log, nullptr);
    {
        CTraceChannel trace(std::move(port), log);
        EXPECT_EQ(trace.Configure(9600), Status::Success);
        const std::uint8_t byte = 0x88;
        std::size_t put = 0;
        EXPECT_EQ(trace.Write(&byte, 1, std::chrono::milliseconds(500), put), Status::Success);
        EXPECT_TRUE(trace.Close());
    }
    std::fclose(log);
    const std::string traced(text, size);
    std::free(text);
    EXPECT_EQ(traced.rfind("# low latency: no (the driver has no such setting)\n", 0), 0u)
        << traced;

    // Closed cleanly: the next open finds the port free.
    auto again = CSerialPort::Open(slave, error);
    EXPECT_NE(again, nullptr) << StatusName(error.status);
    again.reset();
    ::close(master);
}

} // namespace
} // namespace marvex
