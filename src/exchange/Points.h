#pragma once

#include "table/TablePoints.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvex
{

class CTableDoc;

// How the table's X and Y become the easting and northing of CAD and GIS,
// which put the easting first.
enum class AxisOrder
{
    Geodetic, // X is the northing, Y the easting (the tables' own convention)
    AsStored, // X is written as the easting, Y as the northing
};

inline double Easting(const SurveyPoint& p, AxisOrder axes)
{
    return (axes == AxisOrder::Geodetic ? p.y : p.x) / 1000.0;
}
inline double Northing(const SurveyPoint& p, AxisOrder axes)
{
    return (axes == AxisOrder::Geodetic ? p.x : p.y) / 1000.0;
}

// A length in metres as the table keeps it; false when it is not finite or
// does not fit the file: its 32-bit millimetres (whose largest value marks an
// empty length), and its 11-character columns (-999999.999 m at the least).
bool MetresToMillimetres(double metres, std::int32_t& mm);
// Sets the point's X and Y from an easting and northing in metres; the
// reason (UTF-8) says why not.
bool SetEastingNorthing(SurveyPoint& p, double easting, double northing, AxisOrder axes,
                        std::string& reason);

// A row or feature of an input that did not become a record, or a point the
// user must look at.
struct RowProblem
{
    std::size_t where = 0; // line or feature number from 1; 0 for the whole input
    std::string reason;    // UTF-8, Russian
    // Imported all the same, but worth a look (names that became one).
    bool warning = false;
    // Rows it stands for: more than one when a whole tail was left out.
    std::size_t rows = 1;
};

enum class PointFormat
{
    Csv,
    Dxf,
    GeoPackage,
    Shapefile,
    GeoJson,
    Kml,
    LandXml,
};

// By name as --format takes it (csv, dxf, gpkg, shp, geojson, kml, landxml).
std::optional<PointFormat> PointFormatFromName(std::string_view name);
// By the file's extension (.csv and .txt are CSV, .xml is LandXML).
std::optional<PointFormat> PointFormatFromPath(const std::filesystem::path& path);
const char* PointFormatName(PointFormat format);
// The extension a file of the format is given, without the dot.
const char* PointFormatExtension(PointFormat format);
// GeoJSON and KML are WGS 84 by definition; the table's grid coordinates
// reach them only through a named CRS.
inline bool NeedsCrs(PointFormat format)
{
    return format == PointFormat::GeoJson || format == PointFormat::Kml;
}

// Told now and then how many points of how many are done; false stops the
// work, which then fails as cancelled and leaves nothing behind. May be
// called on whatever thread does the work.
using PointsProgress = std::function<bool(std::size_t done, std::size_t total)>;

// How the front end names the inputs a message sends the user to, as it
// puts them in a sentence: the command line's options ("--crs"), the import
// and export dialog's fields ("поле «Система файла»"). UTF-8. The exchange
// never names an input of its own accord.
struct InputNames
{
    std::string crs;          // the CRS to reproject into (import), the table's (export)
    std::string sourceCrs;    // import: the CRS the file is in
    std::string encoding;     // import of CSV
    std::string columns;      // import of CSV: the roles of the columns
    std::string axesAsStored; // X and Y as stored, not swapped
    std::string textHeight;   // DXF export: the labels' height
    std::string openTable;    // how a table of the instrument is opened instead
};

struct ExportOptions
{
    PointFormat format = PointFormat::Csv;
    std::string crs; // EPSG:NNNN, a PROJ string or WKT; empty when none
    AxisOrder axes = AxisOrder::Geodetic;
    char separator = ','; // CSV only
    // DXF only: the labels' text height in drawing units (metres); 1 m is
    // 2 mm on paper at 1:500.
    double textHeight = 1.0;
    // DXF only: each point's H as a label of its own beside the name.
    bool heightLabels = true;
    PointsProgress progress; // may be empty
    InputNames names;
};

struct ImportOptions
{
    std::string crs; // the CRS the points are wanted in; empty keeps the input's
    AxisOrder axes = AxisOrder::Geodetic;
    std::string layer; // empty: the input's first point layer
    char separator = 0; // CSV: 0 detects it
    // CSV: the roles of the columns in order (name, x, y, h, code, note, e, n,
    // or "-" to skip one); empty detects them from a header or the numbers.
    std::vector<std::string> columns;
    PointsProgress progress; // may be empty
    // CSV: cp866, cp1251, utf-8 or utf-16; empty detects it.
    std::string encoding;
    // The CRS the input's coordinates are in, over the file's own; empty:
    // the file's, if it has one.
    std::string sourceCrs;
    InputNames names;
};

struct ImportResult
{
    std::vector<SurveyPoint> points;
    std::vector<RowProblem> problems;
    // What the reading chose and the user should know (the columns taken,
    // the encoding), UTF-8.
    std::vector<std::string> notes;
};

// The files an export to out writes: out itself and, for a Shapefile, its
// sidecars; each may be replaced only when the user agrees.
std::vector<std::filesystem::path> FilesOfExport(const std::filesystem::path& out,
                                                 PointFormat format);

// A message (UTF-8) naming the file it is about; "-" is standard output.
std::string NamedPath(const std::filesystem::path& path, const std::string& text);

// A failure of an export or import. text is what the user reads: the reason
// in the program's words (UTF-8), naming the file where the function says
// so. detail is what GDAL, PROJ or the system's loader said of it in their
// own words (English, prefixed with who said it), for the details of a
// message box; empty when they said nothing.
struct PointsError
{
    std::string text;
    std::string detail;
};
// The failure as the command line's one line: the text, then the detail in
// parentheses.
std::string OneLine(const PointsError& error);

// Lies within ±180 and ±90, as longitude and latitude would.
bool LooksLikeDegrees(double x, double y);
// Told when a file without a CRS has only such points: a small local grid
// looks the same, so they are taken all the same. reprojectable: the
// coordinates were read whole (a vector file), not as millimetres.
RowProblem MaybeDegrees(bool reprojectable, const InputNames& names);
// Why a reprojection into crs cannot be had for what (UTF-8) of a file that
// keeps no CRS.
std::string NoSourceCrs(const std::string& what, const std::string& crs, const InputNames& names);
// The coordinate rule for a file without a CRS when the user names none for
// it: a CRS to reproject into is refused, and points that all look like degrees are taken
// with a warning. Needs no GDAL.
bool PlaceWithoutSourceCrs(ImportResult& result, const ImportOptions& options, std::string& reason);

// Fills a new table (one coordinate record per point, in order) with the
// points, their names cut to the file's 8 bytes and texts in code page 866 as
// a save writes them. Points whose different names become one name are
// reported by their original names; so is a point beyond the table's last
// record, which is left out. A code that is no coordinate record's type goes
// into the note, before it. Names and notes changed to fit (characters the
// code page lacks, cut to the column), and codes so moved, are told once
// each, as warnings with the first few. False (with the doc untouched) when
// no storage could be had.
bool BuildTable(const std::vector<SurveyPoint>& points, CTableDoc& doc,
                std::vector<RowProblem>& problems);

} // namespace marvex
