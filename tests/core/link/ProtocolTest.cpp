/*
 * Exercises CInstrumentLink against a scripted byte channel: the frame each command sends, how
 * failed attempts are retried and counted, directory listing, block reads and writes, wire-name
 * conversion and the rules for opening with given settings. The fixtures install a channel
 * factory, so each Open builds a fresh CScriptedChannel whose pointer the test keeps in ch. A test
 * loads a script of steps, each with reply bytes, a count of write bytes taken and a read status,
 * then runs one command and checks the recorded writes, purges, pauses and the link's statistics.
 * A last test runs the link on a real pseudo-terminal where nothing answers, to show a cancel
 * cutting its waits short.
 */
#include "ScriptedChannel.h"
#include "base/TextCodec.h"
#include "link/InstrumentLink.h"
#include "link/SerialPort.h"
#include "res/ErrorText.h"
#include "res/StringTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <numeric>
#include <thread>

#include <pty.h>
#include <unistd.h>

namespace marvex
{
namespace
{

using test::Bytes;
using test::CScriptedChannel;
using Step = CScriptedChannel::Step;

// Joins the parts in order into one byte vector, for building frames and replies from pieces.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Read by these tests as an acknowledgement byte followed by a two-byte result of zero; the
// refusing replies carry a non-zero result instead.
const Bytes kAccepted = {0x00, 0x00, 0x00};

// A good block reply: acknowledgement, 128 data bytes, checksum.
Bytes BlockReply(const Bytes& data)
{
    // Data is padded with zeros or cut to exactly 128 bytes; for Text("A") the reply is 00, 'A',
    // 127 zeros and checksum 0xBF, 130 bytes in all, the size the download test counts per block.
    Bytes block = data;
    block.resize(128, 0);
    Bytes reply = {0x00};
    reply.insert(reply.end(), block.begin(), block.end());
    reply.push_back(CInstrumentLink::ComputeChecksum(block));
    return reply;
}

Bytes Entry(const char* wire11, std::uint32_t size)
{
    // Eleven wire-name bytes, the size as four bytes lowest first, then a checksum over those
    // fifteen, 16 bytes in all; 768 (0x300) becomes 00 03 00 00.
    Bytes entry(wire11, wire11 + 11);
    for (int i = 0; i < 4; ++i)
        entry.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    entry.push_back(CInstrumentLink::ComputeChecksum(entry));
    return entry;
}

Bytes Text(const std::string& s)
{
    // No terminator is added, so a name built from it carries exactly the characters given.
    return Bytes(s.begin(), s.end());
}

class ScriptedLink : public ::testing::Test
{
protected:
    // Five retries means up to six attempts per command, the count the silent-instrument test
    // relies on.
    void SetUp() override { OpenWith(5); }

    void OpenWith(std::uint8_t maxRetries, std::uint8_t baudIndex = 0)
    {
        // Closed first because Open on an already open link fails; this lets a test reopen with
        // other retry settings between cases.
        link.Close();
        link.SetChannelFactory([this](const std::string&, Error&) {
            auto channel = std::make_unique<CScriptedChannel>();
            // Kept so the test can script and inspect the channel the link now owns; each Open
            // replaces it.
            ch = channel.get();
            return channel;
        });
        link.SetSettings(LinkSettings{"scripted", baudIndex, maxRetries});
        ASSERT_TRUE(link.Open());
    }

    LinkStatistics Stats() const
    {
        LinkStatistics s;
        link.GetStatistics(s);
        return s;
    }

    // Replaces any steps left over from an earlier command rather than appending to them.
    void Script(std::initializer_list<Step> steps) { ch->script.assign(steps); }

    CInstrumentLink link;
    CScriptedChannel* ch = nullptr;
};

TEST_F(ScriptedLink, EveryCommandSendsItsFrame)
{
    BlockBuffer block{};
    const Bytes forty(40, 'x');
    const Bytes dataTxt = Text("DATA    TXT");
    struct Case
    {
        const char* name;
        std::function<bool()> run;
        Bytes frame;
    } cases[] = {
        {"storage 0",
         [&] { return link.SelectStorage(StorageArea::InternalMemory); },
         {0x88, 0x00, 0x78}},
        {"storage 1",
         [&] { return link.SelectStorage(StorageArea::MemoryCard); },
         {0x88, 0x01, 0x77}},
        {"list", [&] { return link.ListDirectory([](auto&) { return true; }); }, {0x66, 0x9A}},
        {"open read", [&] { return link.OpenForReading("DATA.TXT"); },
         Cat({{0x55}, dataTxt, {0x11}})},
        {"read block", [&] { return link.ReadBlock(block); }, {0x11, 0xEF}},
        {"open write", [&] { return link.OpenForWriting("DATA.TXT"); },
         Cat({{0x77}, dataTxt, {0xEF}})},
        {"write block", [&] { return link.WriteBlock(forty); },
         Cat({{0x22}, forty, Bytes(88, 0), {0x1E}})},
        {"close", [&] { return link.CloseTransfer(); }, {0x99, 0x67}},
        {"erase", [&] { return link.EraseFile("DATA.TXT"); }, Cat({{0x44}, dataTxt, {0x22}})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ch->writes.clear();
        // Enough good replies for any command: result, block, or empty listing.
        const Bytes reply = c.frame[0] == 0x11   ? BlockReply(Text("A"))
                            : c.frame[0] == 0x66 ? Bytes{0x00, 0x00}
                                                 : kAccepted;
        Script({{reply}});
        EXPECT_TRUE(c.run());
        ASSERT_EQ(ch->writes.size(), 1u);
        EXPECT_EQ(ch->writes[0], c.frame);
        // The checksum is chosen so the whole frame, its own checksum byte included, sums to zero
        // modulo 256: 0x88 + 0x01 + 0x77 = 0x100.
        EXPECT_EQ(CInstrumentLink::ComputeChecksum(c.frame), 0) << "frame bytes sum to zero";
    }
}

// An answer that comes after a command gave up (every attempt failed, or
// the user cancelled) is read off before the next command, never taken for
// its answer.
TEST_F(ScriptedLink, AnswerAfterAGivenUpCommandIsNotTheNextOnes)
{
    for (const bool cancelled : {false, true})
    {
        SCOPED_TRACE(cancelled ? "cancelled in the pause" : "every attempt failed");
        std::atomic<bool> cancel{false};
        // With one retry there is a pause to cancel in; with none the command fails on its only
        // attempt with a time-out.
        OpenWith(cancelled ? 1 : 0);
        link.SetCancelFlag(&cancel);
        // The acknowledgement comes, the result does not (yet).
        Script({Step{{0x00}}, Step{{0x00}}});
        // Runs only when the link pauses between attempts, which happens only in the one-retry
        // case.
        ch->onSleep = [&] { cancel = true; };
        EXPECT_FALSE(link.SelectStorage(StorageArea::MemoryCard));
        EXPECT_EQ(link.GetLastError().status, cancelled ? Status::Cancelled : Status::Timeout);
        cancel = false;
        ch->onSleep = nullptr;
        // The late result, then the instrument refuses the next command.
        ch->pending = {0x00, 0x00};
        Script({Step{{0x00, 0x01, 0x01}}, Step{{0x00, 0x01, 0x01}}});
        const std::size_t writesBefore = ch->writes.size();
        EXPECT_FALSE(link.SelectStorage(StorageArea::InternalMemory))
            << "the late 00 00 was taken for an acceptance";
        EXPECT_EQ(link.GetLastError().status, Status::Refused);
        // Two attempts with one retry, one with none, all refused, which shows the late 00 00 was
        // thrown away rather than read as a result.
        EXPECT_EQ(ch->writes.size(), writesBefore + (cancelled ? 2 : 1)) << "every attempt refused";
        link.SetCancelFlag(nullptr);
    }
}

TEST_F(ScriptedLink, ExampleDownloadExchange)
{
    // Choose the card, list one entry, then fetch DATA.TXT of 768 bytes.
    Bytes file(768);
    // Bytes 0x20 upward in a cycle of 90, so no zero appears and ReadBlock hands back every byte.
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<std::uint8_t>(0x20 + i % 90);
    // Select, a listing with one entry and its terminating zero, open, then six block replies and
    // the close pushed below.
    Script({{kAccepted}, {Cat({{0x00}, Entry("DATA    TXT", 768), {0x00}})}, {kAccepted}});
    for (int b = 0; b < 6; ++b)
        ch->script.push_back(
            {BlockReply(Bytes(file.begin() + b * 128, file.begin() + b * 128 + 128))});
    ch->script.push_back({kAccepted});

    ASSERT_TRUE(link.SelectStorage(StorageArea::MemoryCard));
    std::vector<InstrumentDirEntry> entries;
    ASSERT_TRUE(link.ListDirectory([&](const InstrumentDirEntry& e) {
        entries.push_back(e);
        return true;
    }));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "DATA.TXT");
    EXPECT_EQ(entries[0].size, 768u);
    // Worked: the name bytes sum to 0x29A and the size adds 0x03, giving 0x29D, whose low byte
    // 0x9D needs 0x63 to reach 0x100.
    EXPECT_EQ(Entry("DATA    TXT", 768).back(), 0x63);

    ASSERT_TRUE(link.OpenForReading(entries[0].name));
    Bytes got;
    // 768 / 128 gives six blocks, matching the six block replies scripted.
    for (std::uint32_t b = 0; b < entries[0].size / 128; ++b)
    {
        BlockBuffer block{};
        ASSERT_TRUE(link.ReadBlock(block));
        EXPECT_EQ(block[128], 0);
        got.insert(got.end(), block.begin(), block.begin() + 128);
    }
    ASSERT_TRUE(link.CloseTransfer());
    EXPECT_EQ(got, file);

    const Bytes expectedSent =
        Cat({{0x88, 0x01, 0x77},
             {0x66, 0x9A},
             {0x55, 'D', 'A', 'T', 'A', ' ', ' ', ' ', ' ', 'T', 'X', 'T', 0x11},
             {0x11, 0xEF, 0x11, 0xEF, 0x11, 0xEF, 0x11, 0xEF, 0x11, 0xEF, 0x11, 0xEF},
             {0x99, 0x67}});
    Bytes sent;
    for (const Bytes& w : ch->writes)
        sent.insert(sent.end(), w.begin(), w.end());
    EXPECT_EQ(sent, expectedSent);
    const LinkStatistics s = Stats();
    EXPECT_EQ(s.bytesSent, expectedSent.size());
    // 3 for select, 18 for the listing (acknowledgement, one 16-byte entry, terminator), 3 for
    // open, 130 for each of six blocks and 3 for close: 807.
    EXPECT_EQ(s.bytesReceived, 3u + 18u + 3u + 6u * 130u + 3u);
    EXPECT_EQ(s.retries + s.commandsCorrupted + s.commandsNotAccepted + s.dataCorrupted, 0u);
}

// Which counter each kind of failed attempt moves, one table for all commands.
TEST_F(ScriptedLink, FailedAttemptsCountAsDesigned)
{
    BlockBuffer block{};
    // badSum flips bits of the checksum, refusedBlock answers the block request with a non-zero
    // byte after the acknowledgement, and shortBlock stops after 41 data bytes.
    const Bytes good = BlockReply(Text("GOOD"));
    Bytes badSum = good;
    badSum.back() ^= 0x5A;
    Bytes refusedBlock = {0x00, 0x0D};
    Bytes shortBlock(good.begin(), good.begin() + 2 + 40);

    struct Case
    {
        const char* name;
        std::uint8_t maxRetries;
        std::vector<Step> script;
        std::function<bool()> run;
        bool result;
        // Read through the checks below: the silent row with five retries expects five retries and
        // six corrupted commands, one per timed-out attempt.
        LinkStatistics expected; // bytes counters are not compared
    } cases[] = {
        {"silent instrument",
         5,
         {},
         [&] { return link.SelectStorage(StorageArea::InternalMemory); },
         false,
         {0, 0, 5, 0, 6, 0}},
        {"refused result every time",
         5,
         std::vector<Step>(6, Step{{0x00, 0x01, 0x00}}),
         [&] { return link.SelectStorage(StorageArea::InternalMemory); },
         false,
         {0, 0, 5, 6, 0, 0}},
        {"refused once, then accepted",
         5,
         {{{0x00, 0x01, 0x00}}, {kAccepted}},
         [&] { return link.SelectStorage(StorageArea::MemoryCard); },
         true,
         {0, 0, 1, 1, 0, 0}},
        {"wrong acknowledgement",
         2,
         std::vector<Step>(3, Step{{0x15}}),
         [&] { return link.CloseTransfer(); },
         false,
         {0, 0, 2, 0, 3, 0}},
        {"result missing",
         0,
         {{{0x00}}},
         [&] { return link.EraseFile("A.B"); },
         false,
         {0, 0, 0, 1, 0, 0}},
        {"name frame not completely written",
         1,
         {{{}, 5}, {kAccepted}},
         [&] { return link.OpenForReading("A.B"); },
         true,
         {0, 0, 1, 0, 0, 0}},
        {"refused block read, then good",
         5,
         {{refusedBlock}, {good}},
         [&] { return link.ReadBlock(block); },
         true,
         {0, 0, 1, 1, 0, 0}},
        {"block checksum wrong, then good",
         5,
         {{badSum}, {good}},
         [&] { return link.ReadBlock(block); },
         true,
         {0, 0, 1, 0, 0, 1}},
        {"block cut short, then good",
         5,
         {{shortBlock}, {good}},
         [&] { return link.ReadBlock(block); },
         true,
         {0, 0, 1, 0, 0, 1}},
        {"block request not completely written",
         5,
         {{{}, 1}, {good}},
         [&] { return link.ReadBlock(block); },
         true,
         {0, 0, 1, 0, 1, 0}},
        {"first data byte missing",
         0,
         {{{0x00}}},
         [&] { return link.ReadBlock(block); },
         false,
         {0, 0, 0, 1, 0, 0}},
        {"write block refused, counted nowhere",
         3,
         std::vector<Step>(4, Step{{0x00, 0x01, 0x00}}),
         [&] { return link.WriteBlock(Text("DATA")); },
         false,
         {0, 0, 3, 0, 0, 0}},
        {"write block silent, counted nowhere",
         1,
         {},
         [&] { return link.WriteBlock(Text("DATA")); },
         false,
         {0, 0, 1, 0, 0, 0}},
        {"write block cut, then accepted",
         1,
         {{{}, 100}, {kAccepted}},
         [&] { return link.WriteBlock(Text("DATA")); },
         true,
         {0, 0, 1, 0, 0, 0}},
        {"no retries: one attempt",
         0,
         {},
         [&] { return link.CloseTransfer(); },
         false,
         {0, 0, 0, 0, 1, 0}},
        {"listing request not completely written",
         0,
         {{{}, 1}},
         [&] { return link.ListDirectory([](auto&) { return true; }); },
         false,
         {0, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OpenWith(c.maxRetries);
        // Copied so each case starts from its own script on the channel the reopen just created.
        ch->script.assign(c.script.begin(), c.script.end());
        EXPECT_EQ(c.run(), c.result);
        const LinkStatistics s = Stats();
        EXPECT_EQ(s.retries, c.expected.retries);
        EXPECT_EQ(s.commandsNotAccepted, c.expected.commandsNotAccepted);
        EXPECT_EQ(s.commandsCorrupted, c.expected.commandsCorrupted);
        EXPECT_EQ(s.dataCorrupted, c.expected.dataCorrupted);
        // Each repetition is preceded by a full purge and a one-second pause.
        EXPECT_EQ(ch->abortPurges, static_cast<int>(c.expected.retries));
        EXPECT_EQ(ch->sleeps, std::vector<std::chrono::milliseconds>(
                                  c.expected.retries, std::chrono::milliseconds(1000)));
        EXPECT_EQ(ch->writes.size(), c.expected.retries + 1);
    }
}

// The request and its one-byte acknowledgement, as each command that starts
// with a short frame sees them: what comes back, the error, which counter.
TEST_F(ScriptedLink, ShortRequestAndItsAcknowledgement)
{
    BlockBuffer block{};
    const Bytes blockReply = BlockReply(Text("A"));
    struct Site
    {
        const char* name;
        Bytes frame;
        Bytes rest; // what follows a good acknowledgement
        std::function<bool()> run;
        bool notSentCounts; // a request cut short moves commandsCorrupted
    } sites[] = {
        {"close", {0x99, 0x67}, {0x00, 0x00}, [&] { return link.CloseTransfer(); }, false},
        {"read block",
         {0x11, 0xEF},
         Bytes(blockReply.begin() + 1, blockReply.end()),
         [&] { return link.ReadBlock(block); },
         true},
        {"list",
         {0x66, 0x9A},
         {0x00},
         [&] { return link.ListDirectory([](auto&) { return true; }); },
         true},
    };
    enum class Reply
    {
        Good,
        WrongByte,
        Silent,
        Cancelled,
        NotSent
    };
    struct Outcome
    {
        const char* name;
        Reply reply;
        Status status;
        unsigned detail;
    } outcomes[] = {
        {"good acknowledgement", Reply::Good, Status::Success, 0},
        {"wrong byte", Reply::WrongByte, Status::Protocol, IDS_BAD_ACK},
        {"no answer", Reply::Silent, Status::Timeout, 0},
        {"cancelled while waiting", Reply::Cancelled, Status::Cancelled, 0},
        {"request cut short", Reply::NotSent, Status::Timeout, 0},
    };
    for (const Site& site : sites)
    {
        for (const Outcome& o : outcomes)
        {
            SCOPED_TRACE(std::string(site.name) + ", " + o.name);
            OpenWith(0);
            Step step;
            switch (o.reply)
            {
            // Good leads with the acknowledgement 0x00 before the rest of a normal answer;
            // WrongByte keeps that rest but leads with another byte.
            case Reply::Good: step.reply = Cat({{0x00}, site.rest}); break;
            case Reply::WrongByte: step.reply = Cat({{0x06}, site.rest}); break;
            case Reply::Silent: break;
            case Reply::Cancelled: step.readStatus = Status::Cancelled; break;
            // Only the first byte of the request is taken, so the write comes up short.
            case Reply::NotSent: step.accept = 1; break;
            }
            Script({step});
            EXPECT_EQ(site.run(), o.status == Status::Success);
            ASSERT_EQ(ch->writes.size(), 1u) << "one attempt, no repetition";
            EXPECT_EQ(ch->writes[0], o.reply == Reply::NotSent ? Bytes{site.frame[0]} : site.frame);
            EXPECT_EQ(link.GetLastError().status, o.status);
            EXPECT_EQ(link.GetLastError().detail, o.detail);
            // A wrong byte or silence always counts as a corrupted command; a short request counts
            // only where notSentCounts says so, which is false for close.
            const bool corrupted = o.reply == Reply::WrongByte || o.reply == Reply::Silent ||
                                   (o.reply == Reply::NotSent && site.notSentCounts);
            const LinkStatistics s = Stats();
            EXPECT_EQ(s.commandsCorrupted, corrupted ? 1u : 0u);
            EXPECT_EQ(s.commandsNotAccepted + s.dataCorrupted + s.retries, 0u);
            // Only bytes the channel took are counted as sent, so a cut request adds one.
            EXPECT_EQ(s.bytesSent, ch->writes[0].size());
        }
    }
}

// Telling the instrument a cancelled transfer is over waits for nothing and
// keeps the error that ended the transfer; its answer is read off before
// the next command.
TEST_F(ScriptedLink, AbandonedTransferIsToldButNotAwaited)
{
    // accept 2 takes the whole two-byte close, accept 1 only its first byte.
    for (const std::size_t accept : {std::size_t{2}, std::size_t{1}})
    {
        SCOPED_TRACE(accept == 2 ? "close sent" : "close cut short");
        OpenWith(0);
        // The read reports a cancel, ending the block read as cancelled with no retry.
        Script({Step{{}, SIZE_MAX, Status::Cancelled}});
        BlockBuffer block{};
        EXPECT_FALSE(link.ReadBlock(block));
        ASSERT_EQ(link.GetLastError().status, Status::Cancelled);

        const std::uint32_t receivedBefore = Stats().bytesReceived;
        const std::uint32_t sentBefore = Stats().bytesSent;
        // The first step answers the close, the second the command after it.
        Script({Step{kAccepted, accept}, Step{kAccepted}});
        link.AbandonTransfer();
        ASSERT_EQ(ch->writes.size(), 2u);
        const Bytes close = {0x99, 0x67};
        EXPECT_EQ(ch->writes[1], Bytes(close.begin(), close.begin() + accept));
        EXPECT_EQ(Stats().bytesSent, sentBefore + accept);
        EXPECT_EQ(ch->pending, kAccepted) << "the answer was not waited for";
        EXPECT_EQ(Stats().bytesReceived, receivedBefore);
        EXPECT_EQ(link.GetLastError().status, Status::Cancelled);

        EXPECT_TRUE(link.SelectStorage(StorageArea::MemoryCard));
        // Three stale bytes read off plus three for the selection itself: 2 × 3 more than before.
        EXPECT_EQ(Stats().bytesReceived, receivedBefore + 2 * kAccepted.size())
            << "the close's answer was read off first";
    }
}

TEST_F(ScriptedLink, SilentInstrumentReportsTimeout)
{
    EXPECT_FALSE(link.SelectStorage(StorageArea::InternalMemory));
    EXPECT_EQ(link.GetLastError().status, Status::Timeout);
    // Default five retries: six attempts of a three-byte frame, 18 bytes, and no reply bytes at
    // all.
    EXPECT_EQ(Stats().bytesSent, 6u * 3u);
    EXPECT_EQ(Stats().bytesReceived, 0u);
}

TEST_F(ScriptedLink, VanishedDeviceIsNotRetried)
{
    // The read reports the device gone; no pause and no second attempt follow.
    ch->script.push_back(Step{{}, SIZE_MAX, Status::DeviceGone});
    EXPECT_FALSE(link.SelectStorage(StorageArea::InternalMemory));
    EXPECT_EQ(link.GetLastError().status, Status::DeviceGone);
    EXPECT_EQ(ch->writes.size(), 1u);
    EXPECT_TRUE(ch->sleeps.empty());
}

TEST_F(ScriptedLink, ReadBlockDeliversTextUpToFirstNul)
{
    Bytes data(60, 'A');
    data.push_back(0);
    data.insert(data.end(), 20, 'Z'); // after the NUL: delivered as NUL
    Script({{BlockReply(data)}});
    BlockBuffer block;
    // Prefilled so that every byte ReadBlock writes, zeros past the NUL included, shows up in the
    // check.
    block.fill(0xEE);
    ASSERT_TRUE(link.ReadBlock(block));
    for (std::size_t i = 0; i < block.size(); ++i)
        EXPECT_EQ(block[i], i < 60 ? 'A' : 0) << "at " << i;
}

TEST_F(ScriptedLink, WriteBlockSendsAtMost128BytesUpToNul)
{
    Script({{kAccepted}, {kAccepted}});
    Bytes longBlock(200, 'q');
    ASSERT_TRUE(link.WriteBlock(longBlock));
    Bytes withNul = Text("AB");
    withNul.push_back(0);
    withNul.push_back('C');
    ASSERT_TRUE(link.WriteBlock(withNul));
    ASSERT_EQ(ch->writes.size(), 2u);
    // 200 bytes are cut to 128: command byte, 128 data bytes and checksum make 130.
    EXPECT_EQ(ch->writes[0].size(), 130u);
    EXPECT_EQ(Bytes(ch->writes[0].begin() + 1, ch->writes[0].end() - 1), Bytes(128, 'q'));
    // The 'C' after the NUL goes out as zero.
    EXPECT_EQ(Bytes(ch->writes[1].begin() + 1, ch->writes[1].begin() + 5), Bytes({'A', 'B', 0, 0}));
}

struct ListingCase
{
    const char* name;
    std::uint8_t maxRetries;
    std::vector<Step> script;
    std::size_t stopAfter; // the callback says stop at this entry (0: never)
    bool result;
    std::vector<std::string> delivered;
    std::uint32_t notAccepted, dataCorrupted, retries;
};

TEST_F(ScriptedLink, Listing)
{
    // Entry C has blank extension bytes, so its name is expected without a dot.
    const Bytes a = Entry("A       TXT", 128), b = Entry("B       DAT", 256),
                c = Entry("C          ", 0);
    Bytes badB = b;
    // Flipping the low bit of the checksum byte makes the entry fail its sum while keeping its 16
    // bytes.
    badB.back() ^= 1;
    Bytes badA = a;
    badA.back() ^= 1;
    const Bytes three = Cat({{0x00}, a, b, c, {0x00}});
    // A corrupt first entry restarts the listing at one retry and counts as corrupted data; a
    // corrupt later entry is skipped and counted without restart; a first entry cut at 9 of its 16
    // bytes counts as not accepted and also restarts; with no entry at all two retries give three
    // attempts and failure.
    const ListingCase cases[] = {
        {"three entries", 5, {{three}}, 0, true, {"A.TXT", "B.DAT", "C"}, 0, 0, 0},
        {"stop at the second", 5, {{three}}, 2, true, {"A.TXT", "B.DAT"}, 0, 0, 0},
        {"empty area", 5, {{{0x00, 0x00}}}, 0, true, {}, 0, 0, 0},
        {"first entry corrupt: listing restarts",
         5,
         {{Cat({{0x00}, badA, b})}, {three}},
         0,
         true,
         {"A.TXT", "B.DAT", "C"},
         0,
         1,
         1},
        {"later entry corrupt: skipped",
         5,
         {{Cat({{0x00}, a, badB, c, {0x00}})}},
         0,
         true,
         {"A.TXT", "C"},
         0,
         1,
         0},
        {"first entry incomplete: restarts",
         5,
         {{Cat({{0x00}, Bytes(a.begin(), a.begin() + 9)})}, {three}},
         0,
         true,
         {"A.TXT", "B.DAT", "C"},
         1,
         0,
         1},
        {"no entry at all: restarts, then fails",
         2,
         {{{0x00}}, {{0x00}}, {{0x00}}},
         0,
         false,
         {},
         0,
         0,
         2},
        // Falls silent after delivering: gives up after as many misses as attempts.
        {"silent after two entries",
         2,
         {{Cat({{0x00}, a, b})}},
         0,
         false,
         {"A.TXT", "B.DAT"},
         0,
         0,
         0},
    };
    for (const ListingCase& lc : cases)
    {
        SCOPED_TRACE(lc.name);
        OpenWith(lc.maxRetries);
        ch->script.assign(lc.script.begin(), lc.script.end());
        std::vector<std::string> names;
        const bool ok = link.ListDirectory([&](const InstrumentDirEntry& e) {
            names.push_back(e.name);
            // Returns false once stopAfter names are in, for stopAfter 2 right after B.DAT; zero
            // never stops.
            return lc.stopAfter == 0 || names.size() < lc.stopAfter;
        });
        EXPECT_EQ(ok, lc.result);
        EXPECT_EQ(names, lc.delivered);
        const LinkStatistics s = Stats();
        EXPECT_EQ(s.commandsNotAccepted, lc.notAccepted);
        EXPECT_EQ(s.dataCorrupted, lc.dataCorrupted);
        EXPECT_EQ(s.retries, lc.retries);
        if (lc.stopAfter)
        {
            // Stopped by the callback: the rest is purged without abort, nothing sent.
            EXPECT_EQ(ch->purges - ch->abortPurges, 1);
            EXPECT_TRUE(ch->pending.empty());
            EXPECT_EQ(ch->writes.size(), 1u);
        }
    }
}

TEST(Checksum, MakesFrameSumToZero)
{
    const Bytes list = {0x66}, card = {0x88, 0x01}, memory = {0x88, 0x00}, none = {};
    // 0x66 + 0x9A = 0x100; an empty range sums to zero and needs no correction.
    EXPECT_EQ(CInstrumentLink::ComputeChecksum(list), 0x9A);
    EXPECT_EQ(CInstrumentLink::ComputeChecksum(card), 0x77);
    EXPECT_EQ(CInstrumentLink::ComputeChecksum(memory), 0x78);
    EXPECT_EQ(CInstrumentLink::ComputeChecksum(none), 0x00);
    CInstrumentLink link;
    EXPECT_EQ(link.Checksum(129), 0) << "beyond the frame";
}

TEST(WireName, ConvertsBothWays)
{
    struct Case
    {
        const char* name;
        const char* wire;
        const char* back;
    } cases[] = {
        {"DATA.TXT", "DATA    TXT", "DATA.TXT"},
        {"A.B", "A       B  ", "A.B"},
        {"POINTS12.DAT", "POINTS12DAT", "POINTS12.DAT"},
        {"LONGNAMES.TXT", "LONGNAME   ", "LONGNAME"},
        {"README", "README     ", "README"},
        {"A.TEXT", "A       TEX", "A.TEX"},
        {".TXT", "        TXT", ".TXT"},
        {"", "           ", ""},
        {"AB CD.X", "AB CD   X  ", "AB CD.X"},
        {"\x8F\x8E.\x92", "\x8F\x8E      \x92  ", "\x8F\x8E.\x92"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A name maps to eight base bytes and three extension bytes, blank padded: an extension
        // over three is cut (TEXT to TEX), and a base over eight keeps its first eight with the
        // extension dropped, as LONGNAMES.TXT shows.
        const WireName wire = CInstrumentLink::ToWireName(c.name);
        EXPECT_EQ(std::string(wire.begin(), wire.end()), c.wire);
        // Back conversion trims trailing blanks from each part and adds the dot only before a
        // non-empty extension; inner blanks and high bytes pass unchanged.
        EXPECT_EQ(CInstrumentLink::FromWireName(wire), c.back);
    }
    // A NUL ends the field; what follows counts as blanks.
    WireName withNul;
    const char raw[] = "AB\0XXXXXTXT";
    std::copy(raw, raw + 11, withNul.begin());
    // The NUL at the third byte ends the whole field, so the TXT after it is ignored too.
    EXPECT_EQ(CInstrumentLink::FromWireName(withNul), "AB");
    const char rawExt[] = "ABCDEFGHT\0X";
    std::copy(rawExt, rawExt + 11, withNul.begin());
    // Base ABCDEFGH and extension T; the NUL ends the extension and the X after it is dropped.
    EXPECT_EQ(CInstrumentLink::FromWireName(withNul), "ABCDEFGH.T");
}

// Opening with a factory that records what it was asked for.
class OpenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Counts each call and keeps the port asked for; an empty name fails with NotFound and no
        // channel, any other gets a scripted channel whose Configure returns configureStatus.
        link.SetChannelFactory([this](const std::string& port, Error& error) {
            ++opens;
            lastPort = port;
            if (port.empty())
            {
                error = Error{Status::NotFound, 0, Subject::Port, port, 0};
                return std::unique_ptr<test::CScriptedChannel>();
            }
            auto channel = std::make_unique<CScriptedChannel>();
            // Copied at creation, so a test must set configureStatus before calling Open.
            channel->configureStatus = configureStatus;
            ch = channel.get();
            return channel;
        });
    }
    CInstrumentLink link;
    CScriptedChannel* ch = nullptr;
    int opens = 0;
    std::string lastPort;
    Status configureStatus = Status::Success;
};

TEST_F(OpenTest, RejectsSettingsItCannotUse)
{
    struct Case
    {
        const char* name;
        LinkSettings settings;
        Status status;
    } cases[] = {
        {"speed index 5", {"ttyS0", 5, 5}, Status::InvalidInput},
        {"speed index 15", {"ttyS0", 15, 5}, Status::InvalidInput},
        {"port name too long", {std::string(300, 'x'), 0, 5}, Status::InvalidInput},
        {"port name with NUL", {std::string("tty\0S0", 6), 0, 5}, Status::InvalidInput},
        {"no port name", {"", 0, 5}, Status::NotFound},
    };
    // Speed indexes of 5 and over, a 300-character name and an embedded NUL are refused before the
    // factory runs; the empty name passes those checks and fails in the factory.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        link.SetSettings(c.settings);
        EXPECT_FALSE(link.Open());
        EXPECT_FALSE(link.IsOpen());
        EXPECT_EQ(link.GetLastError().status, c.status);
        EXPECT_FALSE(ToUtf8(FormatError(link.GetLastError())).empty());
    }
    EXPECT_EQ(opens, 1) << "only the empty name reached the system";
}

TEST_F(OpenTest, SpeedIndexSelectsLineSpeed)
{
    for (std::uint8_t i = 0; i < 5; ++i)
    {
        link.SetSettings({"p", i, 5});
        ASSERT_TRUE(link.Open());
        // Index i selects kBaudRates[i], the table checked below: 0 gives 4800 and 4 gives 57600.
        EXPECT_EQ(ch->configuredBaud, CInstrumentLink::kBaudRates[i]);
        EXPECT_TRUE(link.Close());
    }
    EXPECT_EQ((CInstrumentLink::kBaudRates),
              (std::array<unsigned, 5>{4800, 9600, 19200, 38400, 57600}));
}

TEST_F(OpenTest, RefusedConfigurationLeavesPortToClose)
{
    configureStatus = Status::Io;
    link.SetSettings({"ttyS0", 0, 5});
    // The port opened but Configure failed: Open reports failure, yet the link stays open until
    // Close.
    EXPECT_FALSE(link.Open());
    EXPECT_TRUE(link.IsOpen());
    EXPECT_TRUE(link.Close());
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.Close()) << "closing a closed link";
}

TEST_F(OpenTest, CountersSurviveCloseAndResetOnOpen)
{
    link.SetSettings({"ttyS0", 0, 1});
    ASSERT_TRUE(link.Open());
    // One retry: two attempts of the two-byte close frame, so 4 bytes sent and one retry counted.
    EXPECT_FALSE(link.CloseTransfer()); // silent: 2 attempts
    ASSERT_TRUE(link.Close());
    LinkStatistics s;
    link.GetStatistics(s);
    EXPECT_EQ(s.retries, 1u);
    EXPECT_EQ(s.bytesSent, 4u);
    EXPECT_FALSE(link.CloseTransfer()) << "no command without a port";
    EXPECT_EQ(link.GetLastError().status, Status::NotOpen);
    ASSERT_TRUE(link.Open());
    link.GetStatistics(s);
    // Opening again zeroes the counters kept from the last session.
    EXPECT_EQ(s.retries + s.bytesSent + s.commandsCorrupted, 0u);
}

TEST_F(OpenTest, NewSettingsWaitForTheNextOpen)
{
    link.SetSettings({"first", 1, 5});
    ASSERT_TRUE(link.Open());
    // Stored at once but unused until the next Open: the channel still runs at index 1, 9600.
    link.SetSettings({"second", 4, 0});
    EXPECT_EQ(ch->configuredBaud, 9600u);
    EXPECT_EQ(lastPort, "first");
    EXPECT_FALSE(link.Open()) << "already open";
    EXPECT_EQ(opens, 1);
    link.Close();
    ASSERT_TRUE(link.Open());
    EXPECT_EQ(ch->configuredBaud, 57600u);
    EXPECT_EQ(lastPort, "second");
    LinkSettings back;
    link.GetSettings(back);
    EXPECT_EQ(back.portName, "second");
    EXPECT_EQ(back.maxRetries, 0);
}

} // namespace
} // namespace marvex

namespace marvex
{
namespace
{

// Hands every call to the real port, and says when the link starts to wait
// in a read or in the pause between attempts.
class CWaitWatchingChannel final : public IByteChannel
{
public:
    // Takes ownership of the real channel; onWait is called with pause false before each read and
    // true before each sleep.
    CWaitWatchingChannel(std::unique_ptr<IByteChannel> inner, std::function<void(bool pause)> onWait)
        : m_inner(std::move(inner)), m_onWait(std::move(onWait))
    {
    }
    Status Configure(unsigned baudRate) override { return m_inner->Configure(baudRate); }
    Status Read(std::uint8_t* buffer, std::size_t count, ReadTimeouts timeouts,
                std::size_t& got) override
    {
        m_onWait(false);
        return m_inner->Read(buffer, count, timeouts, got);
    }
    Status Write(const std::uint8_t* bytes, std::size_t count, std::chrono::milliseconds timeout,
                 std::size_t& put) override
    {
        return m_inner->Write(bytes, count, timeout, put);
    }
    Status Purge(bool abort) override { return m_inner->Purge(abort); }
    // Measures how long the inner sleep really lasted, so the test can see a pause that ended
    // early.
    void Sleep(std::chrono::milliseconds duration) override
    {
        m_onWait(true);
        const auto start = std::chrono::steady_clock::now();
        m_inner->Sleep(duration);
        slept = std::chrono::steady_clock::now() - start;
    }
    bool Close() override { return m_inner->Close(); }
    const Error& GetLastError() const override { return m_inner->GetLastError(); }
    void SetCancelFlag(const std::atomic<bool>* cancel) override { m_inner->SetCancelFlag(cancel); }

    // Length of the most recent Sleep, zero until one happens.
    std::chrono::steady_clock::duration slept{};

private:
    std::unique_ptr<IByteChannel> m_inner;
    std::function<void(bool)> m_onWait;
};

// A cancel reaches the link inside its waits on a line where nothing answers:
// the command ends as cancelled, is not repeated, and counts as no fault.
TEST(LinkCancel, EndsAWaitOnADeadLine)
{
    struct Case
    {
        const char* name;
        bool inPause; // the cancel comes in the pause between attempts
        std::uint8_t retries;
    };
    // A cancel in the answer wait needs no retry; one in the pause needs one retry so that a pause
    // follows the first attempt's time-out.
    for (const Case c : {Case{"waiting for the answer", false, 0}, Case{"in the pause", true, 1}})
    {
        SCOPED_TRACE(c.name);
        int master = -1;
        int slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        // The link opens the slave by name; the master stays open while nothing is ever written to
        // it, so every read waits without an answer.
        const std::string port = ::ptsname(master);
        ::close(slave);

        std::atomic<bool> cancel{false};
        bool armed = false;
        std::thread user;
        CWaitWatchingChannel* watched = nullptr;
        CInstrumentLink link;
        link.SetChannelFactory([&](const std::string& name, Error& error) -> std::unique_ptr<IByteChannel> {
            auto serial = CSerialPort::Open(name, error);
            if (!serial)
                return nullptr;
            // Acts only after Open (armed) and on the chosen kind of wait, and starts at most one
            // thread, which sets the flag 150 ms later.
            auto channel = std::make_unique<CWaitWatchingChannel>(std::move(serial), [&](bool pause) {
                // Some time into the wait, as a user's click comes.
                if (armed && pause == c.inPause && !user.joinable())
                    user = std::thread([&] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(150));
                        cancel = true;
                    });
            });
            watched = channel.get();
            return channel;
        });
        link.SetSettings(LinkSettings{port, 4, c.retries});
        link.SetCancelFlag(&cancel);
        ASSERT_TRUE(link.Open()) << ToUtf8(FormatError(link.GetLastError()));
        // Armed only now, so reads or pauses during Open start no cancel.
        armed = true;
        EXPECT_FALSE(link.SelectStorage(StorageArea::MemoryCard));
        // The thread must have started, which shows the link reached the chosen wait.
        ASSERT_TRUE(user.joinable());
        user.join();
        // Without a cut wait the read would end as a time-out.
        EXPECT_EQ(link.GetLastError().status, Status::Cancelled);
        if (c.inPause)
        {
            // A full pause would last kRetryPause; less shows the sleep returned on the cancel.
            EXPECT_LT(watched->slept, CInstrumentLink::kRetryPause) << "the pause was cut short";
        }
        LinkStatistics stats;
        link.GetStatistics(stats);
        // In the pause case the first attempt timed out before the cancel, counting one retry and
        // one corrupted command.
        EXPECT_EQ(stats.retries, c.inPause ? 1u : 0u);
        EXPECT_EQ(stats.commandsCorrupted, c.inPause ? 1u : 0u) << "only the attempt that timed out";
        // Nothing is sent once the user has given up.
        EXPECT_FALSE(link.CloseTransfer());
        EXPECT_EQ(link.GetLastError().status, Status::Cancelled);
        link.Close();
        ::close(master);
    }
}

} // namespace
} // namespace marvex
