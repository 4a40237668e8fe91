#pragma once

#include "TablePoints.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace marvex
{

class CTableDoc;

// How far an as-built point may lie from its design point, in metres. A
// deviation equal to the tolerance is within it.
struct CompareTolerances
{
    double plan = 0.05;
    double height = 0.05;
};
// The largest tolerance taken, in metres, on the command line and in the
// window alike: a kilometre is far past any stakeout.
inline constexpr double kMaxTolerance = 1000.0;

// One design point and the as-built point of the same name. Differences are
// as-built minus design, in metres (whole millimetres of the tables).
struct PointPair
{
    std::string name;              // the design table's, trailing blanks dropped (UTF-8)
    std::size_t designRecord = 0;  // record number from 1
    std::size_t asBuiltRecord = 0; // likewise
    double dx = 0;                 // along X, the northing
    double dy = 0;                 // along Y, the easting
    std::optional<double> dh;      // none when either point has no H
    double plan = 0;               // horizontal distance between the two
    bool planBeyond = false;
    bool heightBeyond = false; // never when dh is none

    bool Beyond() const { return planBeyond || heightBeyond; }
    // The larger of the plan distance and |dH|: what the list is sorted by.
    double Deviation() const;
};

enum class CompareSide
{
    Design,
    AsBuilt,
};

// A point whose name the other table has not.
struct LonePoint
{
    std::string name;
    std::size_t record = 0;
};

// A name that more than one coordinate record of one table carries. When
// they all lie at the same X, Y and H they are one point, and the first
// record stands for it; otherwise nobody can tell which is meant, and the
// name is compared with nothing.
struct DuplicateName
{
    CompareSide side = CompareSide::Design;
    std::string name;
    std::vector<std::size_t> records; // all of them, in record order
    bool sameCoordinates = false;
};

// Why a comparison has no pairs, or that it has some.
enum class CompareStatus
{
    Compared,         // at least one name in both tables
    NoPointsInDesign, // the design table has no coordinate record with X and Y
    NoPointsInAsBuilt,
    NoPointsInEither,
    NoCommonNames, // both have points, no name in common
};

// What one table brought to the comparison.
struct CompareSideCounts
{
    std::size_t points = 0;        // coordinate records with X and Y
    std::size_t measurements = 0;  // records of other kinds, not points
    std::size_t noCoordinates = 0; // coordinate records without X or Y
    std::size_t unnamed = 0;       // points with a blank name: compared with nothing
};

struct TableComparison
{
    CompareStatus status = CompareStatus::NoPointsInEither;
    CompareTolerances tolerances;
    CompareSideCounts design;
    CompareSideCounts asBuilt;
    // Those beyond a tolerance first, then each group by Deviation, largest
    // first; equal ones in design record order.
    std::vector<PointPair> pairs;
    std::vector<LonePoint> onlyInDesign; // record order
    std::vector<LonePoint> onlyInAsBuilt;
    // The design table's, then the as-built's, each by its first record.
    std::vector<DuplicateName> duplicates;
    std::size_t beyond = 0;        // pairs beyond either tolerance
    std::size_t withoutHeight = 0; // pairs whose height could not be compared
    std::size_t ambiguous = 0;     // duplicates left unpaired

    // Every pair within tolerance, no point of either table without its
    // partner, no name left unpaired for being ambiguous. Heights that could
    // not be compared and unnamed points are told, not failed.
    bool AllWithin() const
    {
        return status == CompareStatus::Compared && beyond == 0 && onlyInDesign.empty() &&
               onlyInAsBuilt.empty() && ambiguous == 0;
    }
};

// The name a point is paired by: as the instrument wrote it, trailing blanks
// dropped, case kept.
std::string PairingName(const std::string& name);

// Pairs the points by name; counts other than points and unnamed are left
// at zero for the caller to fill.
TableComparison ComparePoints(const std::vector<SurveyPoint>& design,
                              const std::vector<SurveyPoint>& asBuilt,
                              const CompareTolerances& tolerances);
// Marks the pairs against other tolerances and sorts them again, as if
// compared with those: the tables are not needed, nor is anything else
// changed.
void ApplyTolerances(TableComparison& comparison, const CompareTolerances& tolerances);
// The coordinate records of two tables, each read as ExtractPoints reads it.
TableComparison CompareTables(CTableDoc& design, CTableDoc& asBuilt,
                              const CompareTolerances& tolerances);

} // namespace marvex
