#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace marvex::sim
{

enum class FaultKind
{
    Silence,     // no reply at all
    BadAck,      // acknowledgement other than 0x00
    Refuse,      // result other than 0x00 0x00
    RefuseBlock, // block read answered with a first data byte below 0x20
    BadSum,      // wrong checksum on a data block or a directory entry
    Short,       // reply cut off half way
    Stall,       // from some block request on, never answer again
    BadName,     // list an entry under a name that would leave a folder
    Delay,       // send a reply late
    Endless,     // a directory listing that never ends
    LostReply,   // carry a request out, lose its reply, take its retry as new
};

struct FaultSpec
{
    FaultKind kind = FaultKind::Silence;
    int command = -1;         // only for this command byte; -1: any
    unsigned after = 0;       // let this many occasions pass first (Stall: blocks)
    unsigned count = 0;       // then apply this many times; 0: always
    double probability = 1.0; // chance per occasion, drawn from the seeded generator
    unsigned delayMs = 700;   // Delay: how late the reply comes
    unsigned seen = 0;        // occasions so far
    unsigned applied = 0;
};

// KIND[:ARG,...] where ARG is N (count), count=N, after=N, p=P, cmd=0xNN or,
// for delay, ms=N.
bool ParseFault(std::string_view text, FaultSpec& fault, std::string& error);
const char* FaultSyntaxHelp();

// The instrument's side of the protocol, without any I/O: bytes go in, reply
// bytes come out. Files live in two folders, one per storage area.
class CSimInstrument
{
public:
    using Millis = std::chrono::milliseconds;

    CSimInstrument(std::filesystem::path memoryDir, std::optional<std::filesystem::path> cardDir,
                   unsigned seed);

    void AddFault(const FaultSpec& fault);
    // now is the driver's clock; it tells a repeated request from the next one.
    void Feed(const std::uint8_t* bytes, std::size_t count, Millis now,
              std::vector<std::uint8_t>& reply);
    // The line fell quiet: drop a partial frame and stop discarding.
    void LineQuiet();
    bool HasPartialFrame() const { return !m_request.empty(); }
    // Bytes of the last complete request, for pacing its time on the line.
    std::size_t LastRequestSize() const { return m_nLastRequestSize; }
    // How long the driver holds back the reply of the last Feed; reading it
    // resets it to zero.
    Millis TakeReplyDelay();
    // A listing that does not end: while nobody sends anything the driver
    // asks for more entries.
    bool IsStreaming() const { return m_bStreaming; }
    void ContinueStream(std::vector<std::uint8_t>& reply);

    struct Entry
    {
        std::string name; // 8.3 name, code page 866
        std::filesystem::path path;
        std::uint32_t size = 0;
    };
    // The files of an area that have 8.3 names, in name order.
    std::vector<Entry> ListArea(int area) const;

private:
    static std::size_t FrameLength(std::uint8_t command);
    void HandleFrame(Millis now, std::vector<std::uint8_t>& reply);
    // largestDelay, when given, grows to the delay of a Delay fault that fires.
    bool Trigger(FaultKind kind, std::uint8_t command, Millis* largestDelay = nullptr);
    void Respond(Millis now, std::vector<std::uint8_t>& reply);
    void AppendEntry(const std::string& name, std::uint32_t size, std::vector<std::uint8_t>& reply);
    std::optional<std::filesystem::path> AreaDir(int area) const;
    const Entry* FindFile(const std::uint8_t* wire, std::vector<Entry>& entries) const;
    void List(std::vector<std::uint8_t>& reply);
    void ReadNextBlock(Millis now, bool cut, bool lost, std::vector<std::uint8_t>& reply);
    void WriteNextBlock(Millis now, bool repeat);
    bool CommitWrite();
    void CloseFiles();

    std::filesystem::path m_memoryDir;
    std::optional<std::filesystem::path> m_cardDir;
    std::mt19937 m_random;
    std::vector<FaultSpec> m_faults;
    std::vector<std::uint8_t> m_request;
    std::size_t m_nLastRequestSize = 0;
    bool m_bDiscarding = false;
    bool m_bStalled = false;
    int m_nArea = 0;
    unsigned m_nBadNames = 0;
    Millis m_replyDelay{0};
    bool m_bStreaming = false;
    unsigned m_nStreamed = 0;

    // Reading: the whole file, the next block, and the last block sent intact
    // so that a repeated request gets it again.
    std::optional<std::vector<std::uint8_t>> m_readData;
    std::size_t m_nReadPos = 0;
    std::optional<std::size_t> m_lastBlockPos;
    Millis m_lastBlockTime{0};

    // Writing: the name and data so far, committed on close.
    std::optional<std::filesystem::path> m_writePath;
    std::vector<std::uint8_t> m_writeData;
    std::vector<std::uint8_t> m_lastWritten;
    Millis m_lastWriteTime{0};
};

} // namespace marvex::sim
