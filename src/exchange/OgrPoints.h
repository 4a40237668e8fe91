#pragma once

#include "Points.h"

#include <filesystem>
#include <string>

namespace marvex
{

// The formats GDAL/OGR writes and reads for us: DXF, GeoPackage, ESRI
// Shapefile, GeoJSON and KML. Messages (UTF-8, Russian) name the file.

// Writes the points to out ("-" is standard output, for GeoJSON). Nothing is
// left at out when it fails.
bool WriteOgrPoints(const PointTable& table, const std::filesystem::path& out,
                    const ExportOptions& options, std::string& error);

// Reads the point features of a vector file GDAL opens; rows that cannot
// become points go to result.problems. False, with the reason, when the file
// cannot be read at all or holds no points.
bool ReadOgrPoints(const std::filesystem::path& in, const ImportOptions& options,
                   ImportResult& result, std::string& error);

} // namespace marvex
