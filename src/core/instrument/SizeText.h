#pragma once

#include <cstdint>
#include <string>

namespace marvex
{

// The size text of a byte count: bytes, Kbytes or Mbytes, with the user's
// decimal separator.
std::u16string FormatSize(std::uint32_t size, char16_t decimalSeparator = u'.');

// The transfer progress as the dialog and the terminal show it.
struct TransferProgress
{
    std::uint32_t lineCount = 0;
    std::uint32_t linePos = 0;

    // Rounded down; a transfer of no lines is complete.
    unsigned Percent() const
    {
        return lineCount == 0 ? 100u
                              : static_cast<unsigned>(std::uint64_t(linePos) * 100 / lineCount);
    }
    // "Строка 5 из 12"
    std::u16string LineText() const;
};

} // namespace marvex
