#include "TableFile.h"

#include "TableDoc.h"
#include "link/TextCodec.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace marvex
{
namespace
{

using Bytes = std::string_view;

constexpr std::uint8_t kDegreeSign = 0xF8;

// Column start and width of the fields in a written line.
struct Column
{
    std::size_t start;
    std::size_t width;
};
constexpr Column kNumber{0, 5}, kName{6, 8}, kType{15, 5}, kNote{21, 39}, kHeight{61, 5},
    kHaX{67, 11}, kVY{79, 11}, kDistH{91, 11}, kH0{103, 11}, kD0{115, 11};
constexpr std::size_t kSeparators[] = {5, 14, 20, 60, 66, 78, 90, 102, 114};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::int32_t Clamp(double value)
{
    if (!(value == value))
        return 0;
    return static_cast<std::int32_t>(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

// The leading decimal integer, as strtol reads it: blanks, a sign, digits.
std::int32_t LeadingInteger(Bytes text)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL << 40);
    return Clamp(static_cast<double>(negative ? -value : value));
}

// The leading decimal number, "." as separator, as strtod reads it in the
// "C" locale; no number gives 0.
double LeadingNumber(Bytes text)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::size_t digits = i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    bool any = i > digits;
    if (i < text.size() && text[i] == '.')
    {
        const std::size_t fraction = ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        any = any || i > fraction;
    }
    if (!any)
        return 0.0;
    std::size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && IsDigit(text[j]))
        {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            end = j;
        }
    }
    std::size_t from = start;
    if (text[from] == '+')
        ++from;
    double value = 0.0;
    std::from_chars(text.data() + from, text.data() + end, value, std::chars_format::general);
    return value;
}

// Scaled and rounded to the nearest integer, halves away from zero.
std::int32_t Scaled(Bytes text, double factor)
{
    return Clamp(std::round(LeadingNumber(text) * factor));
}

std::int32_t ReadLength(Bytes token, std::size_t columnWidth, unsigned d4)
{
    // Empty when both ends of the column are blank; a character missing from
    // a short token counts as a blank.
    auto blankAt = [&](std::size_t i) { return i >= token.size() || token[i] == ' '; };
    if (blankAt(0) && blankAt(columnWidth - 1))
        return kEmptyLength;
    return d4 == 0 ? LeadingInteger(token) : Scaled(token, 1000.0);
}

DmsAngle ReadDms(Bytes token)
{
    DmsAngle angle{};
    std::size_t i = 0;
    for (; i < token.size() && !IsDigit(token[i]); ++i)
        if (token[i] == '-')
            angle.negative = 1;
    if (i == token.size())
        return angle;
    auto number = [&](int maxDigits) {
        int value = 0;
        for (int n = 0; n < maxDigits && i < token.size() && IsDigit(token[i]); ++n, ++i)
            value = value * 10 + (token[i] - '0');
        return value;
    };
    auto expect = [&](char c) {
        if (i < token.size() && token[i] == c)
        {
            ++i;
            return true;
        }
        return false;
    };
    auto skipSpace = [&] {
        while (i < token.size() && IsSpace(token[i]))
            ++i;
    };
    angle.degrees = static_cast<std::int16_t>(number(3));
    if (!expect(static_cast<char>(kDegreeSign)))
        return angle;
    skipSpace();
    angle.minutes = static_cast<std::uint8_t>(number(2));
    if (!expect('`'))
        return angle;
    skipSpace();
    angle.seconds = static_cast<std::uint8_t>(number(2));
    return angle;
}

void ReadAngle(Bytes token, unsigned d3, ValueSlot& slot)
{
    if (d3 == 0)
        slot.SetDms(ReadDms(token));
    else if (d3 != 3)
        slot.SetInt(Scaled(token, 10000.0));
}

template <std::size_t N> void ReadText(Bytes token, char16_t (&text)[N])
{
    std::size_t length = token.size();
    while (length > 0 && token[length - 1] == ' ')
        --length;
    length = std::min(length, N - 1);
    for (std::size_t i = 0; i < length; ++i)
        text[i] = CTextLocale::ToWide(static_cast<std::uint8_t>(token[i]));
    text[length] = 0;
}

// Writes text into a column, cut to its width; the rest stays blank.
void Put(std::uint8_t* line, Column column, const char* text, std::size_t length)
{
    std::memcpy(line + column.start, text, std::min(length, column.width));
}

void PutText(std::uint8_t* line, Column column, const char16_t* text)
{
    for (std::size_t i = 0; i < column.width && text[i] != 0; ++i)
    {
        std::uint8_t byte = '?';
        if (text[i] == u'|')
            byte = kBarReplacement;
        else if (!CTextLocale::ToNarrow(text[i], byte))
            byte = '?';
        line[column.start + i] = byte;
    }
}

void PutFixed(std::uint8_t* line, Column column, double value, int decimals)
{
    char buffer[400];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    Put(line, column, buffer, static_cast<std::size_t>(r.ptr - buffer));
}

void PutLength(std::uint8_t* line, Column column, std::int32_t value, unsigned d4)
{
    if (value == kEmptyLength)
        return;
    if (d4 == 0)
    {
        char buffer[16];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
        Put(line, column, buffer, static_cast<std::size_t>(r.ptr - buffer));
    }
    else
        PutFixed(line, column, value / 1000.0, 3);
}

void PutAngle(std::uint8_t* line, Column column, const ValueSlot& slot, unsigned d3)
{
    if (d3 == 0)
    {
        const DmsAngle a = slot.GetDms();
        char buffer[32];
        const int n =
            std::snprintf(buffer, sizeof buffer, "%c%3d%c%02u`%02u\"", a.negative ? '-' : '+',
                          a.degrees, kDegreeSign, unsigned(a.minutes), unsigned(a.seconds));
        Put(line, column, buffer, static_cast<std::size_t>(std::max(n, 0)));
    }
    else if (d3 != 3)
        PutFixed(line, column, slot.GetInt() / 10000.0, 4);
}

} // namespace

void ParseTableLine(const std::uint8_t* line, std::size_t count, SurveyRecord& record)
{
    const Bytes text(reinterpret_cast<const char*>(line), count);
    // Runs of "|" are one separator, a leading one is skipped, no token is empty.
    Bytes tokens[10];
    std::size_t found = 0;
    std::size_t i = 0;
    while (found < 10)
    {
        while (i < text.size() && text[i] == '|')
            ++i;
        if (i >= text.size())
            break;
        const std::size_t start = i;
        while (i < text.size() && text[i] != '|')
            ++i;
        tokens[found++] = text.substr(start, i - start);
    }
    if (found > 1)
        ReadText(tokens[1], record.name);
    if (found > 2)
    {
        RecordTypeCode type = 0;
        for (unsigned digit = 1; digit <= 5; ++digit)
        {
            const std::size_t at = digit - 1;
            const unsigned value =
                at < tokens[2].size() && IsDigit(tokens[2][at]) ? unsigned(tokens[2][at] - '0') : 0;
            type = SetTypeDigit(type, digit, value);
        }
        record.type = type;
    }
    if (found > 3)
        ReadText(tokens[3], record.note);
    const unsigned kind = GetTypeDigit(record.type, 2);
    const unsigned d3 = GetTypeDigit(record.type, 3);
    const unsigned d4 = GetTypeDigit(record.type, 4);
    if (found > 4)
        record.height = ReadLength(tokens[4], kHeight.width, d4);
    if (found > 5)
    {
        if (kind == 2 || kind == 4)
            record.haX.SetInt(ReadLength(tokens[5], kHaX.width, d4));
        else
            ReadAngle(tokens[5], d3, record.haX);
    }
    if (found > 6)
    {
        if (kind == 2)
            record.vY.SetInt(ReadLength(tokens[6], kVY.width, d4));
        else
            ReadAngle(tokens[6], d3, record.vY);
    }
    if (found > 7)
        record.distH = ReadLength(tokens[7], kDistH.width, d4);
    if (found > 8)
        record.h0 = ReadLength(tokens[8], kH0.width, d4);
    if (found > 9)
        record.d0 = ReadLength(tokens[9], kD0.width, d4);
}

void FormatTableLine(const SurveyRecord& record, std::uint32_t index, std::uint8_t* line)
{
    std::memset(line, ' ', kLineSize - 2);
    line[kLineSize - 2] = '\r';
    line[kLineSize - 1] = '\n';
    for (const std::size_t at : kSeparators)
        line[at] = '|';

    char number[16];
    const auto r = std::to_chars(number, number + sizeof number, index);
    Put(line, kNumber, number, static_cast<std::size_t>(r.ptr - number));
    PutText(line, kName, record.name);
    for (unsigned digit = 1; digit <= 5; ++digit)
        line[kType.start + digit - 1] =
            static_cast<std::uint8_t>('0' + GetTypeDigit(record.type, digit));
    PutText(line, kNote, record.note);

    const unsigned kind = GetTypeDigit(record.type, 2);
    const unsigned d3 = GetTypeDigit(record.type, 3);
    const unsigned d4 = GetTypeDigit(record.type, 4);
    PutLength(line, kHeight, record.height, d4);
    if (kind == 2 || kind == 4)
        PutLength(line, kHaX, record.haX.GetInt(), d4);
    else
        PutAngle(line, kHaX, record.haX, d3);
    if (kind == 2)
        PutLength(line, kVY, record.vY.GetInt(), d4);
    else
        PutAngle(line, kVY, record.vY, d3);
    PutLength(line, kDistH, record.distH, d4);
    PutLength(line, kH0, record.h0, d4);
    PutLength(line, kD0, record.d0, d4);
}

bool CTableDoc::Serialize(CArchive& archive)
{
    return archive.IsLoading() ? Load(archive) : Store(archive);
}

bool CTableDoc::Load(CArchive& archive)
{
    m_bEditMode = 0;
    DeleteContents();
    const std::uint64_t count = archive.GetLength() / kLineSize;
    if (count > UINT32_MAX)
    {
        m_serializeError = "слишком большая таблица";
        return false;
    }
    if (count > 0)
    {
        const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(SurveyRecord);
        const std::size_t pages = (bytes + m_nGrowStep - 1) / m_nGrowStep;
        if (!ResizeStorage(pages * m_nGrowStep))
        {
            m_serializeError = "недостаточно памяти для таблицы";
            return false;
        }
    }
    std::uint8_t line[kLineSize];
    for (std::uint32_t index = 0; index < count; ++index)
    {
        const std::size_t got = archive.Read(line, kLineSize);
        if (got == 0)
            break;
        ParseTableLine(line, got, m_pRecords[index]);
        m_nRecordCount = index + 1;
    }
    return archive.GetError() == 0;
}

bool CTableDoc::Store(CArchive& archive)
{
    std::uint8_t line[kLineSize];
    for (std::uint32_t index = 0; index < m_nRecordCount; ++index)
    {
        FormatTableLine(m_pRecords[index], index, line);
        if (!archive.Write(line, kLineSize))
            return false;
    }
    return true;
}

} // namespace marvex
