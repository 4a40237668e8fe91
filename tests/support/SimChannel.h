#pragma once

#include "SimInstrument.h"
#include "link/ByteChannel.h"

#include <algorithm>
#include <vector>

namespace marvex::test
{

// The simulator's engine behind a channel, in memory and on a virtual clock:
// the whole protocol end to end without a terminal or real waiting.
class CSimChannel final : public IByteChannel
{
public:
    explicit CSimChannel(sim::CSimInstrument& instrument) : m_instrument(instrument) {}

    LinkStatus Configure(unsigned) override { return LinkStatus::Success; }

    LinkStatus Read(std::uint8_t* buffer, std::size_t count, ReadTimeouts timeouts,
                    std::size_t& got) override
    {
        got = std::min(count, m_pending.size());
        std::copy_n(m_pending.begin(), got, buffer);
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(got));
        if (got < count)
        {
            m_now += got > 0 ? timeouts.interval : timeouts.total;
            m_error.status = LinkStatus::Timeout;
            return LinkStatus::Timeout;
        }
        return LinkStatus::Success;
    }

    LinkStatus Write(const std::uint8_t* bytes, std::size_t count, std::chrono::milliseconds,
                     std::size_t& put) override
    {
        put = count;
        m_instrument.Feed(bytes, count, m_now, m_pending);
        return LinkStatus::Success;
    }

    LinkStatus Purge(bool) override
    {
        m_pending.clear();
        return LinkStatus::Success;
    }

    void Sleep(std::chrono::milliseconds duration) override
    {
        m_now += duration;
        m_instrument.LineQuiet();
        ++sleeps;
    }

    bool Close() override { return true; }
    const LinkError& GetLastError() const override { return m_error; }

    int sleeps = 0;

private:
    sim::CSimInstrument& m_instrument;
    std::vector<std::uint8_t> m_pending;
    std::chrono::milliseconds m_now{0};
    LinkError m_error;
};

} // namespace marvex::test
