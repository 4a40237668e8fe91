/*
 * Builds one fixed-width table line from text fields, parses a line into a SurveyRecord through
 * ParseTableLine, and formats a record back through FormatTableLine, so tests can go from text to
 * record and back.
 */
#pragma once

#include "table/TableDoc.h"
#include "table/TableFile.h"

#include <string>

namespace marvex::test
{

// A line of the table file from its ten fields, laid out as the program
// writes them (widths 5, 8, 5, 39, 5, 11 x 5), CR LF at the end.
inline std::string Line(const std::string& number, const std::string& name, const std::string& type,
                        const std::string& note, const std::string& height, const std::string& haX,
                        const std::string& vY, const std::string& distH, const std::string& h0,
                        const std::string& d0)
{
    // resize both pads with blanks and cuts longer text, so each field takes exactly its width in
    // bytes; a multi-byte UTF-8 letter counts as more than one.
    auto pad = [](std::string text, std::size_t width) {
        text.resize(width, ' ');
        return text;
    };
    // With these widths and nine separators the line is 117 + 9 + 2 = 128 bytes.
    std::string line = pad(number, 5) + "|" + pad(name, 8) + "|" + pad(type, 5) + "|" +
                       pad(note, 39) + "|" + pad(height, 5) + "|" + pad(haX, 11) + "|" +
                       pad(vY, 11) + "|" + pad(distH, 11) + "|" + pad(h0, 11) + "|" + pad(d0, 11) +
                       "\r\n";
    return line;
}

inline SurveyRecord Parse(const std::string& line, LineReadResult* result = nullptr)
{
    SurveyRecord record{};
    // The record is returned even when parsing fails; a caller that needs the outcome passes
    // result.
    const LineReadResult got =
        ParseTableLine(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(), record);
    if (result)
        *result = got;
    return record;
}

inline std::string Format(const SurveyRecord& record, std::uint32_t index = 0)
{
    std::string line(kLineSize, '\0');
    FormatTableLine(record, index, reinterpret_cast<std::uint8_t*>(line.data()));
    return line;
}

} // namespace marvex::test
