#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace marvex
{

// SHA-256 (FIPS 180-4), fed in pieces of any size.
class CSha256
{
public:
    using Digest = std::array<std::uint8_t, 32>;

    CSha256();
    void Update(const void* data, std::size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    // Ends the message; the object starts a new one afterwards.
    Digest Finish();

    // 64 lowercase hex digits, as sha256sum prints them.
    static std::string Hex(const Digest& digest);
    static std::string HexOf(std::string_view bytes);

private:
    void Reset();
    void Compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> m_state{};
    std::array<std::uint8_t, 64> m_buffer{};
    std::size_t m_nBuffered = 0;
    std::uint64_t m_nTotalBytes = 0;
};

// The hash of a whole file from its start, whatever the descriptor's position
// (which stays where it was); false with errno set when a read fails.
bool Sha256OfDescriptor(int fd, CSha256::Digest& digest);

} // namespace marvex
