#include "CellInput.h"

#include "SurveyRecord.h"

namespace marvex
{
namespace
{

constexpr unsigned kNameField = 0;
constexpr unsigned kNoteField = 6;

bool IsDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

} // namespace

bool IsEditableLengthField(unsigned fieldId)
{
    return fieldId == 7 || fieldId == 10 || fieldId == 13 || fieldId == 14;
}

bool AcceptCellChar(unsigned fieldId, char16_t ch, std::uint8_t lengthUnitDigit,
                    char16_t decimalSeparator)
{
    // "|" separates the columns of a table line.
    if (fieldId == kNameField || fieldId == kNoteField)
        return ch != u'|';
    if (IsDigit(ch) || ch == u'+' || ch == u'-')
        return true;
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
    const std::uint64_t scale = unit == 1 ? 1000 : 1;
    std::uint64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
    {
        value = value * 10 + static_cast<unsigned>(text[i] - u'0');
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
    if (signedValue < INT32_MIN || signedValue >= kEmptyLength)
        return false;
    millimetres = static_cast<std::int32_t>(signedValue);
    return true;
}

} // namespace marvex
