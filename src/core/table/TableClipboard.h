#pragma once

#include "CellText.h"
#include "SurveyRecord.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marvex
{

class CTableDoc;

// Records to and from the clipboard, in two forms:
//
// - text: one line a record, the cells as the grid shows them, tab between
//   them, "\n" after each line; what spreadsheets paste. A cell with a tab,
//   a line break, or a double quote at its start is put in double quotes,
//   its quotes doubled, as spreadsheets do.
// - records (kRecordsMimeType): every field exact, for pasting into a table
//   of this program. UTF-8 text:
//
//     MARVEX-RECORDS <TAB> 1 <TAB> count <LF>
//     then count lines, each nine fields with a tab between them, then LF:
//     name, type, note, height, haX, vY, distH, h0, d0
//
//   name and note as stored (up to their terminator), with backslash,
//   tab, CR and LF written \\, \t, \r, \n and any other control character
//   or surrogate as \uXXXX (four hex digits); type the 16-bit word as four
//   hex digits; height, distH, h0, d0 signed decimal millimetres
//   (2147483647 is the empty mark); haX and vY the eight bytes of the
//   value slot as sixteen hex digits, as they lie in memory (the record's
//   digits say whether they are an int32 or a DmsAngle). A reader refuses
//   a version above its own and anything that does not follow this.
//
// Pasted records always come as a list first, with the rows that cannot
// become records and why, so that the user sees them before the table
// changes; then one step of the history inserts them.

constexpr const char* kRecordsMimeType = "application/x-marvex-records";
constexpr unsigned kRecordsFormVersion = 1;

// The columns of a column set, for the functions below.
inline std::span<const GridColumnDef> ColumnSpan(const ColumnSet& set)
{
    return {set.columns, set.count};
}

// The text form of records first..last (clamped to the table), the given
// columns (the grid's visible ones), numbers with the decimal separator
// given; with a line of the column titles first when header is set. The
// table's cursor is where it was.
std::u16string CopyRecordsText(CTableDoc& doc, std::uint32_t first, std::uint32_t last,
                               std::span<const GridColumnDef> columns, char16_t decimalSeparator,
                               bool header = false);
// The records form of records first..last (clamped to the table).
std::string CopyRecordsExact(const CTableDoc& doc, std::uint32_t first, std::uint32_t last);

// A row of the pasted text that is not pasted, and why (in Russian).
struct PasteProblem
{
    // Counted from 1 over the lines of the pasted text, a header line too.
    std::uint32_t row = 0;
    std::u16string reason;
};

struct PasteResult
{
    // The rows that became records, in their order.
    std::vector<SurveyRecord> records;
    // Rows that did not; nothing of them is pasted.
    std::vector<PasteProblem> problems;
    // Columns whose values are not pasted at all (of a header row that does
    // not match the table), each a Russian sentence.
    std::vector<std::u16string> columnNotes;
    // Lines of data read (the header line not counted).
    std::uint32_t rows = 0;
    // The first line was taken as column titles.
    bool header = false;
    // The records form was read (every field exact).
    bool exact = false;
    // Nothing may be pasted; refusal says why (too many records, a damaged
    // records form). records is then empty.
    bool refused = false;
    std::u16string refusal;

    // Everything to show before pasting: the column notes, then one line a
    // bad row ("строка 3: ..."). Empty when all is well.
    std::vector<std::u16string> Report() const;
};

// What the pasted rows go into.
struct PasteTarget
{
    // The grid's visible columns: without a header row, cell n of a line
    // goes to column n.
    std::span<const GridColumnDef> columns;
    // The user's; lengths and decimal angles are read with it ("." is also
    // taken when it is ",").
    char16_t decimalSeparator = u',';
    // The table's chosen length unit (CTableDoc::m_nLengthUnit): a row
    // without a type cell becomes a new record of this unit (metres while
    // none is chosen), and its lengths are read in it, as typed ones are.
    std::uint8_t lengthUnit = 0xFF;
    // Records in the table now: a paste that would take it past
    // CTableDoc::kMaxRecords is refused.
    std::uint32_t recordCount = 0;
};
PasteTarget MakePasteTarget(const CTableDoc& doc, std::span<const GridColumnDef> columns,
                            char16_t decimalSeparator);

// Tab-separated text as spreadsheets put it on the clipboard: CR LF or LF,
// quoted cells, a header row or none. The header row, when its cells are the
// titles of the grid's columns (browse or edit set), maps the columns by
// name; otherwise cells go to target.columns in order. Each cell is read as
// typing it into its cell reads it; a row with a value the table file
// cannot hold as it is (too long, not in code page 866, beyond its column)
// is not taken.
PasteResult ParsePastedText(std::u16string_view text, const PasteTarget& target);
// The records form; refused when damaged, of a newer version, or too many.
PasteResult ParsePastedRecords(std::string_view bytes, const PasteTarget& target);

// Lines of a tab-separated text with its quoted cells undone, as
// ParsePastedText splits it; a final line break ends the last line.
std::vector<std::vector<std::u16string>> SplitTabText(std::u16string_view text);

} // namespace marvex
