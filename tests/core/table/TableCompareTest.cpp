/*
 * Tests the comparison of a design point table with an as-built one. ComparePoints pairs
 * SurveyPoints by name and takes as-built minus design differences in metres from millimetre
 * coordinates. It marks each pair beyond the plan or height tolerance, lists the points found on
 * one side only and reports repeated names. ApplyTolerances re-marks an existing result,
 * CompareTables starts from loaded CTableDoc objects, and the verdict functions turn results into
 * text. The helpers build numbered inputs and flatten each result into strings, so one EXPECT_EQ
 * checks a whole list, order included.
 */
#include "table/TableCompare.h"
#include "SimProcess.h"
#include "TableTestUtil.h"
#include "base/TextCodec.h"
#include "res/ErrorText.h"
#include "table/CompareVerdict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace marvex
{
namespace
{

// Coordinates and height are in millimetres. A height left out means the point has none, and
// record 0 means Numbered assigns the record later.
SurveyPoint P(const std::string& name, std::int32_t x, std::int32_t y,
              std::optional<std::int32_t> h = std::nullopt, std::size_t record = 0)
{
    SurveyPoint p;
    p.name = name;
    p.x = x;
    p.y = y;
    p.h = h;
    p.source = record;
    return p;
}

// Record numbers as a table would give them: 1, 2, 3 ... unless set.
std::vector<SurveyPoint> Numbered(std::vector<SurveyPoint> points)
{
    // Only a source of 0 is replaced, so a record given explicitly to P survives. The others get
    // their position plus one, so three unnumbered points become records 1, 2 and 3.
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].source == 0)
            points[i].source = i + 1;
    return points;
}

// A pair as "name:design-record:as-built-record" and what is beyond
// ("+plan", "+h"), or "-h" when no height was compared.
std::vector<std::string> PairTexts(const TableComparison& c)
{
    // The suffixes always come in the order +plan, +h, -h. So "OVER:2:2+plan" is design record 2
    // paired with as-built record 2, beyond in plan, with a height compared.
    std::vector<std::string> texts;
    for (const PointPair& p : c.pairs)
        texts.push_back(p.name + ":" + std::to_string(p.designRecord) + ":" +
                        std::to_string(p.asBuiltRecord) + (p.planBeyond ? "+plan" : "") +
                        (p.heightBeyond ? "+h" : "") + (p.dh ? "" : "-h"));
    return texts;
}

// Each lone point becomes "name:record", in the order the result lists them.
std::vector<std::string> LoneTexts(const std::vector<LonePoint>& points)
{
    std::vector<std::string> texts;
    for (const LonePoint& p : points)
        texts.push_back(p.name + ":" + std::to_string(p.record));
    return texts;
}

// "design|as-built:name:records:same|apart"
std::vector<std::string> DuplicateTexts(const TableComparison& c)
{
    // Records are joined with commas in the order the result holds them. For example,
    // "design:A:1,3:apart" is the name A at design records 1 and 3 with differing coordinates.
    std::vector<std::string> texts;
    for (const DuplicateName& d : c.duplicates)
    {
        std::string records;
        for (const std::size_t r : d.records)
            records += (records.empty() ? "" : ",") + std::to_string(r);
        texts.push_back(std::string(d.side == CompareSide::Design ? "design" : "as-built") + ":" +
                        d.name + ":" + records + ":" + (d.sameCoordinates ? "same" : "apart"));
    }
    return texts;
}

// Each case passes through ComparePoints. The test then checks the status, the pairs in result
// order, both lone lists, the duplicates, AllWithin, the point counts and the summary counters.
TEST(TableCompare, PairsByNameAndTellsWhatIsOff)
{
    using V = std::vector<std::string>;
    const CompareTolerances standard; // 0.05 m, 0.05 m
    // The expected pair lists are in the order the result sorts them, not in input order. For
    // example, "OVER" at 30/-41 mm lies about 0.0508 m off and is beyond, so it leads. "ON" at
    // 30/-40 mm is exactly hypot(0.03, 0.04) = 0.05 m and stays within.
    struct Case
    {
        const char* what;
        std::vector<SurveyPoint> design, asBuilt;
        CompareTolerances tolerances;
        CompareStatus status;
        V pairs, onlyInDesign, onlyInAsBuilt, duplicates;
        // As the cases show, AllWithin is false for any beyond pair, lone point, ambiguous name or
        // status other than Compared. It stays true when heights went uncompared, when twins share
        // coordinates and when only blank names are left over.
        bool allWithin;
    } cases[] = {
        {"exact pairs, as-built in another order",
         {P("A", 1000, 2000, 300), P("B", -5000, 7000, 0)},
         {P("B", -5000, 7000, 0), P("A", 1000, 2000, 300)},
         standard,
         CompareStatus::Compared,
         {"A:1:2", "B:2:1"},
         {},
         {},
         {},
         true},
        {"a plan distance of exactly the tolerance is within it, a millimetre more is not",
         {P("ON", 0, 0, 0), P("OVER", 0, 0, 0)},
         {P("ON", 30, -40, 0), P("OVER", 30, -41, 0)},
         standard,
         CompareStatus::Compared,
         {"OVER:2:2+plan", "ON:1:1"},
         {},
         {},
         {},
         false},
        {"beyond in height only, either sign",
         {P("UP", 0, 0, 1000), P("DOWN", 0, 0, 1000), P("EDGE", 0, 0, 1000)},
         {P("UP", 0, 0, 1051), P("DOWN", 0, 0, 940), P("EDGE", 0, 0, 950)},
         standard,
         CompareStatus::Compared,
         {"DOWN:2:2+h", "UP:1:1+h", "EDGE:3:3"},
         {},
         {},
         {},
         false},
        {"plan and height tolerances apart",
         {P("A", 0, 0, 0)},
         {P("A", 100, 0, 100)},
         {0.2, 0.05},
         CompareStatus::Compared,
         {"A:1:1+h"},
         {},
         {},
         {},
         false},
        {"a tolerance of 0 takes only the exact point",
         {P("A", 0, 0, 0), P("B", 0, 0, 0)},
         {P("A", 0, 0, 0), P("B", 0, 1, 0)},
         {0, 0},
         CompareStatus::Compared,
         {"B:2:2+plan", "A:1:1"},
         {},
         {},
         {},
         false},
        {"missing on either side",
         {P("A", 0, 0), P("B", 0, 0), P("C", 0, 0)},
         {P("D", 0, 0), P("A", 0, 0)},
         standard,
         CompareStatus::Compared,
         {"A:1:2-h"},
         {"B:2", "C:3"},
         {"D:1"},
         {},
         false},
        {"no H on one side: the height is not compared, and that alone fails nothing",
         {P("A", 0, 0, 100), P("B", 0, 0)},
         {P("A", 0, 0), P("B", 0, 0, 5000)},
         standard,
         CompareStatus::Compared,
         {"A:1:1-h", "B:2:2-h"},
         {},
         {},
         {},
         true},
        {"twins at one place are one point; the first record stands for it",
         {P("A", 0, 0, 0), P("B", 0, 0, 0)},
         {P("A", 10, 10, 0), P("B", 0, 0, 0), P("A", 10, 10, 0)},
         standard,
         CompareStatus::Compared,
         {"A:1:1", "B:2:2"},
         {},
         {},
         {"as-built:A:1,3:same"},
         true},
        {"twins at different places are compared with nothing",
         {P("A", 0, 0, 0), P("B", 0, 0, 0), P("A", 0, 0, 1), P("C", 0, 0, 0)},
         {P("A", 0, 0, 0), P("B", 0, 0, 0), P("C", 0, 0, 0), P("C", 5, 0, 0)},
         standard,
         CompareStatus::Compared,
         {"B:2:2"},
         {},
         {},
         {"design:A:1,3:apart", "as-built:C:3,4:apart"},
         false},
        {"the only common name is ambiguous: compared, with no pair",
         {P("A", 0, 0), P("A", 1, 0)},
         {P("A", 0, 0)},
         standard,
         CompareStatus::Compared,
         {},
         {},
         {},
         {"design:A:1,2:apart"},
         false},
        {"trailing blanks do not count, leading ones and case do",
         {P("P1  ", 0, 0), P(" P2", 0, 0), P("p3", 0, 0), P("Т4", 0, 0)},
         {P("P1", 0, 0), P("P2", 0, 0), P("P3", 0, 0), P("т4", 0, 0)},
         standard,
         CompareStatus::Compared,
         {"P1:1:1-h"},
         {" P2:2", "p3:3", "Т4:4"},
         {"P2:2", "P3:3", "т4:4"},
         {},
         false},
        {"blank names are no names: never paired, never twins",
         {P("", 0, 0), P("  ", 5, 5), P("A", 0, 0)},
         {P(" ", 9, 9), P("A", 0, 0)},
         standard,
         CompareStatus::Compared,
         {"A:3:2-h"},
         {},
         {},
         {},
         true},
        {"no name in common",
         {P("A", 0, 0), P("B", 0, 0)},
         {P("C", 0, 0)},
         standard,
         CompareStatus::NoCommonNames,
         {},
         {"A:1", "B:2"},
         {"C:1"},
         {},
         false},
        {"no name in common when all are blank",
         {P(" ", 0, 0)},
         {P("", 0, 0)},
         standard,
         CompareStatus::NoCommonNames,
         {},
         {},
         {},
         {},
         false},
        {"no points in the design",
         {},
         {P("A", 0, 0)},
         standard,
         CompareStatus::NoPointsInDesign,
         {},
         {},
         {},
         {},
         false},
        {"no points in the as-built",
         {P("A", 0, 0)},
         {},
         standard,
         CompareStatus::NoPointsInAsBuilt,
         {},
         {},
         {},
         {},
         false},
        {"no points at all",
         {},
         {},
         standard,
         CompareStatus::NoPointsInEither,
         {},
         {},
         {},
         {},
         false},
    };
    // SCOPED_TRACE attaches the case text to every failure inside the loop, so a failure names the
    // case that broke.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Numbered runs here so the cases can list points without records. Record numbers then
        // follow list position, as the "A:1:2" texts expect.
        const TableComparison r =
            ComparePoints(Numbered(c.design), Numbered(c.asBuilt), c.tolerances);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(PairTexts(r), c.pairs);
        EXPECT_EQ(LoneTexts(r.onlyInDesign), c.onlyInDesign);
        EXPECT_EQ(LoneTexts(r.onlyInAsBuilt), c.onlyInAsBuilt);
        EXPECT_EQ(DuplicateTexts(r), c.duplicates);
        EXPECT_EQ(r.AllWithin(), c.allWithin);
        // Every input point counts toward points, including blank-named ones and both members of a
        // twin pair.
        EXPECT_EQ(r.design.points, c.design.size());
        EXPECT_EQ(r.asBuilt.points, c.asBuilt.size());
        // The three counters are recomputed from the per-item flags, so the totals in the result
        // must agree with them. ambiguous counts only the duplicates whose coordinates differ, not
        // those marked same.
        std::size_t beyond = 0, withoutHeight = 0, ambiguous = 0;
        for (const PointPair& p : r.pairs)
        {
            // Beyond() is a bool, so it adds 0 or 1.
            beyond += p.Beyond();
            withoutHeight += !p.dh;
        }
        for (const DuplicateName& d : r.duplicates)
            ambiguous += !d.sameCoordinates;
        EXPECT_EQ(r.beyond, beyond);
        EXPECT_EQ(r.withoutHeight, withoutHeight);
        EXPECT_EQ(r.ambiguous, ambiguous);
    }
}

// Each difference is taken as-built minus design. For example, dy is -2147483012 - (-2147483000) =
// -12 mm = -0.012 m, and dh is 20 - (-5) = 25 mm = 0.025 m.
TEST(TableCompare, DifferencesAreAsBuiltMinusDesignInMetres)
{
    // Near the largest coordinates a table holds: a millimetre stays one.
    const TableComparison r = ComparePoints({P("A", 2147483000, -2147483000, -5, 1)},
                                            {P("A", 2147483001, -2147483012, 20, 1)}, {});
    ASSERT_EQ(r.pairs.size(), 1u);
    const PointPair& p = r.pairs[0];
    EXPECT_DOUBLE_EQ(p.dx, 0.001);
    EXPECT_DOUBLE_EQ(p.dy, -0.012);
    ASSERT_TRUE(p.dh);
    EXPECT_DOUBLE_EQ(*p.dh, 0.025);
    EXPECT_DOUBLE_EQ(p.plan, std::hypot(0.001, 0.012));
    // The plan distance here is about 0.0120 m and the height difference 0.025 m. Deviation
    // returns the larger of the two, 0.025.
    EXPECT_DOUBLE_EQ(p.Deviation(), 0.025);

    // Across the whole range of 32-bit millimetres nothing overflows.
    const TableComparison far = ComparePoints({P("F", -2147483000, -2147483000, -2147483000, 1)},
                                              {P("F", 2147483000, 2147483000, 2147483000, 1)}, {});
    ASSERT_EQ(far.pairs.size(), 1u);
    EXPECT_DOUBLE_EQ(far.pairs[0].dx, 4294966.0);
    EXPECT_DOUBLE_EQ(far.pairs[0].plan, std::hypot(4294966.0, 4294966.0));
    EXPECT_TRUE(far.pairs[0].planBeyond);
    EXPECT_TRUE(far.pairs[0].heightBeyond);
}

// The pairs beyond a tolerance lead; each group by its larger deviation, plan
// or height; equal ones in design order.
TEST(TableCompare, SortsTheWorstFirst)
{
    // With the default tolerance of 0.05 m, only H70 (dh 0.070) and PLAN60 (plan 0.060) are
    // beyond, and H70 leads on its larger deviation. The within pairs follow in order of
    // deviation: NOH 0.048, PLAN40H45 0.045 (the larger of 0.040 and 0.045), the tied TIE1 and
    // TIE2 at 0.020 in design order, then SMALL at 0.001.
    const std::vector<SurveyPoint> design = Numbered({
        P("SMALL", 0, 0, 0),
        P("TIE1", 0, 0, 0),
        P("PLAN60", 0, 0, 0),
        P("H70", 0, 0, 0),
        P("TIE2", 0, 0, 0),
        P("PLAN40H45", 0, 0, 0),
        P("NOH", 0, 0),
    });
    // The as-built list is shuffled, so the result order can only come from the deviations and the
    // design records.
    const std::vector<SurveyPoint> asBuilt = Numbered({
        P("NOH", 0, 48),
        P("TIE2", 20, 0, 0),
        P("H70", 0, 0, -70),
        P("PLAN60", 60, 0, 0),
        P("PLAN40H45", 40, 0, 45),
        P("TIE1", 0, 20, 0),
        P("SMALL", 1, 0, 0),
    });
    const TableComparison r = ComparePoints(design, asBuilt, {});
    std::vector<std::string> names;
    for (const PointPair& p : r.pairs)
        names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"H70", "PLAN60", "NOH", "PLAN40H45", "TIE1", "TIE2",
                                               "SMALL"}));
}

// Other tolerances given after the comparison mark and sort the pairs as a
// comparison made with them does, boundaries included.
TEST(TableCompare, OtherTolerancesAfterwardsEqualAComparisonMadeWithThem)
{
    std::vector<SurveyPoint> design;
    std::vector<SurveyPoint> asBuilt;
    // A fixed seed makes the 400 points identical on every run.
    unsigned seed = 7;
    auto next = [&seed](int span) {
        // This is a linear congruential step. Unsigned arithmetic wraps modulo 2^32, which the
        // language defines.
        seed = seed * 1103515245u + 12345u;
        // The step drops the low 8 bits, reduces the rest into [0, span) and shifts it down by
        // span/2. For span 200 the result runs from -100 to 99.
        return static_cast<std::int32_t>((seed >> 8) % static_cast<unsigned>(span)) - span / 2;
    };
    for (int i = 0; i < 400; ++i)
    {
        const std::string name = "P" + std::to_string(i);
        const std::int32_t x = 6'000'000 + next(100000);
        const std::int32_t y = next(100000);
        // Every fifth point (i % 5 == 0) has no height, so it lands in withoutHeight.
        design.push_back(
            P(name, x, y, i % 5 ? std::optional<std::int32_t>(next(5000)) : std::nullopt));
        // Whole millimetres that land on the tolerances below: 3-4-5 and 30-40-50.
        const int kind = i % 4;
        const std::int32_t dx = kind == 0 ? 30 : kind == 1 ? 3 : next(200);
        const std::int32_t dy = kind == 0 ? 40 : kind == 1 ? 4 : next(200);
        // The height changes only when the design point has one, by -60 to 59 mm, so pairs without
        // a height stay without one.
        asBuilt.push_back(
            P(name, x + dx, y + dy,
              design.back().h ? std::optional(*design.back().h + next(120)) : std::nullopt));
    }
    design = Numbered(design);
    asBuilt = Numbered(asBuilt);
    // The list holds the exact boundaries 0.05 and 0.005, 0.0049 just below 5 mm, zero, a zero
    // height tolerance and a negative plan tolerance. Each entry is tried as first and as wanted,
    // which includes applying the same tolerances twice.
    const CompareTolerances cases[] = {{0.05, 0.05}, {0.005, 0.005}, {0.0049, 0.03}, {0.0, 0.0},
                                       {1.0, 1.0},   {0.05, 0.0},    {-1.0, 0.02}};
    for (const CompareTolerances& wanted : cases)
        for (const CompareTolerances& first : cases)
        {
            SCOPED_TRACE(std::to_string(first.plan) + "/" + std::to_string(first.height) +
                         " then " + std::to_string(wanted.plan) + "/" +
                         std::to_string(wanted.height));
            // Pair texts carry the +plan and +h flags in sorted order. So equal texts mean the
            // marks and the order agree.
            const TableComparison direct = ComparePoints(design, asBuilt, wanted);
            TableComparison later = ComparePoints(design, asBuilt, first);
            ApplyTolerances(later, wanted);
            EXPECT_EQ(PairTexts(later), PairTexts(direct));
            EXPECT_EQ(later.beyond, direct.beyond);
            EXPECT_EQ(later.withoutHeight, direct.withoutHeight);
            EXPECT_EQ(later.AllWithin(), direct.AllWithin());
            // The result keeps the tolerances applied last, not the ones it was made with.
            EXPECT_EQ(later.tolerances.plan, wanted.plan);
        }
    // The boundary itself: 5 mm off at a 5 mm tolerance is within, at 4.9 mm beyond.
    TableComparison c = ComparePoints(design, asBuilt, {0.005, 1});
    EXPECT_FALSE(c.pairs.back().Beyond());
    ApplyTolerances(c, {0.0049, 1});
    std::size_t atFive = 0;
    // Exactly the kind 1 pairs (i % 4 == 1) have their plan difference at 5 mm, and 400 points
    // give 100 of them. At 4.9 mm each must now be beyond.
    for (const PointPair& p : c.pairs)
        if (p.plan == 0.005)
        {
            ++atFive;
            EXPECT_TRUE(p.planBeyond) << p.name;
        }
    EXPECT_GE(atFive, 100u);
}

// The words both front ends show: the verdict of each kind of result, and a
// pair's and a twin's own.
TEST(TableCompare, VerdictsSayWhatCameOut)
{
    // Two points a tenth of a metre apart. As both sides they pair exactly, giving the all-within
    // verdict with 2 pairs.
    const std::vector<SurveyPoint> some = Numbered({P("A", 0, 0, 0), P("B", 100, 0, 0)});
    // The last case gives each count once. Its pairs are A and B. A is beyond by 900 mm in height,
    // and B has no design height. C is only in the design and E only in the as-built. D is
    // ambiguous because its two design records differ.
    const struct
    {
        std::vector<SurveyPoint> design;
        std::vector<SurveyPoint> asBuilt;
        std::u16string verdict;
    } cases[] = {
        {{}, some, u"в проекте нет записей координат с X и Y: сравнивать не с чем"},
        {some, {}, u"в исполнительной таблице нет записей координат с X и Y: сравнивать нечего"},
        {{}, {}, u"ни в одной из таблиц нет записей координат с X и Y"},
        {some, Numbered({P("C", 0, 0)}),
         u"у таблиц нет ни одного общего имени точки: проверьте, те ли таблицы сравниваются"},
        {some, some, u"все пары в допуске, пар: 2"},
        {Numbered({P("A", 0, 0, 0), P("B", 0, 0), P("C", 0, 0), P("D", 0, 0), P("D", 9, 9)}),
         Numbered({P("A", 0, 0, 900), P("B", 0, 0, 0), P("D", 0, 0), P("E", 0, 0)}),
         u"пар: 2, вне допуска: 1; только в проекте: 1; только в исполнительной: 1; "
         u"неоднозначных имён: 1; без сравнения высоты: 1"},
    };
    // {} gives the default tolerances, so only the inputs set the verdict.
    for (const auto& c : cases)
        EXPECT_EQ(ToUtf8(CompareVerdict(ComparePoints(c.design, c.asBuilt, {}))),
                  ToUtf8(c.verdict));

    // A default PointPair has neither beyond flag set. The four combinations of the two flags each
    // give their own text.
    PointPair pair;
    EXPECT_EQ(ToUtf8(PairVerdict(pair)), "в допуске");
    pair.planBeyond = true;
    EXPECT_EQ(ToUtf8(PairVerdict(pair)), "вне допуска в плане");
    pair.heightBeyond = true;
    EXPECT_EQ(ToUtf8(PairVerdict(pair)), "вне допуска в плане и по высоте");
    pair.planBeyond = false;
    EXPECT_EQ(ToUtf8(PairVerdict(pair)), "вне допуска по высоте");
    // The fields follow the order side, name, records, sameCoordinates. With the same coordinates
    // the verdict names the first record, 4, as the one compared.
    EXPECT_EQ(ToUtf8(DuplicateVerdict({CompareSide::Design, "D", {4, 9}, true})),
              "координаты совпадают, сравнивается запись 4");
    EXPECT_EQ(ToUtf8(DuplicateVerdict({CompareSide::AsBuilt, "D", {4, 9}, false})),
              "координаты разные, имя не сравнивается");
}

// From table files: millimetre and metre records mixed in each table,
// measurements and records without coordinates counted and left out.
TEST(TableCompare, TablesInMillimetresAndMetresCompareAlike)
{
    using test::Line;
    // A type ending "10" holds metres and "00" holds millimetres, so A and B of the design sit at
    // the same place in different units. ST1 counts as a measurement. C has an X but no Y, so it
    // is no point.
    const std::string dir = test::MakeTempDir("compare-units");
    const std::string design =
        Line("0", "A", "22010", "", "", "5234.120", "8120.455", "140.250", "", "") +
        Line("1", "B", "22000", "", "", "5234120", "8120455", "140250", "", "") +
        Line("2", "ST1", "21000", "", "1500",
             "+ 12\xF8"
             "05`09\"",
             "", "15000", "", "") +
        Line("3", "C", "22010", "", "", "1.000", "", "", "", "");
    // As-built B is 30 mm east and 40 mm south of design B, giving exactly 0.05 m in plan.
    // As-built A is 40 mm higher than design A.
    const std::string asBuilt =
        Line("0", "B", "22010", "", "", "5234.150", "8120.415", "140.250", "", "") +
        Line("1", "A", "22000", "", "", "5234120", "8120455", "140290", "", "") +
        Line("2", "C", "22000", "", "", "1000", "2000", "", "", "");
    const std::string designPath = dir + "/design.txt";
    const std::string asBuiltPath = dir + "/asbuilt.txt";
    // The strings are written byte for byte, as a file from disk would hold them.
    test::WriteFile(designPath, {design.begin(), design.end()});
    test::WriteFile(asBuiltPath, {asBuilt.begin(), asBuilt.end()});
    CTableDoc designDoc;
    CTableDoc asBuiltDoc;
    Error error;
    // On failure the error is formatted for the assertion message.
    ASSERT_TRUE(designDoc.OnOpenDocument(designPath, error)) << ToUtf8(FormatError(error));
    ASSERT_TRUE(asBuiltDoc.OnOpenDocument(asBuiltPath, error)) << ToUtf8(FormatError(error));

    // Records are numbered by line in each file: design A=1, B=2; as-built B=1, A=2, C=3. B leads
    // because its 0.050 m deviation is larger than A's 0.040 m.
    const TableComparison r = CompareTables(designDoc, asBuiltDoc, {});
    EXPECT_EQ(r.status, CompareStatus::Compared);
    EXPECT_EQ(PairTexts(r), (std::vector<std::string>{"B:2:1", "A:1:2"}));
    ASSERT_EQ(r.pairs.size(), 2u);
    EXPECT_DOUBLE_EQ(r.pairs[0].dx, 0.030);
    EXPECT_DOUBLE_EQ(r.pairs[0].dy, -0.040);
    EXPECT_DOUBLE_EQ(r.pairs[0].plan, 0.050);
    EXPECT_DOUBLE_EQ(*r.pairs[0].dh, 0.0);
    EXPECT_FALSE(r.pairs[0].Beyond()) << "exactly the tolerance";
    EXPECT_DOUBLE_EQ(r.pairs[1].dx, 0.0);
    EXPECT_DOUBLE_EQ(*r.pairs[1].dh, 0.040);
    EXPECT_EQ(LoneTexts(r.onlyInAsBuilt), (std::vector<std::string>{"C:3"}));
    EXPECT_TRUE(r.onlyInDesign.empty()) << "C of the design has no Y: no point";
    EXPECT_EQ(r.design.points, 2u);
    EXPECT_EQ(r.design.measurements, 1u);
    EXPECT_EQ(r.design.noCoordinates, 1u);
    EXPECT_EQ(r.asBuilt.points, 3u);
    EXPECT_EQ(r.asBuilt.measurements, 0u);
    std::filesystem::remove_all(dir);
}

// Names set in the grid may keep blanks at their end; the file reader drops
// them, the comparison drops them whatever the source.
TEST(TableCompare, NamesFromTheGridPairWithNamesFromAFile)
{
    // The design name holds three trailing blanks and the rest of the 16-character buffer is zero.
    // The as-built name is bare.
    CTableDoc design;
    ASSERT_TRUE(design.OnNewDocument());
    const char16_t name[16] = u"P7   ";
    design.SetField(FIELD_NAME, name, 16);
    const std::int32_t x = 1000, y = 2000;
    design.SetField(FIELD_X, &x, sizeof x);
    design.SetField(FIELD_Y, &y, sizeof y);
    CTableDoc asBuilt;
    ASSERT_TRUE(asBuilt.OnNewDocument());
    const char16_t other[16] = u"P7";
    asBuilt.SetField(FIELD_NAME, other, 16);
    asBuilt.SetField(FIELD_X, &x, sizeof x);
    asBuilt.SetField(FIELD_Y, &y, sizeof y);
    // Both new records keep a height of 0, so a height is compared. The expected text therefore
    // has no -h, and a deviation of zero makes AllWithin true.
    const TableComparison r = CompareTables(design, asBuilt, {});
    EXPECT_EQ(PairTexts(r), (std::vector<std::string>{"P7:1:1"}));
    EXPECT_TRUE(r.AllWithin());
}

} // namespace
} // namespace marvex
