#pragma once

#include "plan/PlanTransform.h"
#include "table/TableCompare.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marvex
{

class CTableDoc;

// One point of the plan: its place in metres, its name, and its record in
// the table (from 1).
struct PlanPoint
{
    WorldPoint at;
    QString name;
    std::size_t record = 0;
};

// A design point's deviation: from the design place towards the as-built
// one, drawn longer by the scene's factor.
struct PlanArrow
{
    WorldPoint from;
    WorldPoint to;
    bool beyond = false; // beyond either tolerance
};

// What a plan shows: the points (places kept apart too, for the index),
// and for a comparison its arrows and how much they are lengthened.
struct PlanScene
{
    std::vector<PlanPoint> points;
    std::vector<WorldPoint> places;
    std::vector<PlanArrow> arrows;
    double arrowFactor = 0; // 0: no arrows
    std::size_t measurements = 0;
    std::size_t noCoordinates = 0;

    // The index of the point of a record, or -1.
    std::ptrdiff_t IndexOfRecord(std::size_t record) const;
};

// The coordinate records of a table as a plan.
PlanScene SceneOfTable(CTableDoc& doc);
// A comparison's pairs as arrows from their points on the design table's
// plan, in the comparison's order.
std::vector<PlanArrow> ComparisonArrows(const PlanScene& designPlan,
                                        const TableComparison& comparison);
// Those arrows on the plan, lengthened by factor; those there were replaced.
void SetComparisonArrows(PlanScene& designPlan, const TableComparison& comparison, double factor);

} // namespace marvex
