#pragma once

#include "SimInstrument.h"
#include "link/ByteChannel.h"

#include <functional>
#include <algorithm>
#include <deque>
#include <vector>

namespace marvex::test
{

// The simulator's engine behind a channel, in memory and on a virtual clock:
// the whole protocol end to end without a terminal or real waiting.
class CSimChannel final : public IByteChannel
{
public:
    using Millis = std::chrono::milliseconds;

    explicit CSimChannel(sim::CSimInstrument& instrument) : m_instrument(instrument) {}

    Status Configure(unsigned) override { return Status::Success; }

    Status Read(std::uint8_t* buffer, std::size_t count, ReadTimeouts timeouts,
                std::size_t& got) override
    {
        got = 0;
        const Millis start = m_now;
        Millis lastByte = m_now;
        for (;;)
        {
            Arrive();
            const std::size_t n = std::min(count - got, m_pending.size());
            std::copy_n(m_pending.begin(), n, buffer + got);
            m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(n));
            got += n;
            if (n > 0)
                lastByte = m_now;
            if (got == count)
                return Status::Success;
            // A listing that does not end goes on for as long as it is read;
            // its next entries queue up behind anything still on its way.
            if (m_instrument.IsStreaming() && m_wire.empty())
            {
                std::vector<std::uint8_t> more;
                m_instrument.ContinueStream(more);
                Deliver(std::move(more), m_now);
                continue;
            }
            const Millis deadline =
                got == 0 ? start + timeouts.total : lastByte + timeouts.interval;
            if (!m_wire.empty() && m_wire.front().at <= deadline)
            {
                m_now = std::max(m_now, m_wire.front().at);
                continue;
            }
            m_now = deadline;
            m_error.status = Status::Timeout;
            return Status::Timeout;
        }
    }

    Status Write(const std::uint8_t* bytes, std::size_t count, Millis, std::size_t& put) override
    {
        put = count;
        if (onWrite)
            onWrite(bytes, count);
        Arrive();
        // The instrument answers in order: a request that comes while a late
        // reply is on its way is taken up once that reply has gone out.
        const Millis handled = m_wire.empty() ? m_now : std::max(m_now, m_wire.back().at);
        std::vector<std::uint8_t> reply;
        m_instrument.Feed(bytes, count, handled, reply);
        const Millis delay = m_instrument.TakeReplyDelay();
        Deliver(std::move(reply), handled + delay);
        return Status::Success;
    }

    // Drops what has arrived; what is still on its way arrives later.
    Status Purge(bool) override
    {
        Arrive();
        m_pending.clear();
        return Status::Success;
    }

    void Sleep(Millis duration) override
    {
        m_now += duration;
        Arrive();
        m_instrument.LineQuiet();
        ++sleeps;
    }

    bool Close() override { return true; }
    const Error& GetLastError() const override { return m_error; }

    Millis Now() const { return m_now; }

    int sleeps = 0;
    // Sees each request before the instrument does.
    std::function<void(const std::uint8_t*, std::size_t)> onWrite;

private:
    struct Arrival
    {
        Millis at;
        std::vector<std::uint8_t> bytes;
    };

    void Arrive()
    {
        while (!m_wire.empty() && m_wire.front().at <= m_now)
        {
            const auto& bytes = m_wire.front().bytes;
            m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
            m_wire.pop_front();
        }
    }

    // Bytes keep their order on the line: nothing overtakes a late reply.
    void Deliver(std::vector<std::uint8_t> bytes, Millis at)
    {
        if (bytes.empty())
            return;
        if (!m_wire.empty())
            at = std::max(at, m_wire.back().at);
        if (at <= m_now)
            m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
        else
            m_wire.push_back(Arrival{at, std::move(bytes)});
    }

    sim::CSimInstrument& m_instrument;
    std::vector<std::uint8_t> m_pending; // arrived, readable
    std::deque<Arrival> m_wire;          // still on its way, in order
    Millis m_now{0};
    Error m_error;
};

} // namespace marvex::test
