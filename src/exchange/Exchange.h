#pragma once

#include "Points.h"

#include <filesystem>
#include <string>

namespace marvex
{

class CTableDoc;

struct ExportReport
{
    std::size_t points = 0;        // written as points
    std::size_t observations = 0;  // measurement records written (CSV only)
    std::size_t measurements = 0;  // measurement records left out
    std::size_t noCoordinates = 0; // coordinate records without X or Y, left out
};

// What an export needs of a table, taken where the table lives, so that the
// writing can run on another thread.
struct PreparedExport
{
    PointTable table;
    std::string observationRows; // CSV: the measurement records
};
PreparedExport PrepareExport(CTableDoc& doc, const ExportOptions& options);
bool ExportPrepared(const PreparedExport& prepared, const std::filesystem::path& out,
                    const ExportOptions& options, ExportReport& report, PointsError& error);

// Writes the table's points to out in options.format; "-" is standard output
// (CSV, GeoJSON, LandXML). out is replaced whole or not touched; whether it
// may be replaced is the caller's to ask. error's text names the file.
bool ExportTable(CTableDoc& doc, const std::filesystem::path& out, const ExportOptions& options,
                 ExportReport& report, PointsError& error);

// Reads points from a CSV or text file, LandXML, or any vector file GDAL
// reads. False with the reason (its text naming the file) when the input
// gives no point at all; rows left out are in result.problems.
bool ImportPointsFile(const std::filesystem::path& in, const ImportOptions& options,
                      ImportResult& result, PointsError& error);

} // namespace marvex
