#include "InstrumentLink.h"

#include "Protocol.h"
#include "SerialPort.h"
#include "res/StringTable.h"

#include <algorithm>
#include <cstring>

namespace marvex
{
namespace
{

using namespace protocol;

constexpr std::chrono::milliseconds TransferTimeout(std::size_t count)
{
    return std::chrono::milliseconds(500 + 100 * static_cast<long long>(count));
}

std::unique_ptr<IByteChannel> OpenSerialPort(const std::string& portName, Error& error)
{
    return CSerialPort::Open(portName, error);
}

} // namespace

CInstrumentLink::CInstrumentLink() : m_channelFactory(OpenSerialPort) {}

CInstrumentLink::~CInstrumentLink() = default;

bool CInstrumentLink::GetSettings(LinkSettings& settings) const
{
    settings = m_settings;
    return true;
}

bool CInstrumentLink::SetSettings(const LinkSettings& settings)
{
    m_settings = settings;
    return true;
}

void CInstrumentLink::SetChannelFactory(ChannelFactory factory)
{
    m_channelFactory = factory ? std::move(factory) : ChannelFactory(OpenSerialPort);
}

void CInstrumentLink::SetCancelFlag(const std::atomic<bool>* cancel)
{
    m_pCancel = cancel;
    if (m_channel)
        m_channel->SetCancelFlag(cancel);
}

bool CInstrumentLink::ReadyForCommand()
{
    if (!m_channel)
    {
        SetError(Status::NotOpen);
        return false;
    }
    if (m_bResync)
    {
        // The answer to the command that was cut off must not be taken for
        // the answer to this one. Read off rather than purged: a purge would
        // also drop a close still on its way out.
        m_bResync = false;
        DrainUntilQuiet(kQuietAfterRetry, kQuietAfterRetryMax, true);
    }
    if (CancelRequested())
    {
        m_bResync = true;
        SetError(Status::Cancelled);
        return false;
    }
    return true;
}

bool CInstrumentLink::FailedByCancel()
{
    if (CancelRequested() && IsGiveUp(m_lastError.status))
    {
        // The answer given up on may still come.
        m_bResync = true;
        SetError(Status::Cancelled);
    }
    return m_lastError.status == Status::Cancelled;
}

void CInstrumentLink::AbandonTransfer()
{
    if (!m_channel)
        return;
    PutShortFrame(kCloseTransfer);
    // Nothing waits for the answer: the user has given up, and the next
    // command reads it off. A failed write changes no error either.
    std::size_t put = 0;
    m_channel->Write(m_frame.data(), kShortFrame, TransferTimeout(kShortFrame), put);
    m_stats.bytesSent += static_cast<std::uint32_t>(put);
    m_bResync = true;
}

void CInstrumentLink::SetError(Status status, unsigned detail)
{
    m_lastError = Error{status, 0, Subject::Port, m_settings.portName, detail};
}

bool CInstrumentLink::Open()
{
    if (m_channel)
    {
        SetError(Status::Busy, IDS_LINK_ALREADY_OPEN);
        return false;
    }
    // Rejected rather than guessed: a stored value may carry any of 0..15.
    if (m_settings.baudIndex >= kBaudRates.size())
    {
        SetError(Status::InvalidInput, IDS_BAD_SPEED_INDEX);
        return false;
    }
    if (m_settings.portName.size() > kMaxPortNameLength ||
        m_settings.portName.find('\0') != std::string::npos)
    {
        SetError(Status::InvalidInput, IDS_BAD_PORT_NAME);
        return false;
    }
    Error error;
    m_channel = m_channelFactory(m_settings.portName, error);
    if (!m_channel)
    {
        m_lastError = error;
        if (m_lastError.status == Status::Success)
            m_lastError.status = Status::Io;
        return false;
    }
    m_channel->SetCancelFlag(m_pCancel);
    m_bResync = false;
    // From here the port counts as open even if configuring fails; Close
    // releases it.
    const Status status = m_channel->Configure(kBaudRates[m_settings.baudIndex]);
    if (status != Status::Success)
    {
        m_lastError = m_channel->GetLastError();
        return false;
    }
    // The rest of a reply to an earlier run (one that was killed part way)
    // may still be on its way; taken for the answer to our first command it
    // would shift every reply after it by one.
    DrainUntilQuiet(kQuietLineMin, kQuietLineMax, false);
    m_stats = LinkStatistics{};
    if (CancelRequested())
    {
        SetError(Status::Cancelled);
        return false;
    }
    m_lastError = Error{};
    return true;
}

void CInstrumentLink::DrainUntilQuiet(std::chrono::milliseconds quietMin,
                                      std::chrono::milliseconds limit, bool counted)
{
    const auto charTime = std::chrono::microseconds(
        11'000'000 /
        kBaudRates[std::min<std::size_t>(m_settings.baudIndex, kBaudRates.size() - 1)]);
    const auto quiet = std::max<std::chrono::milliseconds>(
        quietMin, std::chrono::duration_cast<std::chrono::milliseconds>(charTime * 10));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::uint8_t sink[256];
    while (!CancelRequested())
    {
        std::size_t got = 0;
        m_channel->Read(sink, sizeof sink, ReadTimeouts{quiet, quiet}, got);
        if (counted)
            m_stats.bytesReceived += static_cast<std::uint32_t>(got);
        if (got == 0 || std::chrono::steady_clock::now() >= deadline)
            return;
    }
}

bool CInstrumentLink::Close()
{
    if (!m_channel)
        return false;
    m_channel->Close();
    m_channel.reset();
    return true;
}

bool CInstrumentLink::Send(const std::uint8_t* bytes, std::size_t count)
{
    if (!m_channel)
    {
        SetError(Status::NotOpen);
        return false;
    }
    std::size_t put = 0;
    const Status status = m_channel->Write(bytes, count, TransferTimeout(count), put);
    m_stats.bytesSent += static_cast<std::uint32_t>(put);
    if (status != Status::Success)
        m_lastError = m_channel->GetLastError();
    return status == Status::Success && put == count;
}

bool CInstrumentLink::Receive(std::uint8_t* buffer, std::size_t count)
{
    if (!m_channel)
    {
        SetError(Status::NotOpen);
        return false;
    }
    std::size_t got = 0;
    const ReadTimeouts timeouts{TransferTimeout(count), std::chrono::milliseconds(100)};
    const Status status = m_channel->Read(buffer, count, timeouts, got);
    m_stats.bytesReceived += static_cast<std::uint32_t>(got);
    if (status != Status::Success)
        m_lastError = m_channel->GetLastError();
    return status == Status::Success && got == count;
}

bool CInstrumentLink::GetStatistics(LinkStatistics& stats) const
{
    stats = m_stats;
    return true;
}

std::uint8_t CInstrumentLink::ComputeChecksum(std::span<const std::uint8_t> bytes)
{
    unsigned sum = 0;
    for (const std::uint8_t b : bytes)
        sum += b;
    return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

std::uint8_t CInstrumentLink::Checksum(std::size_t lastIndex) const
{
    if (lastIndex > 128)
        return 0;
    return ComputeChecksum(std::span(m_frame.data(), lastIndex + 1));
}

WireName CInstrumentLink::ToWireName(std::string_view name)
{
    WireName wire;
    wire.fill(' ');
    std::size_t pos = 0;
    std::size_t copied = 0;
    while (pos < name.size() && name[pos] != '.' && copied < 8)
        wire[copied++] = static_cast<std::uint8_t>(name[pos++]);
    if (copied == 8 && (pos >= name.size() || name[pos] != '.'))
        return wire;
    if (pos < name.size() && name[pos] == '.')
    {
        ++pos;
        for (std::size_t k = 0; k < 3 && pos < name.size(); ++k)
            wire[8 + k] = static_cast<std::uint8_t>(name[pos++]);
    }
    return wire;
}

std::string CInstrumentLink::FromWireName(const WireName& wire)
{
    // A NUL ends the field early; what follows it counts as blanks.
    std::size_t end = 0;
    while (end < wire.size() && wire[end] != 0)
        ++end;
    auto field = [&](std::size_t from, std::size_t to) {
        to = std::min(to, end);
        std::string text;
        for (std::size_t i = from; i < to; ++i)
            text += static_cast<char>(wire[i]);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    };
    const std::string base = field(0, 8);
    const std::string extension = field(8, 11);
    return extension.empty() ? base : base + "." + extension;
}

bool CInstrumentLink::RunCommand(const std::function<Attempt()>& attempt)
{
    if (!ReadyForCommand())
        return false;
    for (unsigned count = 0;; ++count)
    {
        if (count > 0)
        {
            ++m_stats.retries;
            m_channel->Purge(true);
            // The channel's pause ends early on a cancel; one that came
            // before it is not waited out at all.
            if (!CancelRequested())
                m_channel->Sleep(kRetryPause);
            // A late reply to the failed attempt may have come in during the
            // pause; read as the answer to the repetition it would shift every
            // later reply by one.
            m_channel->Purge(false);
            if (CancelRequested())
            {
                // The failed attempt's answer may still come.
                m_bResync = true;
                SetError(Status::Cancelled);
                return false;
            }
        }
        m_lastError = Error{};
        const Attempt outcome = attempt();
        if (outcome.status == Status::Success)
        {
            // A reply later than the pause may have answered the repetition;
            // the repetition's own reply then follows it and must not be
            // taken for the answer to the next command.
            if (count > 0)
                DrainUntilQuiet(kQuietAfterRetry, kQuietAfterRetryMax, true);
            return true;
        }
        if (outcome.status == Status::Cancelled)
        {
            m_bResync = true;
            return false;
        }
        // A vanished device will not come back by asking again. An answer
        // that comes after the last attempt gave up belongs to no command.
        if (outcome.final || IsFatal(outcome.status) || count >= m_settings.maxRetries)
        {
            m_bResync = !IsFatal(outcome.status);
            FailedByCancel();
            return false;
        }
    }
}

CInstrumentLink::Attempt CInstrumentLink::Failure(std::uint32_t* counter, Status status,
                                                  unsigned detail)
{
    // A cancel is nobody's fault and counts nowhere; nor is a wait that ran
    // out while the user was giving up on it.
    const Status why = m_lastError.status == Status::Success ? status : m_lastError.status;
    if (why == Status::Timeout && CancelRequested())
        SetError(Status::Cancelled);
    if (m_lastError.status == Status::Cancelled)
        return Attempt{Status::Cancelled};
    if (counter)
        ++*counter;
    // A channel failure (time-out, vanished device) already says why.
    if (m_lastError.status == Status::Success)
        SetError(status, detail);
    return Attempt{m_lastError.status};
}

void CInstrumentLink::PutShortFrame(std::uint8_t command)
{
    m_frame[0] = command;
    m_frame[1] = Checksum(0);
}

CInstrumentLink::Attempt CInstrumentLink::SendAndCheckAck(std::size_t frameLength,
                                                          std::uint32_t* notSent,
                                                          std::uint32_t* badAck)
{
    if (!Send(m_frame.data(), frameLength))
        return Failure(notSent, Status::Timeout, IDS_REQUEST_NOT_SENT);
    std::uint8_t ack = 0xFF;
    if (!Receive(&ack, 1))
        return Failure(badAck, Status::Timeout);
    if (ack != kAck)
        return Failure(badAck, Status::Protocol, IDS_BAD_ACK);
    return Attempt{};
}

CInstrumentLink::Attempt CInstrumentLink::ResultAttempt(std::size_t frameLength, bool counted)
{
    std::uint32_t* corrupted = counted ? &m_stats.commandsCorrupted : nullptr;
    std::uint32_t* notAccepted = counted ? &m_stats.commandsNotAccepted : nullptr;
    // A request that did not get out whole counts nowhere here, unlike the
    // requests that ask for data.
    if (const Attempt sent = SendAndCheckAck(frameLength, nullptr, corrupted);
        sent.status != Status::Success)
        return sent;
    std::uint8_t result[2] = {0xFF, 0xFF};
    if (!Receive(result, 2))
        return Failure(notAccepted, Status::Timeout);
    if (result[0] != kAccepted || result[1] != kAccepted)
        return Failure(notAccepted, Status::Refused);
    return Attempt{};
}

bool CInstrumentLink::SelectStorage(StorageArea area)
{
    return RunCommand([&] {
        m_frame[0] = kSelectStorage;
        m_frame[1] = static_cast<std::uint8_t>(area);
        m_frame[2] = Checksum(1);
        return ResultAttempt(kStorageFrame, true);
    });
}

bool CInstrumentLink::NameCommand(std::uint8_t command, const WireName& wire)
{
    return RunCommand([&] {
        m_frame[0] = command;
        std::copy(wire.begin(), wire.end(), m_frame.begin() + 1);
        m_frame[12] = Checksum(11);
        return ResultAttempt(kNameFrame, true);
    });
}

bool CInstrumentLink::OpenForReading(std::string_view name)
{
    return NameCommand(kOpenForReading, ToWireName(name));
}

bool CInstrumentLink::OpenForReading(const WireName& wire)
{
    return NameCommand(kOpenForReading, wire);
}

bool CInstrumentLink::OpenForWriting(std::string_view name)
{
    return NameCommand(kOpenForWriting, ToWireName(name));
}

bool CInstrumentLink::EraseFile(std::string_view name)
{
    return NameCommand(kEraseFile, ToWireName(name));
}

bool CInstrumentLink::EraseFile(const WireName& wire)
{
    return NameCommand(kEraseFile, wire);
}

bool CInstrumentLink::CloseTransfer()
{
    return RunCommand([&] {
        PutShortFrame(kCloseTransfer);
        return ResultAttempt(kShortFrame, true);
    });
}

bool CInstrumentLink::WriteBlock(std::span<const std::uint8_t> block)
{
    return RunCommand([&] {
        m_frame.fill(0);
        m_frame[0] = kWriteBlock;
        const std::size_t limit = std::min(block.size(), kBlockSize);
        for (std::size_t i = 0; i < limit && block[i] != 0; ++i)
            m_frame[1 + i] = block[i];
        m_frame[129] = Checksum(128);
        // Failed block writes are retried but counted nowhere else.
        return ResultAttempt(kBlockFrame, false);
    });
}

bool CInstrumentLink::ReadBlock(BlockBuffer& block)
{
    return RunCommand([&] { return ReadBlockAttempt(block); });
}

bool CInstrumentLink::ProbeBlock(BlockBuffer& block)
{
    if (!ReadyForCommand())
        return false;
    // A refusal is the expected answer here, not a fault of the line.
    const LinkStatistics before = m_stats;
    m_lastError = Error{};
    const bool good = ReadBlockAttempt(block).status == Status::Success;
    m_stats.commandsNotAccepted = before.commandsNotAccepted;
    m_stats.commandsCorrupted = before.commandsCorrupted;
    m_stats.dataCorrupted = before.dataCorrupted;
    if (!good)
        m_channel->Purge(false);
    return good;
}

CInstrumentLink::Attempt CInstrumentLink::ReadBlockAttempt(BlockBuffer& block)
{
    PutShortFrame(kReadBlock);
    if (const Attempt sent =
            SendAndCheckAck(kShortFrame, &m_stats.commandsCorrupted, &m_stats.commandsCorrupted);
        sent.status != Status::Success)
        return sent;
    // Data bytes go to frame 0..127, the checksum to 128.
    if (!Receive(m_frame.data(), 1))
        return Failure(&m_stats.commandsNotAccepted, Status::Timeout);
    if (m_frame[0] < kFirstDataByteMin)
        return Failure(&m_stats.commandsNotAccepted, Status::Refused);
    if (!Receive(m_frame.data() + 1, kBlockSize))
        return Failure(&m_stats.dataCorrupted, Status::Protocol, IDS_BLOCK_SHORT);
    if (m_frame[kBlockSize] != ComputeChecksum(std::span(m_frame.data(), kBlockSize)))
        return Failure(&m_stats.dataCorrupted, Status::Protocol, IDS_BAD_CHECKSUM);
    // The text ends at the first NUL; everything after it is delivered as NUL.
    bool ended = false;
    for (std::size_t i = 0; i < kBlockSize; ++i)
    {
        ended = ended || m_frame[i] == 0;
        block[i] = ended ? 0 : m_frame[i];
    }
    block[kBlockSize] = 0;
    return Attempt{};
}

bool CInstrumentLink::ListDirectory(const DirEntryCallback& callback)
{
    return RunCommand([&] { return ListAttempt(callback); });
}

CInstrumentLink::Attempt CInstrumentLink::ListAttempt(const DirEntryCallback& callback)
{
    PutShortFrame(kListDirectory);
    if (const Attempt sent =
            SendAndCheckAck(kShortFrame, &m_stats.commandsCorrupted, &m_stats.commandsCorrupted);
        sent.status != Status::Success)
        return sent;

    bool delivered = false;
    unsigned badInARow = 0;
    // Before the first delivery a bad entry restarts the listing. After it,
    // bad entries are skipped; as many in a row as a command has attempts end
    // a listing that would otherwise never end.
    auto keepReading = [&](std::uint32_t* counter, Status status, unsigned detail) {
        const Status failed = Failure(counter, status, detail).status;
        if (!delivered || failed == Status::Cancelled)
            return false;
        if (IsFatal(failed) || ++badInARow > m_settings.maxRetries)
        {
            m_channel->Purge(false);
            if (!IsFatal(failed))
                SetError(Status::Timeout, IDS_LISTING_UNFINISHED);
            return false;
        }
        m_lastError = Error{};
        return true;
    };
    auto endAttempt = [&] { return Attempt{m_lastError.status, delivered}; };

    for (;;)
    {
        if (!Receive(m_frame.data(), 1))
        {
            if (keepReading(nullptr, Status::Timeout, 0))
                continue;
            return endAttempt();
        }
        if (m_frame[0] == kEndOfList)
        {
            return Attempt{};
        }
        if (!Receive(m_frame.data() + 1, kEntrySize - 1))
        {
            if (keepReading(&m_stats.commandsNotAccepted, Status::Protocol, IDS_DIR_ENTRY_SHORT))
                continue;
            return endAttempt();
        }
        if (m_frame[kEntrySize - 1] != Checksum(kEntrySize - 2))
        {
            if (keepReading(&m_stats.dataCorrupted, Status::Protocol, IDS_BAD_CHECKSUM))
                continue;
            return endAttempt();
        }
        badInARow = 0;
        InstrumentDirEntry entry;
        std::copy_n(m_frame.begin(), entry.wire.size(), entry.wire.begin());
        entry.name = FromWireName(entry.wire);
        entry.size = static_cast<std::uint32_t>(m_frame[11]) |
                     static_cast<std::uint32_t>(m_frame[12]) << 8 |
                     static_cast<std::uint32_t>(m_frame[13]) << 16 |
                     static_cast<std::uint32_t>(m_frame[14]) << 24;
        delivered = true;
        if (!callback(entry))
        {
            // The instrument cannot be told to stop; drop what it still sends.
            m_channel->Purge(false);
            return Attempt{};
        }
    }
}

} // namespace marvex
