#include "SizeText.h"

#include "res/StringTable.h"

#include <charconv>

namespace marvex
{
namespace
{

// The size strings are printf formats: "%ld" or "%0.1f" followed by the unit.
std::u16string Substitute(std::u16string_view format, std::u16string_view spec,
                          const std::u16string& number)
{
    std::u16string text(format);
    const std::size_t at = text.find(spec);
    if (at != std::u16string::npos)
        text.replace(at, spec.size(), number);
    return text;
}

std::u16string Ascii(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

std::u16string OneDecimal(double value, char16_t separator)
{
    char buffer[32];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    std::u16string text = Ascii(std::string_view(buffer, ec == std::errc() ? end : buffer));
    const std::size_t dot = text.find(u'.');
    if (dot != std::u16string::npos)
        text[dot] = separator;
    return text;
}

} // namespace

std::u16string FormatSize(std::uint32_t size, char16_t decimalSeparator)
{
    if (size < 1024)
        return Substitute(LoadString(IDS_SIZE_BYTES), u"%ld", Ascii(std::to_string(size)));
    if (size < 1048576)
        return Substitute(LoadString(IDS_SIZE_KBYTES), u"%0.1f",
                          OneDecimal(size / 1024.0, decimalSeparator));
    return Substitute(LoadString(IDS_SIZE_MBYTES), u"%0.1f",
                      OneDecimal(size / 1048576.0, decimalSeparator));
}

std::u16string TransferProgress::LineText() const
{
    return FormatMessageText(u"Строка %1!u! из %2!u!", {linePos, lineCount});
}

} // namespace marvex
