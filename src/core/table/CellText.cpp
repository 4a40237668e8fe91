/*
 * Builds the text of each grid cell for the document's current record, and the two constant column
 * tables that pair each column with the function producing its text. Each text function reads the
 * record through doc.GetField and checks the record kind (digit d2) and the document's edit mode
 * to decide whether the cell shows anything. It then formats the value with a string resource and
 * cuts it to maxChars in Finish. Lengths follow digit d4 and angles digit d3. Every function reads
 * whichever record is selected, so callers select a record before asking for its cells.
 */
#include "CellText.h"

#include "TableDoc.h"
#include "res/StringTable.h"

#include <cstring>

namespace marvex
{
namespace
{

// Reads one type digit as a one-byte field. The value starts at 0, so the digit reads as 0 unless
// GetField writes it.
unsigned Digit(CTableDoc& doc, unsigned digit)
{
    std::uint8_t value = 0;
    doc.GetField(digit, &value, 1);
    return value;
}

// Cuts only when maxChars is non-negative; a negative maxChars keeps the whole text. With maxChars
// 3, "12345" becomes "123". It always returns true, so callers can return its result directly.
bool Finish(std::u16string& text, std::u16string produced, int maxChars)
{
    if (maxChars >= 0 && produced.size() > static_cast<std::size_t>(maxChars))
        produced.resize(static_cast<std::size_t>(maxChars));
    text = std::move(produced);
    return true;
}

// Which lengths a record of each kind shows outside edit mode.
bool KindShowsLength(unsigned kind, unsigned fieldId)
{
    // Kind 0 shows only the height. Kind 1 adds the horizontal and vertical angle fields and the
    // horizontal distance. Kind 3 adds the horizontal angle fields, H0 and D0. Kinds 2 and 4, and
    // any other kind, show every length.
    switch (kind)
    {
    case 0: return fieldId == FIELD_HEIGHT;
    case 1:
        return fieldId == FIELD_HEIGHT || fieldId == FIELD_HA_DMS || fieldId == FIELD_HA_DECIMAL ||
               fieldId == FIELD_V_DMS || fieldId == FIELD_V_DECIMAL || fieldId == FIELD_DIST_H;
    case 3:
        return fieldId == FIELD_HEIGHT || fieldId == FIELD_HA_DMS || fieldId == FIELD_HA_DECIMAL ||
               fieldId == FIELD_H0 || fieldId == FIELD_D0;
    default: return true;
    }
}

// The type column names FIELD_D1, but GetTypeCodeText ignores its field id and prints all five
// digits. The HA/X and V/Y columns go through FormatAngleText, which can show those slots as
// lengths for kinds 2 and 4.
constexpr GridColumnDef kBrowseColumns[] = {
    {IDS_COL_NAME, 100, CellAlign::Left, FIELD_NAME, GetPlainFieldText},
    {IDS_COL_TYPE, 50, CellAlign::Right, FIELD_D1, GetTypeCodeText},
    {IDS_COL_NOTE, 150, CellAlign::Left, FIELD_NOTE, GetPlainFieldText},
    {IDS_COL_HEIGHT, 50, CellAlign::Right, FIELD_HEIGHT, FormatLengthText},
    {IDS_COL_HA_X, 80, CellAlign::Right, FIELD_HA_DMS, FormatAngleText},
    {IDS_COL_V_Y, 80, CellAlign::Right, FIELD_V_DMS, FormatAngleText},
    {IDS_COL_DIST_H, 100, CellAlign::Right, FIELD_DIST_H, FormatLengthText},
    {IDS_COL_H0, 50, CellAlign::Right, FIELD_H0, FormatLengthText},
    {IDS_COL_D0, 50, CellAlign::Right, FIELD_D0, FormatLengthText},
};

// Every column here except name and note is a length. FormatLengthText shows them in edit mode
// only for kind-2 records, except the height.
constexpr GridColumnDef kEditColumns[] = {
    {IDS_COL_NAME, 100, CellAlign::Left, FIELD_NAME, GetPlainFieldText},
    {IDS_COL_NOTE, 150, CellAlign::Left, FIELD_NOTE, GetPlainFieldText},
    {IDS_COL_HEIGHT, 50, CellAlign::Right, FIELD_HEIGHT, FormatLengthText},
    {IDS_COL_X, 50, CellAlign::Right, FIELD_X, FormatLengthText},
    {IDS_COL_Y, 50, CellAlign::Right, FIELD_Y, FormatLengthText},
    {IDS_COL_H, 50, CellAlign::Right, FIELD_DIST_H, FormatLengthText},
};

} // namespace

// The column sets point into namespace-scope constant arrays, so the pointers stay valid for the
// program's whole run.
ColumnSet BrowseColumns()
{
    return {kBrowseColumns, static_cast<unsigned>(std::size(kBrowseColumns))};
}

ColumnSet EditColumns()
{
    return {kEditColumns, static_cast<unsigned>(std::size(kEditColumns))};
}

// In edit mode, only kind-2 records show lengths, apart from the height. After the kind filter, a
// field holding kEmptyLength shows nothing. When d4 is 0, the integer millimetres are printed;
// otherwise the value is divided by 1000, so 12345 is passed to the metres format as 12.345.
bool FormatLengthText(CTableDoc& doc, unsigned fieldId, std::u16string& text, int maxChars,
                      char16_t decimalSeparator)
{
    text.clear();
    const unsigned kind = Digit(doc, FIELD_D2);
    if (doc.m_bEditMode && kind != 2 && fieldId != FIELD_HEIGHT)
        return false;
    if (!KindShowsLength(kind, fieldId))
        return false;
    std::int32_t value = 0;
    if (!doc.GetField(fieldId, &value, sizeof value) || value == kEmptyLength)
        return false;
    if (Digit(doc, FIELD_D4) == 0)
        return Finish(text,
                      FormatPrintf(LoadString(IDS_LENGTH_MM), {static_cast<long long>(value)}),
                      maxChars);
    return Finish(text, FormatPrintf(LoadString(IDS_LENGTH_M), {value / 1000.0}, decimalSeparator),
                  maxChars);
}

// In edit mode only kind-2 records show these columns. The column's field id is resolved by the
// document first. Kind 2 shows the resolved slot as a length, and kind 4 only when it resolves to
// X. Other kinds follow d3: 0 prints the sign as ' ' or '-' with degrees, minutes and seconds. 1
// (degrees) and 2 (gon) hold ten-thousandths, so 1234567 prints as 123.4567. d3 = 3 shows nothing.
bool FormatAngleText(CTableDoc& doc, unsigned fieldId, std::u16string& text, int maxChars,
                     char16_t decimalSeparator)
{
    text.clear();
    const unsigned kind = Digit(doc, FIELD_D2);
    if (doc.m_bEditMode && kind != 2)
        return false;
    const unsigned resolved = doc.ResolveFieldId(fieldId);
    if (kind == 2)
        return FormatLengthText(doc, resolved, text, maxChars, decimalSeparator);
    if (kind == 4)
        return resolved == FIELD_X &&
               FormatLengthText(doc, resolved, text, maxChars, decimalSeparator);
    switch (Digit(doc, FIELD_D3))
    {
    case 0:
    {
        DmsAngle angle{};
        if (!doc.GetField(resolved, &angle, sizeof angle))
            return false;
        return Finish(
            text,
            FormatPrintf(LoadString(IDS_ANGLE_DMS),
                         {char16_t(angle.negative ? u'-' : u' '), (long long)angle.degrees,
                          (long long)angle.minutes, (long long)angle.seconds}),
            maxChars);
    }
    case 1:
    case 2:
    {
        std::int32_t value = 0;
        if (!doc.GetField(resolved, &value, sizeof value))
            return false;
        const unsigned format = Digit(doc, FIELD_D3) == 1 ? IDS_ANGLE_DEGREES : IDS_ANGLE_GON;
        return Finish(text, FormatPrintf(LoadString(format), {value / 10000.0}, decimalSeparator),
                      maxChars);
    }
    default: return false;
    }
}

bool GetPlainFieldText(CTableDoc& doc, unsigned fieldId, std::u16string& text, int maxChars,
                       char16_t)
{
    text.clear();
    // One more unit than GetField is given, so the text stays zero-terminated even when the field
    // fills all 64 units.
    char16_t buffer[kCellTextChars + 1] = {};
    if (!doc.GetField(fieldId, buffer, kCellTextChars))
        return false;
    return Finish(text, buffer, maxChars);
}

bool GetTypeCodeText(CTableDoc& doc, unsigned, std::u16string& text, int maxChars, char16_t)
{
    text.clear();
    // All five digits need room, so fewer than 5 characters, or a negative maxChars, gives no
    // text. This differs from Finish, where a negative maxChars means no limit.
    if (maxChars < 5)
        return false;
    std::u16string digits;
    for (unsigned digit = FIELD_D1; digit <= FIELD_D5; ++digit)
        digits += static_cast<char16_t>(u'0' + Digit(doc, digit));
    return Finish(text, digits, maxChars);
}

} // namespace marvex
