#include "SimInstrument.h"
#include "SimChannel.h"
#include "SimProcess.h"
#include "link/InstrumentLink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace marvex
{
namespace
{

using sim::CSimInstrument;
using sim::FaultSpec;
using test::Bytes;
using test::Pattern;
using Millis = std::chrono::milliseconds;

Bytes Frame(Bytes head)
{
    head.push_back(CInstrumentLink::ComputeChecksum(head));
    return head;
}

Bytes Feed(CSimInstrument& instrument, const Bytes& bytes, Millis now = Millis(0))
{
    Bytes reply;
    instrument.Feed(bytes.data(), bytes.size(), now, reply);
    return reply;
}

TEST(SimFaultSyntax, ParsesWhatHelpShows)
{
    struct Case
    {
        const char* text;
        bool ok;
        sim::FaultKind kind;
        int command;
        unsigned after, count;
        double p;
    } cases[] = {
        {"silence", true, sim::FaultKind::Silence, -1, 0, 0, 1.0},
        {"badsum:1,cmd=0x11", true, sim::FaultKind::BadSum, 0x11, 0, 1, 1.0},
        {"stall:after=3", true, sim::FaultKind::Stall, -1, 3, 0, 1.0},
        {"refuse:count=2,cmd=88", true, sim::FaultKind::Refuse, 0x88, 0, 2, 1.0},
        {"short:p=0.25", true, sim::FaultKind::Short, -1, 0, 0, 0.25},
        {"refuseblock:after=1,2", true, sim::FaultKind::RefuseBlock, -1, 1, 2, 1.0},
        {"badack", true, sim::FaultKind::BadAck, -1, 0, 0, 1.0},
        {"nonsense", false, {}, 0, 0, 0, 0},
        {"silence:p=2", false, {}, 0, 0, 0, 0},
        {"silence:cmd=0x100", false, {}, 0, 0, 0, 0},
        {"silence:x", false, {}, 0, 0, 0, 0},
        {"silence:colour=red", false, {}, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        FaultSpec fault;
        std::string error;
        ASSERT_EQ(sim::ParseFault(c.text, fault, error), c.ok);
        if (!c.ok)
        {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(fault.kind, c.kind);
        EXPECT_EQ(fault.command, c.command);
        EXPECT_EQ(fault.after, c.after);
        EXPECT_EQ(fault.count, c.count);
        EXPECT_DOUBLE_EQ(fault.probability, c.p);
    }
}

TEST(SimInstrument, AnswersBadFramesWithNak)
{
    const auto dir = test::MakeTempDir("sim-nak");
    CSimInstrument instrument(dir, std::nullopt, 1);
    EXPECT_EQ(Feed(instrument, {0x88, 0x00, 0x00}), Bytes({0x15})) << "bad checksum";
    EXPECT_EQ(Feed(instrument, {0x42, 0x11, 0xEF}), Bytes({0x15})) << "unknown command, once";
    instrument.LineQuiet();
    EXPECT_EQ(Feed(instrument, Frame({0x88, 0x01})), Bytes({0x00, 0x00, 0x00}));
    EXPECT_EQ(Feed(instrument, Frame({0x88, 0x07})), Bytes({0x00, 0x01, 0x00})) << "no area 7";
}

// Whatever arrives, the engine neither crashes nor stays confused once the
// line has been quiet.
TEST(SimInstrument, SurvivesRandomBytes)
{
    const auto dir = test::MakeTempDir("sim-random");
    test::WriteFile(dir + "/A.TXT", Bytes(300, 'a'));
    CSimInstrument instrument(dir, std::nullopt, 7);
    std::mt19937 random(12345);
    Bytes noise(64);
    for (int round = 0; round < 20000; ++round)
    {
        noise.resize(1 + random() % 64);
        for (auto& b : noise)
        {
            // Mostly command bytes, so that frames really get built.
            static const std::uint8_t kCommands[] = {0x88, 0x66, 0x55, 0x11,
                                                     0x77, 0x22, 0x99, 0x44};
            b = random() % 3 ? kCommands[random() % 8] : static_cast<std::uint8_t>(random());
        }
        Feed(instrument, noise, Millis(round));
        if (random() % 4 == 0)
            instrument.LineQuiet();
    }
    instrument.LineQuiet();
    EXPECT_EQ(Feed(instrument, Frame({0x88, 0x00})), Bytes({0x00, 0x00, 0x00}));
    EXPECT_TRUE(std::filesystem::exists(dir + "/A.TXT"));
}

TEST(SimInstrument, ListsOnlyShortNamesInOrder)
{
    const auto dir = test::MakeTempDir("sim-names");
    for (const char* name : {"B.TXT", "A.DAT", "toolongname.txt", ".hidden", "TWO.DOTS.X",
                             "ТОЧКИ.TXT", "EXT.LONG", "sp ace.t"})
        test::WriteFile(dir + "/" + name, Bytes(10, 'x'));
    std::filesystem::create_directory(dir + "/DIR");
    CSimInstrument instrument(dir, std::nullopt, 1);
    std::vector<std::string> names;
    for (const auto& e : instrument.ListArea(0))
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A.DAT", "B.TXT", "\x92\x8E\x97\x8A\x88.TXT"}));
    EXPECT_TRUE(instrument.ListArea(1).empty()) << "no card folder";
}

// The link against the engine in memory: faults of the simulator exercise
// the link's retry paths end to end, on a virtual clock.
class SimLink : public ::testing::Test
{
protected:
    void Start(std::vector<std::string> faults, std::uint8_t retries = 5)
    {
        link.Close(); // the old channel refers to the old instrument
        mem = test::MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        instrument = std::make_unique<CSimInstrument>(mem, std::nullopt, 1);
        for (const auto& text : faults)
        {
            FaultSpec fault;
            std::string error;
            ASSERT_TRUE(sim::ParseFault(text, fault, error)) << error;
            instrument->AddFault(fault);
        }
        link.SetChannelFactory([this](const std::string&, LinkError&) {
            auto channel = std::make_unique<test::CSimChannel>(*instrument);
            ch = channel.get();
            return channel;
        });
        link.SetSettings(LinkSettings{"sim", 4, retries});
        ASSERT_TRUE(link.Open());
    }

    Bytes Download(const std::string& name, std::size_t blocks, bool& ok)
    {
        Bytes data;
        ok = link.OpenForReading(name);
        for (std::size_t b = 0; ok && b < blocks; ++b)
        {
            BlockBuffer block{};
            ok = link.ReadBlock(block);
            data.insert(data.end(), block.begin(), block.begin() + 128);
        }
        ok = ok && link.CloseTransfer();
        return data;
    }

    bool Upload(const std::string& name, const Bytes& data)
    {
        bool ok = link.OpenForWriting(name);
        for (std::size_t b = 0; ok && b < data.size(); b += 128)
            ok = link.WriteBlock(
                std::span(data.data() + b, std::min<std::size_t>(128, data.size() - b)));
        return ok && link.CloseTransfer();
    }

    LinkStatistics Stats()
    {
        LinkStatistics s;
        link.GetStatistics(s);
        return s;
    }

    std::string mem;
    std::unique_ptr<CSimInstrument> instrument;
    CInstrumentLink link;
    test::CSimChannel* ch = nullptr;
};

TEST_F(SimLink, FaultyBlocksAreRetriedAndTheFileArrivesWhole)
{
    struct Case
    {
        const char* fault;
        std::uint32_t notAccepted, corrupted, dataCorrupted;
    } cases[] = {
        {"badsum:1,cmd=0x11,after=2", 0, 0, 1},  {"refuseblock:1,after=3", 1, 0, 0},
        {"silence:2,cmd=0x11,after=1", 0, 2, 0}, {"badack:1,cmd=0x11", 0, 1, 0},
        {"short:1,cmd=0x11,after=4", 0, 0, 1},
    };
    const Bytes file = Pattern(8 * 128);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fault);
        Start({c.fault});
        test::WriteFile(mem + "/F.TXT", file);
        bool ok = false;
        EXPECT_EQ(Download("F.TXT", 8, ok), file);
        EXPECT_TRUE(ok);
        const LinkStatistics s = Stats();
        EXPECT_EQ(s.commandsNotAccepted, c.notAccepted);
        EXPECT_EQ(s.commandsCorrupted, c.corrupted);
        EXPECT_EQ(s.dataCorrupted, c.dataCorrupted);
        EXPECT_EQ(s.retries, c.notAccepted + c.corrupted + c.dataCorrupted);
    }
}

TEST_F(SimLink, FaultyUploadsAreRetriedAndStoredOnce)
{
    const Bytes file = Pattern(6 * 128);
    for (const char* fault : {"refuse:1,cmd=0x22,after=2", "silence:1,cmd=0x22,after=4",
                              "short:2,cmd=0x22", "refuse:1,cmd=0x99", "badack:1,cmd=0x77"})
    {
        SCOPED_TRACE(fault);
        Start({fault});
        EXPECT_TRUE(Upload("UP.TXT", file));
        EXPECT_EQ(test::ReadFile(mem + "/UP.TXT"), file);
        EXPECT_GE(Stats().retries, 1u);
    }
}

TEST_F(SimLink, StallEndsTheTransfer)
{
    Start({"stall:after=3"}, 2);
    test::WriteFile(mem + "/F.TXT", Pattern(8 * 128));
    bool ok = true;
    Download("F.TXT", 8, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(link.GetLastError().status, LinkStatus::Timeout);
    EXPECT_EQ(Stats().commandsCorrupted, 3u);
    EXPECT_FALSE(link.SelectStorage(StorageArea::InternalMemory)) << "stays silent";
}

TEST_F(SimLink, ListingRestartsOnFirstBadEntryAndSkipsLaterOnes)
{
    Start({"badsum:1,cmd=0x66", "badsum:1,cmd=0x66,after=5"});
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
        test::WriteFile(mem + "/" + name, Bytes(256, 'x'));
    std::vector<std::string> names;
    EXPECT_TRUE(link.ListDirectory([&](const InstrumentDirEntry& e) {
        names.push_back(e.name);
        return true;
    }));
    // First listing: entry 1 bad, restart. Second: entries 4..6 are its 1..3;
    // occasion 6 (its C.TXT) is bad and skipped.
    EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "B.TXT"}));
    EXPECT_EQ(Stats().dataCorrupted, 2u);
    EXPECT_EQ(Stats().retries, 1u);
}

TEST_F(SimLink, RefusedNamesAndMissingFiles)
{
    Start({}, 0);
    EXPECT_FALSE(link.OpenForReading("NONE.TXT"));
    EXPECT_EQ(link.GetLastError().status, LinkStatus::Refused);
    EXPECT_FALSE(link.EraseFile("NONE.TXT"));
    EXPECT_FALSE(link.OpenForWriting("..")) << "the simulator keeps to its folder";
    EXPECT_TRUE(link.SelectStorage(StorageArea::MemoryCard));
    EXPECT_FALSE(link.OpenForWriting("X.TXT")) << "no card folder";
    EXPECT_EQ(Stats().commandsNotAccepted, 4u);
}

} // namespace
} // namespace marvex
