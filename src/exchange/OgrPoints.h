#pragma once

#include "Points.h"

#include <filesystem>
#include <string>

namespace marvex
{

// The CAD layer of the elevation labels of a DXF export: they name no point.
constexpr const char* kHeightLayer = "SPOT_HEIGHTS";

// The formats GDAL/OGR writes and reads for us: DXF, GeoPackage, ESRI
// Shapefile, GeoJSON and KML. Messages (UTF-8, Russian) name the file;
// GDAL's own words go to the error's detail.

// Writes the points to out ("-" is standard output, for GeoJSON, which gets
// the document only once it is whole). Nothing is left at out when it fails
// or options.progress stops it. GeoJSON and KML need options.crs, the CRS of
// the table's coordinates (a projected one: the table holds metres), and are
// reprojected to WGS 84; GeoPackage and Shapefile get it as their CRS. A point without H
// has Z 0 and a NULL h field where the layer's dimension is fixed (GeoPackage,
// Shapefile), a 2D geometry elsewhere. DXF: in metres ($INSUNITS 6,
// $MEASUREMENT 1); per point a POINT and a text label with the name, on a
// CAD layer named by its type code, and (options.heightLabels) its H as a
// label below the name on the layer kHeightLayer; options.textHeight tall.
bool WriteOgrPoints(const PointTable& table, const std::filesystem::path& out,
                    const ExportOptions& options, PointsError& error);

// Reads the point features of a vector file GDAL opens: every layer that
// holds points, a note for each saying how many (and one naming the layers
// without points), or the layer options.layer names. Rows that cannot become
// points go to result.problems, numbered from 1 in the order read across the
// layers. Coordinates are in options.sourceCrs, else in the layer's CRS, and
// are reprojected to options.crs; --crs is refused where neither CRS is
// known, and degrees are refused without it. Points of a file without a CRS
// that all look like degrees come in with a warning. A KML altitude is H only
// when absolute; one warning counts the others.
// False, with the reason, when the file cannot be read at all, holds no
// points (result.problems then still says why each feature was left out), or
// options.progress stops it (result then empty).
// In a DXF, options.layer is a CAD layer. The points are the POINTs of model
// space and the block references whose block holds one point and that carry a
// name attribute (at that point, moved with the reference; a note counts
// them); points of block definitions, dimensions and paper space are none.
// A point is named by the nearest text or block attribute within reach and
// its code is its CAD layer when that is a type code; words are preferred to
// numbers, and whole numbers to those with a fraction (elevations). Points
// with no name get "P" and their feature number, which one whole-file
// warning (where 0) reports; another names the points whose labels could have
// gone more than one way. options.progress gets a total of 0 when the driver
// cannot count the features without reading them (DXF).
bool ReadOgrPoints(const std::filesystem::path& in, const ImportOptions& options,
                   ImportResult& result, PointsError& error);

// Moves points from the CRS from to the CRS to (EPSG:NNNN, a PROJ string or
// WKT), their easting and northing taken by axes; points that cannot be moved
// go to problems and out of points. False, with the reason, when the CRSs
// cannot be used: unknown, or in degrees (the points hold whole thousandths,
// and a thousandth of a degree is about 100 m).
// names: how the front end names the two CRSs' inputs in a reason.
bool ReprojectPoints(std::vector<SurveyPoint>& points, const std::string& from,
                     const std::string& to, AxisOrder axes, const InputNames& names,
                     std::vector<RowProblem>& problems, PointsError& error);

// The coordinate rule for points of a file that keeps no CRS (CSV, LandXML),
// as ReadOgrPoints has it: with options.sourceCrs they are reprojected to
// options.crs (or taken as they are without it, unless in degrees); --crs
// without it is refused, there being nothing to reproject from; without
// either, points that all look like degrees are taken with a warning.
bool PlacePointsWithoutCrs(ImportResult& result, const ImportOptions& options, PointsError& error);

// Whether text is a CRS the exchange takes (EPSG:NNNN, a PROJ string or WKT;
// never a file or a URL) and, with metres, one whose coordinates are lengths
// as the table's X and Y are, not degrees. False with the reason, which names
// no input: it is for a form that shows it beside the field.
bool CheckCrs(const std::string& text, bool metres, PointsError& error);

} // namespace marvex
