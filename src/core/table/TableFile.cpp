#include "TableFile.h"

#include "TableDoc.h"
#include "base/TextCodec.h"
#include "res/StringTable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
constexpr Column kNumber{0, 5}, kName{6, kNameWidth}, kType{15, 5}, kNote{21, kNoteWidth},
    kHeight{61, kHeightWidth}, kHaX{67, kValueWidth}, kVY{79, kValueWidth}, kDistH{91, kValueWidth},
    kH0{103, kValueWidth}, kD0{115, kValueWidth};
constexpr std::size_t kSeparators[] = {5, 14, 20, 60, 66, 78, 90, 102, 114};

// White space as strtod skips it: blank, \t, \n, \v, \f, \r.
bool IsSpace(char c)
{
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= 4;
}

bool IsDigit(char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

// The scanners below read a token through a pointer to its first byte: every
// token is followed by a "|" (its separator, or one put after the line), which
// is neither a digit nor white space, so they stop without counting.

// Significant digits one uint64 holds, and their powers of ten.
constexpr int kMantissaDigits = 18;
constexpr auto kPower = [] {
    std::array<std::uint64_t, kMantissaDigits + 1> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& p : powers)
    {
        p = power;
        power *= 10;
    }
    return powers;
}();

// Far beyond any digit string a line can hold, and small enough to add to one.
constexpr std::int64_t kExponentCap = std::int64_t(1) << 50;

// Skips a token's leading blanks and its sign; negative tells which.
const char* SkipBlanksAndSign(const char* p, bool& negative)
{
    while (IsSpace(*p))
        ++p;
    negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    return p;
}

// A result into its slot: one out of range becomes the empty mark and false.
bool StoreInSlot(std::int64_t result, std::int32_t& value)
{
    if (result < INT32_MIN || result >= kEmptyLength)
    {
        value = kEmptyLength;
        return false;
    }
    value = static_cast<std::int32_t>(result);
    return true;
}

// The leading decimal number of a token as strtod finds it in the "C" locale
// (blanks, a sign, digits with an optional ".", an optional exponent), times
// 10^decimals, rounded half away from zero. Worked in its decimal digits, so
// an exponent only moves the point: "4.0005e0" rounds like "4.0005". No
// number gives 0.
// A result that does not fit a slot becomes the empty mark and false; the
// mark itself, as the slot's largest value, is no number either.
bool ReadNumber(const char* p, int decimals, std::int32_t& value)
{
    value = 0;
    bool negative = false;
    p = SkipBlanksAndSign(p, negative);
    // The number is 0.d1d2d3... x 10^point. A result of up to ten digits and
    // its rounding digit are among the first eleven kept; later digits only
    // move the point.
    std::uint64_t mantissa = 0;
    int kept = 0;
    std::int64_t point = 0;
    bool any = false;
    for (; IsDigit(*p); ++p)
    {
        any = true;
        if (kept == 0 && *p == '0')
            continue;
        if (kept < kMantissaDigits)
        {
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
            ++kept;
        }
        ++point;
    }
    if (*p == '.')
        for (++p; IsDigit(*p); ++p)
        {
            any = true;
            if (kept == 0 && *p == '0')
                --point;
            else if (kept < kMantissaDigits)
            {
                mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
                ++kept;
            }
        }
    if (!any)
        return true;
    if ((*p == 'e' || *p == 'E') &&
        (IsDigit(p[1]) || ((p[1] == '+' || p[1] == '-') && IsDigit(p[2]))))
    {
        ++p;
        bool down = false;
        if (*p == '+' || *p == '-')
            down = *p++ == '-';
        std::int64_t exponent = 0;
        for (; IsDigit(*p); ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), kExponentCap);
        point += down ? -exponent : exponent;
    }
    if (kept == 0)
        return true; // zero, however written
    // Digits of the result before its point.
    const std::int64_t whole = point + decimals;
    if (whole > 10)
        return StoreInSlot(kEmptyLength, value);
    std::uint64_t magnitude = 0;
    if (whole >= kept)
        magnitude = mantissa * kPower[whole - kept];
    else if (whole >= 0)
    {
        const std::int64_t drop = kept - whole;
        magnitude = mantissa / kPower[drop];
        if (mantissa / kPower[drop - 1] % 10 >= 5)
            ++magnitude;
    }
    return StoreInSlot(negative ? -std::int64_t(magnitude) : std::int64_t(magnitude), value);
}

// The leading decimal integer of a token, as strtol finds it: blanks, a sign,
// then digits up to the first other character ("974e2" is 974). No digits
// give 0. A result that does not fit a slot becomes the empty mark and false.
bool ReadInteger(const char* p, std::int32_t& value)
{
    value = 0;
    bool negative = false;
    p = SkipBlanksAndSign(p, negative);
    // Past this the result fits no slot, however many digits follow.
    constexpr std::int64_t kCap = std::int64_t(1) << 40;
    std::int64_t magnitude = 0;
    for (; IsDigit(*p); ++p)
        magnitude = std::min(magnitude * 10 + (*p - '0'), kCap);
    return StoreInSlot(negative ? -magnitude : magnitude, value);
}

// Calls visit with the position of every "|" in order, while it returns true.
template <typename Visit> void ForEachBar(Bytes text, Visit visit)
{
    std::size_t base = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a mask of where the bars are.
    const __m128i bar = _mm_set1_epi8('|');
    for (; base + 16 <= text.size(); base += 16)
    {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + base));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, bar)));
        while (mask != 0)
        {
            if (!visit(base + static_cast<std::size_t>(__builtin_ctz(mask))))
                return;
            mask &= mask - 1;
        }
    }
#endif
    for (; base < text.size(); ++base)
        if (text[base] == '|' && !visit(base))
            return;
}

std::int32_t ReadLength(Bytes token, std::size_t columnWidth, unsigned d4, unsigned& outOfRange)
{
    // Empty when both ends of the column are blank; a character missing from
    // a short token counts as a blank.
    auto blankAt = [&](std::size_t i) { return i >= token.size() || token[i] == ' '; };
    if (blankAt(0) && blankAt(columnWidth - 1))
        return kEmptyLength;
    // Millimetres are a whole number, and stop at anything else; metres round.
    std::int32_t value = 0;
    const bool fits =
        d4 == 0 ? ReadInteger(token.data(), value) : ReadNumber(token.data(), 3, value);
    if (!fits)
        ++outOfRange;
    return value;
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

void ReadAngle(Bytes token, unsigned d3, ValueSlot& slot, unsigned& outOfRange)
{
    if (d3 == 0)
        slot.SetDms(ReadDms(token));
    else if (d3 != 3)
    {
        std::int32_t value = 0;
        if (!ReadNumber(token.data(), 4, value))
            ++outOfRange;
        slot.SetInt(value);
    }
}

template <std::size_t N> void ReadText(Bytes token, char16_t (&text)[N])
{
    // Fields are mostly blanks: look at eight of them at a time.
    std::size_t length = token.size();
    while (length >= 8)
    {
        std::uint64_t word;
        std::memcpy(&word, token.data() + length - 8, 8);
        word ^= 0x2020202020202020ULL;
        if (word != 0)
        {
            // Blanks at the end of the eight are zero bytes at the top of the word.
            if constexpr (std::endian::native == std::endian::little)
                length -= static_cast<std::size_t>(__builtin_clzll(word) / 8);
            else
                length -= static_cast<std::size_t>(__builtin_ctzll(word) / 8);
            break;
        }
        length -= 8;
    }
    if (length < 8)
        while (length > 0 && token[length - 1] == ' ')
            --length;
    length = std::min(length, N - 1);
    for (std::size_t i = 0; i < length; ++i)
        text[i] = CTextLocale::ToWide(static_cast<std::uint8_t>(token[i]));
    text[length] = 0;
}

// Writes text into a column, cut to its width; the rest stays blank.
void Put(std::uint8_t* line, Column column, const char* text, std::size_t length,
         LineWriteResult& result)
{
    if (length > column.width)
        ++result.cut;
    std::memcpy(line + column.start, text, std::min(length, column.width));
}

void PutText(std::uint8_t* line, Column column, const char16_t* text, LineWriteResult& result)
{
    std::size_t i = 0;
    for (; i < column.width && text[i] != 0; ++i)
    {
        std::uint8_t byte = '?';
        if (text[i] == u'|')
            byte = kBarReplacement;
        else if (!CTextLocale::ToNarrow(text[i], byte))
        {
            byte = '?';
            ++result.replaced;
        }
        line[column.start + i] = byte;
    }
    if (i == column.width && text[i] != 0)
        ++result.cut;
}

// value / 10^decimals with that many decimals, as "%0.Nf" writes it.
std::size_t FixedText(char* out, std::int32_t value, int decimals)
{
    char* p = out;
    std::int64_t v = value;
    if (v < 0)
    {
        *p++ = '-';
        v = -v;
    }
    std::int64_t unit = 1;
    for (int k = 0; k < decimals; ++k)
        unit *= 10;
    p = std::to_chars(p, p + 12, v / unit).ptr;
    *p++ = '.';
    std::int64_t fraction = v % unit;
    for (int k = decimals - 1; k >= 0; --k)
    {
        p[k] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return static_cast<std::size_t>(p + decimals - out);
}

void PutLength(std::uint8_t* line, Column column, std::int32_t value, unsigned d4,
               LineWriteResult& result)
{
    if (value == kEmptyLength)
        return;
    char buffer[24];
    const std::size_t length =
        d4 == 0 ? static_cast<std::size_t>(
                      std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer)
                : FixedText(buffer, value, 3);
    Put(line, column, buffer, length, result);
}

void PutTwoDigits(char*& p, unsigned value)
{
    if (value >= 100)
        *p++ = static_cast<char>('0' + value / 100);
    *p++ = static_cast<char>('0' + value / 10 % 10);
    *p++ = static_cast<char>('0' + value % 10);
}

void PutAngle(std::uint8_t* line, Column column, const ValueSlot& slot, unsigned d3,
              LineWriteResult& result)
{
    char buffer[32];
    char* p = buffer;
    if (d3 == 0)
    {
        // "+123" 0xF8 "45`30\"": the degrees right-aligned in three places.
        const DmsAngle a = slot.GetDms();
        *p++ = a.negative ? '-' : '+';
        char degrees[8];
        const char* end = std::to_chars(degrees, degrees + sizeof degrees, a.degrees).ptr;
        for (std::ptrdiff_t pad = 3 - (end - degrees); pad > 0; --pad)
            *p++ = ' ';
        p = std::copy(static_cast<const char*>(degrees), end, p);
        *p++ = static_cast<char>(kDegreeSign);
        PutTwoDigits(p, a.minutes);
        *p++ = '`';
        PutTwoDigits(p, a.seconds);
        *p++ = '"';
    }
    else if (d3 != 3)
        p += FixedText(p, slot.GetInt(), 4);
    Put(line, column, buffer, static_cast<std::size_t>(p - buffer), result);
}

} // namespace

LineReadResult ParseTableLine(const std::uint8_t* line, std::size_t count, SurveyRecord& record)
{
    // A copy with a "|" after its end, for the scanners to stop at.
    char local[kLineSize + 1];
    std::string longer;
    char* copy = local;
    if (count > kLineSize)
    {
        longer.resize(count + 1);
        copy = longer.data();
    }
    std::memcpy(copy, line, count);
    copy[count] = '|';
    const Bytes text(copy, count);
    // Runs of "|" are one separator, a leading one is skipped, no token is empty.
    Bytes tokens[10];
    std::size_t found = 0;
    std::size_t start = 0;
    std::size_t bars = 0;
    ForEachBar(text, [&](std::size_t bar) {
        // A bar after the tenth field is only counted: it tells the line is no table line.
        ++bars;
        if (found == 10)
            return false;
        if (bar > start)
            tokens[found++] = Bytes(text.data() + start, bar - start);
        start = bar + 1;
        return true;
    });
    if (found < 10 && start < text.size())
        tokens[found++] = Bytes(text.data() + start, text.size() - start);
    LineReadResult result;
    result.tableLike = count == kLineSize && found == 10 && bars == 9 &&
                       text[kLineSize - 2] == '\r' && text[kLineSize - 1] == '\n';
    unsigned& outOfRange = result.outOfRange;
    if (found > 1)
        ReadText(tokens[1], record.name);
    if (found > 2)
    {
        RecordTypeCode type = 0;
        const Bytes token = tokens[2];
        for (unsigned digit = 1; digit <= 5 && digit <= token.size(); ++digit)
        {
            const char c = token[digit - 1];
            if (IsDigit(c))
                type |= static_cast<RecordTypeCode>((unsigned(c - '0') & kDigitMask[digit])
                                                    << kDigitShift[digit]);
        }
        record.type = type;
    }
    if (found > 3)
        ReadText(tokens[3], record.note);
    const unsigned kind = GetTypeDigit(record.type, 2);
    const unsigned d3 = GetTypeDigit(record.type, 3);
    const unsigned d4 = GetTypeDigit(record.type, 4);
    if (found > 4)
        record.height = ReadLength(tokens[4], kHeight.width, d4, outOfRange);
    if (found > 5)
    {
        if (kind == 2 || kind == 4)
            record.haX.SetInt(ReadLength(tokens[5], kHaX.width, d4, outOfRange));
        else
            ReadAngle(tokens[5], d3, record.haX, outOfRange);
    }
    if (found > 6)
    {
        if (kind == 2)
            record.vY.SetInt(ReadLength(tokens[6], kVY.width, d4, outOfRange));
        else
            ReadAngle(tokens[6], d3, record.vY, outOfRange);
    }
    if (found > 7)
        record.distH = ReadLength(tokens[7], kDistH.width, d4, outOfRange);
    if (found > 8)
        record.h0 = ReadLength(tokens[8], kH0.width, d4, outOfRange);
    if (found > 9)
        record.d0 = ReadLength(tokens[9], kD0.width, d4, outOfRange);
    return result;
}

LineWriteResult FormatTableLine(const SurveyRecord& record, std::uint32_t index,
                                std::uint8_t* line)
{
    LineWriteResult result;
    std::memset(line, ' ', kLineSize - 2);
    line[kLineSize - 2] = '\r';
    line[kLineSize - 1] = '\n';
    for (const std::size_t at : kSeparators)
        line[at] = '|';

    char number[16];
    const auto r = std::to_chars(number, number + sizeof number, index);
    Put(line, kNumber, number, static_cast<std::size_t>(r.ptr - number), result);
    PutText(line, kName, record.name, result);
    for (unsigned digit = 1; digit <= 5; ++digit)
        line[kType.start + digit - 1] =
            static_cast<std::uint8_t>('0' + GetTypeDigit(record.type, digit));
    PutText(line, kNote, record.note, result);

    const unsigned kind = GetTypeDigit(record.type, 2);
    const unsigned d3 = GetTypeDigit(record.type, 3);
    const unsigned d4 = GetTypeDigit(record.type, 4);
    PutLength(line, kHeight, record.height, d4, result);
    if (kind == 2 || kind == 4)
        PutLength(line, kHaX, record.haX.GetInt(), d4, result);
    else
        PutAngle(line, kHaX, record.haX, d3, result);
    if (kind == 2)
        PutLength(line, kVY, record.vY.GetInt(), d4, result);
    else
        PutAngle(line, kVY, record.vY, d3, result);
    PutLength(line, kDistH, record.distH, d4, result);
    PutLength(line, kH0, record.h0, d4, result);
    PutLength(line, kD0, record.d0, d4, result);
    return result;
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
        m_serializeError = Error{Status::InvalidInput, 0, Subject::File, {}, IDS_TABLE_TOO_LARGE};
        return false;
    }
    if (count > 0)
    {
        const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(SurveyRecord);
        const std::size_t pages = (bytes + m_nGrowStep - 1) / m_nGrowStep;
        if (!ResizeStorage(pages * m_nGrowStep))
        {
            m_serializeError =
                Error{Status::OutOfMemory, 0, Subject::File, {}, IDS_TABLE_NO_MEMORY};
            return false;
        }
    }
    std::uint8_t line[kLineSize];
    for (std::uint32_t index = 0; index < count; ++index)
    {
        const std::size_t got = archive.Read(line, kLineSize);
        if (got == 0)
            break;
        const LineReadResult result = ParseTableLine(line, got, m_pRecords[index]);
        m_nRecordCount = index + 1;
        m_nOutOfRangeValues += result.outOfRange;
        if (!result.tableLike)
            ++m_nUnlikeLines;
    }
    // A piece shorter than a line at the end is no record, and no table line.
    if (archive.GetLength() % kLineSize != 0)
        ++m_nUnlikeLines;
    return archive.GetError() == 0;
}

bool CTableDoc::Store(CArchive& archive)
{
    m_nCutValues = 0;
    m_nReplacedChars = 0;
    std::uint8_t line[kLineSize];
    for (std::uint32_t index = 0; index < m_nRecordCount; ++index)
    {
        const LineWriteResult written = FormatTableLine(m_pRecords[index], index, line);
        m_nCutValues += written.cut;
        m_nReplacedChars += written.replaced;
        if (!archive.Write(line, kLineSize))
            return false;
    }
    return true;
}

} // namespace marvex
