#pragma once

#include "base/Status.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace marvex
{

struct ReadTimeouts
{
    std::chrono::milliseconds total;    // for the whole read
    std::chrono::milliseconds interval; // between two bytes once data flows
};

// The few things the instrument protocol needs of a serial line. The real one
// is a termios port; tests put a scripted channel in its place.
class IByteChannel
{
public:
    virtual ~IByteChannel() = default;

    // Line speed in bit/s; 8 data bits, 2 stop bits, no parity, no flow control.
    virtual Status Configure(unsigned baudRate) = 0;
    // Reads up to count bytes; got tells how many arrived, also on failure.
    virtual Status Read(std::uint8_t* buffer, std::size_t count, ReadTimeouts timeouts,
                        std::size_t& got) = 0;
    virtual Status Write(const std::uint8_t* bytes, std::size_t count,
                         std::chrono::milliseconds timeout, std::size_t& put) = 0;
    // Drops what waits in both directions; abort also abandons pending transfers.
    virtual Status Purge(bool abort) = 0;
    // The pause between attempts lives here so that tests need not wait for it.
    virtual void Sleep(std::chrono::milliseconds duration) = 0;
    virtual bool Close() = 0;
    // The system's reason for the last failure, if any.
    virtual const Error& GetLastError() const = 0;
    // A flag another thread may set: a wait in Read, Write or Sleep then
    // ends soon with Status::Cancelled (Sleep just returns). Null: none.
    virtual void SetCancelFlag(const std::atomic<bool>* /*cancel*/) {}
};

} // namespace marvex
