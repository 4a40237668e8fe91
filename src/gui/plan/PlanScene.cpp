/*
 * Builds a plan scene from a table's extracted points and turns a table comparison into deviation
 * arrows placed on that scene's points. SceneOfTable converts each point to metres and stores its
 * place twice, once in points and once in places, so an index can be built from places alone.
 * ComparisonArrows finds each pair's design point through IndexOfRecord, whose binary search holds
 * only while points stay sorted by record.
 */
#include "PlanScene.h"

#include "table/TablePoints.h"
#include "text/QtText.h"

#include <algorithm>

namespace marvex
{

std::ptrdiff_t PlanScene::IndexOfRecord(std::size_t record) const
{
    // Points come in record order: a binary search finds the record.
    const auto it =
        std::lower_bound(points.begin(), points.end(), record,
                         [](const PlanPoint& p, std::size_t r) { return p.record < r; });
    // A search for 3 among records 1, 2, 5 stops on 5, which is not a match, so it gives -1, as it
    // does when the search runs off the end.
    return it != points.end() && it->record == record ? it - points.begin() : -1;
}

PlanScene SceneOfTable(CTableDoc& doc)
{
    const PointTable table = ExtractPoints(doc);
    PlanScene scene;
    scene.measurements = table.measurements;
    scene.noCoordinates = table.noCoordinates;
    scene.points.reserve(table.points.size());
    scene.places.reserve(table.points.size());
    for (const SurveyPoint& p : table.points)
    {
        // The table keeps whole millimetres.
        const WorldPoint at{p.x / 1000.0, p.y / 1000.0};
        // The record number is kept with the point so that IndexOfRecord can search by it.
        scene.points.push_back({at, QString::fromUtf8(p.name).trimmed(), p.source});
        scene.places.push_back(at);
    }
    return scene;
}

std::vector<PlanArrow> ComparisonArrows(const PlanScene& scene, const TableComparison& comparison)
{
    std::vector<PlanArrow> arrows;
    arrows.reserve(comparison.pairs.size());
    for (const PointPair& pair : comparison.pairs)
    {
        const std::ptrdiff_t i = scene.IndexOfRecord(pair.designRecord);
        // A pair whose design record has no point in the scene gets no arrow, so there can be
        // fewer arrows than pairs.
        if (i < 0)
            continue;
        const WorldPoint from = scene.points[static_cast<std::size_t>(i)].at;
        // Out in height only is as wrong as out in plan: red, however short.
        arrows.push_back({from, {from.x + pair.dx, from.y + pair.dy}, pair.Beyond()});
    }
    return arrows;
}

void SetComparisonArrows(PlanScene& scene, const TableComparison& comparison, double factor)
{
    scene.arrows = ComparisonArrows(scene, comparison);
    scene.arrowFactor = factor;
}

} // namespace marvex
