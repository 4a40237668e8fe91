#pragma once

#include <string>

namespace marvex
{

class CTableDoc;

// The text of one cell of the current record, cut to maxChars; false when the
// cell has none. Numbers use the given decimal separator (the user's on
// screen).
using CellTextFunction = bool (*)(CTableDoc& doc, unsigned fieldId, std::u16string& text,
                                  int maxChars, char16_t decimalSeparator);

bool FormatLengthText(CTableDoc& doc, unsigned fieldId, std::u16string& text, int maxChars,
                      char16_t decimalSeparator);
bool FormatAngleText(CTableDoc& doc, unsigned fieldId, std::u16string& text, int maxChars,
                     char16_t decimalSeparator);
// Name and note as stored.
bool GetPlainFieldText(CTableDoc& doc, unsigned fieldId, std::u16string& text, int maxChars,
                       char16_t decimalSeparator);
// The five type digits, such as 22010.
bool GetTypeCodeText(CTableDoc& doc, unsigned fieldId, std::u16string& text, int maxChars,
                     char16_t decimalSeparator);

// The view passes room for this many characters.
constexpr int kCellTextChars = 64;

enum class CellAlign
{
    Left = 0,
    Centre = 1,
    Right = 2,
};

// One column of the grid as a constant table holds it.
struct GridColumnDef
{
    unsigned titleId;
    int width;
    CellAlign align;
    unsigned fieldId;
    CellTextFunction getText;
};

struct ColumnSet
{
    const GridColumnDef* columns;
    unsigned count;
};

// Shown outside edit mode, and while the document is in edit mode.
ColumnSet BrowseColumns();
ColumnSet EditColumns();

} // namespace marvex
