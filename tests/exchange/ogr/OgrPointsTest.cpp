/*
 * Tests the export and import of survey point tables in DXF, GeoPackage, Shapefile, GeoJSON and
 * KML through WriteOgrPoints, ReadOgrPoints and CheckCrs. The results are checked against tools
 * that read the files on their own: ogrinfo, PROJ's cs2cs and the ezdxf Python library, each run
 * as a child process through test::Run. The OgrPoints fixture gives each test a fresh folder named
 * after it and removes it afterwards, so a listing of that folder shows exactly what an export
 * left behind. Table coordinates are whole millimetres, X the northing and Y the easting, while
 * the files hold metres with the easting first; most checks therefore divide by 1000 and swap.
 * StderrCapture and GeoJsonToStdout point descriptors 2 and 1 at files for a stretch and must put
 * them back before the captured text is read.
 */
#include "exchange/OgrPoints.h"

#include <cpl_conv.h>

#include "../FrontEndNames.h"
#include "Process.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;
using test::FrontEndNames;

// The Debian interpreter, which has python3-ezdxf; the one first on PATH
// may be another.
constexpr const char* kPython = "/usr/bin/python3";

// Builds a SurveyPoint field by field; x, y and h are whole millimetres (the checks below divide
// them by 1000 to compare with metres), and source is the row number, which reads report from 1
// for the first feature.
SurveyPoint Make(std::string name, std::string code, std::int32_t x, std::int32_t y,
                 std::optional<std::int32_t> h, std::string note, std::size_t source)
{
    SurveyPoint p;
    p.name = std::move(name);
    p.code = std::move(code);
    p.x = x;
    p.y = y;
    p.h = h;
    p.note = std::move(note);
    p.source = source;
    return p;
}

// X (the northing) and Y (the easting) differ in every point, so that a swap
// shows; one point is negative, one has no H, one has a Cyrillic name, one
// the characters a style string or a label escapes.
PointTable Sample()
{
    PointTable table;
    // Worked numbers: X 2012345678 and Y 412345678 are 2012345.678 m north and 412345.678 m east,
    // and H 123456 is 123.456 m; the DXF, ogrinfo and locale checks look for these exact decimals.
    // The last point's H of 0 is a height of zero, not a missing one.
    table.points = {
        Make("Пункт1", "22010", 2012345678, 412345678, 123456, "репер на стене", 1),
        Make("17", "22011", -1234567, 2345, -5001, "", 2),
        Make("NoH", "22010", 1001, 2002, std::nullopt, "без высоты", 3),
        Make("q\"u\\ x", "22012", 50, 60, 0, "", 4),
    };
    return table;
}

// Reads the whole file as bytes into a string; if the file cannot be opened, nothing is copied and
// the result is empty.
std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Writes the text exactly as given; binary mode means no newline translation. The tests use it to
// plant inputs and decoy files in the test folder.
void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// The folder's entry names (not full paths), sorted; comparing two such sets is how the tests
// prove that an export created or removed nothing else.
std::set<std::string> Listing(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Runs a child tool through test::Run with an empty second argument and returns its exit code and
// its captured out and err text.
test::RunResult Tool(const std::vector<std::string>& argv)
{
    return test::Run(argv, {});
}

// ogrinfo's view of a file: per feature its fields (name -> text) and its
// geometry as WKT.
struct Feature
{
    // Field name to the text ogrinfo printed for it, e.g. "h" -> "123.456", or "(null)" for a NULL
    // field.
    std::map<std::string, std::string> fields;
    // The WKT text, e.g. "POINT Z (412345.678 2012345.678 123.456)"; it stays empty when the
    // feature printed no POINT, MULTIPOINT or LINESTRING line.
    std::string geometry;
};

// Lists every layer's features (-al), read-only (-ro) and without the summary (-q), then parses
// ogrinfo's text: each line starting "OGRFeature(" opens a new Feature, and the field and geometry
// lines after it fill that one. A nonzero exit fails the expectation, but whatever was printed is
// still parsed.
std::vector<Feature> Ogrinfo(const fs::path& file)
{
    const test::RunResult run = Tool({"/usr/bin/ogrinfo", "-ro", "-al", "-q", file.string()});
    EXPECT_EQ(run.exitCode, 0) << "ogrinfo " << file << ": " << run.err;
    std::vector<Feature> features;
    std::istringstream lines(run.out);
    std::string line;
    // A field line is two spaces, the name, the type in parentheses, " = " and the value to the
    // end of the line, e.g. "  code (String) = 22010".
    const std::regex field(R"(^  (\S+) \(\w+\) = (.*)$)");
    // Only point and line WKT are recognised; a geometry of any other kind leaves the feature's
    // geometry empty.
    const std::regex geometry(R"(^  ((POINT|MULTIPOINT|LINESTRING).*)$)");
    std::smatch m;
    while (std::getline(lines, line))
    {
        // The empty() checks skip lines that come before the first feature header, such as layer
        // metadata, so nothing is filed without a feature.
        if (line.rfind("OGRFeature(", 0) == 0)
            features.emplace_back();
        else if (!features.empty() && std::regex_match(line, m, field))
            features.back().fields[m[1]] = m[2];
        else if (!features.empty() && std::regex_match(line, m, geometry))
            features.back().geometry = m[1];
    }
    return features;
}

// Pulls every decimal number out of the text in order, e.g. "POINT Z (2.345 -1234.567 -5.001)"
// gives 2.345, -1234.567 and -5.001. The letter Z is skipped, but digits inside any word would be
// counted too.
std::vector<double> Numbers(const std::string& text)
{
    std::vector<double> numbers;
    // An optional sign, digits, an optional fraction and an optional exponent; ".5" with no
    // leading digit is read as 5.
    const std::regex number(R"([-+]?[0-9]+(\.[0-9]*)?([eE][-+]?[0-9]+)?)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
         it != std::sregex_iterator(); ++it)
        numbers.push_back(std::stod(it->str()));
    return numbers;
}

// PROJ's own command line tool: the reference the reprojections are held to.
std::vector<double> Cs2cs(const std::string& from, const std::string& to, const std::string& in)
{
    // The input reaches cs2cs through a shell pipe with the text between single quotes, so it must
    // hold no quote of its own. The -f %.10f option prints ten decimals, far finer than the 1e-8
    // degree and 0.001 m tolerances below. The returned numbers are cs2cs's output in the order it
    // prints them.
    const test::RunResult run =
        Tool({"/bin/sh", "-c", "echo '" + in + "' | cs2cs -f %.10f " + from + " " + to});
    EXPECT_EQ(run.exitCode, 0) << "cs2cs: " << run.err;
    return Numbers(run.out);
}

// Returns the first feature whose field equals name, or null when none does or the field is
// absent; callers assert non-null before dereferencing.
const Feature* ByName(const std::vector<Feature>& features, const std::string& field,
                      const std::string& name)
{
    for (const Feature& f : features)
        if (auto it = f.fields.find(field); it != f.fields.end() && it->second == name)
            return &f;
    return nullptr;
}

// Standard error (the descriptor) goes to a file while this lives: GDAL
// must say nothing there itself.
class StderrCapture
{
public:
    // Flushes stdio first so that text buffered before the capture still goes to the real standard
    // error. It then keeps a duplicate of descriptor 2, points 2 at the newly truncated file, and
    // closes the file's own descriptor, which 2 now holds open.
    explicit StderrCapture(const fs::path& file) : m_file(file)
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Restores on scope exit as well, so a test that stops on a failed ASSERT still gets its
    // standard error back.
    ~StderrCapture() { Restore(); }
    // Restores descriptor 2 before reading, so everything written during the capture is in the
    // file; a second call only reads the file again.
    std::string Text()
    {
        Restore();
        return ReadText(m_file);
    }

private:
    // A second call does nothing because m_saved is -1 once restored (or if dup failed). The flush
    // before the swap sends buffered text into the capture file rather than to the restored
    // descriptor.
    void Restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    fs::path m_file;
    // Duplicate of the original descriptor 2 while capturing, -1 otherwise.
    int m_saved = -1;
};

// Fixture: each test gets a fresh folder in m_dir, and everything in it is deleted after the test.
class OgrPoints : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite and test name joined with "-". For a parameterised test both parts hold slashes
        // (e.g. "Formats/OgrRoundTrip-KeepsEveryPoint/dxf_geodetic"), which are replaced so that
        // the name stays a single path component.
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        std::replace(name.begin(), name.end(), '/', '-');
        m_dir = test::MakeTempDir(name);
    }
    void TearDown() override
    {
        // Removal errors are ignored, so cleanup never changes a test's outcome.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    fs::path m_dir;
};

// One export-then-import case: the writer's format and file name, the CRS given to both sides
// (empty for none), the axis order used by both, and whether the format carries the note. DXF
// cases set keepsNote false, so notes are not compared for them.
struct RoundTrip
{
    PointFormat format;
    const char* file;
    const char* crs;
    AxisOrder axes;
    bool keepsNote;
};

// Names each instance by its extension without the dot plus the axis order, e.g. "points.gpkg"
// with AsStored gives "gpkg_xy". The eight cases below give eight different names, as gtest needs.
std::string TripName(const ::testing::TestParamInfo<RoundTrip>& info)
{
    std::string name = fs::path(info.param.file).extension().string().substr(1);
    return name + (info.param.axes == AxisOrder::Geodetic ? "_geodetic" : "_xy");
}

// The fixture's temporary folder combined with a RoundTrip parameter.
class OgrRoundTrip : public OgrPoints, public ::testing::WithParamInterface<RoundTrip>
{
};

// What is written comes back to the millimetre: names, codes, X and Y in
// their places, H or its absence.
TEST_P(OgrRoundTrip, KeepsEveryPoint)
{
    const RoundTrip& trip = GetParam();
    const PointTable table = Sample();
    const fs::path out = m_dir / trip.file;
    ExportOptions exportOptions;
    exportOptions.format = trip.format;
    exportOptions.crs = trip.crs;
    exportOptions.axes = trip.axes;
    PointsError error;
    // The write must succeed and leave error.text empty, so a success that still reports a message
    // fails here.
    ASSERT_TRUE(WriteOgrPoints(table, out, exportOptions, error)) << OneLine(error);
    EXPECT_TRUE(error.text.empty());

    ImportOptions importOptions;
    importOptions.crs = trip.crs;
    importOptions.axes = trip.axes;
    ImportResult result;
    // Read back with the same CRS and axis order. The clean sample must raise no row problem; if
    // one appears, the first reason is printed.
    ASSERT_TRUE(ReadOgrPoints(out, importOptions, result, error)) << OneLine(error);
    EXPECT_TRUE(result.problems.empty()) << result.problems.front().reason;
    // Points come back in the table's order, so index i pairs each written point with its read
    // one.
    ASSERT_EQ(result.points.size(), table.points.size());
    for (std::size_t i = 0; i < table.points.size(); ++i)
    {
        const SurveyPoint& want = table.points[i];
        const SurveyPoint& got = result.points[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.code, want.code);
        // Exact equality in millimetres: the file's decimal metres must round back to the same
        // integers, down to -1234567 and 2012345678.
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.h, want.h);
        // Only formats with a note field are held to it; DXF drops the note.
        if (trip.keepsNote)
        {
            EXPECT_EQ(got.note, want.note);
        }
        // Each point must carry a row number; its value follows the format's feature numbering, so
        // only being nonzero is checked.
        EXPECT_GT(got.source, 0u);
    }

    // Read in the other axis order, X and Y trade places: the file holds
    // the easting and northing, not the table's columns.
    importOptions.axes =
        trip.axes == AxisOrder::Geodetic ? AxisOrder::AsStored : AxisOrder::Geodetic;
    // Reading with the opposite axis order must swap the first point's X and Y. These differ
    // (2012345678 against 412345678), so the check would catch an axis option that had no effect.
    ASSERT_TRUE(ReadOgrPoints(out, importOptions, result, error)) << OneLine(error);
    ASSERT_EQ(result.points.size(), table.points.size());
    EXPECT_EQ(result.points[0].x, table.points[0].y);
    EXPECT_EQ(result.points[0].y, table.points[0].x);
    // Every name in the folder must start with the output's stem and a dot, so no temporary or
    // stray file is left. For a Shapefile this lets in its sidecars such as points.shx and
    // points.dbf.
    for (const std::string& name : Listing(m_dir))
        EXPECT_EQ(name.rfind(out.stem().string() + ".", 0), 0u) << name << ": left behind";
    // Single-file formats must leave exactly that one file.
    if (trip.format != PointFormat::Shapefile)
    {
        EXPECT_EQ(Listing(m_dir), std::set<std::string>{out.filename().string()});
    }
}

// The DXF and AsStored cases use no CRS. GeoJSON and KML appear only with EPSG:32637 and Geodetic,
// because both are refused without a CRS (see RefusedExportsLeaveNothing).
INSTANTIATE_TEST_SUITE_P(
    Formats, OgrRoundTrip,
    ::testing::Values(RoundTrip{PointFormat::Dxf, "points.dxf", "", AxisOrder::Geodetic, false},
                      RoundTrip{PointFormat::Dxf, "points.dxf", "", AxisOrder::AsStored, false},
                      RoundTrip{PointFormat::GeoPackage, "points.gpkg", "EPSG:32637",
                                AxisOrder::Geodetic, true},
                      RoundTrip{PointFormat::GeoPackage, "points.gpkg", "", AxisOrder::AsStored,
                                true},
                      RoundTrip{PointFormat::Shapefile, "points.shp", "EPSG:32637",
                                AxisOrder::Geodetic, true},
                      RoundTrip{PointFormat::Shapefile, "points.shp", "", AxisOrder::AsStored,
                                true},
                      RoundTrip{PointFormat::GeoJson, "points.geojson", "EPSG:32637",
                                AxisOrder::Geodetic, true},
                      RoundTrip{PointFormat::Kml, "points.kml", "EPSG:32637",
                                AxisOrder::Geodetic, true}),
    TripName);

// Exports with FrontEndNames set as the option names; the refusals tested through this helper look
// for option names in that form, such as "(<crs>)". Axes default to Geodetic, which puts the
// easting first in the DXF test.
bool Write(const PointTable& table, const fs::path& out, PointFormat format, const std::string& crs,
           PointsError& error, AxisOrder axes = AxisOrder::Geodetic)
{
    ExportOptions options;
    options.format = format;
    options.crs = crs;
    options.axes = axes;
    options.names = FrontEndNames();
    return WriteOgrPoints(table, out, options, error);
}

// ezdxf, a reader that shares no code with GDAL, finds a drawing in metres
// and each point with its elevation, its name on the layer of its type code
// and its H as a label below the name on a layer of its own, in the text
// height asked for; Cyrillic comes back in the drawing's code page.
TEST_F(OgrPoints, DxfReadsBackInEzdxf)
{
    // Header, then one line per entity: kind|layer|x|y|z and, for texts,
    // |text|height|attachment (1 top left, 7 bottom left); then the layer
    // table.
    const char* script = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
print('HEADER|%s|%s|%s' % (doc.header.get('$INSUNITS'), doc.header.get('$MEASUREMENT'),
                           doc.encoding))
for e in doc.modelspace():
    kind = e.dxftype()
    if kind == 'POINT':
        p = e.dxf.location
        print('POINT|%s|%.4f|%.4f|%.4f' % (e.dxf.layer, p.x, p.y, p.z))
    elif kind == 'MTEXT':
        p = e.dxf.insert
        print('TEXT|%s|%.4f|%.4f|%.4f|%s|%.2f|%d' % (e.dxf.layer, p.x, p.y, p.z,
              e.plain_text().replace('\\~', ' '), e.dxf.char_height, e.dxf.attachment_point))
    elif kind == 'TEXT':
        p = e.dxf.insert
        print('TEXT|%s|%.4f|%.4f|%.4f|%s|%.2f|-' % (e.dxf.layer, p.x, p.y, p.z, e.dxf.text,
              e.dxf.height))
    else:
        print(kind)
print('LAYERS|' + ' '.join(sorted(layer.dxf.name for layer in doc.layers)))
)";
    // Runs the script on a file and returns its output lines as a multiset: the order in which
    // ezdxf lists entities does not matter, but a duplicated entity still counts twice.
    auto read = [&](const fs::path& file) {
        const test::RunResult run = Tool({kPython, "-c", script, file.string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::istringstream lines(run.out);
        std::multiset<std::string> got;
        for (std::string line; std::getline(lines, line);)
            got.insert(line);
        return got;
    };

    const fs::path out = m_dir / "points.dxf";
    PointsError error;
    // Worked numbers for the default text height of 1.00: the first label hangs 0.2 below its
    // point, at 2012345.678 - 0.2 = 2012345.478. The point "17" gets its label at -1234.567 - 0.2
    // = -1234.767. The last point, at northing 0.05, gets its label at -0.15 and text "0.000",
    // because an H of 0 is still a height.
    ASSERT_TRUE(Write(Sample(), out, PointFormat::Dxf, "", error)) << OneLine(error);
    // Easting (the table's Y) first; a point without H sits at 0 and has no
    // elevation label; the elevation hangs a fifth of the text height below
    // the point.
    EXPECT_EQ(read(out), (std::multiset<std::string>{
                             "HEADER|6|1|cp1251",
                             "LAYERS|0 22010 22011 22012 Defpoints SPOT_HEIGHTS",
                             "POINT|22010|412345.6780|2012345.6780|123.4560",
                             "TEXT|22010|412345.6780|2012345.6780|123.4560|Пункт1|1.00|7",
                             "TEXT|SPOT_HEIGHTS|412345.6780|2012345.4780|123.4560|123.456|1.00|1",
                             "POINT|22011|2.3450|-1234.5670|-5.0010",
                             "TEXT|22011|2.3450|-1234.5670|-5.0010|17|1.00|7",
                             "TEXT|SPOT_HEIGHTS|2.3450|-1234.7670|-5.0010|-5.001|1.00|1",
                             "POINT|22010|2.0020|1.0010|0.0000",
                             "TEXT|22010|2.0020|1.0010|0.0000|NoH|1.00|7",
                             "POINT|22012|0.0600|0.0500|0.0000",
                             "TEXT|22012|0.0600|0.0500|0.0000|q\"u\\ x|1.00|7",
                             "TEXT|SPOT_HEIGHTS|0.0600|-0.1500|0.0000|0.000|1.00|1",
                         }));

    // Larger lettering, and no elevation labels.
    ExportOptions options;
    // The second write replaces points.dxf in place. A text height of 2.5 shows as 2.50, and
    // turning elevation labels off removes both their texts and the SPOT_HEIGHTS layer.
    options.format = PointFormat::Dxf;
    options.textHeight = 2.5;
    options.heightLabels = false;
    PointTable one;
    // X 5000, Y 7000 and H 12345 appear as easting 7.0, northing 5.0 and elevation 12.345.
    one.points = {Make("Рп1", "22010", 5000, 7000, 12345, "", 1)};
    ASSERT_TRUE(WriteOgrPoints(one, out, options, error)) << OneLine(error);
    EXPECT_EQ(read(out), (std::multiset<std::string>{
                             "HEADER|6|1|cp1251",
                             "LAYERS|0 22010 Defpoints",
                             "POINT|22010|7.0000|5.0000|12.3450",
                             "TEXT|22010|7.0000|5.0000|12.3450|Рп1|2.50|7",
                         }));

    // A zero text height is refused, with a reason that holds the words searched for next.
    options.textHeight = 0;
    EXPECT_FALSE(WriteOgrPoints(one, out, options, error));
    EXPECT_NE(error.text.find("высота текста"), std::string::npos) << OneLine(error);
}

// A GDAL whose header template lacks the units still gets a drawing in
// metres: the variables are added to the template's header.
TEST_F(OgrPoints, DxfUnitsAreSetWhateverTheTemplateHolds)
{
    // CPLFindFile finds GDAL's data folder through one of its files; the DXF writer's header and
    // trailer templates come from that folder.
    const char* data = CPLFindFile("gdal", "header.dxf");
    ASSERT_NE(data, nullptr);
    const fs::path gdalData = fs::path(data).parent_path();
    // A private data folder that holds GDAL's trailer unchanged and a trimmed header, so
    // header.dxf is the only difference from the real one.
    const fs::path mine = m_dir / "gdal-data";
    fs::create_directories(mine);
    fs::copy_file(gdalData / "trailer.dxf", mine / "trailer.dxf");
    // GDAL's own template without $INSUNITS and $MEASUREMENT.
    std::istringstream in(ReadText(gdalData / "header.dxf"));
    std::string trimmed;
    // DXF is a run of group-code and value lines, read here two at a time. When a value names one
    // of the two variables, the next pair, which holds its setting, is skipped along with it.
    for (std::string code, value; std::getline(in, code) && std::getline(in, value);)
    {
        if (value == "$INSUNITS" || value == "$MEASUREMENT")
        {
            std::getline(in, code);
            std::getline(in, value);
            continue;
        }
        trimmed += code + "\n" + value + "\n";
    }
    // Proves the trim worked; otherwise the test could pass on GDAL's own template.
    ASSERT_EQ(trimmed.find("$INSUNITS"), std::string::npos);
    WriteText(mine / "header.dxf", trimmed);

    // GDAL_DATA points the DXF driver at the trimmed copy for this one write. It is reset before
    // the assertion below, so a failed write cannot leave the override set for later tests.
    CPLSetConfigOption("GDAL_DATA", mine.c_str());
    const fs::path out = m_dir / "points.dxf";
    PointsError error;
    const bool written = Write(Sample(), out, PointFormat::Dxf, "", error);
    CPLSetConfigOption("GDAL_DATA", nullptr);
    ASSERT_TRUE(written) << OneLine(error);
    const test::RunResult run = Tool(
        {kPython, "-c",
         "import sys, ezdxf; d = ezdxf.readfile(sys.argv[1]); "
         "print(d.header.get('$INSUNITS'), d.header.get('$MEASUREMENT'), len(d.modelspace()))",
         out.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // 6 and 1 are the same $INSUNITS and $MEASUREMENT values the first DXF test expects. The 11
    // entities are the sample's 4 points, 4 name texts and 3 elevation labels; the point without H
    // has no label.
    EXPECT_EQ(run.out, "6 1 11\n");
}

// The elevation labels name no point when the drawing comes back, not even
// one without a name of its own.
TEST_F(OgrPoints, DxfElevationLabelsAreNoNames)
{
    PointTable table;
    // Two points at the same northing, a metre apart east; the first has an empty name and its
    // elevation label "12.345" beside it.
    table.points = {Make("", "22010", 1000, 1000, 12345, "", 1),
                    Make("A", "22010", 1000, 2000, 23456, "", 2)};
    const fs::path out = m_dir / "points.dxf";
    PointsError error;
    ExportOptions options;
    options.format = PointFormat::Dxf;
    ASSERT_TRUE(WriteOgrPoints(table, out, options, error)) << OneLine(error);
    ImportResult result;
    ASSERT_TRUE(ReadOgrPoints(out, ImportOptions{}, result, error)) << OneLine(error);
    ASSERT_EQ(result.points.size(), 2u);
    // The unnamed point is called "P" plus its row number, 1, rather than taking its own elevation
    // text as a name.
    EXPECT_EQ(result.points[0].name, "P1");
    EXPECT_EQ(result.points[0].h, 12345);
    EXPECT_EQ(result.points[1].name, "A");
}

// ogrinfo reads the GIS files: fields, easting first, the CRS, UTF-8 text.
TEST_F(OgrPoints, GeoPackageAndShapefileReadBackInOgrinfo)
{
    // Both formats are written into the same folder; the Shapefile leaves points.cpg there, which
    // is checked after the loop.
    for (const auto& [format, file] : {std::pair{PointFormat::GeoPackage, "points.gpkg"},
                                       std::pair{PointFormat::Shapefile, "points.shp"}})
    {
        SCOPED_TRACE(file);
        const fs::path out = m_dir / file;
        PointsError error;
        ASSERT_TRUE(Write(Sample(), out, format, "EPSG:32637", error)) << OneLine(error);
        const std::vector<Feature> features = Ogrinfo(out);
        // One feature per sample point. ByName looks each one up by its name field, so the feature
        // order does not matter.
        ASSERT_EQ(features.size(), 4u);
        const Feature* first = ByName(features, "name", "Пункт1");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->fields.at("code"), "22010");
        EXPECT_EQ(first->fields.at("note"), "репер на стене");
        // h holds metres as text: 123456 mm is printed as "123.456".
        EXPECT_EQ(first->fields.at("h"), "123.456");
        // Easting, northing, height: 412345678, 2012345678 and 123456 mm, in that order.
        EXPECT_EQ(first->geometry, "POINT Z (412345.678 2012345.678 123.456)");
        const Feature* negative = ByName(features, "name", "17");
        ASSERT_NE(negative, nullptr);
        EXPECT_EQ(negative->geometry, "POINT Z (2.345 -1234.567 -5.001)");
        const Feature* noH = ByName(features, "name", "NoH");
        ASSERT_NE(noH, nullptr);
        // The point without H has a NULL h field but a Z of 0 in its geometry.
        EXPECT_EQ(noH->fields.at("h"), "(null)");
        EXPECT_EQ(noH->geometry, "POINT Z (2.002 1.001 0)");
        EXPECT_NE(ByName(features, "name", "q\"u\\ x"), nullptr);

        const test::RunResult info = Tool({"/usr/bin/ogrinfo", "-ro", "-so", "-al", out.string()});
        // The summary (-so) describes the layer's CRS, and EPSG:32637 is WGS 84 / UTM zone 37N.
        EXPECT_NE(info.out.find("UTM zone 37N"), std::string::npos) << info.out;
    }
    // The Shapefile's code-page sidecar declares UTF-8, which is why the Cyrillic name and note
    // above were read correctly.
    EXPECT_EQ(ReadText(m_dir / "points.cpg"), "UTF-8");
}

// GeoJSON lands where PROJ's cs2cs puts the same point, within a millimetre
// on the ground; KML too, with the name and note in their places.
TEST_F(OgrPoints, GeoJsonAndKmlLandWhereCs2csPutsThePoints)
{
    const PointTable table = Sample();
    // KML's name field is "Name", GeoJSON's is "name"; ByName is given the right one for each.
    for (const auto& [format, file, nameField] :
         {std::tuple{PointFormat::GeoJson, "points.geojson", "name"},
          std::tuple{PointFormat::Kml, "points.kml", "Name"}})
    {
        SCOPED_TRACE(file);
        const fs::path out = m_dir / file;
        PointsError error;
        ASSERT_TRUE(Write(table, out, format, "EPSG:32637", error)) << OneLine(error);
        const std::vector<Feature> features = Ogrinfo(out);
        ASSERT_EQ(features.size(), table.points.size());
        for (const SurveyPoint& p : table.points)
        {
            SCOPED_TRACE(p.name);
            const Feature* f = ByName(features, nameField, p.name);
            ASSERT_NE(f, nullptr);
            // The numbers of the WKT: longitude, latitude and, if present, height, because GeoJSON
            // and KML store degrees.
            const std::vector<double> lonLat = Numbers(f->geometry);
            ASSERT_GE(lonLat.size(), 2u) << f->geometry;
            char lat[64];
            // cs2cs takes EPSG:4326 latitude first, so the two values are swapped into the text;
            // twelve decimals keep them far finer than a millimetre on the ground.
            std::snprintf(lat, sizeof lat, "%.12f %.12f", lonLat[1], lonLat[0]);
            // Back into the zone: EPSG:4326 takes latitude first.
            const std::vector<double> en = Cs2cs("EPSG:4326", "EPSG:32637", lat);
            ASSERT_GE(en.size(), 2u);
            // en[0] is the easting, compared with Y in metres, and en[1] is the northing, compared
            // with X; 0.001 is one millimetre.
            EXPECT_NEAR(en[0], p.y / 1000.0, 0.001);
            EXPECT_NEAR(en[1], p.x / 1000.0, 0.001);
            // And forward, in degrees: 1e-8 degree is about a millimetre.
            char en0[64];
            // Three decimals give the table's millimetres exactly, e.g. "412345.678 2012345.678"
            // for the first point.
            std::snprintf(en0, sizeof en0, "%.3f %.3f", p.y / 1000.0, p.x / 1000.0);
            const std::vector<double> ll = Cs2cs("EPSG:32637", "EPSG:4326", en0);
            ASSERT_GE(ll.size(), 2u);
            // ll is latitude then longitude; lonLat is the other way round.
            EXPECT_NEAR(lonLat[0], ll[1], 1e-8);
            EXPECT_NEAR(lonLat[1], ll[0], 1e-8);
            if (p.h)
            {
                ASSERT_EQ(lonLat.size(), 3u) << f->geometry;
                // The height is compared within a few ULPs, not a tolerance, so 123456 must come
                // back as 123.456 and -5001 as -5.001.
                EXPECT_DOUBLE_EQ(lonLat[2], *p.h / 1000.0);
            }
            else
            {
                EXPECT_EQ(lonLat.size(), 2u) << "no elevation is made up: " << f->geometry;
            }
        }
        if (format == PointFormat::Kml)
        {
            // In KML the note comes back as the placemark's description.
            EXPECT_EQ(ByName(features, "Name", "Пункт1")->fields.at("description"),
                      "репер на стене");
        }
    }
    const std::string json = ReadText(m_dir / "points.geojson");
    EXPECT_EQ(json.find("\"crs\""), std::string::npos) << "RFC 7946 has no crs member";
}

// Writes a GeoJSON export to "-" with standard output (the descriptor) in a
// file; what came out there.
std::string GeoJsonToStdout(const PointTable& table, const std::string& crs, const fs::path& file,
                            bool& written, PointsError& error)
{
    // The same descriptor swap as StderrCapture, but for descriptor 1. It flushes, keeps a
    // duplicate, points 1 at the file, writes, flushes again, and puts 1 back before reading the
    // file. The restore runs whether or not the write succeeded, because nothing returns early.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    ::dup2(fd, 1);
    ::close(fd);
    // The path "-" asks the writer for standard output.
    written = Write(table, "-", PointFormat::GeoJson, crs, error);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    return ReadText(file);
}

// "-" is standard output, for GeoJSON only; it gets the whole document or
// nothing.
TEST_F(OgrPoints, GeoJsonGoesToStandardOutput)
{
    PointsError error;
    bool written = false;
    const std::string json =
        GeoJsonToStdout(Sample(), "EPSG:32637", m_dir / "stdout.json", written, error);
    ASSERT_TRUE(written) << OneLine(error);
    EXPECT_NE(json.find("\"FeatureCollection\""), std::string::npos) << json;
    EXPECT_NE(json.find("Пункт1"), std::string::npos) << json;

    // On an orthographic map in kilometres, the third point lies beyond the
    // globe: it cannot be reprojected, after two that could.
    PointTable beyond;
    // In the CRS's kilometres, X 7000000 and Y 900000 become 7000 and 900. A northing of 7000 km
    // is more than the Earth's radius, so "far" cannot be turned into degrees, while the other
    // three, within 300 km of the origin, can.
    beyond.points = {Make("near1", "22010", 100000, 200000, 1000, "", 1),
                     Make("near2", "22010", -300000, 100000, 2000, "", 2),
                     Make("far", "22010", 900000, 7000000, 3000, "", 3),
                     Make("near3", "22010", 0, 0, 4000, "", 4)};
    const std::string cut =
        GeoJsonToStdout(beyond, "+proj=ortho +lat_0=0 +lon_0=0 +datum=WGS84 +units=km",
                        m_dir / "cut.json", written, error);
    // Although two points were converted before "far" failed, standard output received nothing,
    // and the error names the point.
    EXPECT_FALSE(written);
    EXPECT_NE(error.text.find("«far»"), std::string::npos) << OneLine(error);
    EXPECT_EQ(cut, "") << "no document cut short";

    // Every other format refuses "-" with a reason about standard output.
    for (const PointFormat format : {PointFormat::Dxf, PointFormat::GeoPackage,
                                     PointFormat::Shapefile, PointFormat::Kml})
    {
        EXPECT_FALSE(Write(Sample(), "-", format, "EPSG:32637", error));
        EXPECT_NE(error.text.find("стандартный вывод"), std::string::npos) << OneLine(error);
    }
}

// Refused exports say why, name the file, and leave nothing behind; a file
// that was there stays as it was.
TEST_F(OgrPoints, RefusedExportsLeaveNothing)
{
    // somefile is a plain file. It is used both as a parent folder that cannot hold an output and
    // as a path passed as a CRS. old.geojson must survive a failed overwrite unchanged.
    WriteText(m_dir / "somefile", "a file, not a folder");
    WriteText(m_dir / "old.geojson", "old");
    // what labels the trace, says is a fragment the reason must hold, and gdalSaid tells whether
    // error.detail must start with "GDAL: ".
    struct Case
    {
        const char* what;
        PointFormat format;
        fs::path out;
        std::string crs;
        const char* says;
        bool gdalSaid = false; // GDAL's own words are the detail
    };
    const Case cases[] = {
        {"GeoJSON needs a CRS", PointFormat::GeoJson, m_dir / "a.geojson", "", "(<crs>)"},
        {"KML needs a CRS", PointFormat::Kml, m_dir / "a.kml", "", "(<crs>)"},
        {"unknown EPSG code", PointFormat::GeoPackage, m_dir / "a.gpkg", "EPSG:999999",
         "«EPSG:999999» (<crs>) неизвестна", true},
        {"nonsense PROJ string", PointFormat::GeoJson, m_dir / "a.geojson", "+proj=nonsense",
         "неизвестна", true},
        {"a file is not read as a CRS", PointFormat::Shapefile, m_dir / "a.shp",
         (m_dir / "somefile").string(), "неизвестна", true},
        {"folder is a file", PointFormat::GeoPackage, m_dir / "somefile" / "out.gpkg", "",
         "somefile"},
        {"folder is missing", PointFormat::Dxf, m_dir / "missing" / "out.dxf", "", "missing"},
        {"existing file kept on failure", PointFormat::GeoJson, m_dir / "old.geojson",
         "EPSG:999999", "old.geojson", true},
        {"shapefile needs .shp", PointFormat::Shapefile, m_dir / "a.dbf", "", ".shp"},
        // The table's metres are no degrees.
        {"geographic CRS for GeoJSON", PointFormat::GeoJson, m_dir / "a.geojson", "EPSG:4326",
         "градус"},
        {"geographic CRS for a GeoPackage", PointFormat::GeoPackage, m_dir / "a.gpkg",
         "+proj=longlat +datum=WGS84 +no_defs", "градус"},
    };
    // The listing taken before any attempt; every case must leave the folder exactly like this.
    const std::set<std::string> before = Listing(m_dir);
    // The capture file sits beside m_dir, not inside it, so it does not show in the compared
    // listings. It is removed by hand at the end because TearDown removes only m_dir.
    const fs::path stderrFile = m_dir.parent_path() / (m_dir.filename().string() + ".stderr");
    // Every refusal below runs with standard error captured, and the capture must be empty at the
    // end.
    StderrCapture quiet(stderrFile);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PointsError error;
        EXPECT_FALSE(Write(Sample(), c.out, c.format, c.crs, error));
        // Each reason names the path it was given and holds the case's fragment.
        EXPECT_NE(error.text.find(c.out.string()), std::string::npos) << OneLine(error);
        EXPECT_NE(error.text.find(c.says), std::string::npos) << OneLine(error);
        // The reason is the program's; GDAL's English stays in the detail.
        EXPECT_EQ(error.text.find("GDAL"), std::string::npos) << OneLine(error);
        // detail starts with "GDAL: " exactly in the cases marked gdalSaid, such as the unknown
        // EPSG code, and not in the others, such as the missing folder.
        EXPECT_EQ(error.detail.rfind("GDAL: ", 0) == 0, c.gdalSaid) << OneLine(error);
        EXPECT_EQ(Listing(m_dir), before);
    }
    EXPECT_EQ(ReadText(m_dir / "old.geojson"), "old");

    // A folder that even root cannot write in: the driver's failure, cleaned
    // up after.
    for (const auto& [format, file] :
         {std::pair{PointFormat::GeoPackage, "marvex-out.gpkg"},
          std::pair{PointFormat::Shapefile, "marvex-out.shp"},
          std::pair{PointFormat::Dxf, "marvex-out.dxf"}})
    {
        SCOPED_TRACE(file);
        // An output path directly under /proc. The reason must name it, and afterwards no entry
        // holding "marvex-out" may appear there.
        const fs::path out = fs::path("/proc") / file;
        PointsError error;
        EXPECT_FALSE(Write(Sample(), out, format, "", error));
        EXPECT_NE(error.text.find(out.string()), std::string::npos) << OneLine(error);
        for (const auto& entry : fs::directory_iterator("/proc"))
            EXPECT_EQ(entry.path().filename().string().find("marvex-out"), std::string::npos);
    }
    // Text() restores standard error before the emptiness check; the file is then deleted because
    // it lies outside m_dir.
    EXPECT_EQ(quiet.Text(), "") << "GDAL's messages belong in ours";
    fs::remove(stderrFile);
}

// Replacing a Shapefile replaces all of it: an old .prj must not give the
// new points a CRS they were not written in.
// A form checks the CRS typed into it before the work starts: what is no
// CRS, and degrees where the table's metres are meant, are refused in the
// program's words, GDAL's kept as the detail; a file's name is never read.
TEST_F(OgrPoints, CrsIsCheckedAsAFormTakesIt)
{
    // A real file holding WKT. Its name passed as a CRS must be refused, which shows that the text
    // is not opened as a file.
    WriteText(m_dir / "crs.wkt", "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\"]]");
    // metres says whether the CRS must be one in metres; says is a fragment of the expected
    // reason, and gdalSaid works as in RefusedExportsLeaveNothing.
    struct Case
    {
        std::string text;
        bool metres;
        const char* says; // null when usable
        bool gdalSaid = false;
    };
    // EPSG:4326 is usable when degrees are allowed, and is refused by its name «WGS 84» when
    // metres are asked for.
    const Case cases[] = {
        {"EPSG:32637", true, nullptr},
        {"+proj=utm +zone=37 +datum=WGS84 +units=m +no_defs", true, nullptr},
        {"EPSG:4326", false, nullptr},
        {"EPSG:4326", true, "«WGS 84» - система в градусах"},
        {"EPSG:999999", true, "не распознана", true},
        {"+proj=nonsense", false, "не распознана", true},
        {"nonsense", false, "не распознана"}, // GDAL says nothing of a mere word
        {(m_dir / "crs.wkt").string(), false, "не распознана", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        PointsError error;
        // Usable exactly when the case expects no reason; for usable cases the error is not
        // inspected.
        const bool usable = CheckCrs(c.text, c.metres, error);
        EXPECT_EQ(usable, c.says == nullptr) << OneLine(error);
        if (usable)
            continue;
        EXPECT_NE(error.text.find(c.says), std::string::npos) << OneLine(error);
        EXPECT_EQ(error.text.find("GDAL"), std::string::npos) << OneLine(error);
        EXPECT_EQ(error.detail.rfind("GDAL: ", 0) == 0, c.gdalSaid) << OneLine(error);
    }
}

TEST_F(OgrPoints, ShapefileIsReplacedWhole)
{
    const fs::path out = m_dir / "points.shp";
    PointsError error;
    ASSERT_TRUE(Write(Sample(), out, PointFormat::Shapefile, "EPSG:32637", error))
        << OneLine(error);
    // A spatial-index sidecar planted beside the first Shapefile; the writer did not make it.
    WriteText(m_dir / "points.qix", "stale index");
    // The first write, with a CRS, made points.prj.
    ASSERT_TRUE(fs::exists(m_dir / "points.prj"));
    PointTable one;
    one.points = {Make("new", "22010", 5000, 7000, 1000, "", 1)};
    // A second write to the same .shp with no CRS. Only the four files of a Shapefile without a
    // CRS may remain, so both the old .prj and the planted .qix must be gone.
    ASSERT_TRUE(Write(one, out, PointFormat::Shapefile, "", error)) << OneLine(error);
    EXPECT_EQ(Listing(m_dir),
              (std::set<std::string>{"points.shp", "points.shx", "points.dbf", "points.cpg"}));
    ImportResult result;
    // Read back with default options: one point, X 5000 and Y 7000.
    ASSERT_TRUE(ReadOgrPoints(out, {}, result, error)) << OneLine(error);
    ASSERT_EQ(result.points.size(), 1u);
    EXPECT_EQ(result.points[0].name, "new");
    EXPECT_EQ(result.points[0].x, 5000);
    EXPECT_EQ(result.points[0].y, 7000);
}

// Inputs that hold no points are refused with a reason that names the file.
TEST_F(OgrPoints, UnreadableInputsAreRefused)
{
    // An empty GeoPackage and a prose GeoJSON. Each of the planted files must be refused with its
    // own reason.
    WriteText(m_dir / "empty.gpkg", "");
    WriteText(m_dir / "text.geojson", "hello, these are not points\n");
    // The length 12 takes the literal's eleven characters plus its terminating zero byte, so the
    // file contains a NUL as well.
    WriteText(m_dir / "noise.dxf", std::string("\x01\x02\x03garbage\xff", 12));
    // A drawing with a line and a text, but no POINT.
    WriteText(m_dir / "lines.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nA\n 10\n1.5\n"
                                   " 20\n2.5\n 11\n3\n 21\n4\n  0\nTEXT\n  8\nA\n 10\n1\n 20\n2\n"
                                   " 40\n1\n  1\nnot a point\n  0\nENDSEC\n  0\nEOF\n");
    PointsError error;
    // Real files that are refused on other grounds: a layer that is not there, and a CRS that is
    // unknown or in degrees.
    ASSERT_TRUE(Write(Sample(), m_dir / "points.gpkg", PointFormat::GeoPackage, "", error));
    ASSERT_TRUE(Write(Sample(), m_dir / "points.dxf", PointFormat::Dxf, "", error));
    // say lists fragments that must all appear. For a missing layer the reason lists the layers
    // the file does have; for DXF these are its type-code layers.
    struct Case
    {
        const char* file;
        const char* layer;
        const char* crs;
        std::vector<const char*> says;
    };
    const Case cases[] = {
        {"missing.gpkg", "", "", {"нет"}},
        {"empty.gpkg", "", "", {"пуст"}},
        {"text.geojson", "", "", {"не векторный"}},
        {"noise.dxf", "", "", {"не векторный"}},
        {"lines.dxf", "", "", {"нет точек"}},
        {"points.gpkg", "roads", "", {"«roads»", "«points»"}},
        {"points.dxf", "roads", "", {"«roads»", "«22010»", "«22011»", "«22012»"}},
        {"points.gpkg", "", "EPSG:999999", {"неизвестна"}},
        {"points.gpkg", "", "EPSG:4326", {"градус"}},
    };
    // Every refusal runs with standard error captured; GDAL must print nothing there.
    StderrCapture quiet(m_dir / "stderr.txt");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " " + c.layer + " " + c.crs);
        ImportOptions options;
        options.layer = c.layer;
        options.crs = c.crs;
        ImportResult result;
        EXPECT_FALSE(ReadOgrPoints(m_dir / c.file, options, result, error));
        // Each reason begins with the file's path followed by ": ".
        EXPECT_EQ(error.text.rfind((m_dir / c.file).string() + ": ", 0), 0u) << OneLine(error);
        for (const char* word : c.says)
            EXPECT_NE(error.text.find(word), std::string::npos) << OneLine(error);
        // A refused read leaves no points in the result.
        EXPECT_TRUE(result.points.empty());
    }
    EXPECT_EQ(quiet.Text(), "") << "GDAL's messages belong in ours";
}

// Features that cannot become points are listed by number with the reason;
// the others still come in. An h field rules over Z, even when NULL.
TEST_F(OgrPoints, BadFeaturesAreListedAndTheRestImports)
{
    const fs::path in = m_dir / "mixed.geojson";
    WriteText(in, R"({"type":"FeatureCollection",
"crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::32637"}},
"features":[
{"type":"Feature","properties":{"name":"A","code":"22011","h":7.25},"geometry":{"type":"Point","coordinates":[500000.001,1000.002,99]}},
{"type":"Feature","properties":{"name":"nogeom"},"geometry":null},
{"type":"Feature","properties":{"name":"nan"},"geometry":{"type":"Point","coordinates":[NaN,1]}},
{"type":"Feature","properties":{"name":"inf"},"geometry":{"type":"Point","coordinates":[Infinity,1]}},
{"type":"Feature","properties":{"name":"line"},"geometry":{"type":"LineString","coordinates":[[0,0],[1,1]]}},
{"type":"Feature","properties":{"name":"far"},"geometry":{"type":"Point","coordinates":[3000000,1]}},
{"type":"Feature","properties":{"name":"hnan","h":NaN},"geometry":{"type":"Point","coordinates":[1,1]}},
{"type":"Feature","properties":{"name":"B","h":null},"geometry":{"type":"Point","coordinates":[-1.5,-2.5,42]}},
{"type":"Feature","properties":{"name":"","note":"unnamed"},"geometry":{"type":"MultiPoint","coordinates":[[3,4]]}},
{"type":"Feature","properties":{"name":"two"},"geometry":{"type":"MultiPoint","coordinates":[[3,4],[5,6]]}}
]})");
    ImportResult result;
    PointsError error;
    ASSERT_TRUE(ReadOgrPoints(in, {}, result, error)) << OneLine(error);
    // Problems keyed by feature number; where 0 is a notice about the whole file rather than about
    // one feature.
    std::map<std::size_t, std::string> problems;
    for (const RowProblem& p : result.problems)
    {
        problems[p.where] = p.reason;
        // Only the notice of the unnamed point came in all the same.
        EXPECT_EQ(p.warning, p.where == 0) << p.where << ": " << p.reason;
    }
    // Seven refused features (2 to 7 and 10) plus the single notice at 0.
    EXPECT_EQ(problems.size(), 8u);
    for (const std::size_t where : {2, 3, 4, 5, 6, 7, 10})
        EXPECT_TRUE(problems.count(where)) << "feature " << where;
    EXPECT_NE(problems[2].find("нет геометрии"), std::string::npos) << problems[2];
    EXPECT_NE(problems[5].find("LINESTRING"), std::string::npos) << problems[5];
    // An easting of 3000000 m is 3000000000 mm, more than a std::int32_t holds.
    EXPECT_NE(problems[6].find("вне пределов"), std::string::npos) << problems[6];
    // A NaN in the h field refuses the point, although its geometry is fine.
    EXPECT_NE(problems[7].find("высота"), std::string::npos) << problems[7];
    EXPECT_NE(problems[0].find("P9"), std::string::npos) << "the unnamed point is reported";

    // A, B and the one-point MultiPoint come in; "two", a MultiPoint of two points, is refused.
    ASSERT_EQ(result.points.size(), 3u);
    const SurveyPoint& a = result.points[0];
    EXPECT_EQ(a.name, "A");
    EXPECT_EQ(a.code, "22011");
    EXPECT_EQ(a.source, 1u);
    // Easting 500000.001 m becomes Y 500000001 and northing 1000.002 m becomes X 1000002, exact to
    // the millimetre.
    EXPECT_EQ(a.x, 1000002);
    EXPECT_EQ(a.y, 500000001);
    EXPECT_EQ(a.h, 7250) << "the h field, not Z";
    const SurveyPoint& b = result.points[1];
    // Row numbers count refused features too, so B is row 8, not 2.
    EXPECT_EQ(b.source, 8u);
    EXPECT_EQ(b.x, -2500);
    EXPECT_EQ(b.y, -1500);
    EXPECT_EQ(b.h, std::nullopt) << "a NULL h is no H, whatever Z says";
    const SurveyPoint& unnamed = result.points[2];
    // The unnamed point is named "P" plus its row number, 9, and keeps its note; its MultiPoint
    // coordinate (3, 4) gives X 4000.
    EXPECT_EQ(unnamed.name, "P9");
    EXPECT_EQ(unnamed.note, "unnamed");
    EXPECT_EQ(unnamed.x, 4000);

    // Without an h field, Z is the height; "elev" is an h field too.
    const fs::path z = m_dir / "z.geojson";
    // Here the name comes from a field called "point", and no field holds a height.
    WriteText(z, R"({"type":"FeatureCollection",
"crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::32637"}},
"features":[
{"type":"Feature","properties":{"point":"Z1"},"geometry":{"type":"Point","coordinates":[1,2,3.5]}},
{"type":"Feature","properties":{"point":"Z2"},"geometry":{"type":"Point","coordinates":[1,2]}}]})");
    ASSERT_TRUE(ReadOgrPoints(z, {}, result, error)) << OneLine(error);
    ASSERT_EQ(result.points.size(), 2u);
    EXPECT_EQ(result.points[0].name, "Z1");
    // Z 3.5 m gives H 3500; the 2D point gets no H, and neither raises a problem.
    EXPECT_EQ(result.points[0].h, 3500);
    EXPECT_EQ(result.points[1].h, std::nullopt);
    EXPECT_TRUE(result.problems.empty());
}

// Degrees cannot become a table's metres by themselves: a geographic layer
// needs --crs, and comes in reprojected where cs2cs puts it.
TEST_F(OgrPoints, GeographicLayerIsReprojectedOrRefused)
{
    const fs::path in = m_dir / "wgs84.geojson";
    // There is no crs member, so the coordinates are degrees. G1's elev field gives H; G2's null
    // elev gives none, even with Z 3.
    WriteText(in, R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"G1","elev":12.5},"geometry":{"type":"Point","coordinates":[38.5,18.25]}},
{"type":"Feature","properties":{"name":"G2","elev":null},"geometry":{"type":"Point","coordinates":[39.25,-0.5,3]}}]})");
    ImportResult result;
    PointsError error;
    ImportOptions named;
    named.names = FrontEndNames();
    // Without a target CRS the degrees are refused, and the reason names both the option and
    // degrees.
    EXPECT_FALSE(ReadOgrPoints(in, named, result, error));
    EXPECT_NE(error.text.find("(<crs>)"), std::string::npos) << OneLine(error);
    EXPECT_NE(error.text.find("градус"), std::string::npos) << OneLine(error);

    ImportOptions options;
    options.crs = "EPSG:32637";
    ASSERT_TRUE(ReadOgrPoints(in, options, result, error)) << OneLine(error);
    ASSERT_EQ(result.points.size(), 2u);
    // cs2cs's EPSG:4326 takes latitude first, so each input string is "lat lon".
    for (const auto& [i, latLon] : {std::pair{0, "18.25 38.5"}, std::pair{1, "-0.5 39.25"}})
    {
        const std::vector<double> en = Cs2cs("EPSG:4326", "EPSG:32637", latLon);
        ASSERT_GE(en.size(), 2u);
        EXPECT_NEAR(result.points[i].y / 1000.0, en[0], 0.001);
        EXPECT_NEAR(result.points[i].x / 1000.0, en[1], 0.001);
    }
    // elev 12.5 m becomes 12500 mm.
    EXPECT_EQ(result.points[0].h, 12500);
    EXPECT_EQ(result.points[1].h, std::nullopt);

    // Into a projected CRS given as a PROJ string, the same place.
    options.crs = "+proj=utm +zone=37 +datum=WGS84 +units=m +no_defs";
    ImportResult again;
    ASSERT_TRUE(ReadOgrPoints(in, options, again, error)) << OneLine(error);
    ASSERT_EQ(again.points.size(), 2u);
    // The PROJ string describes the same zone as EPSG:32637, so the millimetres must match
    // exactly.
    EXPECT_EQ(again.points[0].x, result.points[0].x);
    EXPECT_EQ(again.points[0].y, result.points[0].y);
}

// A drawing made elsewhere (by ezdxf): points on their layers, named by the
// nearest TEXT or block attribute each, one label per point.
TEST_F(OgrPoints, DxfPointsTakeTheirNearestLabel)
{
    const fs::path in = m_dir / "survey.dxf";
    const char* script = R"(
import sys, ezdxf
doc = ezdxf.new('R2010')
msp = doc.modelspace()
blk = doc.blocks.new('PT')
blk.add_circle((0, 0), 0.2)
blk.add_attdef('NAME', (0.3, 0.3), dxfattribs={'height': 0.5})
blk.add_attdef('ELEV', (0.3, -0.6), dxfattribs={'height': 0.5})
msp.add_point((10, 20, 5), dxfattribs={'layer': '22010'})
msp.add_text('T1', dxfattribs={'layer': 'names', 'height': 0.5}).set_placement((10.5, 20.5))
msp.add_line((0, 0), (1, 1))
msp.add_point((30, 40, 6), dxfattribs={'layer': '22011'})
msp.add_blockref('PT', (30, 40), dxfattribs={'layer': 'blocks'}).add_auto_attribs(
    {'NAME': 'Б2', 'ELEV': '6.000'})
# Two points a metre apart; the nearest label of each is LEFT, but LEFT is
# nearer to the first, and the second has RIGHT within reach.
msp.add_point((100, 100, 1), dxfattribs={'layer': 'pts'})
msp.add_point((101, 100, 1), dxfattribs={'layer': 'pts'})
msp.add_text('LEFT', dxfattribs={'layer': 'names', 'height': 0.3}).set_placement((100.4, 100))
msp.add_text('RIGHT', dxfattribs={'layer': 'names', 'height': 0.3}).set_placement((101.7, 100))
# A label too far to belong to anyone.
msp.add_point((200, 200), dxfattribs={'layer': 'pts'})
msp.add_text('FAR', dxfattribs={'layer': 'names', 'height': 0.5}).set_placement((220, 200))
doc.saveas(sys.argv[1])
)";
    // The script writes the drawing; a nonzero exit fails here and shows the script's error
    // output.
    const test::RunResult made = Tool({kPython, "-c", script, in.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    ImportResult result;
    PointsError error;
    ASSERT_TRUE(ReadOgrPoints(in, {}, result, error)) << OneLine(error);
    // Five points: T1, Б2, LEFT, RIGHT, and the point whose only label, FAR, is 20 m away.
    ASSERT_EQ(result.points.size(), 5u);
    std::map<std::string, SurveyPoint> byName;
    for (const SurveyPoint& p : result.points)
        byName[p.name] = p;
    ASSERT_TRUE(byName.count("T1"));
    EXPECT_EQ(byName["T1"].code, "22010");
    // DXF x, y, z (10, 20, 5) become Y 10000, X 20000 and H 5000.
    EXPECT_EQ(byName["T1"].y, 10000);
    EXPECT_EQ(byName["T1"].x, 20000);
    EXPECT_EQ(byName["T1"].h, 5000);
    ASSERT_TRUE(byName.count("Б2")) << "the attribute of a 2007+ drawing, in UTF-8";
    EXPECT_EQ(byName["Б2"].code, "22011");
    EXPECT_EQ(byName["Б2"].h, 6000);
    ASSERT_TRUE(byName.count("LEFT"));
    EXPECT_EQ(byName["LEFT"].y, 100000);
    ASSERT_TRUE(byName.count("RIGHT"));
    EXPECT_EQ(byName["RIGHT"].y, 101000);
    // The layer "pts" is no type code, so the code is empty, while the layers 22010 and 22011 give
    // theirs.
    EXPECT_EQ(byName["LEFT"].code, "") << "a layer name that is no type code";
    // The last point read is the one FAR was too far from; it is named "P" plus its row number.
    const SurveyPoint& far = result.points.back();
    EXPECT_EQ(far.name, "P" + std::to_string(far.source));
    // Every point came in: the unnamed one and the two that had LEFT and
    // RIGHT to share are told, as warnings.
    ASSERT_EQ(result.problems.size(), 2u);
    for (const RowProblem& problem : result.problems)
    {
        EXPECT_EQ(problem.where, 0u);
        EXPECT_TRUE(problem.warning) << problem.reason;
    }
    // problems[0] names the unnamed point. problems[1] lists the labels that had to be shared out,
    // and names neither T1 nor Б2, whose pairing was clear.
    EXPECT_NE(result.problems[0].reason.find(far.name), std::string::npos);
    EXPECT_NE(result.problems[1].reason.find("«LEFT», «RIGHT»"), std::string::npos)
        << result.problems[1].reason;
    EXPECT_EQ(result.problems[1].reason.find("T1"), std::string::npos);
    EXPECT_EQ(result.problems[1].reason.find("Б2"), std::string::npos);

    // --layer picks the CAD layer; labels still come from any layer.
    ImportOptions options;
    // Only the point on layer 22011 is taken, and it is still named by an attribute of a block on
    // the layer "blocks".
    options.layer = "22011";
    ASSERT_TRUE(ReadOgrPoints(in, options, result, error)) << OneLine(error);
    ASSERT_EQ(result.points.size(), 1u);
    EXPECT_EQ(result.points[0].name, "Б2");
    // An unknown layer is refused with the file's layers listed, "names" among them.
    options.layer = "roads";
    EXPECT_FALSE(ReadOgrPoints(in, options, result, error));
    EXPECT_NE(error.text.find("«names»"), std::string::npos) << OneLine(error);
    // The layer "names" exists but holds only texts, so it has no points.
    options.layer = "names";
    EXPECT_FALSE(ReadOgrPoints(in, options, result, error));
    EXPECT_NE(error.text.find("нет точек"), std::string::npos) << OneLine(error);
}

// Elevations written beside the points ("5.00") do not take the place of
// their names, nor of point numbers; labels that could go more than one way
// are paired all the same, and one warning names the points to look at.
TEST_F(OgrPoints, DxfNamesBeatElevationsAndGuessesAreTold)
{
    const fs::path in = m_dir / "plan.dxf";
    const char* script = R"(
import sys, ezdxf
doc = ezdxf.new('R2010')
msp = doc.modelspace()
# Name above right, elevation below, the elevation a little nearer.
for i, z in enumerate((5, 6, 7)):
    x = 10 * i
    msp.add_point((x, 0, z), dxfattribs={'layer': 'PTS'})
    msp.add_text('S%d' % (i + 1), dxfattribs={'height': 0.5}).set_placement((x + 0.5, 0.5))
    msp.add_text('%.2f' % z, dxfattribs={'height': 0.5}).set_placement((x + 0.3, -0.6))
# A point number, with its elevation (decimal comma) nearer still.
msp.add_point((100, 0, 12.5), dxfattribs={'layer': 'PTS'})
msp.add_text('101', dxfattribs={'height': 0.5}).set_placement((100.6, 0.6))
msp.add_text('12,50', dxfattribs={'height': 0.5}).set_placement((100.2, -0.3))
# Each label right of its point, nearer to the next one: any pairing is a guess.
for i in range(4):
    msp.add_point((200 + 2 * i, 0, 10 + i), dxfattribs={'layer': 'PTS'})
    msp.add_text('K%d' % (i + 1), dxfattribs={'layer': 'LBL', 'height': 0.5}).set_placement(
        (201.5 + 2 * i, 0))
doc.saveas(sys.argv[1])
)";
    const test::RunResult made = Tool({kPython, "-c", script, in.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    ImportResult result;
    PointsError error;
    ASSERT_TRUE(ReadOgrPoints(in, {}, result, error)) << OneLine(error);
    // Eight points: three S points, the one numbered 101, and the four at x 200 to 206.
    ASSERT_EQ(result.points.size(), 8u);
    std::vector<std::string> names;
    for (const SurveyPoint& p : result.points)
        names.push_back(p.name);
    // Each K label sits 1.5 to the right of its own point but only 0.5 from the next point.
    // Nearest pairing therefore gives K1 to the point at 202, K2 to 204 and K3 to 206, and leaves
    // the point at 200 unnamed; its "P" name uses its row number.
    const std::string unnamedK = "P" + std::to_string(result.points[4].source);
    EXPECT_EQ(names, (std::vector<std::string>{"S1", "S2", "S3", "101", unnamedK, "K1", "K2", "K3"}));
    // The point numbered 101 has H 12500 from 12.5 m, and the nearer "12,50" did not become its
    // name.
    EXPECT_EQ(result.points[3].h, 12500);

    // All came in: the notices are warnings, for the whole file.
    ASSERT_EQ(result.problems.size(), 2u);
    for (const RowProblem& problem : result.problems)
    {
        EXPECT_EQ(problem.where, 0u);
        EXPECT_TRUE(problem.warning) << problem.reason;
    }
    // problems[1] is the ambiguity warning. It lists the four points of the K row in order, and
    // none of the points whose labels were certain.
    const std::string& guessed = result.problems[1].reason;
    EXPECT_NE(guessed.find("неоднозначны"), std::string::npos) << guessed;
    EXPECT_NE(guessed.find("«" + unnamedK + "», «K1», «K2», «K3»"), std::string::npos) << guessed;
    for (const char* sure : {"S1", "S2", "S3", "101"})
        EXPECT_EQ(guessed.find(sure), std::string::npos) << sure << ": " << guessed;
}

// A decimal comma in the user's locale changes nothing in the files.
TEST_F(OgrPoints, FilesDoNotDependOnTheLocale)
{
    std::string why;
    fs::create_directories(m_dir / "locale");
    // BuildCommaLocale builds a locale whose decimal point is a comma into the given folder. It
    // returns the locale's name, or an empty string with the reason in why.
    const std::string comma = test::BuildCommaLocale((m_dir / "locale").string(), why);
    if (comma.empty())
        FAIL() << why;
    // LOCPATH lets setlocale find the locale just built; it is unset again below.
    ASSERT_EQ(::setenv("LOCPATH", (m_dir / "locale").c_str(), 1), 0);
    // Keeps the current C++ global locale so that it can be put back afterwards.
    const std::locale oldGlobal;
    // Both the C locale (used by printf and strtod) and the C++ global locale are switched, and
    // the assertion proves the comma took effect.
    ASSERT_NE(std::setlocale(LC_ALL, comma.c_str()), nullptr);
    std::locale::global(std::locale(comma));
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    const PointTable table = Sample();
    PointsError error;
    const std::pair<PointFormat, const char*> formats[] = {
        {PointFormat::Dxf, "p.dxf"},
        {PointFormat::GeoPackage, "p.gpkg"},
        {PointFormat::Shapefile, "p.shp"},
        {PointFormat::GeoJson, "p.geojson"},
        {PointFormat::Kml, "p.kml"}};
    std::vector<ImportResult> results;
    for (const auto& [format, file] : formats)
    {
        // GeoJSON and KML need a CRS; the other formats are written and read without one.
        const bool crs = NeedsCrs(format);
        EXPECT_TRUE(Write(table, m_dir / file, format, crs ? "EPSG:32637" : "", error))
            << OneLine(error);
        ImportOptions options;
        options.crs = crs ? "EPSG:32637" : "";
        results.emplace_back();
        EXPECT_TRUE(ReadOgrPoints(m_dir / file, options, results.back(), error)) << OneLine(error);
    }
    // The locales are restored before the ASSERTs below, so a failing assertion cannot leave later
    // tests in the comma locale.
    std::setlocale(LC_ALL, "C");
    std::locale::global(oldGlobal);
    ::unsetenv("LOCPATH");

    for (std::size_t i = 0; i < results.size(); ++i)
    {
        SCOPED_TRACE(formats[i].second);
        ASSERT_EQ(results[i].points.size(), table.points.size());
        // Only the first point is compared: its 2012345678, 412345678 and 123456 all have decimals
        // that a comma would spoil.
        EXPECT_EQ(results[i].points[0].x, table.points[0].x);
        EXPECT_EQ(results[i].points[0].y, table.points[0].y);
        EXPECT_EQ(results[i].points[0].h, table.points[0].h);
    }
    // The text files themselves are checked: the DXF easting on a line of its own, the height in
    // GeoJSON, and the height at the end of KML's coordinates, each with a decimal point.
    EXPECT_NE(ReadText(m_dir / "p.dxf").find("\n412345.678\n"), std::string::npos);
    EXPECT_NE(ReadText(m_dir / "p.geojson").find("123.456"), std::string::npos);
    EXPECT_NE(ReadText(m_dir / "p.kml").find(",123.456</coordinates>"), std::string::npos);
    // The independent reader agrees.
    const std::vector<Feature> gpkg = Ogrinfo(m_dir / "p.gpkg");
    ASSERT_NE(ByName(gpkg, "name", "Пункт1"), nullptr);
    EXPECT_EQ(ByName(gpkg, "name", "Пункт1")->geometry, "POINT Z (412345.678 2012345.678 123.456)");
}

// The temporary name does not grow with the output's: a name at the file
// system's limit is written, one past it is refused, and neither leaves
// anything behind.
TEST_F(OgrPoints, LongOutputNamesAreWrittenOrRefused)
{
    const std::pair<PointFormat, std::string> formats[] = {{PointFormat::Dxf, ".dxf"},
                                                           {PointFormat::GeoPackage, ".gpkg"},
                                                           {PointFormat::Shapefile, ".shp"},
                                                           {PointFormat::GeoJson, ".geojson"},
                                                           {PointFormat::Kml, ".kml"}};
    // 255 bytes, the NAME_MAX of common Linux file systems such as ext4.
    constexpr std::size_t kNameMax = 255;
    StderrCapture quiet(m_dir.parent_path() / (m_dir.filename().string() + ".stderr"));
    for (const auto& [format, ext] : formats)
    {
        SCOPED_TRACE(ext);
        const std::string crs = NeedsCrs(format) ? "EPSG:32637" : "";
        // Exactly 255 characters with the extension, e.g. 251 n's plus ".dxf". Any temporary name
        // the writer makes beside it must fit within the same limit.
        const fs::path longest = m_dir / (std::string(kNameMax - ext.size(), 'n') + ext);
        PointsError error;
        ASSERT_TRUE(Write(Sample(), longest, format, crs, error)) << OneLine(error);
        ImportOptions options;
        options.crs = crs;
        ImportResult result;
        ASSERT_TRUE(ReadOgrPoints(longest, options, result, error)) << OneLine(error);
        EXPECT_EQ(result.points.size(), Sample().points.size());
        // Only files named after the output's stem may remain, so no temporary survived.
        for (const std::string& name : Listing(m_dir))
            EXPECT_EQ(name.rfind(longest.stem().string() + ".", 0), 0u) << name << ": left behind";
        // The folder is emptied so that the refused case can be checked with is_empty.
        for (const auto& entry : fs::directory_iterator(m_dir))
            fs::remove(entry.path());

        // One character more, 256, which the file system cannot hold; the refusal must name the
        // path and leave nothing.
        const fs::path tooLong = m_dir / (std::string(kNameMax + 1 - ext.size(), 'n') + ext);
        EXPECT_FALSE(Write(Sample(), tooLong, format, crs, error));
        EXPECT_NE(error.text.find(tooLong.string()), std::string::npos) << OneLine(error);
        EXPECT_TRUE(fs::is_empty(m_dir)) << *Listing(m_dir).begin();
    }
    // Only restores standard error; whatever GDAL printed about the long names is not checked. The
    // capture file beside m_dir is then deleted.
    quiet.Text();
    fs::remove(m_dir.parent_path() / (m_dir.filename().string() + ".stderr"));
}

// Progress reaches the end on a whole run; a stop half-way fails the work
// and leaves no file and no points.
TEST_F(OgrPoints, ProgressCanStopTheWork)
{
    PointTable table;
    // 3000 points with distinct names and row numbers 1 to 3000; X is i*1000 and Y is i*2000 + 1
    // millimetres.
    for (std::int32_t i = 0; i < 3000; ++i)
        table.points.push_back(Make("P" + std::to_string(i), "22010", i * 1000, i * 2000 + 1,
                                    i, "", static_cast<std::size_t>(i) + 1));
    for (const auto& [format, file] : {std::pair{PointFormat::GeoPackage, "many.gpkg"},
                                       std::pair{PointFormat::Dxf, "many.dxf"},
                                       std::pair{PointFormat::Shapefile, "many.shp"}})
    {
        SCOPED_TRACE(file);
        const fs::path out = m_dir / file;
        ExportOptions exportOptions;
        exportOptions.format = format;
        std::vector<std::pair<std::size_t, std::size_t>> calls;
        // Returning false asks the work to stop; this callback stops at the first report where
        // done has reached 2000.
        exportOptions.progress = [&](std::size_t done, std::size_t total) {
            calls.emplace_back(done, total);
            return done < 2000;
        };
        PointsError error;
        // A stopped export fails with the cancellation reason and leaves the folder empty.
        EXPECT_FALSE(WriteOgrPoints(table, out, exportOptions, error));
        EXPECT_NE(error.text.find("отменено"), std::string::npos) << OneLine(error);
        EXPECT_TRUE(fs::is_empty(m_dir)) << "nothing left behind";
        ASSERT_FALSE(calls.empty());
        // The total reported is the table's 3000 points.
        EXPECT_EQ(calls.back().second, 3000u);

        calls.clear();
        exportOptions.progress = [&](std::size_t done, std::size_t total) {
            calls.emplace_back(done, total);
            return true;
        };
        ASSERT_TRUE(WriteOgrPoints(table, out, exportOptions, error)) << OneLine(error);
        ASSERT_FALSE(calls.empty());
        // A full run's last report has done and total both at 3000.
        EXPECT_EQ(calls.back(), (std::pair<std::size_t, std::size_t>{3000, 3000}));

        ImportOptions importOptions;
        calls.clear();
        importOptions.progress = [&](std::size_t done, std::size_t total) {
            calls.emplace_back(done, total);
            // Reading is stopped the same way; the result must hold neither points nor problems,
            // so nothing half-read is kept.
            return done < 2000;
        };
        ImportResult result;
        EXPECT_FALSE(ReadOgrPoints(out, importOptions, result, error));
        EXPECT_NE(error.text.find("отменено"), std::string::npos) << OneLine(error);
        EXPECT_TRUE(result.points.empty());
        EXPECT_TRUE(result.problems.empty());
        ASSERT_FALSE(calls.empty());

        // Without a callback the read runs to the end and returns all 3000 points.
        importOptions.progress = nullptr;
        ASSERT_TRUE(ReadOgrPoints(out, importOptions, result, error)) << OneLine(error);
        EXPECT_EQ(result.points.size(), 3000u);
        // Clears the folder so the next format's cancelled export can again be checked with
        // is_empty.
        for (const fs::path& f : fs::directory_iterator(m_dir))
            fs::remove(f);
    }
}

// Returns the first point with that name, or null.
const SurveyPoint* Named(const std::vector<SurveyPoint>& points, const std::string& name)
{
    for (const SurveyPoint& p : points)
        if (p.name == name)
            return &p;
    return nullptr;
}

// Flattens notes and problems into one text for failure messages: one line per item, marked note,
// warning or problem, with the row number for problems.
std::string AllSaid(const ImportResult& result)
{
    std::string said;
    for (const std::string& note : result.notes)
        said += "note: " + note + "\n";
    for (const RowProblem& problem : result.problems)
        said += (problem.warning ? "warning " : "problem ") + std::to_string(problem.where) + ": " +
                problem.reason + "\n";
    return said;
}

// Only the drawing's own points come in: the POINTs of model space, and the
// references of a block that holds a point and a name attribute, at the
// block's point (moved, scaled and turned with the reference). The points
// of a dimension's block, of a block never inserted and of paper space are
// none, and a dimension's text names nothing.
TEST_F(OgrPoints, DxfTakesTheDrawingsPointsOnly)
{
    const fs::path in = m_dir / "drawing.dxf";
    const char* script = R"(
import sys, ezdxf
doc = ezdxf.new('R2010', setup=True)
msp = doc.modelspace()
msp.add_point((10, 20, 5), dxfattribs={'layer': 'PTS'})
msp.add_text('S1', dxfattribs={'layer': 'names', 'height': 0.5}).set_placement((10.5, 20.5))
msp.add_point((20, 20, 6), dxfattribs={'layer': 'PTS'})
msp.add_text('12', dxfattribs={'layer': 'names', 'height': 0.5}).set_placement((17.5, 21.5))
# Its block holds POINTs at the definition points; its text "3" is nearer to
# the second point than that point's own number.
msp.add_linear_dim(base=(21.5, 21), p1=(20, 20), p2=(23, 20), dimstyle='EZDXF').render()
# A surveyor's point: a POINT away from the base point, a symbol, a name
# and an elevation.
blk = doc.blocks.new('SURVEYPT', base_point=(1, 1, 0))
blk.add_point((2, 1, 0.5))
blk.add_circle((2, 1), 0.2)
blk.add_attdef('ELEV', (2.3, 0.4), dxfattribs={'height': 0.5})
blk.add_attdef('NAME', (2.3, 1.3), dxfattribs={'height': 0.5})
msp.add_blockref('SURVEYPT', (100, 200, 7), dxfattribs={'layer': '22011'}).add_auto_attribs(
    {'ELEV': '7.00', 'NAME': '501'})
msp.add_blockref('SURVEYPT', (110, 210, 8), dxfattribs={
    'layer': '22011', 'xscale': 2, 'yscale': 2, 'zscale': 2, 'rotation': 90}).add_auto_attribs(
    {'ELEV': '8.00', 'NAME': '502'})
# Seen from below (its extrusion is -Z), scaled unevenly and turned: where
# ezdxf puts its point is printed for the test.
ocs = msp.add_blockref('SURVEYPT', (150, 250, 3), dxfattribs={
    'layer': '22011', 'xscale': 2, 'yscale': 3, 'rotation': 30, 'extrusion': (0, 0, -1)})
ocs.add_auto_attribs({'ELEV': '3.00', 'NAME': '503'})
for e in ocs.virtual_entities():
    if e.dxftype() == 'POINT':
        print('%.6f %.6f %.6f' % tuple(e.dxf.location))
# A symbol with a point in it and nothing to name it.
tree = doc.blocks.new('TREE')
tree.add_point((0, 0))
tree.add_circle((0, 0), 1)
msp.add_blockref('TREE', (300, 300), dxfattribs={'layer': 'PTS'})
# No tag says name or number; a description is no name, the other word is.
mark = doc.blocks.new('MARK')
mark.add_point((0, 0, 0))
mark.add_attdef('DESC', (0.3, 0.3))
mark.add_attdef('TAG1', (0.3, -0.3))
msp.add_blockref('MARK', (400, 400, 2), dxfattribs={'layer': 'PTS'}).add_auto_attribs(
    {'DESC': 'fence', 'TAG1': 'K9'})
# A number and a name: the name it is, its tag in Cyrillic capitals.
bench = doc.blocks.new('BENCH')
bench.add_point((0, 0, 0))
bench.add_attdef('NO', (0.3, 0.3))
bench.add_attdef('ИМЯ', (0.3, -0.3))
msp.add_blockref('BENCH', (500, 500, 4), dxfattribs={'layer': 'PTS'}).add_auto_attribs(
    {'NO': '17', 'ИМЯ': 'Рп5'})
doc.blocks.new('UNUSED').add_point((55, 55))
doc.layout('Layout1').add_point((1, 1))
doc.saveas(sys.argv[1])
)";
    const test::RunResult made = Tool({kPython, "-c", script, in.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    ImportResult result;
    PointsError error;
    ASSERT_TRUE(ReadOgrPoints(in, {}, result, error)) << OneLine(error);
    const std::string said = AllSaid(result);
    std::vector<std::string> names;
    for (const SurveyPoint& p : result.points)
        names.push_back(p.name);
    // Model-space POINTs S1 and 12, the three SURVEYPT references, then MARK and BENCH. The
    // dimension's points, TREE (which has no name attribute), the block UNUSED and the paper-space
    // point are all absent.
    ASSERT_EQ(names, (std::vector<std::string>{"S1", "12", "501", "502", "503", "K9", "Рп5"}))
        << said;
    struct Want
    {
        const char* name;
        std::int32_t e, n, h;
        const char* code;
    };
    // Worked numbers: the block's point is at (2, 1, 0.5) and its base at (1, 1, 0), an offset of
    // (1, 0, 0.5). For 501 the offset is added to the insert point (100, 200, 7), giving easting
    // 101, northing 200 and H 7.5. For 502 it is scaled by 2 to (2, 0, 1) and turned 90 degrees to
    // (0, 2, 1), so (110, 210, 8) becomes (110, 212, 9).
    for (const Want& want :
         {Want{"S1", 10000, 20000, 5000, ""}, Want{"12", 20000, 20000, 6000, ""},
          Want{"501", 101000, 200000, 7500, "22011"}, Want{"502", 110000, 212000, 9000, "22011"}})
    {
        SCOPED_TRACE(want.name);
        const SurveyPoint* p = Named(result.points, want.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->y, want.e);
        EXPECT_EQ(p->x, want.n);
        EXPECT_EQ(p->h, want.h);
        EXPECT_EQ(p->code, want.code);
    }
    // ezdxf's own placement of 503's point, printed by the script, is the reference for the
    // reference seen from below, within a millimetre on each axis.
    const std::vector<double> ezdxf = Numbers(made.out);
    ASSERT_EQ(ezdxf.size(), 3u) << made.out;
    const SurveyPoint* below = Named(result.points, "503");
    ASSERT_NE(below, nullptr);
    EXPECT_NEAR(below->y / 1000.0, ezdxf[0], 0.001);
    EXPECT_NEAR(below->x / 1000.0, ezdxf[1], 0.001);
    ASSERT_TRUE(below->h);
    EXPECT_NEAR(*below->h / 1000.0, ezdxf[2], 0.001);
    // What was left out and taken otherwise is told: the dimension's three
    // points, the one in paper space, the five from blocks.
    ASSERT_EQ(result.notes.size(), 3u) << said;
    EXPECT_NE(result.notes[0].find("размеров и других составных объектов не взято: 3"),
              std::string::npos)
        << said;
    EXPECT_NE(result.notes[1].find("листа не взято: 1"), std::string::npos) << said;
    // The block note counts five references (three SURVEYPT, one MARK, one BENCH) and names those
    // blocks and the tags used: NAME, TAG1 and ИМЯ.
    for (const char* word :
         {"блоков: 5", "«SURVEYPT», «MARK», «BENCH»", "«NAME», «TAG1», «ИМЯ»"})
        EXPECT_NE(result.notes[2].find(word), std::string::npos) << said;
    // The name not found by its tag and the symbol without a name are told,
    // as warnings.
    ASSERT_EQ(result.problems.size(), 2u) << said;
    EXPECT_TRUE(result.problems[0].warning);
    EXPECT_NE(result.problems[0].reason.find("номер: 1;"), std::string::npos) << said;
    EXPECT_TRUE(result.problems[1].warning);
    EXPECT_NE(result.problems[1].reason.find("«TREE»"), std::string::npos) << said;

    // --layer is the CAD layer of the references too.
    ImportOptions options;
    // The layer filter applies to block references too: only the three SURVEYPT references on
    // layer 22011 remain.
    options.layer = "22011";
    ASSERT_TRUE(ReadOgrPoints(in, options, result, error)) << OneLine(error);
    names.clear();
    for (const SurveyPoint& p : result.points)
        names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"501", "502", "503"}));
}

// A drawing without handles (as old R12 files are written) tells a
// dimension's parts by where its block has them: a point of the drawing on a
// dimension's definition point stays, the dimension's own copy does not.
TEST_F(OgrPoints, DxfWithoutHandlesLeavesOutTheDimensions)
{
    const fs::path in = m_dir / "r12.dxf";
    // The script writes an R12 drawing to memory and drops every group-code 5 pair, the entity
    // handles, before saving. Point A lies on the dimension's first definition point (20, 20).
    const char* script = R"(
import io, sys, ezdxf
doc = ezdxf.new('R12', setup=True)
msp = doc.modelspace()
msp.add_point((20, 20, 0), dxfattribs={'layer': 'PTS'})
msp.add_text('A', dxfattribs={'height': 0.5}).set_placement((20.5, 19.4))
msp.add_point((40, 20, 1), dxfattribs={'layer': 'PTS'})
msp.add_text('B', dxfattribs={'height': 0.5}).set_placement((40.5, 19.4))
msp.add_linear_dim(base=(21.5, 21), p1=(20, 20), p2=(23, 20), dimstyle='EZDXF',
                   dxfattribs={'layer': 'DIMS'}).render()
text = io.StringIO()
doc.write(text)
tags = text.getvalue().split('\n')
out = []
for i in range(0, len(tags) - 1, 2):
    if tags[i].strip() != '5':
        out += tags[i:i + 2]
open(sys.argv[1], 'w').write('\n'.join(out) + '\n')
)";
    const test::RunResult made = Tool({kPython, "-c", script, in.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // Proves the stripping worked, so the test cannot pass because of handles.
    ASSERT_EQ(ReadText(in).find("\n  5\n"), std::string::npos) << "no handles";

    ImportResult result;
    PointsError error;
    ASSERT_TRUE(ReadOgrPoints(in, {}, result, error)) << OneLine(error);
    const std::string said = AllSaid(result);
    // Two points, A and B; the dimension's three copied points are left out and counted in the
    // first note.
    ASSERT_EQ(result.points.size(), 2u) << said;
    EXPECT_EQ(result.points[0].name, "A");
    // A, which lies on the definition point, stays at 20000, 20000.
    EXPECT_EQ(result.points[0].y, 20000);
    EXPECT_EQ(result.points[0].x, 20000);
    EXPECT_EQ(result.points[1].name, "B");
    ASSERT_FALSE(result.notes.empty()) << said;
    EXPECT_NE(result.notes[0].find("не взято: 3"), std::string::npos) << said;
}

// A file without a CRS cannot be reprojected: --crs needs --source-crs, which
// also rules over a file's own CRS. Without --crs, points that all look like
// degrees come in as they are, with a warning.
TEST_F(OgrPoints, FilesWithoutCrsNeedTheSourceCrs)
{
    // A Shapefile in degrees without its .prj: longitude 38.742, latitude 9.031.
    PointTable degrees;
    // X 9031 and Y 38742 mm read as 9.031 and 38.742, which are a latitude and a longitude when
    // taken as degrees.
    degrees.points = {Make("D1", "22010", 9031, 38742, 150000, "", 1)};
    PointsError error;
    ASSERT_TRUE(Write(degrees, m_dir / "deg.shp", PointFormat::Shapefile, "", error))
        << OneLine(error);
    // Written without a CRS, the Shapefile has no .prj.
    ASSERT_FALSE(fs::exists(m_dir / "deg.prj"));
    // A drawing in metres of UTM zone 37.
    PointTable metres;
    // X 1000000000 and Y 500000000 mm are a northing of 1000000 m and an easting of 500000 m.
    metres.points = {Make("M1", "22010", 1000000000, 500000000, 100000, "", 1)};
    ASSERT_TRUE(Write(metres, m_dir / "utm.dxf", PointFormat::Dxf, "", error)) << OneLine(error);
    // A GeoJSON whose "crs" is wrong: the numbers are zone 38, not 37.
    WriteText(m_dir / "wrong.geojson", R"({"type":"FeatureCollection",
"crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::32637"}},
"features":[{"type":"Feature","properties":{"name":"W1"},"geometry":{"type":"Point","coordinates":[500000,1000000]}}]})");

    // source and crs are the source and target CRS options, and refused is a fragment of the
    // expected reason. cs2csFrom and cs2csIn give the reference conversion, with the input in the
    // order cs2cs takes for that source CRS.
    struct Case
    {
        const char* file;
        const char* source;
        const char* crs;
        const char* refused; // a word of the reason, or null when read
        const char* cs2csFrom;
        const char* cs2csIn; // as cs2cs takes it for the source
    };
    // A target CRS for a file without one needs a source CRS, and a source in degrees with no
    // target is refused. Given both, each point lands where cs2cs puts it. For wrong.geojson the
    // given source, zone 38, rules over the file's own zone 37.
    const Case cases[] = {
        {"deg.shp", "", "EPSG:32637", "(<source-crs>)", nullptr, nullptr},
        {"utm.dxf", "", "EPSG:32638", "(<source-crs>)", nullptr, nullptr},
        {"deg.shp", "EPSG:4326", "", "градус", nullptr, nullptr},
        {"deg.shp", "EPSG:4326", "EPSG:32637", nullptr, "EPSG:4326", "9.031 38.742"},
        {"utm.dxf", "EPSG:32637", "EPSG:32638", nullptr, "EPSG:32637", "500000 1000000"},
        {"wrong.geojson", "EPSG:32638", "EPSG:32637", nullptr, "EPSG:32638", "500000 1000000"},
        {"deg.shp", "nonsense", "EPSG:32637", "«nonsense» (<source-crs>) неизвестна", nullptr,
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " from «" + c.source + "» to «" + c.crs + "»");
        ImportOptions options;
        options.sourceCrs = c.source;
        options.crs = c.crs;
        options.names = FrontEndNames();
        ImportResult result;
        const bool read = ReadOgrPoints(m_dir / c.file, options, result, error);
        if (c.refused)
        {
            EXPECT_FALSE(read);
            EXPECT_NE(error.text.find(c.refused), std::string::npos) << OneLine(error);
            EXPECT_TRUE(result.points.empty());
            continue;
        }
        ASSERT_TRUE(read) << OneLine(error);
        ASSERT_EQ(result.points.size(), 1u);
        // The reference is cs2cs from the source CRS to the target; the UTM result comes easting
        // first.
        const std::vector<double> en = Cs2cs(c.cs2csFrom, c.crs, c.cs2csIn);
        ASSERT_GE(en.size(), 2u);
        EXPECT_NEAR(result.points[0].y / 1000.0, en[0], 0.001);
        EXPECT_NEAR(result.points[0].x / 1000.0, en[1], 0.001);
        // A read given both options raises no problems, not even the degree warning.
        EXPECT_TRUE(result.problems.empty()) << AllSaid(result);
    }

    // Taken as they are, with a word that they may be degrees; metres
    // without a CRS get no such word.
    ImportResult result;
    // With no options, deg.shp comes in unchanged (X 9031, Y 38742) with one warning about
    // degrees.
    ASSERT_TRUE(ReadOgrPoints(m_dir / "deg.shp", {}, result, error)) << OneLine(error);
    ASSERT_EQ(result.points.size(), 1u);
    EXPECT_EQ(result.points[0].x, 9031);
    EXPECT_EQ(result.points[0].y, 38742);
    ASSERT_EQ(result.problems.size(), 1u) << AllSaid(result);
    EXPECT_TRUE(result.problems[0].warning);
    EXPECT_NE(result.problems[0].reason.find("градус"), std::string::npos);
    ASSERT_TRUE(ReadOgrPoints(m_dir / "utm.dxf", {}, result, error)) << OneLine(error);
    EXPECT_TRUE(result.problems.empty()) << AllSaid(result);
}

// Every layer with points comes in, each told with its count: KML folders
// and GeoPackage tables; layers without points are named as left out, and
// --layer takes one.
TEST_F(OgrPoints, EveryPointLayerIsRead)
{
    // Three folders, read as three layers: Placemarks with three points and a line, Highlighted
    // Icon with one point, and Paths with only a line. The coordinates are degrees, so every KML
    // case sets a target CRS.
    WriteText(m_dir / "folders.kml", R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><name>two folders</name>
<Folder><name>Placemarks</name>
<Placemark><name>Simple</name><Point><coordinates>38.0822035,9.4228033</coordinates></Point></Placemark>
<Placemark><name>Floating</name><Point><coordinates>38.0843999,9.4220837</coordinates></Point></Placemark>
<Placemark><name>Extruded</name><Point><coordinates>38.0857667,9.4221941</coordinates></Point></Placemark>
<Placemark><name>Path</name><LineString><coordinates>38.08,9.42 38.09,9.43</coordinates></LineString></Placemark>
</Folder>
<Folder><name>Highlighted Icon</name>
<Placemark><name>Roll over</name><Point><coordinates>38.0856545,9.4215234</coordinates></Point></Placemark>
</Folder>
<Folder><name>Paths</name>
<Placemark><name>Tessellated</name><LineString><coordinates>38.08,9.42 38.09,9.43</coordinates></LineString></Placemark>
</Folder>
</Document></kml>
)");
    const char* zone37 =
        R"("crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::32637"}},)";
    WriteText(m_dir / "wells.geojson", std::string(R"({"type":"FeatureCollection",)") + zone37 +
                                           R"("features":[
{"type":"Feature","properties":{"name":"W1"},"geometry":{"type":"Point","coordinates":[500001,1000001]}},
{"type":"Feature","properties":{"name":"W2"},"geometry":{"type":"Point","coordinates":[500002,1000002]}}]})");
    WriteText(m_dir / "marks.geojson", std::string(R"({"type":"FeatureCollection",)") + zone37 +
                                           R"("features":[
{"type":"Feature","properties":{"name":"M1"},"geometry":{"type":"Point","coordinates":[500003,1000003]}}]})");
    WriteText(m_dir / "roads.geojson", std::string(R"({"type":"FeatureCollection",)") + zone37 +
                                           R"("features":[
{"type":"Feature","properties":{"name":"R1"},"geometry":{"type":"LineString","coordinates":[[500000,1000000],[500010,1000010]]}}]})");
    const fs::path gpkg = m_dir / "tables.gpkg";
    // ogr2ogr creates tables.gpkg from the first source and adds the other two with -update; -nln
    // names each new layer after its table.
    for (const char* table : {"wells", "marks", "roads"})
    {
        std::vector<std::string> argv = {"/usr/bin/ogr2ogr", "-f", "GPKG"};
        if (fs::exists(gpkg))
            argv.push_back("-update");
        argv.insert(
            argv.end(),
            {gpkg.string(), (m_dir / (std::string(table) + ".geojson")).string(), "-nln", table});
        const test::RunResult made = Tool(argv);
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }

    struct Case
    {
        const char* file;
        const char* layer;
        const char* crs;
        std::vector<std::string> names;
        std::vector<std::string> notes;
    };
    // Notes name each layer read with its point count out of its feature count (e.g. 3 of 4 in
    // Placemarks), and one note lists the skipped layers that held no points. Choosing a layer
    // gives no notes.
    const Case cases[] = {
        {"folders.kml", "", "EPSG:32637", {"Simple", "Floating", "Extruded", "Roll over"},
         {"слой «Placemarks»: точек 3 из 4", "слой «Highlighted Icon»: точек 1 из 1",
          "пропущены: «Paths»"}},
        {"folders.kml", "Highlighted Icon", "EPSG:32637", {"Roll over"}, {}},
        {"tables.gpkg", "", "", {"W1", "W2", "M1"},
         {"слой «wells»: точек 2 из 2", "слой «marks»: точек 1 из 1", "пропущены: «roads»"}},
        {"tables.gpkg", "marks", "", {"M1"}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " " + c.layer);
        ImportOptions options;
        options.layer = c.layer;
        options.crs = c.crs;
        ImportResult result;
        PointsError error;
        ASSERT_TRUE(ReadOgrPoints(m_dir / c.file, options, result, error)) << OneLine(error);
        std::vector<std::string> names;
        for (const SurveyPoint& p : result.points)
            names.push_back(p.name);
        EXPECT_EQ(names, c.names) << AllSaid(result);
        ASSERT_EQ(result.notes.size(), c.notes.size()) << AllSaid(result);
        for (std::size_t i = 0; i < c.notes.size(); ++i)
            EXPECT_NE(result.notes[i].find(c.notes[i]), std::string::npos) << AllSaid(result);
    }

    // The line among the points is left out, named with its folder.
    ImportOptions options;
    options.crs = "EPSG:32637";
    ImportResult result;
    PointsError error;
    ASSERT_TRUE(ReadOgrPoints(m_dir / "folders.kml", options, result, error)) << OneLine(error);
    ASSERT_EQ(result.problems.size(), 1u) << AllSaid(result);
    // The line is the fourth feature in Placemarks, so its row is 4.
    EXPECT_EQ(result.problems[0].where, 4u);
    EXPECT_NE(result.problems[0].reason.find("«Placemarks»"), std::string::npos);
    // Roll over is row 5, counting on from the four features of Placemarks.
    EXPECT_EQ(result.points[3].source, 5u) << "numbered on across the folders";
}

// A KML altitude is an H only above the sea (altitudeMode absolute);
// relative to the ground, or clamped to it (the default), it is left out,
// and one warning counts those.
TEST_F(OgrPoints, KmlHeightsOnlyWhenAbsolute)
{
    const fs::path in = m_dir / "heights.kml";
    // Abs is absolute at 61.25 m; Rel, Clamped and Default have altitudes but are not absolute;
    // Flat has no altitude at all.
    WriteText(in, R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document>
<Placemark><name>Abs</name><Point><altitudeMode>absolute</altitudeMode><coordinates>38.085,9.423,61.25</coordinates></Point></Placemark>
<Placemark><name>Rel</name><Point><altitudeMode>relativeToGround</altitudeMode><coordinates>38.084,9.422,50</coordinates></Point></Placemark>
<Placemark><name>Clamped</name><Point><altitudeMode>clampToGround</altitudeMode><coordinates>38.083,9.421,12</coordinates></Point></Placemark>
<Placemark><name>Default</name><Point><coordinates>38.082,9.420,0</coordinates></Point></Placemark>
<Placemark><name>Flat</name><Point><coordinates>38.081,9.419</coordinates></Point></Placemark>
</Document></kml>
)");
    ImportOptions options;
    options.crs = "EPSG:32637";
    ImportResult result;
    PointsError error;
    ASSERT_TRUE(ReadOgrPoints(in, options, result, error)) << OneLine(error);
    ASSERT_EQ(result.points.size(), 5u);
    // 61.25 m becomes 61250 mm; only the absolute placemark keeps an H.
    EXPECT_EQ(result.points[0].h, 61250);
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(result.points[i].h, std::nullopt) << result.points[i].name;
    ASSERT_EQ(result.problems.size(), 1u) << AllSaid(result);
    EXPECT_TRUE(result.problems[0].warning);
    // The single warning counts the three altitudes left out and gives one each for
    // relativeToGround and clampToGround.
    for (const char* word : {"(3)", "relativeToGround: 1", "clampToGround: 1"})
        EXPECT_NE(result.problems[0].reason.find(word), std::string::npos)
            << word << ": " << result.problems[0].reason;
}

} // namespace
} // namespace marvex
