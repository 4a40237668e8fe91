#pragma once

#include "TableCompare.h"

#include <string>

namespace marvex
{

// A field of a CSV row by RFC 4180, in UTF-8: quoted when it holds a comma,
// a quote or a line break, and any other control character too, as some
// readers take a tab or a form feed for a break.
std::string CsvField(const std::u16string& text);

// A comparison as CSV for a spreadsheet: a heading row, then a row a pair,
// a lone point, and a record of an ambiguous name; lengths in metres with
// a point, whatever the user's separator. The command line and the desktop
// write the same file.
std::string CompareCsv(const TableComparison& comparison);

} // namespace marvex
