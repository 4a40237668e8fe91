/*
 * Converts text between UTF-16 and the byte forms the program meets. Code page 866 works both
 * ways, through a 256-entry forward table and a lazily built reverse table. UTF-8 also works both
 * ways, while Windows-1251 and UTF-16 bytes are read inward only. Ill-formed text becomes U+FFFD
 * or a replacement byte, and an optional flag reports that it happened. GuessCyrillicCodePage
 * scores the same bytes as code page 866 and as Windows-1251 against Russian letter frequencies.
 * CNumericLocale relies on std::from_chars and std::to_chars, which ignore the user's locale.
 */
#include "TextCodec.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace marvex
{
namespace
{

// Upper half of code page 866.
constexpr std::array<char16_t, 128> kCp866High = {
    // 0x80: А..Я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    // 0xA0: а..п
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F,
    // 0xB0: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0: р..я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F,
    // 0xF0
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x2116, 0x00A4, 0x25A0, 0x00A0};

// 0 means "not in the code page" (U+0000 itself maps to byte 0 by the ASCII rule).
struct ReverseTable
{
    // One byte per UTF-16 unit, 64 KiB in all, so a lookup is a single index with no search.
    // Entries stay 0 for every unit the code page lacks.
    std::array<std::uint8_t, 0x10000> bytes{};
    ReverseTable()
    {
        for (unsigned i = 0; i < 128; ++i)
            bytes[kCp866High[i]] = static_cast<std::uint8_t>(0x80 + i);
    }
};

const ReverseTable& Reverse()
{
    // Built on first use; a function-local static is initialized once even with concurrent
    // callers.
    static const ReverseTable table;
    return table;
}

} // namespace

const std::array<char16_t, 256> CTextLocale::kToWide = [] {
    std::array<char16_t, 256> table{};
    // The lower half maps to itself (ASCII); the upper half comes from kCp866High, so byte 0x80
    // gives U+0410.
    for (unsigned i = 0; i < 256; ++i)
        table[i] = i < 0x80 ? char16_t(i) : kCp866High[i - 0x80];
    return table;
}();

bool CTextLocale::ToNarrowHigh(char16_t ch, std::uint8_t& byte)
{
    // A unit outside the code page finds 0, which no upper-half byte can be, so 0 doubles as
    // "absent".
    byte = Reverse().bytes[ch];
    return byte != 0;
}

std::u16string CTextLocale::Decode(std::string_view bytes) const
{
    // One UTF-16 unit per byte, so the result has exactly bytes.size() units.
    std::u16string text(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text[i] = ToWide(static_cast<std::uint8_t>(bytes[i]));
    return text;
}

std::string CTextLocale::Encode(std::u16string_view text, char replacement, bool* lossless) const
{
    // One byte per UTF-16 unit, so a character outside the Basic Multilingual Plane, being a
    // surrogate pair, becomes two replacement bytes.
    std::string bytes(text.size(), '\0');
    bool all = true;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        std::uint8_t byte = 0;
        if (ToNarrow(text[i], byte))
            bytes[i] = static_cast<char>(byte);
        else
        {
            bytes[i] = replacement;
            all = false;
        }
    }
    if (lossless)
        *lossless = all;
    return bytes;
}

bool CNumericLocale::ParseDouble(std::string_view text, double& value) const
{
    // std::from_chars does not accept a leading '+', so it is stripped here; the emptiness test
    // below then rejects a lone "+".
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const char* end = text.data() + text.size();
    // The fixed format admits no exponent, so "1e5" stops after "1" and fails the end check. A
    // value out of range fails through ec.
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    return !text.empty() && ec == std::errc() && ptr == end;
}

bool CNumericLocale::ParseInteger(std::string_view text, long long& value) const
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const char* end = text.data() + text.size();
    // Decimal only: "12a" stops before 'a' and is refused because ptr is not at the end.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

std::string CNumericLocale::FormatFixed(double value, int decimals) const
{
    char buffer[400];
    // Rounds to the given number of decimals: 3.14159 with 2 gives "3.14". A result longer than
    // the 400 characters, such as a huge value with many decimals, yields an empty string.
    auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string();
}

std::string CNumericLocale::FormatInteger(long long value) const
{
    char buffer[24];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec; // 24 characters hold any long long
    return std::string(buffer, ptr);
}

std::string ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // A high surrogate followed by a low one is combined into one code point: D83D DE00 gives
        // 0x1F600, which is written below as F0 9F 98 80.
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD; // lone surrogate
        // UTF-8 lengths: 1 byte below 0x80, 2 below 0x800, 3 below 0x10000, otherwise 4.
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp < 0x800)
        {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::u16string FromUtf8(std::string_view text, bool* ok)
{
    std::u16string out;
    out.reserve(text.size());
    bool good = true;
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        // The lead byte fixes the count of continuation bytes. A stray continuation byte, or a
        // lead from 0xF8 up, gets extra = -1 and is invalid at once.
        if (lead < 0x80)
            cp = lead;
        else if ((lead & 0xE0) == 0xC0)
            extra = 1, cp = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2, cp = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3, cp = lead & 0x07;
        else
            extra = -1;
        // The whole sequence must fit in the text, so a truncated one is rejected without reading
        // past the end.
        bool valid = extra >= 0 && i + extra < text.size();
        for (int k = 1; valid && k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are ill-formed.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // Only reached when valid, so extra is 0..3 here. C0 80 decodes to 0, below kMin[1], and
        // fails as overlong. ED A0 80 gives 0xD800 and F4 90 80 80 gives 0x110000, and both are
        // refused.
        if (valid && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        // Only the lead byte is skipped, so the bytes after it are examined afresh; a truncated E2
        // 82 thus becomes two U+FFFD.
        if (!valid)
        {
            out += u'\uFFFD';
            good = false;
            ++i;
            continue;
        }
        i += extra + 1;
        // Code points beyond the Basic Multilingual Plane are split into a surrogate pair, the
        // inverse of what ToUtf8 combines.
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
        else
            out += static_cast<char16_t>(cp);
    }
    if (ok)
        *ok = good;
    return out;
}

namespace
{

char16_t Cp1251ToWide(std::uint8_t b)
{
    // clang-format off
    static const char16_t kHigh[64] = {
        u'Ђ', u'Ѓ', u'‚', u'ѓ', u'„', u'…', u'†', u'‡', u'€', u'‰', u'Љ', u'‹', u'Њ', u'Ќ', u'Ћ', u'Џ',
        u'ђ', u'‘', u'’', u'“', u'”', u'•', u'–', u'—', u'\uFFFD', u'™', u'љ', u'›', u'њ', u'ќ', u'ћ', u'џ',
        u'\u00A0', u'Ў', u'ў', u'Ј', u'¤', u'Ґ', u'¦', u'§', u'Ё', u'©', u'Є', u'«', u'¬', u'\u00AD', u'®', u'Ї',
        u'°', u'±', u'І', u'і', u'ґ', u'µ', u'¶', u'·', u'ё', u'№', u'є', u'»', u'ј', u'Ѕ', u'ѕ', u'ї'};
    // clang-format on
    if (b < 0x80)
        return b;
    // Bytes 0x80..0xBF come from kHigh. Bytes 0xC0..0xFF are 64 consecutive code points counted on
    // from u'А', so 0xC1 gives the character after it.
    if (b < 0xC0)
        return kHigh[b - 0x80];
    return static_cast<char16_t>(u'А' + (b - 0xC0));
}

} // namespace

std::u16string FromCp1251(std::string_view bytes)
{
    std::u16string wide(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        wide[i] = Cp1251ToWide(static_cast<std::uint8_t>(bytes[i]));
    return wide;
}

std::u16string FromUtf16(std::string_view bytes, bool bigEndian, bool* ok)
{
    std::u16string wide;
    wide.reserve(bytes.size() / 2);
    // An odd length is already a failure: the loop drops the stray last byte, and it stands as
    // U+FFFD at the end.
    bool good = bytes.size() % 2 == 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        wide += static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    // A second pass over the units steps over each valid surrogate pair as a whole and turns a
    // lone half into U+FFFD.
    for (std::size_t i = 0; i < wide.size(); ++i)
    {
        const char16_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            wide[i] = u'\uFFFD';
            good = false;
        }
    }
    if (bytes.size() % 2)
        wide += u'\uFFFD';
    if (ok)
        *ok = good;
    return wide;
}

namespace
{

bool IsUpperLetter(char16_t c)
{
    // Besides A-Z, the range 0x0400..0x042F and one extra code point count as capitals;
    // IsLowerLetter mirrors this with 0x0430..0x045F.
    return (c >= u'A' && c <= u'Z') || (c >= 0x0400 && c <= 0x042F) || c == 0x0490;
}

bool IsLowerLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= 0x0430 && c <= 0x045F) || c == 0x0491;
}

bool IsLatinLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The log of a character's share (in per cent) of Russian text; what Russian
// text hardly has weighs -6.
double RussianWeight(char16_t c)
{
    // а..я by their frequency in Russian prose.
    static constexpr double kLetters[32] = {8.01, 1.59, 4.54, 1.70, 2.98, 8.45, 0.94,  1.65,
                                            7.35, 1.21, 3.49, 4.40, 3.21, 6.70, 10.97, 2.81,
                                            4.73, 5.47, 6.26, 2.62, 0.26, 0.97, 0.48,  1.44,
                                            0.73, 0.36, 0.04, 1.90, 1.74, 0.32, 0.64,  2.01};
    if (c >= 0x0410 && c <= 0x042F)
        c = static_cast<char16_t>(c + 0x20);
    if (c >= 0x0430 && c <= 0x044F)
        return std::log(kLetters[c - 0x0430]);
    if (c == u'ё' || c == u'Ё')
        return std::log(0.2);
    // Other Cyrillic alphabets' letters: a Ukrainian or Belarusian name.
    if (std::u16string_view(u"іІїЇєЄґҐўЎ").find(c) != std::u16string_view::npos)
        return -3;
    if (std::u16string_view(u"«»№°–—…“”„‘’\u00A0").find(c) != std::u16string_view::npos)
        return -1;
    // Anything else beyond ASCII, box drawing included, weighs -6, below even the rarest Russian
    // letter.
    return -6;
}

// How much text looks like Russian, read byte by byte through toWide: the
// weights of its characters beyond ASCII, less what a misreading gives away
// (a capital after a small letter, a Cyrillic letter inside a Latin word).
// Also the count of those characters.
double RussianScore(std::string_view bytes, char16_t (*toWide)(std::uint8_t), std::size_t& high)
{
    // Positions before the start or past the end read as a space, so edge characters have
    // neighbours that are neither letters nor Latin.
    auto at = [&](std::size_t i) {
        return i < bytes.size() ? toWide(static_cast<std::uint8_t>(bytes[i])) : u' ';
    };
    double score = 0;
    high = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        const char16_t c = at(i);
        const char16_t before = i > 0 ? at(i - 1) : u' ';
        const char16_t after = at(i + 1);
        if (c >= 0x80)
        {
            score += RussianWeight(c);
            ++high;
            if (IsLatinLetter(before) || IsLatinLetter(after))
                score -= 4;
        }
        // This applies to ASCII too: "aB" costs 4 whatever the code page.
        if (IsUpperLetter(c) && IsLowerLetter(before))
            score -= 4;
    }
    return score;
}

} // namespace

CodePageGuess GuessCyrillicCodePage(std::string_view bytes)
{
    std::size_t high = 0;
    const double as866 = RussianScore(bytes, &CTextLocale::ToWide, high);
    // This call overwrites high with the same count. Both readings map every byte from 0x80 to a
    // character from 0x80 and map ASCII bytes to themselves.
    const double as1251 = RussianScore(bytes, &Cp1251ToWide, high);
    CodePageGuess guess;
    // Spreadsheets save Windows-1251; it is taken when the two are even.
    guess.codePage = as866 > as1251 ? CyrillicCodePage::Cp866 : CyrillicCodePage::Cp1251;
    const double best = std::max(as866, as1251);
    // Pure ASCII is never doubtful. Scores 10 and 7 differ by 3, under 4, so Cp866 is chosen but
    // flagged. Scores -2 and -20 are far apart, yet they are flagged because the better one is
    // below 0.
    guess.doubtful = high > 0 && (std::abs(as866 - as1251) < 4 || best < 0);
    return guess;
}

bool IsControlChar(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::u16string EscapeControls(std::u16string_view text)
{
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t c : text)
    {
        switch (c)
        {
        case u'\\': out += u"\\\\"; break;
        case u'\t': out += u"\\t"; break;
        case u'\r': out += u"\\r"; break;
        case u'\n': out += u"\\n"; break;
        default:
            // U+001B becomes \x1b. Here c is at most 0x9F, so both nibble indexes stay within
            // kHex.
            if (IsControlChar(c))
                out += {u'\\', u'x', kHex[c >> 4], kHex[c & 15]};
            else
                out += c;
        }
    }
    return out;
}

} // namespace marvex
