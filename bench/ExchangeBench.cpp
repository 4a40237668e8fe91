// Points out of a table in every format, and design points into a table:
// the time for 65,535 points (the largest table) and for a quarter and a half
// of that, to show that it grows linearly. Prints one line per format.
#include "exchange/Exchange.h"
#include "table/TableDoc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace marvex;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{

// The best of repeats runs, in seconds; none when a run fails (why says
// why).
std::optional<double> Best(const std::function<bool(std::string&)>& run, int repeats,
                           std::string& why)
{
    // Starts at 1e9 s, so the first successful run always becomes the best.
    double best = 1e9;
    for (int i = 0; i < repeats; ++i)
    {
        const auto start = Clock::now();
        // Stops at the first failing run; run has then put its reason in why.
        if (!run(why))
            return std::nullopt;
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Formats that keep their CRS; the others (CSV, LandXML, DXF) refuse
// --crs on import, having nothing to reproject from.
bool KeepsCrs(PointFormat format)
{
    // Only these four formats get the export's CRS passed back on import.
    return format == PointFormat::GeoPackage || format == PointFormat::Shapefile ||
           format == PointFormat::GeoJson || format == PointFormat::Kml;
}

// Makes count points with distinct names. X steps by 1731 mm and Y by 977 mm, and every third code
// is 22000. For i = 65534, x is 713439354, which still fits in int32.
std::vector<SurveyPoint> MakePoints(std::size_t count)
{
    std::vector<SurveyPoint> points(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        SurveyPoint& p = points[i];
        p.name = "P" + std::to_string(i);
        p.code = i % 3 ? "22010" : "22000";
        // The note holds non-ASCII text, so each format's handling of UTF-8 is part of what is
        // timed.
        p.note = "точка " + std::to_string(i);
        p.x = static_cast<std::int32_t>(600000000 + i * 1731);
        p.y = static_cast<std::int32_t>(400000000 + i * 977);
        p.h = static_cast<std::int32_t>(150000 + i % 5000);
        p.source = i + 1;
    }
    return points;
}

} // namespace

int main()
{
    // The process id in the directory name keeps parallel runs from overwriting each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("marvex-exchange-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The three sizes are a quarter, a half and the whole of the table's record limit.
    const std::size_t sizes[] = {16384, 32768, CTableDoc::kMaxRecords};
    struct Format
    {
        PointFormat format;
        const char* file;
    } const formats[] = {
        {PointFormat::Csv, "p.csv"},         {PointFormat::LandXml, "p.xml"},
        {PointFormat::Dxf, "p.dxf"},         {PointFormat::GeoPackage, "p.gpkg"},
        {PointFormat::Shapefile, "p.shp"},   {PointFormat::GeoJson, "p.geojson"},
        {PointFormat::Kml, "p.kml"},
    };
    std::printf("%-15s %-8s %12s %12s %12s   (seconds; points: 16384 32768 65535)\n", "format",
                "what", "16384", "32768", "65535");
    // A case that fails is told on stderr with its reason, and has no
    // figure: the run then exits 1.
    int failures = 0;
    for (const Format& f : formats)
    {
        // An empty optional marks a size whose export or import failed; its row is then not
        // printed.
        std::optional<double> exportTimes[3], importTimes[3];
        for (int s = 0; s < 3; ++s)
        {
            std::vector<RowProblem> problems;
            CTableDoc doc;
            BuildTable(MakePoints(sizes[s]), doc, problems);
            ExportOptions options;
            options.format = f.format;
            // Every format is exported with the same CRS; on import it is passed back only where
            // KeepsCrs allows.
            options.crs = "EPSG:32637";
            const fs::path out = dir / f.file;
            auto failed = [&](const char* what, const std::string& why) {
                std::fprintf(stderr, "exchange_bench: %s %s, %zu points: %s\n",
                             PointFormatName(f.format), what, sizes[s], why.c_str());
                ++failures;
            };
            std::string why;
            exportTimes[s] = Best(
                [&](std::string& error) {
                    // The file is removed before each export, so every repeat writes from nothing.
                    fs::remove(out);
                    ExportReport report;
                    PointsError failure;
                    const bool ok = ExportTable(doc, out, options, report, failure);
                    // The error text is taken on every run but is only used when ok is false.
                    error = OneLine(failure);
                    return ok;
                },
                3, why);
            if (!exportTimes[s])
            {
                failed("export", why);
                // A failed export also counts its import as a failure, so both rows are reported
                // on stderr and neither is printed.
                failed("import", "nothing to import, the export failed");
                continue;
            }
            ImportOptions in;
            if (KeepsCrs(f.format))
                in.crs = options.crs;
            importTimes[s] = Best(
                [&](std::string& error) {
                    ImportResult result;
                    CTableDoc table;
                    std::vector<RowProblem> built;
                    PointsError failure;
                    if (!ImportPointsFile(out, in, result, failure))
                    {
                        error = OneLine(failure);
                        return false;
                    }
                    // Warnings are allowed; any row left out for a real problem fails the import
                    // case.
                    for (const RowProblem& problem : result.problems)
                        if (!problem.warning)
                        {
                            error = "rows left out, the first: " + problem.reason;
                            return false;
                        }
                    // The round trip must rebuild exactly as many records as were exported, so a
                    // format that silently drops points fails rather than timing less work.
                    if (!BuildTable(result.points, table, built) ||
                        table.GetRecordCount() != sizes[s])
                    {
                        error = std::to_string(table.GetRecordCount()) + " records built";
                        return false;
                    }
                    return true;
                },
                3, why);
            if (!importTimes[s])
                failed("import", why);
        }
        // A row is printed only when all three sizes produced a time, so the growth across sizes
        // can be read from one line.
        auto row = [&](const char* what, const std::optional<double> (&times)[3]) {
            if (times[0] && times[1] && times[2])
                std::printf("%-15s %-8s %12.3f %12.3f %12.3f\n", PointFormatName(f.format), what,
                            *times[0], *times[1], *times[2]);
        };
        row("export", exportTimes);
        row("import", importTimes);
    }
    fs::remove_all(dir);
    // A nonzero exit reports that at least one case failed, even though the other rows were
    // printed.
    return failures ? 1 : 0;
}
