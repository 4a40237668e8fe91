#pragma once

#include "Points.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace marvex
{

// GDAL and the libraries under it cost every program a tenth of a second
// and tens of megabytes at start: the formats that need it (DXF,
// GeoPackage, Shapefile, GeoJSON, KML, LandXML) live in a module,
// marvex-gdal.so, that is loaded the first time one of them is read or
// written. The module hands out this table of its functions (those of
// OgrPoints.h and LandXml.h). It is built with the programs: C++ types cross
// as they are, and a module of another build is refused.
struct GdalModuleApi
{
    std::uint32_t version; // kGdalModuleVersion
    std::uint32_t size;    // sizeof(GdalModuleApi)
    std::uint64_t layout;  // GdalModuleLayout()
    const char* release;   // the project version the module was built as
    bool (*writeOgrPoints)(const PointTable& table, const std::filesystem::path& out,
                           const ExportOptions& options, PointsError& error);
    bool (*readOgrPoints)(const std::filesystem::path& in, const ImportOptions& options,
                          ImportResult& result, PointsError& error);
    std::string (*landXmlText)(const PointTable& table, const ExportOptions& options,
                               PointsError& error);
    bool (*parseLandXmlPoints)(std::string_view text, const ImportOptions& options,
                               ImportResult& result, PointsError& error);
    bool (*placePointsWithoutCrs)(ImportResult& result, const ImportOptions& options,
                                  PointsError& error);
    bool (*checkCrs)(const std::string& text, bool metres, PointsError& error);
};

// Raised whenever the table or the meaning of a function in it changes.
constexpr std::uint32_t kGdalModuleVersion = 4;
// The module's one exported symbol: extern "C" const GdalModuleApi* (void).
constexpr const char* kGdalModuleEntry = "marvex_gdal_module";
constexpr const char* kGdalModuleFile = "marvex-gdal.so";

// The sizes of what crosses, so that a change of a struct that nobody
// remembered to count in the version still keeps an old module out.
constexpr std::uint64_t GdalModuleLayout()
{
    std::uint64_t layout = 0;
    for (const std::size_t size :
         {sizeof(SurveyPoint), sizeof(PointTable), sizeof(RowProblem), sizeof(ExportOptions),
          sizeof(ImportOptions), sizeof(ImportResult), sizeof(PointsProgress), sizeof(std::string),
          sizeof(std::filesystem::path), sizeof(PointsError), sizeof(GdalModuleApi)})
        layout = layout * 1000003u + size;
    return layout;
}

// The module's functions, loaded on the first call from wherever the program
// keeps it: beside an installed program (the library folder's
// marvex/modules/), or the build tree's for a program that runs from the
// build tree; never from the current folder or a variable. Null, with the
// reason (UTF-8, naming the module's file; the loader's words as its
// detail), when it cannot be loaded; the failure stays for the run.
const GdalModuleApi* GdalModule(PointsError& reason);

// The module's file as this program looks for it.
std::filesystem::path GdalModulePath();

namespace gdal
{

// The functions of OgrPoints.h and LandXml.h through the module. When it
// cannot be loaded they fail with the reason: WriteOgrPoints and
// ReadOgrPoints naming their file, as they do, the LandXML ones not.
bool WriteOgrPoints(const PointTable& table, const std::filesystem::path& out,
                    const ExportOptions& options, PointsError& error);
bool ReadOgrPoints(const std::filesystem::path& in, const ImportOptions& options,
                   ImportResult& result, PointsError& error);
std::string LandXmlText(const PointTable& table, const ExportOptions& options, PointsError& error);
bool ParseLandXmlPoints(std::string_view text, const ImportOptions& options, ImportResult& result,
                        PointsError& error);
bool PlacePointsWithoutCrs(ImportResult& result, const ImportOptions& options, PointsError& error);
bool CheckCrs(const std::string& text, bool metres, PointsError& error);

} // namespace gdal

} // namespace marvex
