/*
 * Checks the text conversions: CTextLocale's single-byte code page, decoding and encoding with a
 * replacement byte and a lossless flag; UTF-8 to and from UTF-16 with bad input flagged; number
 * parsing and formatting in CNumericLocale, which must use a decimal point under any locale; and
 * EscapeControls. The numeric test switches the process-wide C and C++ locales and restores "C"
 * and the saved global locale at the end.
 */
#include "base/TextCodec.h"
#include "Process.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale>

namespace marvex
{
namespace
{

TEST(TextLocale, EveryByteRoundTrips)
{
    const CTextLocale cp866;
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::u16string wide = cp866.Decode(all);
    // Each of the 256 bytes decodes to exactly one UTF-16 unit, so byte positions and character
    // positions line up. Encoding them back must give the same 256 bytes with the lossless flag
    // set.
    ASSERT_EQ(wide.size(), 256u);
    bool lossless = false;
    EXPECT_EQ(cp866.Encode(wide, '?', &lossless), all);
    EXPECT_TRUE(lossless);
}

TEST(TextLocale, KnownCharacters)
{
    struct Case
    {
        std::uint8_t byte;
        char16_t wide;
    } cases[] = {
        {0x41, u'A'}, {0x80, u'А'},      {0x9F, u'Я'},      {0xA0, u'а'},      {0xAF, u'п'},
        {0xE0, u'р'}, {0xEF, u'я'},      {0xF0, u'Ё'},      {0xF1, u'ё'},      {0xF8, u'°'},
        {0xFC, u'№'}, {0xFF, u'\u00A0'}, {0xB0, u'\u2591'}, {0xC4, u'\u2500'}, {0x7C, u'|'},
    };
    for (const Case& c : cases)
    {
        // Each lookup is checked both ways: ToWide of the byte, then ToNarrow of that character
        // must return the same byte. The table covers the no-break space at 0xFF and box-drawing
        // characters at 0xB0 and 0xC4.
        EXPECT_EQ(CTextLocale::ToWide(c.byte), c.wide) << int(c.byte);
        std::uint8_t back = 0;
        EXPECT_TRUE(CTextLocale::ToNarrow(c.wide, back));
        EXPECT_EQ(back, c.byte);
    }
}

TEST(TextLocale, MissingCharactersBecomeReplacement)
{
    const CTextLocale cp866;
    bool lossless = true;
    // Only € and 中 have no byte here, so each becomes the '?' passed in, while the letters, the
    // spaces and the digit are kept. The lossless flag turns false.
    EXPECT_EQ(cp866.Encode(u"Пункт €5 中", '?', &lossless), "\x8F\xE3\xAD\xAA\xE2 ?5 ?");
    EXPECT_FALSE(lossless);
    std::uint8_t byte = 0;
    // U+0100 has no byte in the table, so ToNarrow reports failure.
    EXPECT_FALSE(CTextLocale::ToNarrow(u'\u0100', byte));
}

TEST(Utf8, RoundTripsAndFlagsBadInput)
{
    // The emoji lies outside the Basic Multilingual Plane and is a surrogate pair in UTF-16, so
    // this round trip also covers four-byte UTF-8.
    const std::u16string text = u"Марвекс ° № \U0001F600 end";
    bool ok = false;
    EXPECT_EQ(FromUtf8(ToUtf8(text), &ok), text);
    EXPECT_TRUE(ok);
    struct Case
    {
        const char* bytes;
        std::u16string expected;
    } bad[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong "/"
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // surrogate
        {"\xE2\x82", u"\uFFFD\uFFFD"},           // cut short
    };
    // Each byte that cannot form part of a valid sequence becomes its own U+FFFD: the overlong
    // pair gives two, the encoded surrogate three, and the truncated sequence two. The first
    // literal is split after \xFF because a following b would otherwise be read as part of the hex
    // escape.
    for (const Case& c : bad)
    {
        EXPECT_EQ(FromUtf8(c.bytes, &ok), c.expected) << c.bytes;
        EXPECT_FALSE(ok);
    }
}

// Run in the "C" locale and again with a decimal comma set for C and C++.
TEST(NumericLocale, UsesPointWhateverTheUser)
{
    const std::string folder = test::MakeTempDir("numeric-locale");
    std::string why;
    // BuildCommaLocale returns an empty name, with the reason in why, when it cannot build the
    // locale. In CI that fails the test; elsewhere the test runs in "C" alone.
    const std::string comma = test::BuildCommaLocale(folder, why);
    if (comma.empty() && test::InCi())
        FAIL() << why;
    std::vector<std::string> locales = {"C"};
    if (!comma.empty())
        locales.push_back(comma);
    else
        std::printf("only the C locale: %s\n", why.c_str());
    // LOCPATH points the C library at the folder where the comma locale was built.
    ASSERT_EQ(::setenv("LOCPATH", folder.c_str(), 1), 0);
    // A default-constructed std::locale is a copy of the current global locale; it is saved here
    // for restoring at the end.
    const std::locale oldGlobal;
    for (const std::string& name : locales)
    {
        SCOPED_TRACE(name);
        ASSERT_NE(std::setlocale(LC_ALL, name.c_str()), nullptr);
        std::locale::global(std::locale(name));
        if (name != "C")
        {
            ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the locale is in force";
        }
        // It is built after the switch, so it must ignore the comma locale already in force.
        const CNumericLocale c;
        double value = 0;
        EXPECT_TRUE(c.ParseDouble("12.345", value));
        EXPECT_DOUBLE_EQ(value, 12.345);
        EXPECT_TRUE(c.ParseDouble("-0.5", value));
        EXPECT_DOUBLE_EQ(value, -0.5);
        EXPECT_TRUE(c.ParseDouble("+7", value));
        EXPECT_DOUBLE_EQ(value, 7);
        // The whole text must be one number. A comma, a leading or trailing space, trailing junk,
        // an empty string and a lone sign are all rejected.
        for (const char* text : {"12,345", "", " 1", "1 ", "1e5x", "abc", "+"})
            EXPECT_FALSE(c.ParseDouble(text, value)) << '"' << text << '"';
        long long n = 0;
        EXPECT_TRUE(c.ParseInteger("-42", n));
        EXPECT_EQ(n, -42);
        EXPECT_FALSE(c.ParseInteger("4.2", n));
        EXPECT_EQ(c.FormatFixed(12.345, 3), "12.345");
        EXPECT_EQ(c.FormatFixed(-0.5, 4), "-0.5000");
        EXPECT_EQ(c.FormatInteger(-2147483648LL), "-2147483648");
        EXPECT_EQ(c.FormatInteger(1234567), "1234567") << "no thousands separator";
    }
    // Restores both the C locale and the C++ global locale, so later tests in the process start
    // from where they were.
    std::setlocale(LC_ALL, "C");
    std::locale::global(oldGlobal);
    ::unsetenv("LOCPATH");
}

TEST(EscapeControls, KeepsTextToOneCellAndAwayFromTheTerminal)
{
    struct Case
    {
        std::u16string in, out;
    } cases[] = {
        {u"Т1 угол", u"Т1 угол"},    {u"a\tb", u"a\\tb"},
        {u"a\r\nb", u"a\\r\\nb"},    {u"back\\slash", u"back\\\\slash"},
        {u"\x1b[2Jx", u"\\x1b[2Jx"}, {u"\x7f\x85", u"\\x7f\\x85"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeControls(c.in), c.out) << ToUtf8(c.in);
}

} // namespace
} // namespace marvex
