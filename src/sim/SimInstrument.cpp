/*
 * Simulates the instrument end of the serial protocol. Bytes from the client are fed in, built
 * into frames whose length the command byte sets, checked against their checksum, and answered
 * from two host folders that stand for area 0 (memory) and area 1 (card). Faults parsed from
 * --fault arguments are kept in a list and consulted through Trigger wherever a reply or an effect
 * can go wrong, each with its own counters. One read file and one write file can be open, and
 * CloseFiles resets both when the area changes or a new transfer opens. A block request repeated
 * after a 900 ms pause is served as a retry instead of moving on.
 */
#include "SimInstrument.h"

#include "base/TextCodec.h"
#include "link/InstrumentLink.h"
#include "link/Protocol.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>

namespace marvex::sim
{
namespace fs = std::filesystem;

namespace
{

using namespace protocol;

// What the instrument answers where the program expects 0x00.
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kRefused = 0x01;
// A request that comes this long after the last reply is the client's retry
// (it purges and pauses a second), not a request for the next block.
constexpr std::chrono::milliseconds kRepeatGap{900};
// Entries a listing that does not end sends at a time.
constexpr int kStreamBatch = 8;

// In base 16 an optional 0x prefix is dropped, so "0x11" gives 17. The whole text must be digits,
// so an empty string, "0x" alone or "12a" in base 10 fail.
bool ParseUnsigned(std::string_view text, unsigned& value, int base = 10)
{
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X")))
        text.remove_prefix(2);
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

std::uint8_t Sum(const std::uint8_t* bytes, std::size_t count)
{
    return CInstrumentLink::ComputeChecksum(std::span(bytes, count));
}

// The 8.3 name (code page 866) of a file, or nothing when it has none.
std::optional<std::string> ShortName(const std::string& fileName)
{
    bool ok = false;
    const std::u16string wide = FromUtf8(fileName, &ok);
    if (!ok)
        return std::nullopt;
    bool lossless = false;
    const std::string name = CTextLocale().Encode(wide, '?', &lossless);
    // Refused: names that do not encode exactly, empty names, and names starting with a dot. The
    // last rule keeps the simulator's own temporary files out of listings.
    if (!lossless || name.empty() || name.front() == '.')
        return std::nullopt;
    const std::size_t dot = name.find('.');
    const std::size_t baseLength = dot == std::string::npos ? name.size() : dot;
    const std::size_t extLength = dot == std::string::npos ? 0 : name.size() - dot - 1;
    // The base may have up to 8 bytes and the extension up to 3, and a dot needs an extension
    // after it. "README.TXT" passes, while "LONGNAME9.TXT" and "FILE." fail. Letter case is kept
    // as it is.
    if (baseLength > 8 || extLength > 3 || (dot != std::string::npos && extLength == 0))
        return std::nullopt;
    // A second dot, as in "A.B.C", is refused.
    if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos)
        return std::nullopt;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == ' ')
            return std::nullopt;
    return name;
}

} // namespace

bool ParseFault(std::string_view text, FaultSpec& fault, std::string& error)
{
    static const std::pair<const char*, FaultKind> kKinds[] = {
        {"silence", FaultKind::Silence},    {"badack", FaultKind::BadAck},
        {"refuse", FaultKind::Refuse},      {"refuseblock", FaultKind::RefuseBlock},
        {"badsum", FaultKind::BadSum},      {"short", FaultKind::Short},
        {"stall", FaultKind::Stall},        {"badname", FaultKind::BadName},
        {"delay", FaultKind::Delay},        {"endless", FaultKind::Endless},
        {"lostreply", FaultKind::LostReply}};
    // The spec is reset first. A failed parse leaves the kind and the arguments that came before
    // the bad one.
    fault = FaultSpec{};
    const std::size_t colon = text.find(':');
    const std::string_view kind = text.substr(0, colon);
    const auto it = std::find_if(std::begin(kKinds), std::end(kKinds),
                                 [&](const auto& k) { return kind == k.first; });
    if (it == std::end(kKinds))
    {
        error = "unknown fault kind '" + std::string(kind) + "'";
        return false;
    }
    fault.kind = it->second;
    std::string_view args = colon == std::string_view::npos ? "" : text.substr(colon + 1);
    while (!args.empty())
    {
        const std::size_t comma = args.find(',');
        const std::string_view arg = args.substr(0, comma);
        args = comma == std::string_view::npos ? "" : args.substr(comma + 1);
        const std::size_t eq = arg.find('=');
        // An argument without '=' is a count, so "badsum:1" means "badsum:count=1".
        const std::string_view key = eq == std::string_view::npos ? "count" : arg.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? arg : arg.substr(eq + 1);
        unsigned number = 0;
        bool ok = true;
        // A key of ms is accepted only for delay faults and fails the parse for any other kind. An
        // unknown key also fails the whole spec.
        if (key == "count")
            ok = ParseUnsigned(value, fault.count);
        else if (key == "after")
            ok = ParseUnsigned(value, fault.after);
        else if (key == "ms")
            ok = fault.kind == FaultKind::Delay && ParseUnsigned(value, fault.delayMs);
        else if (key == "cmd")
        {
            // The command must fit in one byte, so "cmd=0x100" is refused.
            ok = ParseUnsigned(value, number, 16) && number <= 0xFF;
            fault.command = static_cast<int>(number);
        }
        else if (key == "p")
        {
            auto [ptr, ec] =
                std::from_chars(value.data(), value.data() + value.size(), fault.probability);
            // p must parse completely and lie between 0 and 1, both included.
            ok = ec == std::errc() && ptr == value.data() + value.size() &&
                 fault.probability >= 0.0 && fault.probability <= 1.0;
        }
        else
            ok = false;
        if (!ok)
        {
            error = "bad fault argument '" + std::string(arg) + "'";
            return false;
        }
    }
    return true;
}

const char* FaultSyntaxHelp()
{
    return "Faults (--fault KIND[:ARG,...], may be repeated):\n"
           "  silence      do not answer a request\n"
           "  badack       acknowledge with 0x15 instead of 0x00\n"
           "  refuse       answer the result with 0x01 0x00 (commands 88 55 77 22 99 44)\n"
           "  refuseblock  answer a block read (0x11) with first data byte 0x01\n"
           "  badsum       wrong checksum on a data block or a directory entry\n"
           "  short        send only the first half of a reply\n"
           "  stall        after=N: serve N data blocks (read or written), then never\n"
           "               answer again\n"
           "  badname      list an entry as \"..\", \"A/B.TXT\", \"A\\B.TXT\", \"\\1CTL.TXT\" or "
           "\".\"\n"
           "  delay        send the reply ms=N milliseconds late (default 700); the\n"
           "               request itself takes effect\n"
           "  endless      a directory listing (0x66) never ends: after the files come\n"
           "               entries Z0000001.TXT, Z0000002.TXT, ... of 128 bytes until the\n"
           "               next request; badname and badsum apply to them too\n"
           "  lostreply    carry the request out but send no reply, and take its retry\n"
           "               for a new request: a block written (0x22) is stored twice, a\n"
           "               block read (0x11) is skipped\n"
           "ARG is one of:\n"
           "  N or count=N apply to N occasions, then stop (default: every occasion)\n"
           "  after=N      let the first N occasions pass untouched\n"
           "  p=P          apply with probability P (0..1), drawn from --seed\n"
           "  cmd=0xNN     only for requests with this command byte\n"
           "  ms=N         delay only: milliseconds to hold the reply back\n"
           "A faulted request has no effect (except with delay, endless and\n"
           "lostreply): a block is not advanced, a file not written or deleted.\n"
           "A block read or write repeated after a pause of 900 ms or more is taken\n"
           "as the client's retry of the last one, unless that one's reply was lost.\n"
           "Examples: --fault badsum:1,cmd=0x11   --fault silence:p=0.1   "
           "--fault stall:after=3\n"
           "          --fault delay:ms=1500,cmd=0x11,count=1   --fault endless\n";
}

CSimInstrument::CSimInstrument(fs::path memoryDir, std::optional<fs::path> cardDir, unsigned seed)
    : m_memoryDir(std::move(memoryDir)), m_cardDir(std::move(cardDir)), m_random(seed)
{
}

void CSimInstrument::AddFault(const FaultSpec& fault)
{
    m_faults.push_back(fault);
}

// Every fault of this kind that matches the command is checked, not just the first. So each one's
// counters move on every occasion, several can fire at once, and the largest delay among those
// that fire is kept.
bool CSimInstrument::Trigger(FaultKind kind, std::uint8_t command, Millis* largestDelay)
{
    bool fire = false;
    for (FaultSpec& fault : m_faults)
    {
        // A fault with a negative command matches requests with any command byte.
        if (fault.kind != kind || (fault.command >= 0 && fault.command != command))
            continue;
        // seen counts every matching occasion, skipped ones included. With after=2, occasions 1
        // and 2 pass untouched and the fault can fire from the third.
        if (fault.seen++ < fault.after)
            continue;
        // A count of 0 means no limit. count=1 fires once and then stays quiet.
        if (fault.count != 0 && fault.applied >= fault.count)
            continue;
        // Below 1, a draw from the generator seeded at construction decides. The same seed and the
        // same requests repeat the same pattern.
        if (fault.probability < 1.0 &&
            std::uniform_real_distribution<double>(0.0, 1.0)(m_random) >= fault.probability)
            continue;
        ++fault.applied;
        fire = true;
        if (largestDelay)
            *largestDelay = std::max(*largestDelay, Millis(fault.delayMs));
    }
    return fire;
}

std::size_t CSimInstrument::FrameLength(std::uint8_t command)
{
    return protocol::FrameLength(command);
}

void CSimInstrument::LineQuiet()
{
    // Drops any partial frame and stops discarding, so the next byte starts a fresh frame.
    m_request.clear();
    m_bDiscarding = false;
}

void CSimInstrument::Feed(const std::uint8_t* bytes, std::size_t count, Millis now,
                          std::vector<std::uint8_t>& reply)
{
    // The delay is reset for each call. HandleFrame raises it for frames answered in this burst.
    m_replyDelay = Millis(0);
    for (std::size_t i = 0; i < count; ++i)
    {
        // Whatever the client sends ends a listing that would not end.
        m_bStreaming = false;
        if (m_bDiscarding || m_bStalled)
            continue;
        // Only a frame's first byte is looked up, and a length of 0 marks an unknown command.
        if (m_request.empty() && FrameLength(bytes[i]) == 0)
        {
            // Unknown command: say so once and ignore the rest of the burst.
            reply.push_back(kNak);
            // Discarding lasts until LineQuiet, and stalling has no reset here at all.
            m_bDiscarding = true;
            continue;
        }
        m_request.push_back(bytes[i]);
        if (m_request.size() == FrameLength(m_request.front()))
        {
            m_nLastRequestSize = m_request.size();
            HandleFrame(now, reply);
            m_request.clear();
        }
    }
}

std::optional<fs::path> CSimInstrument::AreaDir(int area) const
{
    // Area 0 is the memory folder. Any other area is the card folder, which may be absent, and
    // then listings are empty and writes are refused.
    if (area == 0)
        return m_memoryDir;
    return m_cardDir;
}

std::vector<CSimInstrument::Entry> CSimInstrument::ListArea(int area) const
{
    std::vector<Entry> entries;
    const auto dir = AreaDir(area);
    if (!dir)
        return entries;
    std::error_code ec;
    // Passing ec means an unreadable folder gives an empty listing instead of throwing. Entries
    // whose type or size cannot be read are skipped.
    for (const auto& item : fs::directory_iterator(*dir, ec))
    {
        if (!item.is_regular_file(ec))
            continue;
        const auto name = ShortName(item.path().filename().string());
        if (!name)
            continue;
        const auto size = item.file_size(ec);
        if (ec)
            continue;
        // Sizes beyond 32 bits are clamped to UINT32_MAX, since an entry carries four size bytes.
        entries.push_back(
            Entry{*name, item.path(),
                  static_cast<std::uint32_t>(std::min<std::uintmax_t>(size, UINT32_MAX))});
    }
    // Entries are sorted by their encoded name bytes, so repeated listings come in the same order.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

const CSimInstrument::Entry* CSimInstrument::FindFile(const std::uint8_t* wire,
                                                      std::vector<Entry>& entries) const
{
    WireName name;
    std::copy_n(wire, name.size(), name.begin());
    // The wire name is turned back into a plain name and compared exactly with the listing's
    // names, case included.
    const std::string wanted = CInstrumentLink::FromWireName(name);
    // The listing is stored in the caller's vector and the returned pointer points into it. The
    // pointer is valid only while that vector lives unchanged.
    entries = ListArea(m_nArea);
    for (const Entry& entry : entries)
        if (entry.name == wanted)
            return &entry;
    return nullptr;
}

CSimInstrument::Millis CSimInstrument::TakeReplyDelay()
{
    // Returns the delay for the reply just built and clears it, so each delay is taken once.
    return std::exchange(m_replyDelay, Millis(0));
}

void CSimInstrument::HandleFrame(Millis now, std::vector<std::uint8_t>& reply)
{
    // A frame's last byte is the checksum of all bytes before it. A mismatch gets one NAK and
    // changes nothing.
    if (m_request.back() != Sum(m_request.data(), m_request.size() - 1))
    {
        reply.push_back(kNak);
        return;
    }
    const std::size_t before = reply.size();
    Respond(now, reply);
    // Only a request that added reply bytes can be delayed. Silenced, stalled and lost requests
    // are not delay occasions.
    if (reply.size() > before)
        Trigger(FaultKind::Delay, m_request.front(), &m_replyDelay);
}

void CSimInstrument::Respond(Millis now, std::vector<std::uint8_t>& reply)
{
    const std::uint8_t command = m_request.front();
    // A block request after a long pause repeats the last one whose reply the
    // client may have lost; anything faulted below leaves nothing to repeat.
    bool repeat = false;
    if (command == kReadBlock)
    {
        // If a block was served and 900 ms or more have passed, the read position goes back to
        // that block's start. After the block at 256, with the position now at 384, a read 1000 ms
        // later sends the block at 256 again. The marker is then cleared either way, so one pause
        // repeats one block only.
        if (m_lastBlockPos && now - m_lastBlockTime >= kRepeatGap)
            m_nReadPos = *m_lastBlockPos;
        m_lastBlockPos.reset();
    }
    else if (command == kWriteBlock)
    {
        const std::uint8_t* data = &m_request[1];
        // Block data ends at the first zero byte, at most 128 bytes in. "ABC" followed by zeros
        // has size 3.
        const std::size_t size = static_cast<std::size_t>(std::find(data, data + 128, 0) - data);
        // A write repeats the last one only when it carries the same data after the gap.
        // WriteNextBlock then replaces the last block instead of adding it twice.
        repeat = !m_lastWritten.empty() && now - m_lastWriteTime >= kRepeatGap &&
                 std::equal(data, data + size, m_lastWritten.begin(), m_lastWritten.end());
        if (!repeat)
            m_lastWritten.clear();
    }
    // Stalling counts block transfers only. Once stalled, Feed ignores every byte.
    if ((command == kReadBlock || command == kWriteBlock) && Trigger(FaultKind::Stall, command))
    {
        m_bStalled = true;
        return;
    }
    if (Trigger(FaultKind::Silence, command))
        return;
    if (Trigger(FaultKind::BadAck, command))
    {
        reply.push_back(kNak);
        return;
    }
    // A lost reply is lost on the way back: the request itself is carried out.
    const bool lost = Trigger(FaultKind::LostReply, command);
    // Faults are decided before any effect: a faulted request changes nothing.
    const bool cut = !lost && Trigger(FaultKind::Short, command);
    // Listings and block reads have no three-byte result, so refuse does not apply to them. Block
    // reads have refuseblock instead.
    const bool hasResult = command != kListDirectory && command != kReadBlock;
    const bool refused = hasResult && !lost && Trigger(FaultKind::Refuse, command);
    // Without effect the request is still answered, refused or cut short, but no state changes.
    const bool effect = !cut && !refused;

    std::vector<std::uint8_t> answer;
    auto result = [&](bool accepted) {
        answer.push_back(kAck);
        // The result is ACK, then 0x00 or kRefused, then 0x00. A refuse fault turns even a valid
        // request into a refusal.
        answer.push_back(accepted && !refused ? 0x00 : kRefused);
        answer.push_back(0x00);
    };
    std::vector<Entry> entries;
    switch (command)
    {
    case kSelectStorage:
    {
        const std::uint8_t area = m_request[1];
        // Only areas 0 and 1 exist. Switching area closes any open transfer.
        const bool valid = area <= 1;
        if (valid && effect)
        {
            m_nArea = area;
            CloseFiles();
        }
        result(valid);
        break;
    }
    case kListDirectory:
        if (!lost)
            List(answer);
        break;
    case kOpenForReading:
    {
        const Entry* entry = FindFile(&m_request[1], entries);
        std::optional<std::vector<std::uint8_t>> data;
        if (entry)
        {
            // The whole file is read at once, and a read error makes the open a refusal.
            std::ifstream in(entry->path, std::ios::binary);
            data.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (in.bad())
                data.reset();
        }
        const bool valid = data.has_value();
        if (valid && effect)
        {
            // Opening a file for reading drops any unfinished write without storing it.
            CloseFiles();
            m_readData = std::move(data);
        }
        result(valid);
        break;
    }
    case kReadBlock: ReadNextBlock(now, cut, lost, answer); break;
    case kOpenForWriting:
    {
        WireName wire;
        std::copy_n(&m_request[1], wire.size(), wire.begin());
        const std::string name = CInstrumentLink::FromWireName(wire);
        const auto dir = AreaDir(m_nArea);
        const std::string fileName = ToUtf8(CTextLocale().Decode(name));
        // The decoded name must pass ShortName as well, so the file written is listed later under
        // the same name.
        const bool valid = dir && ShortName(fileName).has_value();
        if (valid && effect)
        {
            CloseFiles();
            // Only the target path is set here. Nothing reaches the disk until the close commits
            // it.
            m_writePath = *dir / fileName;
        }
        result(valid);
        break;
    }
    case kWriteBlock:
    {
        const bool valid = m_writePath.has_value();
        if (valid && effect)
            WriteNextBlock(now, repeat);
        result(valid);
        break;
    }
    case kCloseTransfer:
    {
        bool ok = true;
        if (effect)
        {
            // A close with a write pending commits it to disk, and a failed commit is refused. A
            // close with nothing open succeeds, and the transfer is closed either way.
            ok = !m_writePath || CommitWrite();
            CloseFiles();
        }
        result(ok);
        break;
    }
    case kEraseFile:
    {
        const Entry* entry = FindFile(&m_request[1], entries);
        std::error_code ec;
        if (entry && effect)
            fs::remove(entry->path, ec);
        // A missing file is refused, and so is a removal that reports an error.
        result(entry != nullptr && !ec);
        break;
    }
    default: break;
    }

    if (lost)
    {
        // Nothing marks the request as answered, so its retry counts as new.
        m_lastBlockPos.reset();
        m_lastWritten.clear();
        return;
    }
    if (cut)
    {
        // The answer is halved, rounding down: a block reply of 130 bytes becomes 65, and a
        // three-byte result becomes 1 byte.
        answer.resize(answer.size() / 2);
        m_bStreaming = false;
    }
    reply.insert(reply.end(), answer.begin(), answer.end());
}

void CSimInstrument::List(std::vector<std::uint8_t>& reply)
{
    // The listing is ACK, one 16-byte record per file, then a 0x00 end byte.
    reply.push_back(kAck);
    for (const Entry& entry : ListArea(m_nArea))
        AppendEntry(entry.name, entry.size, reply);
    if (Trigger(FaultKind::Endless, kListDirectory))
    {
        // No end byte: ContinueStream carries on from here.
        m_bStreaming = true;
        m_nStreamed = 0;
        return;
    }
    reply.push_back(0x00);
}

void CSimInstrument::ContinueStream(std::vector<std::uint8_t>& reply)
{
    // Runs only while a listing is open, and each call adds eight more entries.
    if (!m_bStreaming)
        return;
    for (int i = 0; i < kStreamBatch; ++i)
    {
        // Numbers run from 1 to 9999999 and then wrap to 1, so names keep seven digits:
        // Z0000001.TXT, Z0000002.TXT and so on.
        m_nStreamed = m_nStreamed % 9999999 + 1;
        char name[16];
        std::snprintf(name, sizeof name, "Z%07u.TXT", m_nStreamed);
        AppendEntry(name, 128, reply);
    }
}

void CSimInstrument::AppendEntry(const std::string& name, std::uint32_t size,
                                 std::vector<std::uint8_t>& reply)
{
    static const char* const kHostile[] = {"..", "A/B.TXT", "A\\B.TXT",
                                           "\x01"
                                           "CTL.TXT",
                                           "."};
    std::uint8_t record[16];
    // Each badname occasion lists the next of the five names, in turn, starting over after the
    // fifth.
    const std::string listed =
        Trigger(FaultKind::BadName, kListDirectory) ? kHostile[m_nBadNames++ % 5] : name;
    const WireName wire = CInstrumentLink::ToWireName(listed);
    std::copy(wire.begin(), wire.end(), record);
    // The size goes in bytes 11 to 14, least significant first: 300 gives 2C 01 00 00. Byte 15 is
    // the checksum of the first 15 bytes.
    for (int i = 0; i < 4; ++i)
        record[11 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    record[15] = Sum(record, 15);
    if (Trigger(FaultKind::BadSum, kListDirectory))
        record[15] ^= 0xFF;
    reply.insert(reply.end(), record, record + 16);
}

void CSimInstrument::ReadNextBlock(Millis now, bool cut, bool lost,
                                   std::vector<std::uint8_t>& reply)
{
    reply.push_back(kAck);
    // With no open file, the position past the end, or refuseblock, the reply is ACK and kRefused
    // only.
    if (!m_readData || m_nReadPos >= m_readData->size() ||
        (!lost && Trigger(FaultKind::RefuseBlock, kReadBlock)))
    {
        reply.push_back(kRefused);
        return;
    }
    std::uint8_t block[128] = {};
    // The last block is shorter and padded with zeros. A 300-byte file sends 128 bytes, then 128,
    // then 44 plus 84 zeros.
    const std::size_t n = std::min<std::size_t>(128, m_readData->size() - m_nReadPos);
    std::copy_n(m_readData->begin() + static_cast<std::ptrdiff_t>(m_nReadPos), n, block);
    reply.insert(reply.end(), block, block + 128);
    reply.push_back(Sum(block, 128));
    // A bad checksum leaves the position where it was, so the next read sends the same block
    // again.
    if (!lost && Trigger(FaultKind::BadSum, kReadBlock))
    {
        reply.back() ^= 0xFF;
        return;
    }
    // A cut reply does not move the position either.
    if (cut)
        return;
    // The block's start and time are kept so that a read after a long pause can be served as a
    // retry.
    m_lastBlockPos = m_nReadPos;
    m_lastBlockTime = now;
    m_nReadPos += 128;
}

void CSimInstrument::WriteNextBlock(Millis now, bool repeat)
{
    const std::uint8_t* data = &m_request[1];
    const std::size_t length = static_cast<std::size_t>(std::find(data, data + 128, 0) - data);
    // A retry first removes the last block's bytes and then appends them again, so they are stored
    // once.
    if (repeat)
        m_writeData.resize(m_writeData.size() - m_lastWritten.size());
    m_writeData.insert(m_writeData.end(), data, data + length);
    m_lastWritten.assign(data, data + length);
    m_lastWriteTime = now;
}

bool CSimInstrument::CommitWrite()
{
    const fs::path target = *m_writePath;
    // The data goes to a dot-named file in the same folder and is then renamed onto the target. A
    // failed write returns before the rename, leaving any old target as it was, and ShortName
    // keeps the dot-named file out of listings.
    const fs::path temp = target.parent_path() / (".marvex-sim-" + target.filename().string());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(m_writeData.data()),
                  static_cast<std::streamsize>(m_writeData.size()));
        if (!out)
            return false;
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    return !ec;
}

void CSimInstrument::CloseFiles()
{
    // Resets reading and writing alike, retry markers included, so a new transfer starts at block
    // 0. Unsaved write data is dropped.
    m_readData.reset();
    m_nReadPos = 0;
    m_lastBlockPos.reset();
    m_writePath.reset();
    m_writeData.clear();
    m_lastWritten.clear();
}

} // namespace marvex::sim
