#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace marvex
{

// The core's texts are UTF-16 like QString's: conversions are copies, no
// decoding.
inline QString ToQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string_view ToU16View(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

inline std::u16string ToU16(const QString& text)
{
    return std::u16string(ToU16View(text));
}

} // namespace marvex
