#pragma once

#include "ByteChannel.h"

#include <cstdio>
#include <memory>

namespace marvex
{

// Wraps a channel and writes a hex dump of every byte both ways, so that a
// user can send a protocol log with a bug report.
class CTraceChannel final : public IByteChannel
{
public:
    // The log is not owned and must outlive the channel.
    CTraceChannel(std::unique_ptr<IByteChannel> inner, std::FILE* log);

    Status Configure(unsigned baudRate) override;
    Status Read(std::uint8_t* buffer, std::size_t count, ReadTimeouts timeouts,
                std::size_t& got) override;
    Status Write(const std::uint8_t* bytes, std::size_t count, std::chrono::milliseconds timeout,
                 std::size_t& put) override;
    Status Purge(bool abort) override;
    void Sleep(std::chrono::milliseconds duration) override;
    bool Close() override;
    const Error& GetLastError() const override { return m_inner->GetLastError(); }
    void SetCancelFlag(const std::atomic<bool>* cancel) override { m_inner->SetCancelFlag(cancel); }

private:
    void Line(const char* what, const std::uint8_t* bytes, std::size_t count, Status status);

    std::unique_ptr<IByteChannel> m_inner;
    std::FILE* m_log;
    std::chrono::steady_clock::time_point m_start;
};

} // namespace marvex
