#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marvex
{

class CTableDoc;

// One point of a table's coordinate records, or one read from a CAD or GIS
// file. Coordinates stay in the table's whole millimetres, so that nothing is
// rounded twice on a round trip.
struct SurveyPoint
{
    std::string name;              // UTF-8
    std::string code;              // the five type digits, such as "22010"; from a file, any text
    std::string note;              // UTF-8
    std::int32_t x = 0;            // the table's X: the northing in the geodetic convention
    std::int32_t y = 0;            // the table's Y: the easting
    std::optional<std::int32_t> h; // none when the record has no H
    // Record number (from 1) in a table; line or feature number (from 1) in
    // an input file.
    std::size_t source = 0;
};

// The coordinate records of a table, and what was left out.
struct PointTable
{
    std::vector<SurveyPoint> points;
    std::size_t measurements = 0;  // records of other kinds (angles, distances)
    std::size_t noCoordinates = 0; // coordinate records with an empty X or Y
};
// Records of kind 2 with both X and Y, in record order; whatever unit a
// record's texts were in, the values are the store's millimetres. The
// current record stays where it was.
PointTable ExtractPoints(CTableDoc& doc);

} // namespace marvex
