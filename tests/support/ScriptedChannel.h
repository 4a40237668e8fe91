#pragma once

#include "SimProcess.h"
#include "link/ByteChannel.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <vector>

namespace marvex::test
{

// A channel that answers each write with the next scripted reply, so a test
// states the instrument's side byte for byte. Reads that want more than is
// waiting time out at once with what there is.
class CScriptedChannel final : public IByteChannel
{
public:
    struct Step
    {
        Bytes reply;
        std::size_t accept = std::numeric_limits<std::size_t>::max(); // bytes the write takes
        Status readStatus = Status::Timeout; // how a short read after it fails
    };

    std::deque<Step> script;
    std::vector<Bytes> writes;
    Bytes pending;
    int purges = 0;
    int abortPurges = 0;
    std::vector<std::chrono::milliseconds> sleeps;
    unsigned configuredBaud = 0;
    Status configureStatus = Status::Success;
    bool closed = false;
    std::function<void()> onSleep; // what happens during a pause

    Status Configure(unsigned baudRate) override
    {
        configuredBaud = baudRate;
        m_error.status = configureStatus;
        return configureStatus;
    }

    Status Read(std::uint8_t* buffer, std::size_t count, ReadTimeouts, std::size_t& got) override
    {
        got = std::min(count, pending.size());
        std::copy_n(pending.begin(), got, buffer);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(got));
        m_error.status = got == count ? Status::Success : m_readStatus;
        return m_error.status;
    }

    Status Write(const std::uint8_t* bytes, std::size_t count, std::chrono::milliseconds,
                 std::size_t& put) override
    {
        Step step;
        if (!script.empty())
        {
            step = script.front();
            script.pop_front();
        }
        put = std::min(count, step.accept);
        writes.emplace_back(bytes, bytes + put);
        pending.insert(pending.end(), step.reply.begin(), step.reply.end());
        m_readStatus = step.readStatus;
        m_error.status = put == count ? Status::Success : Status::Timeout;
        return m_error.status;
    }

    Status Purge(bool abort) override
    {
        ++purges;
        abortPurges += abort ? 1 : 0;
        pending.clear();
        return Status::Success;
    }

    void Sleep(std::chrono::milliseconds duration) override
    {
        sleeps.push_back(duration);
        if (onSleep)
            onSleep();
    }
    bool Close() override
    {
        closed = true;
        return true;
    }
    const Error& GetLastError() const override { return m_error; }

private:
    Status m_readStatus = Status::Timeout;
    Error m_error;
};

} // namespace marvex::test
