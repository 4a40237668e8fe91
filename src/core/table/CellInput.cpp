/*
 * Checks and converts what the user types into cells of a survey table. It provides a
 * per-keystroke character filter, a length parser that yields whole millimetres, and an angle
 * parser that fills a ValueSlot with either a DMS angle or a number in ten-thousandths. The
 * arithmetic is exact decimal, with halves rounded away from zero, and each parser fails if
 * anything but blanks follows the number. The parsers write their output only when they return
 * true. UnitToPreselect reads a stored record through CTableDoc.
 */
#include "CellInput.h"

#include "TableDoc.h"

#include <cstdint>

namespace marvex
{
namespace
{

// These are the free-text fields. AcceptCellChar lets them take every character except '|'.
constexpr unsigned kNameField = 0;
constexpr unsigned kNoteField = 6;

bool IsDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

} // namespace

// Returns true for exactly the four ids 7, 10, 13 and 14, and false for every other id.
bool IsEditableLengthField(unsigned fieldId)
{
    return fieldId == 7 || fieldId == 10 || fieldId == 13 || fieldId == 14;
}

// Judges one character alone, so a sign typed mid-number passes here and is refused later by
// ParseTypedLength, where "1-2" fails.
bool AcceptCellChar(unsigned fieldId, char16_t ch, std::uint8_t lengthUnitDigit,
                    char16_t decimalSeparator)
{
    // "|" separates the columns of a table line.
    if (fieldId == kNameField || fieldId == kNoteField)
        return ch != u'|';
    if (IsDigit(ch) || ch == u'+' || ch == u'-')
        return true;
    // The separator is allowed only with lengthUnitDigit 1, the one unit in which ParseTypedLength
    // reads a fraction.
    return lengthUnitDigit == 1 && ch == decimalSeparator;
}

bool ParseTypedLength(std::u16string_view text, std::uint8_t unit, char16_t decimalSeparator,
                      std::int32_t& millimetres)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    // Exact decimal arithmetic: "1,005" metres is 1005 mm, not 1004.999...
    // The magnitude is kept in thousandths of the unit read; anything past
    // the limit is out of range whatever follows.
    constexpr std::uint64_t kLimit = std::uint64_t(1) << 40;
    // With unit 1 the integer part is multiplied by 1000 and up to three fraction digits are
    // added, so "1,005" gives 1000 + 0 + 0 + 5 = 1005. Any other unit reads whole numbers only, so
    // "12,5" fails the end check.
    const std::uint64_t scale = unit == 1 ? 1000 : 1;
    std::uint64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
    {
        value = value * 10 + static_cast<unsigned>(text[i] - u'0');
        // Checking before scaling keeps value * 1000 near 2^50, far inside int64, so the sign and
        // range checks below cannot overflow.
        if (value > kLimit)
            return false;
    }
    value *= scale;
    if (unit == 1 && i < text.size() && text[i] == decimalSeparator)
    {
        ++i;
        std::uint64_t place = 100;
        bool roundUp = false;
        for (bool first = true; i < text.size() && IsDigit(text[i]); ++i)
        {
            const unsigned digit = static_cast<unsigned>(text[i] - u'0');
            if (place > 0)
            {
                value += digit * place;
                place /= 10;
            }
            else if (first)
            {
                // The first digit beyond the millimetre decides, halves away
                // from zero.
                roundUp = digit >= 5;
                first = false;
            }
        }
        // "1,0005" gives 1000, then the fourth digit 5 sets roundUp and the result is 1001. Later
        // digits are read but ignored. The sign is applied afterwards, so "-1,0005" becomes -1001.
        if (roundUp)
            ++value;
    }
    // Nothing may follow the number: "12,5,7" or "1-2" is a slip, not 12,5 or 1.
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    if (i != text.size())
        return false;
    const std::int64_t signedValue =
        negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    // Values at or above kEmptyLength are refused, as is anything below the int32 range. Empty,
    // blank or sign-only text passes as 0 mm.
    if (signedValue < INT32_MIN || signedValue >= kEmptyLength)
        return false;
    millimetres = static_cast<std::int32_t>(signedValue);
    return true;
}

namespace
{

bool IsBlank(char16_t ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\u00A0';
}

// Up to maxDigits digits from text[i] on; false when there is none.
bool ReadDigits(std::u16string_view text, std::size_t& i, int maxDigits, unsigned& value)
{
    value = 0;
    int n = 0;
    // The cap stops "1234°" after 123 with '4' left unread, and ParseDms then fails at its end
    // check.
    for (; n < maxDigits && i < text.size() && IsDigit(text[i]); ++n, ++i)
        value = value * 10 + static_cast<unsigned>(text[i] - u'0');
    return n > 0;
}

bool TakeOne(std::u16string_view text, std::size_t& i, std::u16string_view marks)
{
    if (i < text.size() && marks.find(text[i]) != std::u16string_view::npos)
    {
        ++i;
        return true;
    }
    return false;
}

void SkipBlanks(std::u16string_view text, std::size_t& i)
{
    while (i < text.size() && IsBlank(text[i]))
        ++i;
}

// Accepts either case at each position, so mixed case such as "Гон" also matches. upper must be at
// least as long as lower.
bool EndsWithFolded(std::u16string_view text, std::u16string_view lower, std::u16string_view upper)
{
    if (text.size() < lower.size())
        return false;
    const std::u16string_view tail = text.substr(text.size() - lower.size());
    for (std::size_t k = 0; k < lower.size(); ++k)
        if (tail[k] != lower[k] && tail[k] != upper[k])
            return false;
    return true;
}

bool ParseDms(std::u16string_view text, DmsAngle& angle)
{
    std::size_t i = 0;
    angle = {};
    if (i < text.size() && (text[i] == u'-' || text[i] == u'\u2212'))
    {
        // The sign is kept apart from degrees so that "-0°30'" stays negative. Blanks are not
        // skipped here because ParseTypedAngle trims them first.
        angle.negative = 1;
        ++i;
    }
    else if (i < text.size() && text[i] == u'+')
        ++i;
    unsigned degrees = 0, minutes = 0, seconds = 0;
    if (!ReadDigits(text, i, 3, degrees))
        return false;
    // Degrees, minutes and seconds each end with their sign; a part left
    // out at the end is 0.
    if (TakeOne(text, i, u"°"))
    {
        SkipBlanks(text, i);
        if (ReadDigits(text, i, 2, minutes))
        {
            if (TakeOne(text, i, u"'`\u2032\u2019"))
            {
                SkipBlanks(text, i);
                if (ReadDigits(text, i, 2, seconds))
                    TakeOne(text, i, u"\"\u2033\u201D");
            }
        }
    }
    // Degrees, up to three digits, have no range check, but minutes or seconds above 59 fail.
    // "12°30'" gives 12, 30, 0, and a final mark may be left off when the digits end the text.
    if (i != text.size() || minutes > 59 || seconds > 59)
        return false;
    angle.degrees = static_cast<std::int16_t>(degrees);
    angle.minutes = static_cast<std::uint8_t>(minutes);
    angle.seconds = static_cast<std::uint8_t>(seconds);
    return true;
}

// A decimal number in ten-thousandths, halves away from zero.
bool ParseTenThousandths(std::u16string_view text, char16_t decimalSeparator, std::int32_t& value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-' || text[i] == u'\u2212'))
        negative = text[i++] != u'+';
    constexpr std::uint64_t kLimit = std::uint64_t(1) << 40;
    std::uint64_t magnitude = 0;
    bool any = false;
    for (; i < text.size() && IsDigit(text[i]); ++i)
    {
        any = true;
        magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - u'0');
        if (magnitude > kLimit)
            return false;
    }
    magnitude *= 10000;
    if (i < text.size() && text[i] == decimalSeparator)
    {
        ++i;
        std::uint64_t place = 1000;
        bool first = true;
        bool roundUp = false;
        for (; i < text.size() && IsDigit(text[i]); ++i)
        {
            any = true;
            const unsigned digit = static_cast<unsigned>(text[i] - u'0');
            if (place > 0)
            {
                magnitude += digit * place;
                place /= 10;
            }
            else if (first)
            {
                roundUp = digit >= 5;
                first = false;
            }
        }
        // "12,34567" gives 120000 + 3456, and the fifth digit 7 rounds that up to 123457.
        if (roundUp)
            ++magnitude;
    }
    // At least one digit is required, so "", "-" and "," fail, unlike in the length parser.
    if (!any || i != text.size())
        return false;
    const std::int64_t result =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (result < INT32_MIN || result > INT32_MAX)
        return false;
    value = static_cast<std::int32_t>(result);
    return true;
}

} // namespace

// d3 chooses the notation: 0 is DMS, 1 a number with an optional trailing '°', 2 a number with an
// optional "гон" or "gon". Any other d3 fails.
bool ParseTypedAngle(std::u16string_view text, unsigned d3, char16_t decimalSeparator,
                     ValueSlot& slot)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    if (d3 == 0)
    {
        DmsAngle angle;
        if (!ParseDms(text, angle))
            return false;
        // slot is reset only after parsing succeeds, so on false the caller's value is left
        // untouched.
        slot = {};
        slot.SetDms(angle);
        return true;
    }
    if (d3 != 1 && d3 != 2)
        return false;
    // The unit as the cell shows it may follow the number.
    if (d3 == 1 && !text.empty() && text.back() == u'°')
        text.remove_suffix(1);
    else if (d3 == 2 && EndsWithFolded(text, u"гон", u"ГОН"))
        text.remove_suffix(3);
    else if (d3 == 2 && EndsWithFolded(text, u"gon", u"GON"))
        text.remove_suffix(3);
    // Blanks between the number and its unit are trimmed again, so "12,5 гон" reads as 12,5.
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    std::int32_t value = 0;
    if (!ParseTenThousandths(text, decimalSeparator, value))
        return false;
    slot = {};
    slot.SetInt(value);
    return true;
}

// Returns the FIELD_D4 digit of the type of record index, narrowed to a byte, or 0 when ReadRecord
// fails.
std::uint8_t UnitToPreselect(const CTableDoc& doc, std::uint32_t index)
{
    SurveyRecord record;
    if (!doc.ReadRecord(index, record))
        return 0;
    return static_cast<std::uint8_t>(GetTypeDigit(record.type, FIELD_D4));
}

} // namespace marvex
