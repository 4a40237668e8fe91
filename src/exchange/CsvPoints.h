#pragma once

#include "Points.h"

#include <string>
#include <string_view>

namespace marvex
{

class CTableDoc;

// The rows of a table's measurement records: their angles as the grid shows
// them, in their unit, and their lengths in metres, in columns of their own.
std::string CsvObservationRows(CTableDoc& doc, const ExportOptions& options);

// UTF-8 CSV: a header that names the units, one row per point (name, x, y, h
// in metres, code, note), then the measurement rows, whose columns the
// header names when there are any.
std::string CsvText(const PointTable& table, const std::string& observationRows,
                    const ExportOptions& options);

// Points of a CSV or plain text file; separator, header and column roles are
// found unless the options name them. False with the reason when no row can
// be read as points at all.
bool ParseCsvPoints(std::string_view text, const ImportOptions& options, ImportResult& result,
                    std::string& error);

// Millimetres as metres with three decimals, "." whatever the locale.
std::string MetresText(std::int32_t mm);

} // namespace marvex
