#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace marvex
{

// Code page 866 <-> UTF-16: the text convention of the instrument and of its
// table files. Bytes below 0x80 are ASCII.
class CTextLocale
{
public:
    static char16_t ToWide(std::uint8_t byte) { return kToWide[byte]; }
    // False when code page 866 has no such character.
    static bool ToNarrow(char16_t ch, std::uint8_t& byte)
    {
        if (ch < 0x80)
        {
            byte = static_cast<std::uint8_t>(ch);
            return true;
        }
        return ToNarrowHigh(ch, byte);
    }

    std::u16string Decode(std::string_view bytes) const;
    // Characters the code page lacks become replacement; lossless (if given)
    // tells whether that happened.
    std::string Encode(std::u16string_view text, char replacement = '?',
                       bool* lossless = nullptr) const;

private:
    static const std::array<char16_t, 256> kToWide;
    static bool ToNarrowHigh(char16_t ch, std::uint8_t& byte);
};

// Numbers as table files write them: "." decimal separator whatever the
// user's locale.
class CNumericLocale
{
public:
    // The whole text must be the number; no blanks, no trailing garbage.
    bool ParseDouble(std::string_view text, double& value) const;
    bool ParseInteger(std::string_view text, long long& value) const;
    std::string FormatFixed(double value, int decimals) const;
    std::string FormatInteger(long long value) const;
};

// UTF-8 is what the file system, the terminal and the settings speak.
std::string ToUtf8(std::u16string_view text);

// C0, DEL and C1 control characters.
bool IsControlChar(char16_t c);
// Text that keeps to one cell of a tab-separated line and cannot steer a
// terminal: backslash, tab, CR and LF as \\, \t, \r, \n, other control
// characters as \xNN.
std::u16string EscapeControls(std::u16string_view text);
// Ill-formed sequences become U+FFFD; ok (if given) tells whether that happened.
std::u16string FromUtf8(std::string_view text, bool* ok = nullptr);

// Windows-1251, in which spreadsheets on Russian Windows save text.
std::u16string FromCp1251(std::string_view bytes);
// UTF-16 in either byte order, without its byte order mark; ok (if given)
// is false for an odd length or a lone surrogate, which become U+FFFD.
std::u16string FromUtf16(std::string_view bytes, bool bigEndian, bool* ok = nullptr);

// The 8-bit code pages Russian text comes in.
enum class CyrillicCodePage
{
    Cp866,
    Cp1251,
};
struct CodePageGuess
{
    CyrillicCodePage codePage = CyrillicCodePage::Cp1251;
    // The other reading looks nearly as much like Russian text.
    bool doubtful = false;
};
// Which reading of bytes (not UTF-8) gives the more likely Russian text: its
// letters by their frequency, against box drawing, rare letters and a
// capital after a small letter inside a word.
CodePageGuess GuessCyrillicCodePage(std::string_view bytes);

} // namespace marvex
