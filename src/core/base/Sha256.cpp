/*
 * Computes SHA-256 in pieces. Update gathers input into 64-byte blocks and passes each full block
 * to Compress, which folds it into the eight-word state. Finish feeds the padding and bit length
 * through Update itself, reads the digest out of the state, and calls Reset so the object can hash
 * another message. Sha256OfDescriptor streams a whole file through one object.
 */
#include "Sha256.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace marvex
{
namespace
{

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Every caller passes a constant n in 1..31; n == 0 would shift a 32-bit value by 32, which is
// undefined.
constexpr std::uint32_t Rotr(std::uint32_t x, unsigned n)
{
    return (x >> n) | (x << (32 - n));
}

} // namespace

CSha256::CSha256()
{
    Reset();
}

void CSha256::Reset()
{
    // These are the standard initial hash values; Finish relies on Reset to leave the object ready
    // for a new message.
    m_state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    m_nBuffered = 0;
    m_nTotalBytes = 0;
}

void CSha256::Compress(const std::uint8_t* block)
{
    std::uint32_t w[64];
    // Words are read big-endian: the bytes 01 02 03 04 give 0x01020304.
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16 |
               std::uint32_t(block[4 * i + 2]) << 8 | std::uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 64; ++i)
    {
        const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    std::uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
    for (int i = 0; i < 64; ++i)
    {
        const std::uint32_t t1 =
            h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const std::uint32_t t2 =
            (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the previous state, rather than replacing it, chains this block to all earlier
    // ones.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
    m_state[5] += f;
    m_state[6] += g;
    m_state[7] += h;
}

void CSha256::Update(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_nTotalBytes += size;
    // A partly filled block is topped up first. With 10 bytes buffered and 100 arriving, 54
    // complete the block, which is compressed, and the other 46 are buffered below.
    if (m_nBuffered > 0)
    {
        const std::size_t take = std::min(size, m_buffer.size() - m_nBuffered);
        std::memcpy(m_buffer.data() + m_nBuffered, bytes, take);
        m_nBuffered += take;
        bytes += take;
        size -= take;
        if (m_nBuffered < m_buffer.size())
            return;
        Compress(m_buffer.data());
        m_nBuffered = 0;
    }
    for (; size >= 64; bytes += 64, size -= 64)
        Compress(bytes);
    if (size > 0)
        std::memcpy(m_buffer.data(), bytes, size);
    m_nBuffered = size;
}

CSha256::Digest CSha256::Finish()
{
    // Taken before padding, since the Update below adds the padding to m_nTotalBytes too.
    const std::uint64_t bits = m_nTotalBytes * 8;
    // A one bit, zeros up to 56 bytes of the last block, then the length.
    std::uint8_t pad[72] = {0x80};
    // The pad plus the 8 length bytes must end on a block boundary. With 3 bytes buffered, padSize
    // is 53 and 3 + 53 + 8 = 64. With 60 buffered there is no room for the length, so padSize is
    // 60 and 60 + 60 + 8 = 128. The largest case, 56 buffered, uses all 72 pad bytes.
    const std::size_t padSize = m_nBuffered < 56 ? 56 - m_nBuffered : 120 - m_nBuffered;
    for (int i = 0; i < 8; ++i)
        pad[padSize + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Update(pad, padSize + 8);
    Digest digest{};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k)
            digest[4 * i + k] = static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * k));
    Reset();
    return digest;
}

std::string CSha256::Hex(const Digest& digest)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    // The high nibble comes first: 0x3c becomes "3c".
    for (const std::uint8_t byte : digest)
    {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

std::string CSha256::HexOf(std::string_view bytes)
{
    CSha256 hash;
    hash.Update(bytes);
    return Hex(hash.Finish());
}

bool Sha256OfDescriptor(int fd, CSha256::Digest& digest)
{
    CSha256 hash;
    std::uint8_t buffer[65536];
    // Positioned reads from offset 0 leave the descriptor's own position alone. An interrupted
    // read is retried, and a zero-byte read marks the end of the file.
    for (off_t offset = 0;;)
    {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        hash.Update(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    digest = hash.Finish();
    return true;
}

} // namespace marvex
