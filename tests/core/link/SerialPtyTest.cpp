// The real port code over real pseudo-terminals, with real time-outs.
#include "SimProcess.h"
#include "base/TextCodec.h"
#include "link/InstrumentLink.h"
#include "link/SerialPort.h"
#include "res/ErrorText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace marvex
{
namespace
{

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test::Bytes;

long long ElapsedMs(Clock::time_point since)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - since).count();
}

// A bare pseudo-terminal whose master the test drives byte by byte.
struct RawPty
{
    int master = -1;
    std::string slave;
    RawPty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slave = ptsname(master);
    }
    ~RawPty()
    {
        if (master >= 0)
            close(master);
    }
};

CInstrumentLink& OpenLink(CInstrumentLink& link, const std::string& port, std::uint8_t retries = 0)
{
    link.SetSettings(LinkSettings{port, 4, retries});
    EXPECT_TRUE(link.Open()) << ToUtf8(FormatError(link.GetLastError()));
    return link;
}

TEST(SerialPty, SilentReadFailsAfterItsTimeout)
{
    RawPty pty;
    ASSERT_FALSE(pty.slave.empty());
    CInstrumentLink link;
    OpenLink(link, pty.slave);
    std::uint8_t byte = 0;
    const auto start = Clock::now();
    EXPECT_FALSE(link.Receive(&byte, 1));
    const auto ms = ElapsedMs(start);
    EXPECT_GE(ms, 590);
    EXPECT_LT(ms, 1500);
    LinkStatistics s;
    link.GetStatistics(s);
    EXPECT_EQ(s.bytesReceived, 0u);
    EXPECT_EQ(link.GetLastError().status, Status::Timeout);
}

TEST(SerialPty, ShortReadCountsWhatArrived)
{
    RawPty pty;
    CInstrumentLink link;
    OpenLink(link, pty.slave);
    const Bytes forty(40, 0x5A);
    ASSERT_EQ(write(pty.master, forty.data(), forty.size()), 40);
    std::uint8_t buffer[128] = {};
    const auto start = Clock::now();
    EXPECT_FALSE(link.Receive(buffer, 128));
    // Ends on the 100 ms gap after the data, well before the 13.3 s total.
    EXPECT_LT(ElapsedMs(start), 1500);
    LinkStatistics s;
    link.GetStatistics(s);
    EXPECT_EQ(s.bytesReceived, 40u);
    EXPECT_EQ(buffer[39], 0x5A);
}

TEST(SerialPty, BytesSentBeforeOpenAreFlushed)
{
    RawPty pty;
    const Bytes stale(10, 0x33);
    // Open the slave once so the bytes have somewhere to wait.
    const int keep = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(write(pty.master, stale.data(), stale.size()), 10);
    CInstrumentLink link;
    OpenLink(link, pty.slave);
    std::uint8_t byte = 0;
    EXPECT_FALSE(link.Receive(&byte, 1));
    close(keep);
}

TEST(SerialPty, OpenReportsWhyItFailed)
{
    struct Case
    {
        const char* name;
        std::string port;
        Status status;
    } cases[] = {
        {"missing device", "ttyMARVEXNONE", Status::NotFound},
        {"not a terminal", "/dev/null", Status::NotSerial},
        {"a folder", "/tmp", Status::Io},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CInstrumentLink link;
        link.SetSettings(LinkSettings{c.port, 0, 5});
        EXPECT_FALSE(link.Open());
        EXPECT_FALSE(link.IsOpen());
        EXPECT_EQ(link.GetLastError().status, c.status);
        EXPECT_NE(ToUtf8(FormatError(link.GetLastError())).find(CSerialPort::DevicePath(c.port)),
                  std::string::npos);
    }
}

class SimPty : public ::testing::Test
{
protected:
    void Start(std::vector<std::string> extra = {})
    {
        mem = test::MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::vector<std::string> args = {"--mem", mem};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<test::CSimProcess>(args);
        ASSERT_TRUE(sim->Started());
    }
    std::string mem;
    std::unique_ptr<test::CSimProcess> sim;
};

TEST_F(SimPty, SecondOpenerIsRefusedUntilTheFirstCloses)
{
    Start();
    CInstrumentLink first, second;
    OpenLink(first, sim->Port());
    second.SetSettings(LinkSettings{sim->Port(), 4, 0});
    EXPECT_FALSE(second.Open());
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.GetLastError().status, Status::Busy);
    EXPECT_TRUE(first.SelectStorage(StorageArea::InternalMemory));

    // Disconnect, then connect again, from either object.
    EXPECT_TRUE(first.Close());
    ASSERT_TRUE(second.Open()) << ToUtf8(FormatError(second.GetLastError()));
    EXPECT_TRUE(second.SelectStorage(StorageArea::InternalMemory));
    EXPECT_TRUE(second.Close());
    ASSERT_TRUE(first.Open()) << ToUtf8(FormatError(first.GetLastError()));
    EXPECT_TRUE(first.SelectStorage(StorageArea::MemoryCard));
}

TEST_F(SimPty, WholeFileRoundTrip)
{
    Start();
    const Bytes file = test::Pattern(64 * 128);
    CInstrumentLink link;
    OpenLink(link, sim->Port(), 2);
    ASSERT_TRUE(link.SelectStorage(StorageArea::InternalMemory));
    ASSERT_TRUE(link.OpenForWriting("ROUND.TXT"));
    for (std::size_t b = 0; b < file.size(); b += 128)
        ASSERT_TRUE(link.WriteBlock(std::span(file.data() + b, 128))) << b;
    ASSERT_TRUE(link.CloseTransfer());
    EXPECT_EQ(test::ReadFile(mem + "/ROUND.TXT"), file);

    std::vector<InstrumentDirEntry> entries;
    ASSERT_TRUE(link.ListDirectory([&](const InstrumentDirEntry& e) {
        entries.push_back(e);
        return true;
    }));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "ROUND.TXT");
    EXPECT_EQ(entries[0].size, file.size());

    ASSERT_TRUE(link.OpenForReading("ROUND.TXT"));
    Bytes back;
    for (std::size_t b = 0; b < file.size() / 128; ++b)
    {
        BlockBuffer block{};
        ASSERT_TRUE(link.ReadBlock(block)) << b;
        back.insert(back.end(), block.begin(), block.begin() + 128);
    }
    ASSERT_TRUE(link.CloseTransfer());
    EXPECT_EQ(back, file);
    ASSERT_TRUE(link.EraseFile("ROUND.TXT"));
    EXPECT_FALSE(std::filesystem::exists(mem + "/ROUND.TXT"));
}

TEST_F(SimPty, SimulatorKilledMidTransferEndsTheCommand)
{
    // Slow line, so the kill lands inside a block.
    Start({"--baud", "4800"});
    test::WriteFile(mem + "/BIG.TXT", Bytes(128 * 200, 'k'));
    CInstrumentLink link;
    OpenLink(link, sim->Port(), 5);
    ASSERT_TRUE(link.OpenForReading("BIG.TXT"));
    Clock::time_point killedAt;
    std::thread killer([&] {
        std::this_thread::sleep_for(milliseconds(300));
        killedAt = Clock::now();
        sim->Stop(SIGKILL);
    });
    bool failed = false;
    Clock::time_point failedAt;
    for (int b = 0; b < 200 && !failed; ++b)
    {
        BlockBuffer block{};
        if (!link.ReadBlock(block))
        {
            failed = true;
            failedAt = Clock::now();
        }
    }
    killer.join();
    ASSERT_TRUE(failed);
    EXPECT_EQ(link.GetLastError().status, Status::DeviceGone)
        << ToUtf8(FormatError(link.GetLastError()));
    // No retries on a vanished device, and no waiting for a time-out either.
    EXPECT_LT(std::chrono::duration_cast<milliseconds>(failedAt - killedAt).count(), 2000);
    LinkStatistics s;
    link.GetStatistics(s);
    EXPECT_EQ(s.retries, 0u);
    EXPECT_TRUE(link.Close());
}

TEST_F(SimPty, StopsCleanlyOnSignals)
{
    for (int signal : {SIGTERM, SIGINT})
    {
        Start();
        EXPECT_EQ(sim->Stop(signal), 0);
    }
}

} // namespace
} // namespace marvex
