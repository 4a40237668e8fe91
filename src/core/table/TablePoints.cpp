/*
 * Selects each record in turn so that GetField reads it, and sorts them: records whose second
 * digit is not 2 count as measurements, coordinate records without X or Y count as noCoordinates,
 * and the rest become points. The current record is selected again at the end.
 */
#include "TablePoints.h"

#include "SurveyRecord.h"
#include "TableDoc.h"
#include "base/TextCodec.h"

namespace marvex
{
namespace
{

std::string TextField(const CTableDoc& doc, unsigned fieldId)
{
    char16_t text[kNoteLength + 1] = {};
    doc.GetField(fieldId, text, kNoteLength + 1);
    return ToUtf8(text);
}

std::int32_t LengthField(const CTableDoc& doc, unsigned fieldId)
{
    std::int32_t value = kEmptyLength;
    doc.GetField(fieldId, &value, sizeof value);
    return value;
}

} // namespace

PointTable ExtractPoints(CTableDoc& doc)
{
    PointTable table;
    const std::uint32_t current = doc.GetCurrentIndex();
    const std::uint32_t count = doc.GetRecordCount();
    table.points.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        doc.SelectRecord(i);
        std::uint8_t kind = 0;
        doc.GetField(FIELD_D2, &kind, 1);
        if (kind != 2)
        {
            ++table.measurements;
            continue;
        }
        SurveyPoint p;
        p.x = LengthField(doc, FIELD_X);
        p.y = LengthField(doc, FIELD_Y);
        if (p.x == kEmptyLength || p.y == kEmptyLength)
        {
            ++table.noCoordinates;
            continue;
        }
        if (const std::int32_t h = LengthField(doc, FIELD_DIST_H); h != kEmptyLength)
            p.h = h;
        p.name = TextField(doc, FIELD_NAME);
        p.note = TextField(doc, FIELD_NOTE);
        // Each digit value becomes one character: digits 2, 2, 0, 1, 0 give "22010".
        for (unsigned digit = FIELD_D1; digit <= FIELD_D5; ++digit)
        {
            std::uint8_t value = 0;
            doc.GetField(digit, &value, 1);
            p.code += static_cast<char>('0' + value);
        }
        // Numbered from 1, so record index 0 is reported as 1.
        p.source = i + 1;
        table.points.push_back(std::move(p));
    }
    doc.SelectRecord(current);
    return table;
}

} // namespace marvex
