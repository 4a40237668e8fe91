#pragma once

#include "Points.h"

#include <string>
#include <string_view>

namespace marvex
{

class CTableDoc;

// The table as UTF-8 CSV: a header that names the units, one row per
// coordinate record (name, x, y, h in metres, code, note) and, when the table
// holds measurement records, their cell texts with their units in columns
// of their own.
std::string CsvText(CTableDoc& doc, const PointTable& table, const ExportOptions& options);

// Points of a CSV or plain text file; separator, header and column roles are
// found unless the options name them. False with the reason when no row can
// be read as points at all.
bool ParseCsvPoints(std::string_view text, const ImportOptions& options, ImportResult& result,
                    std::string& error);

// Millimetres as metres with three decimals, "." whatever the locale.
std::string MetresText(std::int32_t mm);

} // namespace marvex
