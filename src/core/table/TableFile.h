#pragma once

#include "SurveyRecord.h"

#include <cstddef>
#include <cstdint>

namespace marvex
{

// The data table file: one 128-byte line of code page 866 per record.
constexpr std::size_t kLineSize = 128;
// Widths of the fields in a line: longer texts and numbers are cut.
constexpr std::size_t kNameWidth = 8;
constexpr std::size_t kNoteWidth = 39;
constexpr std::size_t kHeightWidth = 5;
constexpr std::size_t kValueWidth = 11;

// What reading one line found besides its values.
struct LineReadResult
{
    // kLineSize bytes ending in CR LF, cut by exactly nine bars into the ten
    // fields; anything else is read all the same, as far as it goes.
    bool tableLike = false;
    // Numbers that did not fit their slot; each was read as kEmptyLength.
    unsigned outOfRange = 0;
};

// Fills a record from one line (count bytes of it); the record starts zeroed.
LineReadResult ParseTableLine(const std::uint8_t* line, std::size_t count, SurveyRecord& record);
// What writing one line had to change to fit the format.
struct LineWriteResult
{
    // Texts and numbers cut to their column's width.
    unsigned cut = 0;
    // Characters code page 866 has not, written as "?".
    unsigned replaced = 0;
};

// Writes the record with its index as one line of kLineSize bytes.
LineWriteResult FormatTableLine(const SurveyRecord& record, std::uint32_t index,
                                std::uint8_t* line);

// "|" in a name or note would split its line; it is written as this
// look-alike of code page 866 (U+2502) instead.
constexpr std::uint8_t kBarReplacement = 0xB3;

} // namespace marvex
