/*
 * Copies table records to the clipboard and reads pasted data back into SurveyRecords.
 * CopyRecordsText writes the cells as shown, tab-separated. CopyRecordsExact writes a versioned
 * records form with escaped text, hex slots and integers, so records come back unchanged.
 * ParsePastedRecords reads that form all or nothing. ParsePastedText splits tab text with
 * SplitTabText, detects a header row, maps cells to columns and reads each row through CRowReader,
 * collecting reasons per row. Both check the paste against the room left under
 * CTableDoc::kMaxRecords, taken from MakePasteTarget; PasteResult::Report turns the outcome into
 * message lines.
 */
#include "TableClipboard.h"

#include "CellInput.h"
#include "TableDoc.h"
#include "TableFile.h"
#include "base/TextCodec.h"
#include "res/StringTable.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

namespace marvex
{
namespace
{

// ---- the text form ------------------------------------------------------

// A cell that spreadsheets would split, or take for a quoted one, goes in
// quotes.
void AppendCell(std::u16string& out, std::u16string_view cell)
{
    // A quote inside a cell but not at its start leaves the cell plain. SplitTabText reads such a
    // cell back as it stands, since only a leading quote opens a quoted cell.
    const bool quote = (!cell.empty() && cell.front() == u'"') ||
                       cell.find_first_of(u"\t\r\n") != std::u16string_view::npos;
    if (!quote)
    {
        out += cell;
        return;
    }
    out += u'"';
    for (const char16_t ch : cell)
    {
        if (ch == u'"')
            out += u'"';
        out += ch;
    }
    out += u'"';
}

// ---- the records form ---------------------------------------------------

constexpr std::string_view kFormMagic = "MARVEX-RECORDS";
// Upper-case digits are written, but ReadHex takes either case.
constexpr char kHex[] = "0123456789ABCDEF";

// Encodes one UTF-16 code unit as one to three bytes; U+0416, for example, becomes D0 96.
// Surrogates do not reach this function, because AppendFormText escapes them.
void AppendUtf8(std::string& out, char16_t ch)
{
    if (ch < 0x80)
        out += static_cast<char>(ch);
    else if (ch < 0x800)
    {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

// Every code unit on its own: a surrogate, paired or not, is written as
// \uXXXX, so that the text comes back unit for unit.
void AppendFormText(std::string& out, const char16_t* text, std::size_t capacity)
{
    for (std::size_t i = 0; i < capacity && text[i] != 0; ++i)
    {
        const char16_t ch = text[i];
        switch (ch)
        {
        case u'\\': out += "\\\\"; continue;
        case u'\t': out += "\\t"; continue;
        case u'\r': out += "\\r"; continue;
        case u'\n': out += "\\n"; continue;
        default: break;
        }
        if (ch < 0x20 || ch == 0x7F || (ch >= 0xD800 && ch <= 0xDFFF))
        {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(ch >> shift) & 0xF];
        }
        else
            AppendUtf8(out, ch);
    }
}

void AppendHex(std::string& out, const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        // High nibble first: byte 0x3C becomes "3C".
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0xF];
    }
}

void AppendInt(std::string& out, long long value)
{
    // 24 characters hold any long long, sign included.
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Needs exactly two digits per byte. A bad digit returns false, possibly after earlier bytes have
// been written.
bool ReadHex(std::string_view text, std::uint8_t* bytes, std::size_t count)
{
    if (text.size() != count * 2)
        return false;
    for (std::size_t i = 0; i < count; ++i)
    {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

bool ReadInt32(std::string_view text, std::int32_t& value)
{
    // from_chars refuses a leading '+' and values outside int32, and the end check refuses
    // anything trailing. An empty field is refused too.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Undoes AppendFormText into a field of N code units with its terminator.
template <std::size_t N> bool ReadFormText(std::string_view text, char16_t (&field)[N])
{
    std::u16string out;
    std::size_t plainStart = 0;
    // Converts the plain run since the last escape from UTF-8; invalid UTF-8 fails the field.
    auto flush = [&](std::size_t end) {
        bool ok = true;
        out += FromUtf8(text.substr(plainStart, end - plainStart), &ok);
        return ok;
    };
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
            continue;
        // A backslash as the last character is damage.
        if (!flush(i) || i + 1 >= text.size())
            return false;
        const char kind = text[++i];
        if (kind == '\\')
            out += u'\\';
        else if (kind == 't')
            out += u'\t';
        else if (kind == 'r')
            out += u'\r';
        else if (kind == 'n')
            out += u'\n';
        else if (kind == 'u' && i + 4 < text.size())
        {
            unsigned unit = 0;
            for (int k = 1; k <= 4; ++k)
            {
                const int digit = HexDigit(text[i + k]);
                if (digit < 0)
                    return false;
                unit = unit << 4 | static_cast<unsigned>(digit);
            }
            if (unit == 0)
                return false;
            out += static_cast<char16_t>(unit);
            i += 4;
        }
        else
            return false;
        plainStart = i + 1;
    }
    // The text must leave room for the terminator, and a raw zero coming from the UTF-8 is refused
    // as well. The field is zeroed before the copy, so every unit after the text is a terminator.
    if (!flush(text.size()) || out.size() > N - 1 || out.find(char16_t(0)) != std::u16string::npos)
        return false;
    std::fill(std::begin(field), std::end(field), char16_t(0));
    std::copy(out.begin(), out.end(), field);
    return true;
}

// Empty parts are kept: "a\t\tb" gives "a", "" and "b", and empty text gives one empty part.
std::vector<std::string_view> SplitBytes(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos)
        {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Expects exactly the nine fields CopyRecordsExact writes, in its order.
bool ParseFormLine(std::string_view line, SurveyRecord& record)
{
    const std::vector<std::string_view> fields = SplitBytes(line, '\t');
    if (fields.size() != 9)
        return false;
    // The record, padding included, starts as zero bytes.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    std::uint8_t type[2];
    if (!ReadFormText(fields[0], record.name) || !ReadHex(fields[1], type, 2) ||
        !ReadFormText(fields[2], record.note) || !ReadInt32(fields[3], record.height) ||
        !ReadHex(fields[4], record.haX.bytes, sizeof record.haX.bytes) ||
        !ReadHex(fields[5], record.vY.bytes, sizeof record.vY.bytes) ||
        !ReadInt32(fields[6], record.distH) || !ReadInt32(fields[7], record.h0) ||
        !ReadInt32(fields[8], record.d0))
        return false;
    // The type is written high byte first, so "0A1B" gives 0x0A1B.
    record.type = static_cast<RecordTypeCode>(type[0] << 8 | type[1]);
    return true;
}

// ---- reading pasted text ------------------------------------------------

bool IsBlank(char16_t ch)
{
    // Space, tab and no-break space.
    return ch == u' ' || ch == u'\t' || ch == u'\u00A0';
}

std::u16string_view Trim(std::u16string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Titles compared as a person reads them: case and blanks aside.
std::u16string FoldTitle(std::u16string_view text)
{
    // Drops blanks and lowers Latin A–Z, Cyrillic capitals А–Я (offset 0x20) and Ё, so "Dist H"
    // and "dist h" match.
    std::u16string folded;
    for (char16_t ch : text)
    {
        if (IsBlank(ch))
            continue;
        if (ch >= u'A' && ch <= u'Z')
            ch = static_cast<char16_t>(ch + 0x20);
        else if (ch >= u'А' && ch <= u'Я')
            ch = static_cast<char16_t>(ch + 0x20);
        else if (ch == u'Ё')
            ch = u'ё';
        folded += ch;
    }
    return folded;
}

// Which part of a record a field id reaches: ids that are views of one slot
// share it.
enum class Part
{
    Name,
    Type,
    Digit,
    Note,
    Height,
    HaX,
    VY,
    DistH,
    H0,
    D0,
    None,
};

// Views of one slot map to the same Part, so a header naming both HA and X is caught as naming one
// column twice.
Part PartOf(unsigned fieldId)
{
    switch (fieldId)
    {
    case FIELD_NAME: return Part::Name;
    case FIELD_D1: return Part::Type;
    case FIELD_D2:
    case FIELD_D3:
    case FIELD_D4:
    case FIELD_D5: return Part::Digit;
    case FIELD_NOTE: return Part::Note;
    case FIELD_HEIGHT: return Part::Height;
    case FIELD_HA_DMS:
    case FIELD_HA_DECIMAL:
    case FIELD_X: return Part::HaX;
    case FIELD_V_DMS:
    case FIELD_V_DECIMAL:
    case FIELD_Y: return Part::VY;
    case FIELD_DIST_H: return Part::DistH;
    case FIELD_H0: return Part::H0;
    case FIELD_D0: return Part::D0;
    default: return Part::None;
    }
}

// The columns a header row may name: those of both column sets.
std::vector<const GridColumnDef*> KnownColumns()
{
    // Titles found in both sets appear twice; ColumnByTitle returns the browse one, as it comes
    // first.
    std::vector<const GridColumnDef*> known;
    for (const ColumnSet& set : {BrowseColumns(), EditColumns()})
        for (unsigned c = 0; c < set.count; ++c)
            known.push_back(&set.columns[c]);
    return known;
}

const GridColumnDef* ColumnByTitle(std::u16string_view cell,
                                   const std::vector<const GridColumnDef*>& known)
{
    // A blank cell names no column. Each title is loaded and folded again on every call.
    const std::u16string folded = FoldTitle(cell);
    if (folded.empty())
        return nullptr;
    for (const GridColumnDef* column : known)
        if (FoldTitle(LoadString(column->titleId)) == folded)
            return column;
    return nullptr;
}

// Counts characters, including a '-'.
std::size_t IntegerWidth(std::int64_t value)
{
    char buffer[24];
    return static_cast<std::size_t>(std::to_chars(buffer, buffer + sizeof buffer, value).ptr -
                                    buffer);
}

// Characters of value / 10^decimals as "%0.Nf" writes it.
std::size_t DecimalWidth(std::int32_t value, int decimals)
{
    // The whole part is taken in 64 bits, so negating INT32_MIN cannot overflow. For -12345 with 3
    // decimals the whole part is 12, and the width is 1+2+1+3 = 7, as in "-12.345".
    std::int64_t whole = value < 0 ? -std::int64_t(value) : std::int64_t(value);
    for (int k = 0; k < decimals; ++k)
        whole /= 10;
    return (value < 0 ? 1 : 0) + IntegerWidth(whole) + 1 + static_cast<std::size_t>(decimals);
}

// What a length takes in its file column.
std::size_t LengthWidth(std::int32_t value, unsigned d4)
{
    // d4 0 is whole millimetres; d4 1 is metres with three decimals.
    return d4 == 0 ? IntegerWidth(value) : DecimalWidth(value, 3);
}

// A number the way a spreadsheet may show it: group separators (the
// no-break spaces of a Russian locale) go, and "." is a decimal point too
// where the user's separator is a comma.
std::u16string NumberText(std::u16string_view cell, char16_t decimalSeparator)
{
    // Drops no-break, narrow no-break and thin spaces, and turns U+2212 into '-'. With a comma
    // separator, "1 234.5" (no-break space) becomes "1234,5".
    std::u16string text;
    for (char16_t ch : Trim(cell))
    {
        if (ch == u'\u00A0' || ch == u'\u202F' || ch == u'\u2009')
            continue;
        if (ch == u'\u2212')
            ch = u'-';
        if (ch == u'.' && decimalSeparator == u',')
            ch = u',';
        text += ch;
    }
    return text;
}

// Sign, digits, at most one separator among them: a number in form.
bool LooksNumeric(std::u16string_view text, char16_t decimalSeparator, bool& hasSeparator)
{
    // Used only to choose the reason for a failure. "-" alone has no digits and is false, and so
    // is "1,2,3".
    std::size_t i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    bool digits = false;
    hasSeparator = false;
    for (; i < text.size(); ++i)
    {
        if (text[i] >= u'0' && text[i] <= u'9')
            digits = true;
        else if (text[i] == decimalSeparator && !hasSeparator)
            hasSeparator = true;
        else
            return false;
    }
    return digits;
}

// Shown in a reason: a cell's tabs and line breaks would break the list.
std::u16string Shown(std::u16string_view cell)
{
    return EscapeControls(cell);
}

std::u16string TypeText(RecordTypeCode type)
{
    // The same digit order as the type column shows.
    std::u16string text;
    for (unsigned digit = 1; digit <= 5; ++digit)
        text += static_cast<char16_t>(u'0' + GetTypeDigit(type, digit));
    return text;
}

// Keeps the target by reference, so the target must outlive the reader. m_reasons points at the
// list passed to the latest Read.
class CRowReader
{
public:
    explicit CRowReader(const PasteTarget& target) : m_target(target) {}

    // Reads one line's cells into a record; the reasons why not otherwise.
    bool Read(const std::vector<std::u16string>& cells,
              const std::vector<const GridColumnDef*>& columns, SurveyRecord& record,
              std::vector<std::u16string>& reasons)
    {
        m_reasons = &reasons;
        // Starts from a new record in the target's length unit, so columns the paste lacks keep a
        // new record's values.
        record = MakeNewRecord(m_target.lengthUnit);
        // The type first: the record's kind and units say how the other
        // cells read, as in the file.
        for (std::size_t c = 0; c < cells.size() && c < columns.size(); ++c)
            if (columns[c] && (PartOf(columns[c]->fieldId) == Part::Type ||
                               PartOf(columns[c]->fieldId) == Part::Digit))
                ReadType(*columns[c], cells[c], record);
        // Type and digit columns are skipped by ReadCell, as they were read above. Cells beyond
        // the columns, and columns beyond the cells, are ignored.
        for (std::size_t c = 0; c < cells.size() && c < columns.size(); ++c)
            if (columns[c])
                ReadCell(*columns[c], cells[c], record);
        // The caller may already have put a reason in the list, so Read can return false even when
        // every cell read well.
        return reasons.empty();
    }

private:
    void Fail(unsigned id, const GridColumnDef& column, std::u16string_view cell,
              std::initializer_list<MessageArg> more = {})
    {
        // Reasons give the cell with its controls escaped, then the column title, then any extra
        // arguments.
        const std::u16string shown = Shown(cell);
        const std::u16string_view title = LoadString(column.titleId);
        std::vector<MessageArg> args{std::u16string_view(shown), title};
        args.insert(args.end(), more.begin(), more.end());
        m_reasons->push_back(FormatString(id, std::span<const MessageArg>(args)));
    }

    void ReadType(const GridColumnDef& column, std::u16string_view cell, SurveyRecord& record)
    {
        const std::u16string_view text = Trim(cell);
        if (PartOf(column.fieldId) == Part::Digit)
        {
            const unsigned digit = column.fieldId;
            // The digit must fit its mask; d4 has mask 1, so "2" is refused. A refused code leaves
            // record.type unchanged.
            if (text.size() != 1 || text[0] < u'0' || unsigned(text[0] - u'0') > kDigitMask[digit])
                return Fail(IDS_PASTE_BAD_TYPE, column, cell);
            record.type = SetTypeDigit(record.type, digit, unsigned(text[0] - u'0'));
            return;
        }
        // Five digits, each within its own mask: "22010" passes, while a '4' as the first digit is
        // refused because d1's mask is 3.
        if (text.size() != 5)
            return Fail(IDS_PASTE_BAD_TYPE, column, cell);
        RecordTypeCode type = 0;
        for (unsigned digit = 1; digit <= 5; ++digit)
        {
            const char16_t ch = text[digit - 1];
            if (ch < u'0' || ch > u'9' || unsigned(ch - u'0') > kDigitMask[digit])
                return Fail(IDS_PASTE_BAD_TYPE, column, cell);
            type = SetTypeDigit(type, digit, unsigned(ch - u'0'));
        }
        record.type = type;
    }

    template <std::size_t N>
    void ReadText(const GridColumnDef& column, std::u16string_view cell, std::size_t width,
                  char16_t (&field)[N])
    {
        // Trailing blanks are the file's padding: reading drops them anyway.
        std::u16string_view text = cell;
        // Only trailing spaces go; leading ones are kept and counted against the width.
        while (!text.empty() && text.back() == u' ')
            text.remove_suffix(1);
        for (const char16_t ch : text)
        {
            std::uint8_t byte = 0;
            if (ch == u'|')
                return Fail(IDS_PASTE_BAR, column, cell);
            if (IsControlChar(ch))
                return Fail(IDS_PASTE_CONTROL, column, cell);
            // Each character must map to one byte of the narrow code page; the reason names the
            // first one that does not.
            if (!CTextLocale::ToNarrow(ch, byte))
            {
                const std::u16string one(1, ch);
                return Fail(IDS_PASTE_NOT_CP866, column, cell, {std::u16string_view(one)});
            }
        }
        // Width is counted in UTF-16 units after trimming. On any failure the field keeps the new
        // record's text.
        if (text.size() > width)
            return Fail(IDS_PASTE_TOO_WIDE, column, cell, {static_cast<unsigned long long>(width)});
        std::fill(std::begin(field), std::end(field), char16_t(0));
        std::copy(text.begin(), text.end(), field);
    }

    // A length as typing it into its cell reads it; an empty cell is no
    // value, as an empty length is shown.
    bool ReadLength(const GridColumnDef& column, std::u16string_view cell, std::size_t width,
                    const SurveyRecord& record, std::int32_t& value)
    {
        // After NumberText, an empty cell stores kEmptyLength.
        const std::u16string text = NumberText(cell, m_target.decimalSeparator);
        if (text.empty())
        {
            value = kEmptyLength;
            return true;
        }
        const unsigned d4 = GetTypeDigit(record.type, FIELD_D4);
        if (!ParseTypedLength(text, static_cast<std::uint8_t>(d4), m_target.decimalSeparator,
                              value))
        {
            // The reason is chosen in turn: not a number, a fraction in a millimetre record, or
            // else out of range, which covers values too large and the empty mark.
            bool hasSeparator = false;
            if (!LooksNumeric(text, m_target.decimalSeparator, hasSeparator))
                Fail(IDS_PASTE_NOT_A_NUMBER, column, cell);
            else if (d4 == 0 && hasSeparator)
                Fail(IDS_PASTE_NOT_WHOLE, column, cell);
            else
                Fail(IDS_PASTE_OUT_OF_RANGE, column, cell);
            return false;
        }
        // Even a parsed value must fit the file column. With d4 1, 123456789 prints as
        // "123456.789", 10 characters.
        if (LengthWidth(value, d4) > width)
        {
            Fail(IDS_PASTE_TOO_WIDE, column, cell, {static_cast<unsigned long long>(width)});
            return false;
        }
        return true;
    }

    void ReadAngle(const GridColumnDef& column, std::u16string_view cell,
                   const SurveyRecord& record, ValueSlot& slot)
    {
        const std::u16string text = NumberText(cell, m_target.decimalSeparator);
        // Angles have no empty value.
        slot = {};
        if (text.empty())
            return;
        const unsigned d3 = GetTypeDigit(record.type, FIELD_D3);
        // d3 = 3 has no angle form, so any non-empty angle is refused.
        if (d3 == 3)
            return Fail(IDS_PASTE_NO_ANGLE, column, cell);
        ValueSlot read{};
        if (!ParseTypedAngle(text, d3, m_target.decimalSeparator, read))
        {
            const std::u16string example = AngleExample(d3);
            return Fail(IDS_PASTE_BAD_ANGLE, column, cell, {std::u16string_view(example)});
        }
        // Decimal angles are checked as ten-thousandths against the value column's width;
        // degree-minute-second angles are not width-checked here.
        if (d3 != 0 && DecimalWidth(read.GetInt(), 4) > kValueWidth)
            return Fail(IDS_PASTE_TOO_WIDE, column, cell,
                        {static_cast<unsigned long long>(kValueWidth)});
        slot = read;
    }

    std::u16string AngleExample(unsigned d3) const
    {
        // The example uses the grid's own formats, so the reason shows the form a cell expects.
        if (d3 == 0)
            return FormatPrintf(LoadString(IDS_ANGLE_DMS), {u' ', 12LL, 5LL, 9LL});
        return FormatPrintf(LoadString(d3 == 1 ? IDS_ANGLE_DEGREES : IDS_ANGLE_GON), {123.4567},
                            m_target.decimalSeparator);
    }

    void ReadCell(const GridColumnDef& column, std::u16string_view cell, SurveyRecord& record)
    {
        // The kind comes from the type settled in the first pass.
        const unsigned kind = GetTypeDigit(record.type, FIELD_D2);
        std::int32_t value = 0;
        switch (PartOf(column.fieldId))
        {
        case Part::Name: return ReadText(column, cell, kNameWidth, record.name);
        case Part::Note: return ReadText(column, cell, kNoteWidth, record.note);
        case Part::Height:
            if (ReadLength(column, cell, kHeightWidth, record, value))
                record.height = value;
            return;
        case Part::DistH:
        case Part::H0:
        case Part::D0:
            if (ReadLength(column, cell, kValueWidth, record, value))
                (PartOf(column.fieldId) == Part::DistH ? record.distH
                 : PartOf(column.fieldId) == Part::H0  ? record.h0
                                                       : record.d0) = value;
            return;
        case Part::HaX:
        case Part::VY:
        {
            const bool ha = PartOf(column.fieldId) == Part::HaX;
            ValueSlot& slot = ha ? record.haX : record.vY;
            // X of kinds 2 and 4 and Y of kind 2 are lengths; the other
            // kinds keep angles there.
            const bool length = ha ? kind == 2 || kind == 4 : kind == 2;
            const bool lengthColumn = column.fieldId == FIELD_X || column.fieldId == FIELD_Y;
            // An X or Y column under a kind that keeps angles there refuses a non-empty cell,
            // naming the type code; an empty cell is passed over. Under kind 2, the HA and V
            // columns read lengths instead.
            if (lengthColumn && !length)
            {
                if (!Trim(cell).empty())
                {
                    const std::u16string type = TypeText(record.type);
                    Fail(IDS_PASTE_NOT_OF_KIND, column, cell, {std::u16string_view(type)});
                }
                return;
            }
            if (length)
            {
                if (ReadLength(column, cell, kValueWidth, record, value))
                    slot.SetInt(value);
                return;
            }
            return ReadAngle(column, cell, record, slot);
        }
        case Part::Type:
        case Part::Digit:
        case Part::None: return;
        }
    }

    const PasteTarget& m_target;
    std::vector<std::u16string>* m_reasons = nullptr;
};

std::u16string JoinReasons(const std::vector<std::u16string>& reasons)
{
    // reasons must not be empty. Each further reason is nested with the joined text so far through
    // IDS_PASTE_REASONS.
    std::u16string joined = reasons.front();
    for (std::size_t i = 1; i < reasons.size(); ++i)
        joined = FormatString(IDS_PASTE_REASONS,
                              {std::u16string_view(joined), std::u16string_view(reasons[i])});
    return joined;
}

std::uint32_t Room(const PasteTarget& target)
{
    // min keeps the subtraction from wrapping: a count already above the maximum leaves 0 room.
    return CTableDoc::kMaxRecords - std::min(target.recordCount, CTableDoc::kMaxRecords);
}

void Refuse(PasteResult& result, std::u16string reason)
{
    // A refused paste carries no records, even ones already read.
    result.records.clear();
    result.refused = true;
    result.refusal = std::move(reason);
}

void RefuseTooMany(PasteResult& result, const PasteTarget& target, std::uint64_t rows)
{
    Refuse(result, FormatString(IDS_PASTE_TOO_MANY,
                                {static_cast<unsigned long long>(target.recordCount),
                                 static_cast<unsigned long long>(rows),
                                 static_cast<unsigned long long>(CTableDoc::kMaxRecords),
                                 static_cast<unsigned long long>(Room(target))}));
}

} // namespace

// With header set, the column titles come first. Each row is selected in the document because the
// text functions read the current record, and the cursor is restored afterwards.
std::u16string CopyRecordsText(CTableDoc& doc, std::uint32_t first, std::uint32_t last,
                               std::span<const GridColumnDef> columns, char16_t decimalSeparator,
                               bool header)
{
    std::u16string out;
    if (header)
    {
        for (std::size_t c = 0; c < columns.size(); ++c)
        {
            if (c > 0)
                out += u'\t';
            AppendCell(out, LoadString(columns[c].titleId));
        }
        out += u'\n';
    }
    const std::uint32_t count = doc.GetRecordCount();
    // An empty table, or first past the end, gives only the header.
    if (count == 0 || first >= count)
        return out;
    // last is clamped to the final record; last < first gives no rows.
    last = std::min(last, count - 1);
    const std::uint32_t cursor = doc.GetCurrentIndex();
    std::u16string text;
    for (std::uint32_t row = first; row <= last; ++row)
    {
        doc.SelectRecord(row);
        for (std::size_t c = 0; c < columns.size(); ++c)
        {
            const GridColumnDef& column = columns[c];
            text.clear();
            if (column.getText)
                column.getText(doc, column.fieldId, text, kCellTextChars - 1, decimalSeparator);
            if (c > 0)
                out += u'\t';
            AppendCell(out, text);
        }
        out += u'\n';
    }
    doc.SelectRecord(cursor);
    return out;
}

std::string CopyRecordsExact(const CTableDoc& doc, std::uint32_t first, std::uint32_t last)
{
    const std::uint32_t count = doc.GetRecordCount();
    // end is exclusive: with 10 records, first 3 and last 20 give end 10 and 7 records. No records
    // gives end = first and a count of 0.
    const std::uint32_t end = count == 0 || first >= count ? first : std::min(last, count - 1) + 1;
    // Head line: the marker, the form version and the record count, tab-separated. Each record
    // then takes one line of nine fields.
    std::string out(kFormMagic);
    out += '\t';
    AppendInt(out, kRecordsFormVersion);
    out += '\t';
    AppendInt(out, end > first ? end - first : 0);
    out += '\n';
    SurveyRecord record;
    for (std::uint32_t row = first; row < end; ++row)
    {
        doc.ReadRecord(row, record);
        AppendFormText(out, record.name, kNameLength);
        out += '\t';
        // High byte first, as ParseFormLine rebuilds it.
        const std::uint8_t type[2] = {static_cast<std::uint8_t>(record.type >> 8),
                                      static_cast<std::uint8_t>(record.type & 0xFF)};
        AppendHex(out, type, 2);
        out += '\t';
        AppendFormText(out, record.note, kNoteLength);
        out += '\t';
        AppendInt(out, record.height);
        out += '\t';
        AppendHex(out, record.haX.bytes, sizeof record.haX.bytes);
        out += '\t';
        AppendHex(out, record.vY.bytes, sizeof record.vY.bytes);
        for (const std::int32_t value : {record.distH, record.h0, record.d0})
        {
            out += '\t';
            AppendInt(out, value);
        }
        out += '\n';
    }
    return out;
}

std::vector<std::vector<std::u16string>> SplitTabText(std::u16string_view text)
{
    std::vector<std::vector<std::u16string>> rows;
    // A leading byte-order mark is dropped.
    if (!text.empty() && text.front() == u'\uFEFF')
        text.remove_prefix(1);
    std::size_t i = 0;
    std::vector<std::u16string> row;
    auto isBreak = [&](std::size_t at) {
        return at < text.size() && (text[at] == u'\n' || text[at] == u'\r');
    };
    auto endOfCell = [&](std::size_t at) {
        return at >= text.size() || text[at] == u'\t' || isBreak(at);
    };
    while (i < text.size())
    {
        std::u16string cell;
        const std::size_t start = i;
        bool quoted = false;
        if (text[i] == u'"')
        {
            // Quoted: doubled quotes inside; only a quote followed by the end
            // of the cell closes it. Anything else is text as it stands.
            std::size_t j = i + 1;
            std::u16string inner;
            for (; j < text.size(); ++j)
            {
                if (text[j] != u'"')
                {
                    inner += text[j];
                    continue;
                }
                if (j + 1 < text.size() && text[j + 1] == u'"')
                {
                    inner += u'"';
                    ++j;
                    continue;
                }
                break;
            }
            // Only a closing quote followed by a tab, a line break or the end makes a quoted cell.
            // Otherwise the cell is read again from its start as plain text, so "a"b stays "a"b,
            // and an unclosed quote does not swallow the tabs and rows after it.
            if (j < text.size() && endOfCell(j + 1))
            {
                cell = std::move(inner);
                i = j + 1;
                quoted = true;
            }
        }
        if (!quoted)
        {
            i = start;
            while (!endOfCell(i))
                ++i;
            cell.assign(text.substr(start, i - start));
        }
        row.push_back(std::move(cell));
        if (i < text.size() && text[i] == u'\t')
        {
            ++i;
            // A tab at the very end still opens an empty last cell.
            if (i == text.size())
                row.emplace_back();
            continue;
        }
        // A line break: CR LF, LF or a lone CR.
        if (i < text.size() && text[i] == u'\r')
        {
            ++i;
            if (i < text.size() && text[i] == u'\n')
                ++i;
        }
        else if (i < text.size() && text[i] == u'\n')
            ++i;
        // A line break ends the row. A break at the very end adds no empty row, while an empty
        // line in the middle gives a row with one empty cell.
        rows.push_back(std::move(row));
        row.clear();
    }
    // The last row may have no line break.
    if (!row.empty())
        rows.push_back(std::move(row));
    return rows;
}

PasteTarget MakePasteTarget(const CTableDoc& doc, std::span<const GridColumnDef> columns,
                            char16_t decimalSeparator)
{
    // Takes the document's length unit and record count at call time. columns is a span, so the
    // caller's column array must outlive the target.
    PasteTarget target;
    target.columns = columns;
    target.decimalSeparator = decimalSeparator;
    target.lengthUnit = doc.m_nLengthUnit;
    target.recordCount = doc.GetRecordCount();
    return target;
}

PasteResult ParsePastedText(std::u16string_view text, const PasteTarget& target)
{
    PasteResult result;
    const std::vector<std::vector<std::u16string>> rows = SplitTabText(text);
    if (rows.empty())
        return result;

    // A header row: its cells are the titles of the grid's columns. One
    // title alone counts only where it stands over its own column, so that
    // a point named "X" is no header.
    const std::vector<const GridColumnDef*> known = KnownColumns();
    // ownPlace records only the last matched title, which is the only one when titles is 1. A lone
    // "X" over the name column is therefore not a header.
    const std::vector<std::u16string>& first = rows.front();
    std::size_t titles = 0;
    bool ownPlace = false;
    bool othersEmpty = true;
    for (std::size_t c = 0; c < first.size(); ++c)
    {
        if (const GridColumnDef* column = ColumnByTitle(first[c], known))
        {
            ++titles;
            ownPlace = c < target.columns.size() && target.columns[c].titleId == column->titleId;
        }
        else if (!Trim(first[c]).empty())
            othersEmpty = false;
    }
    result.header = titles >= 2 || (titles == 1 && ownPlace && othersEmpty);

    // Too many rows refuses the whole paste before any cell is read. rows is clamped to 32 bits
    // for the message.
    const std::size_t dataRows = rows.size() - (result.header ? 1 : 0);
    result.rows = static_cast<std::uint32_t>(std::min<std::size_t>(dataRows, UINT32_MAX));
    if (dataRows > Room(target))
    {
        RefuseTooMany(result, target, dataRows);
        return result;
    }

    std::vector<const GridColumnDef*> columns;
    if (result.header)
    {
        std::vector<std::pair<Part, const GridColumnDef*>> taken;
        for (std::size_t c = 0; c < first.size(); ++c)
        {
            const GridColumnDef* column = ColumnByTitle(first[c], known);
            bool used = false;
            // A column counts as used when any data row has a non-blank cell in it.
            for (std::size_t r = 1; r < rows.size() && !used; ++r)
                used = c < rows[r].size() && !Trim(rows[r][c]).empty();
            std::u16string name(Trim(first[c]));
            if (name.empty())
                name = std::u16string(u"№") + FromUtf8(std::to_string(c + 1));
            if (!column)
            {
                // An unknown column is noted when its title or its data is not blank. Its cells
                // are ignored.
                if (used || !Trim(first[c]).empty())
                    result.columnNotes.push_back(
                        FormatString(IDS_PASTE_COLUMN_UNKNOWN, {std::u16string_view(name)}));
                columns.push_back(nullptr);
                continue;
            }
            const Part part = PartOf(column->fieldId);
            // A second column reaching the same slot, such as HA after X, is noted and ignored,
            // naming the title that took the slot.
            const auto same = std::find_if(taken.begin(), taken.end(),
                                           [&](const auto& entry) { return entry.first == part; });
            if (same != taken.end())
            {
                result.columnNotes.push_back(
                    FormatString(IDS_PASTE_COLUMN_TWICE,
                                 {std::u16string_view(name), LoadString(same->second->titleId)}));
                columns.push_back(nullptr);
                continue;
            }
            taken.emplace_back(part, column);
            columns.push_back(column);
        }
    }
    else
        for (const GridColumnDef& column : target.columns)
            columns.push_back(&column);

    CRowReader reader(target);
    result.records.reserve(dataRows);
    std::vector<std::u16string> reasons;
    for (std::size_t r = result.header ? 1 : 0; r < rows.size(); ++r)
    {
        const std::vector<std::u16string>& cells = rows[r];
        // Row numbers count from 1 and include the header, so they match the lines of the pasted
        // text.
        const auto row = static_cast<std::uint32_t>(r + 1);
        reasons.clear();
        if (std::all_of(cells.begin(), cells.end(),
                        [](const std::u16string& cell) { return Trim(cell).empty(); }))
        {
            // A blank row is reported rather than skipped silently.
            result.problems.push_back({row, std::u16string(LoadString(IDS_PASTE_EMPTY_ROW))});
            continue;
        }
        // Values beyond the columns would be lost.
        std::size_t used = cells.size();
        // Trailing blank cells do not count. Seven non-blank cells under six columns give a
        // reason, but the row is still read so its other reasons are gathered too.
        while (used > 0 && Trim(cells[used - 1]).empty())
            --used;
        if (used > columns.size())
            reasons.push_back(FormatString(IDS_PASTE_EXTRA_CELLS,
                                           {static_cast<unsigned long long>(used),
                                            static_cast<unsigned long long>(columns.size())}));
        SurveyRecord record;
        reader.Read(cells, columns, record, reasons);
        // A row with any reason adds no record, while good rows are kept, so a text paste can be
        // partial.
        if (reasons.empty())
            result.records.push_back(record);
        else
            result.problems.push_back({row, JoinReasons(reasons)});
    }
    return result;
}

PasteResult ParsePastedRecords(std::string_view bytes, const PasteTarget& target)
{
    PasteResult result;
    result.exact = true;
    // A final empty part is only the last line's break, not a missing record.
    std::vector<std::string_view> lines = SplitBytes(bytes, '\n');
    // The last line ends with its line break.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    // Refuses the whole paste, naming the line from 1.
    auto damaged = [&](std::size_t line) {
        Refuse(result,
               FormatString(IDS_PASTE_FORM_DAMAGED, {static_cast<unsigned long long>(line)}));
        return result;
    };
    if (lines.empty())
        return damaged(1);
    const std::vector<std::string_view> head = SplitBytes(lines.front(), '\t');
    std::int32_t version = 0;
    std::int32_t count = 0;
    if (head.size() != 3 || head[0] != kFormMagic || !ReadInt32(head[1], version) || version < 1 ||
        !ReadInt32(head[2], count) || count < 0)
        return damaged(1);
    // A newer form is refused with its own message, naming the version.
    if (static_cast<unsigned>(version) > kRecordsFormVersion)
    {
        Refuse(result,
               FormatString(IDS_PASTE_FORM_NEWER, {static_cast<unsigned long long>(version)}));
        return result;
    }
    result.rows = static_cast<std::uint32_t>(count);
    if (static_cast<std::uint32_t>(count) > Room(target))
    {
        RefuseTooMany(result, target, static_cast<std::uint64_t>(count));
        return result;
    }
    // Line numbers from 1, the head being the first: a line missing, or
    // one more than the head counts.
    const std::size_t expected = static_cast<std::size_t>(count) + 1;
    if (lines.size() != expected)
        return damaged(lines.size() < expected ? lines.size() + 1 : expected + 1);
    result.records.resize(static_cast<std::size_t>(count));
    // Any bad record line refuses the whole paste; the exact form is all or nothing.
    for (std::size_t i = 0; i < result.records.size(); ++i)
        if (!ParseFormLine(lines[i + 1], result.records[i]))
            return damaged(i + 2);
    return result;
}

std::vector<std::u16string> PasteResult::Report() const
{
    std::vector<std::u16string> lines;
    // A refused paste reports only its refusal. Otherwise the column notes come first, then each
    // row problem with its row number.
    if (refused)
    {
        lines.push_back(refusal);
        return lines;
    }
    lines.insert(lines.end(), columnNotes.begin(), columnNotes.end());
    for (const PasteProblem& problem : problems)
        lines.push_back(FormatString(IDS_PASTE_ROW, {static_cast<unsigned long long>(problem.row),
                                                     std::u16string_view(problem.reason)}));
    return lines;
}

} // namespace marvex
