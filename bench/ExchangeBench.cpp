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
#include <string>
#include <vector>

#include <unistd.h>

using namespace marvex;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{

double Best(const std::function<bool()>& run, int repeats)
{
    double best = 1e9;
    for (int i = 0; i < repeats; ++i)
    {
        const auto start = Clock::now();
        if (!run())
            return -1;
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

std::vector<SurveyPoint> MakePoints(std::size_t count)
{
    std::vector<SurveyPoint> points(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        SurveyPoint& p = points[i];
        p.name = "P" + std::to_string(i);
        p.code = i % 3 ? "22010" : "22000";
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
    const fs::path dir = fs::temp_directory_path() / ("marvex-exchange-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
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
    int failures = 0;
    for (const Format& f : formats)
    {
        double exportTimes[3], importTimes[3];
        for (int s = 0; s < 3; ++s)
        {
            std::vector<RowProblem> problems;
            CTableDoc doc;
            BuildTable(MakePoints(sizes[s]), doc, problems);
            ExportOptions options;
            options.format = f.format;
            options.crs = "EPSG:32637";
            const fs::path out = dir / f.file;
            std::string error;
            exportTimes[s] = Best(
                [&] {
                    fs::remove(out);
                    ExportReport report;
                    if (ExportTable(doc, out, options, report, error))
                        return true;
                    std::fprintf(stderr, "%s\n", error.c_str());
                    return false;
                },
                3);
            ImportOptions in;
            in.crs = options.crs;
            // These keep no CRS: the import is told the one they were written in.
            if (f.format == PointFormat::Csv || f.format == PointFormat::LandXml ||
                f.format == PointFormat::Dxf)
                in.sourceCrs = options.crs;
            importTimes[s] = Best(
                [&] {
                    ImportResult result;
                    CTableDoc table;
                    std::vector<RowProblem> built;
                    if (ImportPointsFile(out, in, result, error) &&
                        BuildTable(result.points, table, built))
                        return true;
                    std::fprintf(stderr, "%s\n", error.c_str());
                    return false;
                },
                3);
            failures += exportTimes[s] < 0 || importTimes[s] < 0;
        }
        std::printf("%-15s %-8s %12.3f %12.3f %12.3f\n", PointFormatName(f.format), "export",
                    exportTimes[0], exportTimes[1], exportTimes[2]);
        std::printf("%-15s %-8s %12.3f %12.3f %12.3f\n", PointFormatName(f.format), "import",
                    importTimes[0], importTimes[1], importTimes[2]);
    }
    fs::remove_all(dir);
    return failures ? 1 : 0;
}
