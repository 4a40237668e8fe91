#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marvex
{

// A buffered byte stream over an open file, for a document to read itself
// from or write itself to. Failures are kept, not thrown: the caller asks.
class CArchive
{
public:
    enum class Mode
    {
        Load,
        Store,
    };

    CArchive(int fd, Mode mode);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_mode == Mode::Load; }
    bool IsStoring() const { return m_mode == Mode::Store; }
    // Reads up to count bytes; fewer only at the end or on failure, 0 at the end.
    std::size_t Read(void* buffer, std::size_t count);
    bool Write(const void* bytes, std::size_t count);
    bool Flush();
    // The length of the file being read.
    std::uint64_t GetLength() const;
    // errno of the first failure, 0 when none.
    int GetError() const { return m_nError; }

private:
    int m_fd;
    Mode m_mode;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_nPos = 0; // next byte to hand out (loading)
    std::size_t m_nEnd = 0; // bytes in the buffer
    int m_nError = 0;
};

} // namespace marvex
