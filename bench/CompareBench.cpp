// A design table against its as-built survey at the file's limit of 65,535
// records each: the pairing alone, other tolerances for pairs made, the
// points taken from the tables and paired, and the whole run as marvex-cli
// does it (both files read).
#include "CompareData.h"
#include "table/TableCompare.h"
#include "table/TableDoc.h"
#include "table/TableFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using namespace marvex;
using namespace marvex::bench;
namespace fs = std::filesystem;

namespace
{

// Writes the points as one binary table file: a buffer of kLineSize bytes per point is filled in
// place, with record i at offset i * kLineSize, and then written to path in a single write.
void WriteTable(const std::string& path, const std::vector<SurveyPoint>& points, bool metres)
{
    std::vector<std::uint8_t> bytes(points.size() * kLineSize);
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        SurveyRecord r{};
        // Each name byte is widened to char16_t and the copy stops at kNameLength; the remaining
        // characters stay zero because r was value-initialised.
        for (std::size_t c = 0; c < points[i].name.size() && c < kNameLength; ++c)
            r.name[c] = static_cast<char16_t>(points[i].name[c]);
        // Millimetres and metres alternate, as tables of mixed origin do.
        r.type =
            SetTypeDigit(SetTypeDigit(SetTypeDigit(0, 1, 2), 2, 2), 4, (i + (metres ? 1 : 0)) % 2);
        // Height, h0 and d0 are set to kEmptyLength, so each record carries only its name, type,
        // X, Y and distH.
        r.height = kEmptyLength;
        r.haX.SetInt(points[i].x);
        r.vY.SetInt(points[i].y);
        // The point's height goes into distH; the optional is dereferenced, so every point needs a
        // height, and MakePoints sets one on each.
        r.distH = *points[i].h;
        r.h0 = kEmptyLength;
        r.d0 = kEmptyLength;
        // The record number passed is the point's index, so the lines are numbered 0 to size - 1
        // in the order of the vector.
        FormatTableLine(r, static_cast<std::uint32_t>(i), bytes.data() + i * kLineSize);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Puts the last comparison's counts beside the time: how many pairs were made, how many were
// marked beyond, and how many points found no partner.
void Report(benchmark::State& state, const TableComparison& result)
{
    state.counters["pairs"] = static_cast<double>(result.pairs.size());
    state.counters["beyond"] = static_cast<double>(result.beyond);
    // MakePoints renames 65 as-built points (i of 999, 1999, … 64999) from P to X. Each of these
    // has no design point of the same name.
    state.counters["missing"] =
        static_cast<double>(result.onlyInDesign.size() + result.onlyInAsBuilt.size());
}

// The points are made once, outside the timed loop, so each iteration times only the pairing of
// 65,535 against 65,535 with default tolerances.
void BM_ComparePoints(benchmark::State& state)
{
    std::vector<SurveyPoint> design;
    std::vector<SurveyPoint> asBuilt;
    MakePoints(design, asBuilt);
    TableComparison result;
    for (auto _ : state)
    {
        // The result is kept outside the loop so Report can read the last iteration's comparison.
        result = ComparePoints(design, asBuilt, {});
        // Passing the pairs' data to DoNotOptimize keeps the compiler from dropping the comparison
        // as unused.
        benchmark::DoNotOptimize(result.pairs.data());
    }
    Report(state, result);
}

// Another tolerance typed into the comparison window: the same pairs marked
// and sorted again, turn about between two tolerances.
void BM_ApplyTolerances(benchmark::State& state)
{
    std::vector<SurveyPoint> design;
    std::vector<SurveyPoint> asBuilt;
    MakePoints(design, asBuilt);
    // The pairing is done once before the loop, so only the re-marking under a new tolerance is
    // timed.
    TableComparison result = ComparePoints(design, asBuilt, {});
    bool tight = false;
    for (auto _ : state)
    {
        // Flipping before each call means odd rounds apply {0.02, 0.02} and even rounds the
        // defaults, so no call repeats the previous tolerance.
        tight = !tight;
        ApplyTolerances(result, tight ? CompareTolerances{0.02, 0.02} : CompareTolerances{});
        benchmark::DoNotOptimize(result.pairs.data());
    }
    // The counters reflect whichever tolerance was applied last, which depends on whether the
    // iteration count was odd or even.
    Report(state, result);
}

// Owns a temporary directory holding the two table files: the constructor writes them and the
// destructor deletes the directory.
struct Files
{
    std::string dir;
    std::string design;
    std::string asBuilt;

    Files()
    {
        // TMPDIR is used when it is set, otherwise /tmp; the process id in the directory name
        // keeps runs going at the same time from sharing files.
        const char* tmp = std::getenv("TMPDIR");
        dir =
            std::string(tmp ? tmp : "/tmp") + "/marvex-compare-bench-" + std::to_string(::getpid());
        fs::create_directories(dir);
        design = dir + "/design.txt";
        asBuilt = dir + "/asbuilt.txt";
        std::vector<SurveyPoint> d;
        std::vector<SurveyPoint> a;
        MakePoints(d, a);
        // The design file is written with metres true and the as-built file with false, so the two
        // files start on opposite unit digits.
        WriteTable(design, d, true);
        WriteTable(asBuilt, a, false);
    }
    ~Files() { fs::remove_all(dir); }
};

void BM_CompareOpenTables(benchmark::State& state)
{
    // The files are written and read once before the loop, so only CompareTables on the open
    // documents is timed.
    const Files files;
    CTableDoc design;
    CTableDoc asBuilt;
    Error error;
    if (!design.OnOpenDocument(files.design, error) ||
        !asBuilt.OnOpenDocument(files.asBuilt, error))
    {
        state.SkipWithError("the tables could not be read");
        return;
    }
    TableComparison result;
    for (auto _ : state)
    {
        result = CompareTables(design, asBuilt, {});
        benchmark::DoNotOptimize(result.pairs.data());
    }
    Report(state, result);
}

// What marvex-cli table compare does before it writes the report.
void BM_CompareFiles(benchmark::State& state)
{
    // The documents are created inside the loop, so each iteration times reading both files as
    // well as the comparison.
    const Files files;
    TableComparison result;
    for (auto _ : state)
    {
        CTableDoc design;
        CTableDoc asBuilt;
        Error error;
        if (!design.OnOpenDocument(files.design, error) ||
            !asBuilt.OnOpenDocument(files.asBuilt, error))
        {
            state.SkipWithError("the tables could not be read");
            return;
        }
        result = CompareTables(design, asBuilt, {});
        benchmark::DoNotOptimize(result.pairs.data());
    }
    Report(state, result);
}

} // namespace

BENCHMARK(BM_ComparePoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyTolerances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareOpenTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareFiles)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
