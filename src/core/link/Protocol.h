#pragma once

#include <cstddef>
#include <cstdint>

// The instrument's wire protocol: what the link sends and what the
// simulator answers, in one place.
namespace marvex::protocol
{

// Command bytes.
constexpr std::uint8_t kSelectStorage = 0x88;
constexpr std::uint8_t kListDirectory = 0x66;
constexpr std::uint8_t kOpenForReading = 0x55;
constexpr std::uint8_t kReadBlock = 0x11;
constexpr std::uint8_t kOpenForWriting = 0x77;
constexpr std::uint8_t kWriteBlock = 0x22;
constexpr std::uint8_t kCloseTransfer = 0x99;
constexpr std::uint8_t kEraseFile = 0x44;

// Request frame lengths: command, argument, checksum.
constexpr std::size_t kShortFrame = 2;   // 0x66, 0x11, 0x99
constexpr std::size_t kStorageFrame = 3; // 0x88
constexpr std::size_t kNameFrame = 13;   // 0x55, 0x77, 0x44
constexpr std::size_t kBlockFrame = 130; // 0x22

constexpr std::size_t kBlockSize = 128;
constexpr std::size_t kWireNameSize = 11;
// A directory entry: wire name, size (4 bytes, least significant first), checksum.
constexpr std::size_t kEntrySize = 16;

// Replies.
constexpr std::uint8_t kAck = 0x00;
constexpr std::uint8_t kAccepted = 0x00; // both result bytes
constexpr std::uint8_t kEndOfList = 0x00;
// A block reply whose first data byte is below this is a refusal.
constexpr std::uint8_t kFirstDataByteMin = 0x20;

// The length of a request that starts with this command byte; 0 for none.
constexpr std::size_t FrameLength(std::uint8_t command)
{
    switch (command)
    {
    case kListDirectory:
    case kReadBlock:
    case kCloseTransfer: return kShortFrame;
    case kSelectStorage: return kStorageFrame;
    case kOpenForReading:
    case kOpenForWriting:
    case kEraseFile: return kNameFrame;
    case kWriteBlock: return kBlockFrame;
    default: return 0;
    }
}

} // namespace marvex::protocol
