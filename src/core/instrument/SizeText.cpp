#include "SizeText.h"

#include "res/StringTable.h"

namespace marvex
{
std::u16string FormatSize(std::uint32_t size, char16_t decimalSeparator)
{
    if (size < 1024)
        return FormatPrintf(LoadString(IDS_SIZE_BYTES), {static_cast<long long>(size)});
    if (size < 1048576)
        return FormatPrintf(LoadString(IDS_SIZE_KBYTES), {size / 1024.0}, decimalSeparator);
    return FormatPrintf(LoadString(IDS_SIZE_MBYTES), {size / 1048576.0}, decimalSeparator);
}

std::u16string TransferProgress::LineText() const
{
    return FormatString(IDS_LINE_COUNTER, {linePos, lineCount});
}

} // namespace marvex
