/*
 * Tests the in-memory instrument simulator, its fault-spec parser, a channel that runs on a
 * virtual clock, and CInstrumentLink driven end to end through that channel. Helpers build request
 * frames by appending the link's checksum to a head, feed them with CSimInstrument::Feed, and
 * rebuild the block replies the engine should send. Fault text is parsed with sim::ParseFault and
 * attached with AddFault before any bytes are fed. Times given to Feed and to the channel are
 * virtual milliseconds, so the delay and retry cases take no real time.
 */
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

// The checksum covers every byte of the head, so Frame({0x88, 0x00}) is three bytes long.
Bytes Frame(Bytes head)
{
    head.push_back(CInstrumentLink::ComputeChecksum(head));
    return head;
}

// `now` is the virtual time of arrival; the cases where the pause between requests matters pass
// increasing values.
Bytes Feed(CSimInstrument& instrument, const Bytes& bytes, Millis now = Millis(0))
{
    Bytes reply;
    instrument.Feed(bytes.data(), bytes.size(), now, reply);
    return reply;
}

// The wire form of the name comes from the link itself, so the engine gets exactly what the link
// would send.
Bytes NameFrame(std::uint8_t command, const std::string& name)
{
    const WireName wire = CInstrumentLink::ToWireName(name);
    Bytes head{command};
    head.insert(head.end(), wire.begin(), wire.end());
    return Frame(head);
}

// Block number n of data as a write request.
Bytes WriteFrame(const Bytes& data, std::size_t n)
{
    // Needs at least (n + 1) * 128 bytes of data; block 1 is bytes 128 to 255.
    Bytes head{0x22};
    head.insert(head.end(), data.begin() + static_cast<std::ptrdiff_t>(n * 128),
                data.begin() + static_cast<std::ptrdiff_t>(n * 128 + 128));
    return Frame(head);
}

// Block number n of data as the reply to a block read.
Bytes BlockReply(const Bytes& data, std::size_t n)
{
    // Unlike Frame, the checksum covers only the 128 data bytes, skipping the leading 0x00, so a
    // reply is 130 bytes.
    Bytes reply{0x00};
    reply.insert(reply.end(), data.begin() + static_cast<std::ptrdiff_t>(n * 128),
                 data.begin() + static_cast<std::ptrdiff_t>(n * 128 + 128));
    reply.push_back(CInstrumentLink::ComputeChecksum(std::span(reply.data() + 1, 128)));
    return reply;
}

// ASSERT_TRUE in this void helper returns only from the helper; the failure is still recorded
// against the test.
void AddFaults(CSimInstrument& instrument, const std::vector<std::string>& faults)
{
    for (const auto& text : faults)
    {
        FaultSpec fault;
        std::string error;
        ASSERT_TRUE(sim::ParseFault(text, fault, error)) << error;
        instrument.AddFault(fault);
    }
}

const Bytes kResultOk{0x00, 0x00, 0x00};

// A missing cmd gives -1 and a missing count gives 0. A bare number such as "badsum:1" sets count,
// and "cmd=88" is read as hex, giving 0x88. delayMs defaults to 700 for rows that leave it out.
// Rejected rows cover p above 1, cmd beyond one byte, unknown options, negative, fractional or
// empty ms, and ms on a kind other than delay.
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
        unsigned delayMs = 700;
    } cases[] = {
        {"silence", true, sim::FaultKind::Silence, -1, 0, 0, 1.0},
        {"badsum:1,cmd=0x11", true, sim::FaultKind::BadSum, 0x11, 0, 1, 1.0},
        {"stall:after=3", true, sim::FaultKind::Stall, -1, 3, 0, 1.0},
        {"refuse:count=2,cmd=88", true, sim::FaultKind::Refuse, 0x88, 0, 2, 1.0},
        {"short:p=0.25", true, sim::FaultKind::Short, -1, 0, 0, 0.25},
        {"refuseblock:after=1,2", true, sim::FaultKind::RefuseBlock, -1, 1, 2, 1.0},
        {"badack", true, sim::FaultKind::BadAck, -1, 0, 0, 1.0},
        {"delay", true, sim::FaultKind::Delay, -1, 0, 0, 1.0, 700},
        {"delay:ms=1500,cmd=0x11,count=1", true, sim::FaultKind::Delay, 0x11, 0, 1, 1.0, 1500},
        {"delay:after=2,ms=0", true, sim::FaultKind::Delay, -1, 2, 0, 1.0, 0},
        {"endless", true, sim::FaultKind::Endless, -1, 0, 0, 1.0},
        {"endless:p=0.5", true, sim::FaultKind::Endless, -1, 0, 0, 0.5},
        {"lostreply:1,cmd=0x22,after=2", true, sim::FaultKind::LostReply, 0x22, 2, 1, 1.0},
        {"nonsense", false, {}, 0, 0, 0, 0},
        {"silence:p=2", false, {}, 0, 0, 0, 0},
        {"silence:cmd=0x100", false, {}, 0, 0, 0, 0},
        {"silence:x", false, {}, 0, 0, 0, 0},
        {"silence:colour=red", false, {}, 0, 0, 0, 0},
        {"delay:ms=-5", false, {}, 0, 0, 0, 0},
        {"delay:ms=0.5", false, {}, 0, 0, 0, 0},
        {"delay:ms=", false, {}, 0, 0, 0, 0},
        {"silence:ms=100", false, {}, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        FaultSpec fault;
        std::string error;
        // A wrong accept or reject stops the whole test, since the field checks after it would
        // mean nothing.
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
        EXPECT_EQ(fault.delayMs, c.delayMs);
    }
}

// Each kind must parse with no options, and the help must have a line made of two spaces, the kind
// and a space.
TEST(SimFaultSyntax, HelpListsEveryKindThatParses)
{
    const std::string help = sim::FaultSyntaxHelp();
    for (const char* kind : {"silence", "badack", "refuse", "refuseblock", "badsum", "short",
                             "stall", "badname", "delay", "endless", "lostreply"})
    {
        SCOPED_TRACE(kind);
        FaultSpec fault;
        std::string error;
        EXPECT_TRUE(sim::ParseFault(kind, fault, error)) << error;
        EXPECT_NE(help.find(std::string("\n  ") + kind + " "), std::string::npos);
    }
    EXPECT_NE(help.find("\n  ms=N "), std::string::npos);
}

// Both a bad checksum and an unknown command are answered with the single byte 0x15. After the
// line goes quiet, valid frames get three-byte results; the middle byte is 1 for the missing area
// 7.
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
        // The length is 1 to 64, never zero. random() % 3 is nonzero two times in three, so about
        // two bytes in three are command values.
        noise.resize(1 + random() % 64);
        for (auto& b : noise)
        {
            // Mostly command bytes, so that frames really get built.
            static const std::uint8_t kCommands[] = {0x88, 0x66, 0x55, 0x11,
                                                     0x77, 0x22, 0x99, 0x44};
            b = random() % 3 ? kCommands[random() % 8] : static_cast<std::uint8_t>(random());
        }
        // Virtual time moves 1 ms per round, and the line goes quiet in roughly one round in four.
        Feed(instrument, noise, Millis(round));
        if (random() % 4 == 0)
            instrument.LineQuiet();
    }
    instrument.LineQuiet();
    EXPECT_EQ(Feed(instrument, Frame({0x88, 0x00})), Bytes({0x00, 0x00, 0x00}));
    // The noise includes 0x44 frames, which remove a named file in the lost-reply test below;
    // A.TXT must survive them.
    EXPECT_TRUE(std::filesystem::exists(dir + "/A.TXT"));
}

// Listed are only names that fit the short form, sorted. Names that are too long, start with a
// dot, have two dots, a four-letter extension or a space are skipped, and so is the folder DIR.
// The non-Latin name comes back in its wire bytes.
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

// The first fault delays every 0x66 reply by 300 ms. The second lets one 0x11 reply pass, then
// delays the next one once by 1500 ms.
TEST(SimInstrument, DelaysOnlyTheSelectedRepliesOfOneFeed)
{
    const auto dir = test::MakeTempDir("sim-delay");
    const Bytes file = Pattern(3 * 128);
    test::WriteFile(dir + "/F.TXT", file);
    CSimInstrument instrument(dir, std::nullopt, 1);
    AddFaults(instrument, {"delay:ms=300,cmd=0x66", "delay:ms=1500,cmd=0x11,after=1,count=1"});
    const Bytes list = Frame({0x66});
    const Bytes next = Frame({0x11});

    const Bytes listing = Feed(instrument, list);
    // A leading byte, one 16-byte record for F.TXT, and an end byte.
    EXPECT_EQ(listing.size(), 1u + 16 + 1);
    EXPECT_EQ(Feed(instrument, NameFrame(0x55, "F.TXT")), kResultOk);
    EXPECT_EQ(instrument.TakeReplyDelay(), Millis(0)) << "the delay belongs to the last Feed only";
    EXPECT_EQ(Feed(instrument, next, Millis(10)), BlockReply(file, 0));
    EXPECT_EQ(instrument.TakeReplyDelay(), Millis(0)) << "after=1";

    // Two frames in one Feed: the reply as a whole waits for the longer delay.
    Bytes both = list;
    both.insert(both.end(), next.begin(), next.end());
    Bytes expected = listing;
    const Bytes block1 = BlockReply(file, 1);
    expected.insert(expected.end(), block1.begin(), block1.end());
    EXPECT_EQ(Feed(instrument, both, Millis(20)), expected) << "late, but otherwise as usual";
    EXPECT_EQ(instrument.TakeReplyDelay(), Millis(1500));
    EXPECT_EQ(instrument.TakeReplyDelay(), Millis(0)) << "taking it resets it";

    EXPECT_EQ(Feed(instrument, next, Millis(30)), BlockReply(file, 2))
        << "the late block counted as read";
    EXPECT_EQ(instrument.TakeReplyDelay(), Millis(0)) << "count=1";
    // The 0x66 fault has no count, so it still applies.
    EXPECT_EQ(Feed(instrument, list, Millis(40)), listing);
    EXPECT_EQ(instrument.TakeReplyDelay(), Millis(300));
    EXPECT_EQ(Feed(instrument, Frame({0x88, 0x00}), Millis(50)), kResultOk);
    EXPECT_EQ(instrument.TakeReplyDelay(), Millis(0)) << "not selected";
}

// With "endless" the listing of A and B comes without its end byte, and ContinueStream then adds
// made-up records. Record k, counted from 1, is named Z, then k padded with zeros to seven digits,
// then .TXT. With badname the names no longer start with Z; with badsum at p=0.5 some checksums
// are wrong and some are right.
TEST(SimInstrument, EndlessListingGoesOnUntilTheNextRequest)
{
    struct Case
    {
        std::vector<std::string> faults;
        bool hostileNames;
        bool someBadSums;
    } cases[] = {
        {{"endless"}, false, false},
        {{"endless", "badname"}, true, false},
        {{"endless", "badsum:p=0.5,cmd=0x66"}, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.faults.back());
        const auto dir = test::MakeTempDir("sim-endless");
        test::WriteFile(dir + "/A.TXT", Bytes(10, 'a'));
        test::WriteFile(dir + "/B.TXT", Bytes(20, 'b'));
        CSimInstrument instrument(dir, std::nullopt, 1);
        AddFaults(instrument, c.faults);

        EXPECT_EQ(Feed(instrument, Frame({0x66})).size(), 1u + 2 * 16) << "no end byte";
        ASSERT_TRUE(instrument.IsStreaming());
        Bytes stream;
        for (int i = 0; i < 40; ++i)
            instrument.ContinueStream(stream);
        // Forty calls must produce at least 200 whole records.
        ASSERT_GE(stream.size(), 200u * 16);
        ASSERT_EQ(stream.size() % 16, 0u);

        std::size_t goodSums = 0;
        const std::size_t total = stream.size() / 16;
        for (std::size_t k = 0; k < total; ++k)
        {
            const std::uint8_t* record = &stream[k * 16];
            WireName wire;
            std::copy_n(record, wire.size(), wire.begin());
            const std::string name = CInstrumentLink::FromWireName(wire);
            // For k = 12 this gives "Z0000012.TXT".
            const std::string number = std::to_string(k + 1);
            const std::string expected =
                "Z" + std::string(7 - number.size(), '0') + number + ".TXT";
            if (c.hostileNames)
                EXPECT_NE(name.front(), 'Z') << name;
            else
                EXPECT_EQ(name, expected);
            // Bytes 11 to 14 hold the size as a little-endian 32-bit value, 128 for every made-up
            // record.
            EXPECT_EQ(record[11] | record[12] << 8 | record[13] << 16 | record[14] << 24, 128);
            goodSums += record[15] == CInstrumentLink::ComputeChecksum(std::span(record, 15));
        }
        if (c.someBadSums)
        {
            EXPECT_GT(goodSums, 0u);
            EXPECT_LT(goodSums, total);
        }
        else
            EXPECT_EQ(goodSums, total);

        // The first byte of a request ends the stream; the request is served.
        const Bytes select = Frame({0x88, 0x00});
        // The first byte of the select alone ends the stream and gets no reply; the rest of the
        // frame completes the request.
        EXPECT_TRUE(Feed(instrument, {select[0]}).empty());
        EXPECT_FALSE(instrument.IsStreaming());
        Bytes more;
        instrument.ContinueStream(more);
        EXPECT_TRUE(more.empty());
        EXPECT_EQ(Feed(instrument, {select.begin() + 1, select.end()}), kResultOk);
    }
}

// The instrument carries out a request whose reply is lost, and does not
// take the client's retry of it, after the usual pause, for a repeat.
TEST(SimInstrument, LostReplyMakesTheRetryANewRequest)
{
    // `stored` lists, in order, the block indices the file must hold after five requests.
    const Bytes data = Pattern(3 * 128);
    struct WriteCase
    {
        const char* fault;
        std::vector<std::size_t> stored;
    } writes[] = {
        {"lostreply:1,cmd=0x11", {0, 1, 2}}, // retry recognised
        {"lostreply:1,cmd=0x22,after=1", {0, 1, 1, 2}},
    };
    for (const WriteCase& c : writes)
    {
        SCOPED_TRACE(c.fault);
        const auto dir = test::MakeTempDir("sim-lost-write");
        CSimInstrument instrument(dir, std::nullopt, 1);
        AddFaults(instrument, {c.fault});
        // A fourth stored block appears only in the row whose write reply is lost, since that
        // write is kept and its retry is kept again.
        const bool lost = c.stored.size() == 4;
        EXPECT_EQ(Feed(instrument, NameFrame(0x77, "W.TXT")), kResultOk);
        EXPECT_EQ(Feed(instrument, WriteFrame(data, 0), Millis(0)), kResultOk);
        EXPECT_EQ(Feed(instrument, WriteFrame(data, 1), Millis(100)), lost ? Bytes{} : kResultOk);
        // 1000 ms after the write whose reply went missing.
        EXPECT_EQ(Feed(instrument, WriteFrame(data, 1), Millis(1100)), kResultOk) << "the retry";
        EXPECT_EQ(Feed(instrument, WriteFrame(data, 2), Millis(1200)), kResultOk);
        EXPECT_EQ(Feed(instrument, Frame({0x99}), Millis(1300)), kResultOk);
        Bytes expected;
        for (const std::size_t n : c.stored)
            expected.insert(expected.end(), data.begin() + static_cast<std::ptrdiff_t>(n * 128),
                            data.begin() + static_cast<std::ptrdiff_t>(n * 128 + 128));
        EXPECT_EQ(test::ReadFile(dir + "/W.TXT"), expected);
    }

    // When the reply to the second read is lost, block 1 counts as read, so the retry gets block
    // 2. With the lost reply on writes, reads go on as usual and the retry gets block 1.
    struct ReadCase
    {
        const char* fault;
        std::size_t retryGets;
    } reads[] = {
        {"lostreply:1,cmd=0x22", 1}, // retry recognised
        {"lostreply:1,cmd=0x11,after=1", 2},
    };
    for (const ReadCase& c : reads)
    {
        SCOPED_TRACE(c.fault);
        const auto dir = test::MakeTempDir("sim-lost-read");
        test::WriteFile(dir + "/F.TXT", data);
        CSimInstrument instrument(dir, std::nullopt, 1);
        AddFaults(instrument, {c.fault});
        const bool lost = c.retryGets == 2;
        EXPECT_EQ(Feed(instrument, NameFrame(0x55, "F.TXT")), kResultOk);
        EXPECT_EQ(Feed(instrument, Frame({0x11}), Millis(0)), BlockReply(data, 0));
        EXPECT_EQ(Feed(instrument, Frame({0x11}), Millis(100)),
                  lost ? Bytes{} : BlockReply(data, 1));
        EXPECT_EQ(Feed(instrument, Frame({0x11}), Millis(1100)), BlockReply(data, c.retryGets));
    }

    // Any other request: done, but not answered.
    const auto dir = test::MakeTempDir("sim-lost-erase");
    test::WriteFile(dir + "/E.TXT", data);
    CSimInstrument instrument(dir, std::nullopt, 1);
    // The lost 0x66 reply must also keep the endless stream from starting.
    AddFaults(instrument, {"lostreply:cmd=0x44", "lostreply:cmd=0x66", "endless"});
    EXPECT_TRUE(Feed(instrument, NameFrame(0x44, "E.TXT")).empty());
    EXPECT_FALSE(std::filesystem::exists(dir + "/E.TXT"));
    EXPECT_TRUE(Feed(instrument, Frame({0x66})).empty());
    EXPECT_FALSE(instrument.IsStreaming()) << "a listing nobody hears does not go on";
}

// Each write is a select frame; after the first, every reply is due 700 ms after its write. A read
// takes a wait for the first byte and a wait between bytes, 100 ms here.
TEST(SimChannel, LateReplyArrivesOnTheVirtualClock)
{
    using namespace std::chrono_literals;
    const auto dir = test::MakeTempDir("sim-channel-late");
    CSimInstrument instrument(dir, std::nullopt, 1);
    AddFaults(instrument, {"delay:ms=700,cmd=0x88,after=1"});
    test::CSimChannel ch(instrument);
    const Bytes select = Frame({0x88, 0x00});
    std::size_t put = 0;
    std::size_t got = 0;
    Bytes buffer(6);
    auto write = [&] {
        ASSERT_EQ(ch.Write(select.data(), select.size(), 1s, put), Status::Success);
    };

    // On time, then late: the first reply reads at once, the second is more
    // than the 100 ms between bytes behind it.
    write();
    write();
    // Block 1 came at once, and the second reply, due at 700 ms, is more than 100 ms away, so the
    // read stops at 100 ms with 3 bytes.
    EXPECT_EQ(ch.Read(buffer.data(), 6, {2000ms, 100ms}, got), Status::Timeout);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(ch.Now(), 100ms);
    EXPECT_EQ(ch.Read(buffer.data(), 3, {2000ms, 100ms}, got), Status::Success);
    EXPECT_EQ(ch.Now(), 700ms) << "the clock moves on to its arrival";
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), kResultOk);

    // Too late for the read, there after the pause, and gone with a purge.
    write();
    // Written at 700 ms, due at 1400 ms; the 600 ms wait ends at 1300 ms with nothing. After
    // sleeping to 2300 ms the reply is already there and the clock stays put.
    EXPECT_EQ(ch.Read(buffer.data(), 3, {600ms, 100ms}, got), Status::Timeout);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(ch.Now(), 1300ms);
    ch.Sleep(1000ms);
    EXPECT_EQ(ch.Read(buffer.data(), 3, {600ms, 100ms}, got), Status::Success);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), kResultOk);
    EXPECT_EQ(ch.Now(), 2300ms) << "it had arrived already";

    write();
    EXPECT_EQ(ch.Read(buffer.data(), 3, {600ms, 100ms}, got), Status::Timeout);
    ch.Sleep(1000ms);
    // The reply arrived during the sleep, and this purge drops it.
    ch.Purge(false);
    EXPECT_EQ(ch.Read(buffer.data(), 1, {600ms, 100ms}, got), Status::Timeout);
    EXPECT_EQ(got, 0u);

    // A purge before it arrives leaves it on its way.
    write();
    // This purge runs before the reply is due, so the 800 ms read still gets it.
    ch.Purge(true);
    EXPECT_EQ(ch.Read(buffer.data(), 3, {800ms, 100ms}, got), Status::Success);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), kResultOk);
}

// The link against the engine in memory: faults of the simulator exercise
// the link's retry paths end to end, on a virtual clock.
class SimLink : public ::testing::Test
{
protected:
    // The factory keeps a raw pointer to each channel it makes, which the link owns. ASSERT
    // failures return only from Start, not from the calling test.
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
        link.SetChannelFactory([this](const std::string&, Error&) {
            auto channel = std::make_unique<test::CSimChannel>(*instrument);
            ch = channel.get();
            return channel;
        });
        link.SetSettings(LinkSettings{"sim", 4, retries});
        ASSERT_TRUE(link.Open());
    }

    // Reading stops at the first failed block, but that block's bytes are still appended.
    // CloseTransfer runs only if every step before it succeeded, and its result ends up in ok.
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
        // The last block may be shorter than 128 bytes; the min keeps the span inside the data.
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
    // Reset by the factory whenever the link opens a channel.
    test::CSimChannel* ch = nullptr;
};

// The three counters each row expects, whose sum must equal the retries. For example, silence
// twice after one read block gives two corrupted commands and two retries; a short reply counts as
// corrupted data.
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

// Each fault forces at least one retry, yet the stored file must equal the data, so a block
// written twice would show.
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
    // Two retries mean three attempts at the stalled command, hence three corrupted commands. The
    // instrument stays silent after that, so even a select fails.
    Start({"stall:after=3"}, 2);
    test::WriteFile(mem + "/F.TXT", Pattern(8 * 128));
    bool ok = true;
    Download("F.TXT", 8, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(link.GetLastError().status, Status::Timeout);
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
    // Both bad entries count as corrupted data, but only the first caused a retry.
    EXPECT_EQ(Stats().retries, 1u);
}

// The late select is retried once. Its late reply must not be taken for the reply to a later
// request, so the download matches and the retries stay at 1.
TEST_F(SimLink, LateReplyIsRetriedAndShiftsNothing)
{
    Start({"delay:ms=700,cmd=0x88,count=1"});
    test::WriteFile(mem + "/F.TXT", Pattern(3 * 128));
    EXPECT_TRUE(link.SelectStorage(StorageArea::InternalMemory));
    EXPECT_EQ(Stats().retries, 1u);
    bool ok = false;
    EXPECT_EQ(Download("F.TXT", 3, ok), Pattern(3 * 128));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Stats().retries, 1u);
}

TEST_F(SimLink, EndlessListingIsCutShortAndTheLinkCarriesOn)
{
    Start({"endless"});
    for (const char* name : {"A.TXT", "B.TXT"})
        test::WriteFile(mem + "/" + name, Bytes(256, 'x'));
    std::vector<std::string> names;
    EXPECT_TRUE(link.ListDirectory([&](const InstrumentDirEntry& e) {
        names.push_back(e.name);
        // Returning false at the hundredth name cuts the endless listing short, yet ListDirectory
        // still reports success.
        return names.size() < 100;
    }));
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names[1], "B.TXT");
    EXPECT_EQ(names[2], "Z0000001.TXT");
    EXPECT_EQ(names[99], "Z0000098.TXT");
    // A select right after, with no retries, shows that the stream really ended.
    EXPECT_TRUE(link.SelectStorage(StorageArea::InternalMemory));
    EXPECT_EQ(Stats().retries, 0u);
}

TEST_F(SimLink, RefusedNamesAndMissingFiles)
{
    // With zero retries, each refused request counts once: reading NONE.TXT, erasing it, writing
    // "..", and writing X.TXT to the missing card folder make four.
    Start({}, 0);
    EXPECT_FALSE(link.OpenForReading("NONE.TXT"));
    EXPECT_EQ(link.GetLastError().status, Status::Refused);
    EXPECT_FALSE(link.EraseFile("NONE.TXT"));
    EXPECT_FALSE(link.OpenForWriting("..")) << "the simulator keeps to its folder";
    EXPECT_TRUE(link.SelectStorage(StorageArea::MemoryCard));
    EXPECT_FALSE(link.OpenForWriting("X.TXT")) << "no card folder";
    EXPECT_EQ(Stats().commandsNotAccepted, 4u);
}

} // namespace
} // namespace marvex
