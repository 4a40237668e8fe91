#include "TableCompare.h"

#include "TableDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace marvex
{
namespace
{

// The points of one table that share a pairing name.
struct NameGroup
{
    std::uint32_t first = 0; // the first point's index
    std::uint32_t count = 0;
    bool same = true;          // every point of the group at the first one's X, Y, H
    std::size_t duplicate = 0; // its entry in the duplicates, when count > 1
};

bool SameCoordinates(const SurveyPoint& a, const SurveyPoint& b)
{
    return a.x == b.x && a.y == b.y && a.h == b.h;
}

// One table's points grouped by name. The keys view names held by names,
// which is filled once and never grows after.
struct NameIndex
{
    std::vector<std::string> names;
    std::vector<NameGroup> groups; // in order of first appearance
    std::unordered_map<std::string_view, std::uint32_t> byName;
    std::size_t unnamed = 0;

    explicit NameIndex(const std::vector<SurveyPoint>& points)
    {
        names.reserve(points.size());
        for (const SurveyPoint& p : points)
            names.push_back(PairingName(p.name));
        byName.reserve(points.size());
        for (std::uint32_t i = 0; i < points.size(); ++i)
        {
            if (names[i].empty())
            {
                ++unnamed;
                continue;
            }
            const auto [it, added] =
                byName.emplace(names[i], static_cast<std::uint32_t>(groups.size()));
            if (added)
            {
                groups.push_back({i, 1, true, 0});
                continue;
            }
            NameGroup& group = groups[it->second];
            ++group.count;
            group.same = group.same && SameCoordinates(points[group.first], points[i]);
        }
    }

    const NameGroup* Find(std::string_view name) const
    {
        const auto it = byName.find(name);
        return it == byName.end() ? nullptr : &groups[it->second];
    }

    // Tells each name carried more than once, with all its records.
    void AddDuplicates(const std::vector<SurveyPoint>& points, CompareSide side,
                       std::vector<DuplicateName>& duplicates)
    {
        const std::size_t start = duplicates.size();
        for (NameGroup& group : groups)
            if (group.count > 1)
            {
                group.duplicate = duplicates.size();
                DuplicateName entry;
                entry.side = side;
                entry.name = names[group.first];
                entry.sameCoordinates = group.same;
                entry.records.reserve(group.count);
                duplicates.push_back(std::move(entry));
            }
        if (duplicates.size() == start)
            return;
        for (std::uint32_t i = 0; i < points.size(); ++i)
            if (const NameGroup* group = names[i].empty() ? nullptr : Find(names[i]);
                group && group->count > 1)
                duplicates[group->duplicate].records.push_back(points[i].source);
    }
};

// A tolerance in millimetres, to the micrometre; what is not a length >= 0
// counts as none at all.
double ToleranceMm(double metres)
{
    return metres >= 0 && std::isfinite(metres) ? std::round(metres * 1e6) / 1e3 : 0.0;
}

PointPair MakePair(const SurveyPoint& d, const SurveyPoint& a, std::string name)
{
    PointPair pair;
    pair.name = std::move(name);
    pair.designRecord = d.source;
    pair.asBuiltRecord = a.source;
    // Millimetres of 32 bits: their differences are exact in 64 bits and in a
    // double, and so is each difference in metres read back to millimetres.
    const double dx = static_cast<double>(std::int64_t(a.x) - d.x);
    const double dy = static_cast<double>(std::int64_t(a.y) - d.y);
    pair.dx = dx / 1000.0;
    pair.dy = dy / 1000.0;
    pair.plan = std::hypot(dx, dy) / 1000.0;
    if (d.h && a.h)
        pair.dh = static_cast<double>(std::int64_t(*a.h) - *d.h) / 1000.0;
    return pair;
}

} // namespace

double PointPair::Deviation() const
{
    return std::max(plan, dh ? std::fabs(*dh) : 0.0);
}

std::string PairingName(const std::string& name)
{
    const std::size_t end = name.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

TableComparison ComparePoints(const std::vector<SurveyPoint>& design,
                              const std::vector<SurveyPoint>& asBuilt,
                              const CompareTolerances& tolerances)
{
    TableComparison result;
    result.tolerances = tolerances;
    result.design.points = design.size();
    result.asBuilt.points = asBuilt.size();
    if (design.empty() || asBuilt.empty())
    {
        result.status = design.empty() && asBuilt.empty() ? CompareStatus::NoPointsInEither
                        : design.empty()                  ? CompareStatus::NoPointsInDesign
                                                          : CompareStatus::NoPointsInAsBuilt;
        return result;
    }
    NameIndex designIndex(design);
    NameIndex asBuiltIndex(asBuilt);
    result.design.unnamed = designIndex.unnamed;
    result.asBuilt.unnamed = asBuiltIndex.unnamed;
    designIndex.AddDuplicates(design, CompareSide::Design, result.duplicates);
    asBuiltIndex.AddDuplicates(asBuilt, CompareSide::AsBuilt, result.duplicates);
    for (const DuplicateName& duplicate : result.duplicates)
        if (!duplicate.sameCoordinates)
            ++result.ambiguous;

    bool common = false;
    result.pairs.reserve(std::min(designIndex.groups.size(), asBuiltIndex.groups.size()));
    for (const NameGroup& group : designIndex.groups)
    {
        const std::string& name = designIndex.names[group.first];
        const NameGroup* other = asBuiltIndex.Find(name);
        if (!other)
        {
            result.onlyInDesign.push_back({name, design[group.first].source});
            continue;
        }
        common = true;
        // Twins at different places: which one is meant is not ours to guess.
        if (!group.same || !other->same)
            continue;
        result.pairs.push_back(MakePair(design[group.first], asBuilt[other->first], name));
    }
    for (const NameGroup& group : asBuiltIndex.groups)
        if (!designIndex.Find(asBuiltIndex.names[group.first]))
            result.onlyInAsBuilt.push_back(
                {asBuiltIndex.names[group.first], asBuilt[group.first].source});

    ApplyTolerances(result, tolerances);
    result.status = common ? CompareStatus::Compared : CompareStatus::NoCommonNames;
    return result;
}

void ApplyTolerances(TableComparison& c, const CompareTolerances& tolerances)
{
    c.tolerances = tolerances;
    const double planMm = ToleranceMm(tolerances.plan);
    const double heightMm = ToleranceMm(tolerances.height);
    c.beyond = 0;
    c.withoutHeight = 0;
    for (PointPair& pair : c.pairs)
    {
        // Back to whole millimetres, so a deviation equal to the tolerance
        // is within it however the metres were rounded.
        const double dx = std::round(pair.dx * 1000);
        const double dy = std::round(pair.dy * 1000);
        pair.planBeyond = dx * dx + dy * dy > planMm * planMm;
        pair.heightBeyond = pair.dh && std::fabs(std::round(*pair.dh * 1000)) > heightMm;
        c.beyond += pair.Beyond() ? 1 : 0;
        c.withoutHeight += pair.dh ? 0 : 1;
    }
    // Design record order first, which the stable sort keeps among equals.
    std::sort(c.pairs.begin(), c.pairs.end(), [](const PointPair& a, const PointPair& b) {
        return a.designRecord < b.designRecord;
    });
    std::stable_sort(c.pairs.begin(), c.pairs.end(), [](const PointPair& a, const PointPair& b) {
        if (a.Beyond() != b.Beyond())
            return a.Beyond();
        return a.Deviation() > b.Deviation();
    });
}

TableComparison CompareTables(CTableDoc& design, CTableDoc& asBuilt,
                              const CompareTolerances& tolerances)
{
    const PointTable designPoints = ExtractPoints(design);
    const PointTable asBuiltPoints = ExtractPoints(asBuilt);
    TableComparison result = ComparePoints(designPoints.points, asBuiltPoints.points, tolerances);
    result.design.measurements = designPoints.measurements;
    result.design.noCoordinates = designPoints.noCoordinates;
    result.asBuilt.measurements = asBuiltPoints.measurements;
    result.asBuilt.noCoordinates = asBuiltPoints.noCoordinates;
    return result;
}

} // namespace marvex
