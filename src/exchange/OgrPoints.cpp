#include "OgrPoints.h"

// Being written: DXF, GeoPackage, Shapefile, GeoJSON and KML through GDAL.
namespace marvex
{

bool WriteOgrPoints(const PointTable&, const std::filesystem::path& out, const ExportOptions&,
                    std::string& error)
{
    error = out.string() + ": формат пока не поддерживается";
    return false;
}

bool ReadOgrPoints(const std::filesystem::path& in, const ImportOptions&, ImportResult&,
                   std::string& error)
{
    error = in.string() + ": формат пока не поддерживается";
    return false;
}

} // namespace marvex
