/*
 * Forwards every call to the wrapped channel and logs each byte moved, as hex, with milliseconds
 * since construction and the status name when a call fails. Each line is flushed so the log stays
 * complete if the program ends abruptly.
 */
#include "TraceChannel.h"

#include "SerialPort.h"

namespace marvex
{

CTraceChannel::CTraceChannel(std::unique_ptr<IByteChannel> inner, std::FILE* log)
    : m_inner(std::move(inner)), m_log(log), m_start(std::chrono::steady_clock::now())
{
    // Whether the adapter holds back replies is the first thing to know
    // about a slow link.
    if (const auto* port = dynamic_cast<const CSerialPort*>(m_inner.get()))
    {
        // Only a wrapped CSerialPort gets this line; other channels have no such note.
        std::fprintf(m_log, "# low latency: %s\n", port->LowLatencyNote().c_str());
        std::fflush(m_log);
    }
}

void CTraceChannel::Line(const char* what, const std::uint8_t* bytes, std::size_t count,
                         Status status)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - m_start)
                        .count();
    std::fprintf(m_log, "%8lld %s", static_cast<long long>(ms), what);
    for (std::size_t i = 0; i < count; ++i)
        std::fprintf(m_log, "%s%02X", i % 32 == 0 && i > 0 ? "\n           " : " ", bytes[i]);
    if (status != Status::Success)
        std::fprintf(m_log, " [%s]", StatusName(status));
    std::fputc('\n', m_log);
    std::fflush(m_log);
}

Status CTraceChannel::Configure(unsigned baudRate)
{
    const Status status = m_inner->Configure(baudRate);
    // Unflushed; it goes out with the next Line's flush.
    std::fprintf(m_log, "configure %u bit/s: %s\n", baudRate, StatusName(status));
    return status;
}

Status CTraceChannel::Read(std::uint8_t* buffer, std::size_t count, ReadTimeouts timeouts,
                           std::size_t& got)
{
    const Status status = m_inner->Read(buffer, count, timeouts, got);
    // Only the bytes actually got are dumped, so a timeout shows the partial reply.
    Line("<", buffer, got, status);
    return status;
}

Status CTraceChannel::Write(const std::uint8_t* bytes, std::size_t count,
                            std::chrono::milliseconds timeout, std::size_t& put)
{
    const Status status = m_inner->Write(bytes, count, timeout, put);
    Line(">", bytes, put, status);
    return status;
}

Status CTraceChannel::Purge(bool abort)
{
    // Logged before the call and always as Success: the purge's own result is not recorded.
    Line("purge", nullptr, 0, Status::Success);
    return m_inner->Purge(abort);
}

void CTraceChannel::Sleep(std::chrono::milliseconds duration)
{
    std::fprintf(m_log, "pause %lld ms\n", static_cast<long long>(duration.count()));
    m_inner->Sleep(duration);
}

bool CTraceChannel::Close()
{
    return m_inner->Close();
}

} // namespace marvex
