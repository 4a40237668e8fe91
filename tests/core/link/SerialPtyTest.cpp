// The real port code over real pseudo-terminals, with real time-outs.
#include "SimProcess.h"
#include "base/TextCodec.h"
#include "link/InstrumentLink.h"
#include "link/Protocol.h"
#include "link/SerialPort.h"
#include "res/ErrorText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace marvex
{
namespace
{

using std::chrono::milliseconds;
using test::Bytes;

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

// The real port underneath, and a note of what the link asked of it.
class CRecordingPort final : public IByteChannel
{
public:
    struct Log
    {
        std::vector<ReadTimeouts> reads;
        std::vector<milliseconds> sleeps;
        std::atomic<int> blockReads{0}; // reads of a whole block's bytes begun
    };

    CRecordingPort(std::unique_ptr<IByteChannel> inner, Log& log)
        : m_inner(std::move(inner)), m_log(log)
    {
    }
    Status Configure(unsigned baudRate) override { return m_inner->Configure(baudRate); }
    Status Read(std::uint8_t* buffer, std::size_t count, ReadTimeouts timeouts,
                std::size_t& got) override
    {
        m_log.reads.push_back(timeouts);
        if (count == CInstrumentLink::kBlockSize)
            ++m_log.blockReads;
        return m_inner->Read(buffer, count, timeouts, got);
    }
    Status Write(const std::uint8_t* bytes, std::size_t count, milliseconds timeout,
                 std::size_t& put) override
    {
        return m_inner->Write(bytes, count, timeout, put);
    }
    Status Purge(bool abort) override { return m_inner->Purge(abort); }
    void Sleep(milliseconds duration) override
    {
        m_log.sleeps.push_back(duration);
        m_inner->Sleep(duration);
    }
    bool Close() override { return m_inner->Close(); }
    const Error& GetLastError() const override { return m_inner->GetLastError(); }
    void SetCancelFlag(const std::atomic<bool>* cancel) override { m_inner->SetCancelFlag(cancel); }

private:
    std::unique_ptr<IByteChannel> m_inner;
    Log& m_log;
};

CInstrumentLink& OpenLink(CInstrumentLink& link, const std::string& port, std::uint8_t retries = 0,
                          std::uint8_t baudIndex = 4)
{
    link.SetSettings(LinkSettings{port, baudIndex, retries});
    EXPECT_TRUE(link.Open()) << ToUtf8(FormatError(link.GetLastError()));
    return link;
}

// Opened over the real port, with what happens on it noted from the first
// command on.
CInstrumentLink& OpenRecorded(CInstrumentLink& link, const std::string& port,
                              CRecordingPort::Log& log, std::uint8_t retries = 0,
                              std::uint8_t baudIndex = 4)
{
    link.SetChannelFactory([&log](const std::string& name, Error& error) {
        std::unique_ptr<IByteChannel> channel;
        if (auto real = CSerialPort::Open(name, error))
            channel = std::make_unique<CRecordingPort>(std::move(real), log);
        return channel;
    });
    OpenLink(link, port, retries, baudIndex);
    log.reads.clear();
    log.sleeps.clear();
    return link;
}

// What the link asks: 500 ms and 100 ms a byte in all, and a gap of at most
// 100 ms once bytes flow. A silent line gives nothing; a short reply is
// counted as far as it came.
TEST(SerialPty, ReadsAskForTheirTimeOutsAndEndOnThem)
{
    struct Case
    {
        const char* what;
        std::size_t sent;
        std::size_t asked;
        milliseconds total;
    } cases[] = {
        {"silent line", 0, 1, milliseconds(600)},
        {"short reply", 40, 128, milliseconds(13300)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RawPty pty;
        ASSERT_FALSE(pty.slave.empty());
        CRecordingPort::Log log;
        CInstrumentLink link;
        OpenRecorded(link, pty.slave, log);
        const Bytes sent(c.sent, 0x5A);
        ASSERT_EQ(write(pty.master, sent.data(), sent.size()), ssize_t(c.sent));
        std::uint8_t buffer[128] = {};
        EXPECT_FALSE(link.Receive(buffer, c.asked));
        EXPECT_EQ(link.GetLastError().status, Status::Timeout);
        ASSERT_EQ(log.reads.size(), 1u);
        EXPECT_EQ(log.reads[0].total.count(), c.total.count());
        EXPECT_EQ(log.reads[0].interval.count(), 100);
        LinkStatistics s;
        link.GetStatistics(s);
        EXPECT_EQ(s.bytesReceived, c.sent);
        if (c.sent > 0)
        {
            EXPECT_EQ(buffer[c.sent - 1], 0x5A);
        }
    }
}

// The port ends a read on the bound that applies, whatever the other says:
// with the other an hour long, a port that waited on it would hold the test
// until its time limit.
TEST(SerialPty, PortEndsAReadOnTheBoundThatApplies)
{
    using std::chrono::hours;
    struct Case
    {
        const char* what;
        std::size_t sent;
        ReadTimeouts timeouts;
    } cases[] = {
        {"nothing comes: the total", 0, {milliseconds(200), hours(1)}},
        {"a gap after some bytes: the interval", 40, {hours(1), milliseconds(100)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RawPty pty;
        Error error;
        const auto port = CSerialPort::Open(pty.slave, error);
        ASSERT_TRUE(port) << ToUtf8(FormatError(error));
        ASSERT_EQ(port->Configure(57600), Status::Success);
        const Bytes sent(c.sent, 0x5A);
        ASSERT_EQ(write(pty.master, sent.data(), sent.size()), ssize_t(c.sent));
        std::uint8_t buffer[128] = {};
        std::size_t got = 99;
        EXPECT_EQ(port->Read(buffer, sizeof buffer, c.timeouts, got), Status::Timeout);
        EXPECT_EQ(got, c.sent);
        EXPECT_TRUE(port->Close());
    }
}

// Read back from the terminal itself: raw bytes at the chosen speed, 8 data
// bits, 2 stop bits, no parity, no flow control of either kind. Closing gives
// the line its old settings back.
TEST(SerialPty, LineSettingsAsTheInstrumentNeedsThem)
{
    const speed_t speeds[] = {B4800, B9600, B19200, B38400, B57600};
    for (std::uint8_t index = 0; index < std::size(speeds); ++index)
    {
        SCOPED_TRACE(CInstrumentLink::kBaudRates[index]);
        RawPty pty;
        // Opened before the link takes the port for itself.
        const int watch = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(watch, 0);
        termios before{};
        ASSERT_EQ(tcgetattr(watch, &before), 0);
        CInstrumentLink link;
        OpenLink(link, pty.slave, 0, index);
        termios t{};
        ASSERT_EQ(tcgetattr(watch, &t), 0);
        EXPECT_EQ(cfgetispeed(&t), speeds[index]);
        EXPECT_EQ(cfgetospeed(&t), speeds[index]);
        EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_NE(t.c_cflag & CSTOPB, 0u) << "two stop bits";
        EXPECT_EQ(t.c_cflag & (PARENB | CRTSCTS), 0u) << "no parity, no hardware flow control";
        EXPECT_NE(t.c_cflag & CREAD, 0u);
        EXPECT_NE(t.c_cflag & CLOCAL, 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), 0u) << "no XON/XOFF";
        EXPECT_EQ(t.c_iflag & (ISTRIP | INLCR | IGNCR | ICRNL | PARMRK | INPCK | IGNBRK | BRKINT),
                  0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
        EXPECT_TRUE(link.Close());
        termios after{};
        ASSERT_EQ(tcgetattr(watch, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        close(watch);
    }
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
    // Slow line, so that a block's bytes take a quarter of a second.
    Start({"--baud", "4800"});
    test::WriteFile(mem + "/BIG.TXT", Bytes(128 * 200, 'k'));
    CRecordingPort::Log log;
    CInstrumentLink link;
    // At the simulator's speed, or it hears nothing.
    OpenRecorded(link, sim->Port(), log, 5, 0);
    ASSERT_TRUE(link.OpenForReading("BIG.TXT"));
    // Killed while the third block's bytes are on their way.
    std::thread killer([&] {
        while (log.blockReads.load() < 3)
            std::this_thread::sleep_for(milliseconds(1));
        sim->Stop(SIGKILL);
    });
    int blocks = 0;
    bool failed = false;
    for (; blocks < 200 && !failed; ++blocks)
    {
        BlockBuffer block{};
        failed = !link.ReadBlock(block);
    }
    killer.join();
    ASSERT_TRUE(failed);
    EXPECT_LE(blocks, 4);
    EXPECT_EQ(link.GetLastError().status, Status::DeviceGone)
        << ToUtf8(FormatError(link.GetLastError()));
    // A vanished device is not asked again: no retry, no pause before one.
    LinkStatistics s;
    link.GetStatistics(s);
    EXPECT_EQ(s.retries, 0u);
    EXPECT_TRUE(log.sleeps.empty());
    EXPECT_TRUE(link.Close());
}

// 0x11 and 0x13 are XON and XOFF to a line with software flow control: in
// the data or as the checksum, each way, they must pass as plain bytes.
TEST_F(SimPty, FlowControlBytesTravelAsData)
{
    Start();
    // Four blocks whose checksum is 0x11, 0x13 as read, then as written (where
    // the command byte counts too).
    Bytes file;
    const struct
    {
        std::uint8_t checksum;
        bool written;
    } blocks[] = {{0x11, false}, {0x13, false}, {0x11, true}, {0x13, true}};
    for (std::size_t b = 0; b < std::size(blocks); ++b)
    {
        Bytes block = test::Pattern(128, static_cast<std::uint8_t>(b));
        block[10] = 0x11;
        block[11] = 0x13;
        block[64] = 0x13;
        auto framed = [&] {
            Bytes frame = block;
            if (blocks[b].written)
                frame.insert(frame.begin(), protocol::kWriteBlock);
            return frame;
        };
        // The last byte makes the sum come out; a NUL there would end the text.
        for (;; ++block[126])
        {
            block[127] = 0;
            unsigned sum = 0;
            for (const std::uint8_t byte : framed())
                sum += byte;
            block[127] = static_cast<std::uint8_t>(0u - blocks[b].checksum - sum);
            if (block[127] != 0)
                break;
        }
        ASSERT_EQ(CInstrumentLink::ComputeChecksum(framed()), blocks[b].checksum) << b;
        file.insert(file.end(), block.begin(), block.end());
    }

    CInstrumentLink link;
    OpenLink(link, sim->Port());
    ASSERT_TRUE(link.SelectStorage(StorageArea::InternalMemory));
    ASSERT_TRUE(link.OpenForWriting("FLOW.TXT"));
    for (std::size_t b = 0; b < file.size(); b += 128)
        ASSERT_TRUE(link.WriteBlock(std::span(file.data() + b, 128)))
            << b << ": " << ToUtf8(FormatError(link.GetLastError()));
    ASSERT_TRUE(link.CloseTransfer());
    EXPECT_EQ(test::ReadFile(mem + "/FLOW.TXT"), file);

    ASSERT_TRUE(link.OpenForReading("FLOW.TXT"));
    Bytes back;
    for (std::size_t b = 0; b < file.size() / 128; ++b)
    {
        BlockBuffer block{};
        ASSERT_TRUE(link.ReadBlock(block)) << b << ": " << ToUtf8(FormatError(link.GetLastError()));
        back.insert(back.end(), block.begin(), block.begin() + 128);
    }
    ASSERT_TRUE(link.CloseTransfer());
    EXPECT_EQ(back, file);
    LinkStatistics s;
    link.GetStatistics(s);
    EXPECT_EQ(s.retries, 0u) << "every block went through the first time";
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
