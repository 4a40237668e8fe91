#pragma once

#include "table/TableCompare.h"

#include <optional>
#include <string>

namespace marvex
{

// The grid's cell texts, tab-separated, headings first, record numbers from 1.
// Control characters and the backslash in a text are written as escapes, so
// every record stays one row of the same columns.
int ShowTable(const std::string& path, bool editColumns, char16_t decimalSeparator);
// A data table to a data table (.txt, .dat) or to UTF-8 CSV (.csv). An
// existing out is replaced only with force; the input never.
int ConvertTable(const std::string& in, const std::string& out, bool force);
int ConvertTable(const std::string& in, const std::string& out);
// Whether out names a target convert can write.
bool IsConvertTarget(const std::string& out);

// table export and table import, as typed.
struct PointsRequest
{
    std::string in;
    std::string out;
    bool force = false;
    std::string format; // export: empty takes it from out
    std::string crs;
    bool axesAsStored = false;
    std::string layer;
    char separator = '\0'; // 0: the default (export) or detected (import)
    std::string columns;   // import: comma-separated roles
    std::string encoding;  // import: a CSV's encoding; empty detects it
    std::string sourceCrs; // import: the CRS of the input, over its own
    std::optional<double> textHeight; // export to DXF: metres; none takes the default
    bool heightLabels = true;         // export to DXF
};
// A table's coordinate records to a CAD, GIS or LandXML file.
int ExportPoints(const PointsRequest& request);
// Points of a CSV, DXF, GIS or LandXML file to a new table.
int ImportPoints(const PointsRequest& request);

// table compare, as typed.
struct CompareRequest
{
    std::string design;
    std::string asBuilt;
    std::string out; // empty or "-": standard output
    bool force = false;
    std::string format; // text or csv; empty: csv for an out ending in .csv, else text
    CompareTolerances tolerances;
};
// The as-built points against the design's: a report as aligned text (the
// user's decimal separator) or CSV (UTF-8, "."). 0 when every point has its
// partner within tolerance, 1 otherwise or when a file could not be read or
// written.
int CompareTableFiles(const CompareRequest& request, char16_t decimalSeparator);

} // namespace marvex
