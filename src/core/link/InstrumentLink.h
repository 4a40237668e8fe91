#pragma once

#include "ByteChannel.h"
#include "Protocol.h"
#include "base/Status.h"
#include "base/TextCodec.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace marvex
{

struct LinkSettings
{
    std::string portName; // relative to /dev or absolute, UTF-8
    std::uint8_t baudIndex = 0;
    std::uint8_t maxRetries = 5;
};

struct LinkStatistics
{
    std::uint32_t bytesSent = 0;
    std::uint32_t bytesReceived = 0;
    std::uint32_t retries = 0;
    std::uint32_t commandsNotAccepted = 0;
    std::uint32_t commandsCorrupted = 0;
    std::uint32_t dataCorrupted = 0;
};

enum class StorageArea : std::uint8_t
{
    InternalMemory = 0,
    MemoryCard = 1,
};

using WireName = std::array<std::uint8_t, protocol::kWireNameSize>;

struct InstrumentDirEntry
{
    std::string name; // 8.3 name in code page 866, at most 12 bytes
    std::uint32_t size = 0;
    // The name as the instrument listed it. Not every wire name comes back
    // from its 8.3 form ("A.B     TXT" lists as A.B.TXT, which would be sent
    // as "A       B.T"), so the file is addressed by these bytes.
    WireName wire{};
};

// Return false to stop the listing.
using DirEntryCallback = std::function<bool(const InstrumentDirEntry&)>;
// 128 data bytes and a NUL.
using BlockBuffer = std::array<std::uint8_t, 129>;
using ChannelFactory =
    std::function<std::unique_ptr<IByteChannel>(const std::string& portName, Error& error)>;

// The one connection to the total station: the serial port, the eight
// commands with their retry loop, and the counters of what went wrong.
class CInstrumentLink
{
public:
    static constexpr std::array<unsigned, 5> kBaudRates = {4800, 9600, 19200, 38400, 57600};
    static constexpr std::size_t kBlockSize = protocol::kBlockSize;
    static constexpr std::size_t kMaxNameLength = 12;
    // Longer names cannot be device paths.
    static constexpr std::size_t kMaxPortNameLength = 255;
    static constexpr std::chrono::milliseconds kRetryPause{1000};
    // After opening, the line must stay silent this long (or ten character
    // times, if longer) before the first command, but never is waited for
    // longer than kQuietLineMax; after a command that needed a repetition, a
    // reply to it that may still follow is waited for a little longer.
    static constexpr std::chrono::milliseconds kQuietLineMin{100};
    static constexpr std::chrono::milliseconds kQuietAfterRetry{250};
    // Short of the time after which an instrument may take the next block
    // request for a repetition of the last.
    static constexpr std::chrono::milliseconds kQuietAfterRetryMax{500};
    static constexpr std::chrono::milliseconds kQuietLineMax{3000};

    CInstrumentLink();
    ~CInstrumentLink();
    CInstrumentLink(const CInstrumentLink&) = delete;
    CInstrumentLink& operator=(const CInstrumentLink&) = delete;

    bool GetSettings(LinkSettings& settings) const;
    bool SetSettings(const LinkSettings& settings);

    bool Open();
    bool Close();
    bool IsOpen() const { return m_channel != nullptr; }
    bool Send(const std::uint8_t* bytes, std::size_t count);
    bool Receive(std::uint8_t* buffer, std::size_t count);

    const CTextLocale& GetTextLocale() const { return m_textLocale; }
    const CNumericLocale& GetNumericLocale() const { return m_numericLocale; }

    bool SelectStorage(StorageArea area);
    bool ListDirectory(const DirEntryCallback& callback);
    bool OpenForReading(std::string_view name);
    bool OpenForReading(const WireName& wire);
    bool ReadBlock(BlockBuffer& block);
    // One block read, tried once and not counted as a failure: true only
    // when a good block came. Asks whether the instrument has more to give.
    bool ProbeBlock(BlockBuffer& block);
    bool OpenForWriting(std::string_view name);
    // The block's bytes up to its first NUL travel, at most 128.
    bool WriteBlock(std::span<const std::uint8_t> block);
    bool CloseTransfer();
    bool EraseFile(std::string_view name);
    bool EraseFile(const WireName& wire);

    bool GetStatistics(LinkStatistics& stats) const;

    static WireName ToWireName(std::string_view name);
    static std::string FromWireName(const WireName& wire);
    // Two's complement of the sum of the bytes, so that all add up to 0.
    static std::uint8_t ComputeChecksum(std::span<const std::uint8_t> bytes);
    // Over frame bytes 0..lastIndex; 0 beyond the frame.
    std::uint8_t Checksum(std::size_t lastIndex) const;

    // Why the last failed operation failed.
    const Error& GetLastError() const { return m_lastError; }
    // Tests and the tracing option put other channels in place of the port.
    void SetChannelFactory(ChannelFactory factory);
    // A flag another thread sets to stop the command under way: its waits
    // end within a few tens of milliseconds and it fails with
    // Status::Cancelled, without retrying. Null: nothing can stop it.
    void SetCancelFlag(const std::atomic<bool>* cancel);
    bool CancelRequested() const { return m_pCancel && m_pCancel->load(); }
    // Whether the last failure is the user's cancel. A give-up (IsGiveUp)
    // becomes one once the flag is set, however late it came: the user had
    // stopped waiting for that answer.
    bool FailedByCancel();
    // Tells the instrument a cancelled transfer is over without waiting for
    // its answer; the next command first waits for the line to settle.
    void AbandonTransfer();

private:
    // What one attempt of a command came to. final: part of the answer was
    // already delivered, and asking again would deliver it twice.
    struct Attempt
    {
        Status status = Status::Success;
        bool final = false;
    };

    // Reads and drops bytes until the line has been quiet for a while, or
    // until limit has passed on a line that keeps talking.
    void DrainUntilQuiet(std::chrono::milliseconds quietMin, std::chrono::milliseconds limit,
                         bool counted);
    bool RunCommand(const std::function<Attempt()>& attempt);
    // Before a command: false (and Status::Cancelled) when it must not start.
    bool ReadyForCommand();
    // A one-byte command and its checksum into the frame.
    void PutShortFrame(std::uint8_t command);
    // Sends frame bytes 0..frameLength-1 and checks the instrument's one-byte
    // acknowledgement. A failed attempt moves notSent when the request did
    // not get out whole, badAck when no good acknowledgement came back; null
    // counts nowhere.
    Attempt SendAndCheckAck(std::size_t frameLength, std::uint32_t* notSent, std::uint32_t* badAck);
    Attempt ResultAttempt(std::size_t frameLength, bool counted);
    bool NameCommand(std::uint8_t command, const WireName& wire);
    Attempt ListAttempt(const DirEntryCallback& callback);
    Attempt ReadBlockAttempt(BlockBuffer& block);
    Attempt Failure(std::uint32_t* counter, Status status, unsigned detail = 0);
    void SetError(Status status, unsigned detail = 0);

    LinkStatistics m_stats;
    LinkSettings m_settings;
    std::unique_ptr<IByteChannel> m_channel;
    std::array<std::uint8_t, 130> m_frame{};
    CNumericLocale m_numericLocale;
    CTextLocale m_textLocale;
    ChannelFactory m_channelFactory;
    Error m_lastError;
    const std::atomic<bool>* m_pCancel = nullptr;
    // A command was cut off: its answer may still be on the way.
    bool m_bResync = false;
};

} // namespace marvex
