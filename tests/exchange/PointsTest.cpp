// Points out of a table and back in: CSV, LandXML, and the table the points
// become.
#include "SimProcess.h"
#include "base/TextCodec.h"
#include "exchange/CsvPoints.h"
#include "exchange/Exchange.h"
#include "exchange/LandXml.h"
#include "table/SurveyRecord.h"
#include "table/TableDoc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;

SurveyPoint Point(const std::string& name, std::int32_t x, std::int32_t y,
                  std::optional<std::int32_t> h, const std::string& code = "22010",
                  const std::string& note = "")
{
    SurveyPoint p;
    p.name = name;
    p.x = x;
    p.y = y;
    p.h = h;
    p.code = code;
    p.note = note;
    return p;
}

// Northing and easting far apart, so that a swap of the axes shows; a
// negative value, a point without H, texts CSV and XML must quote.
std::vector<SurveyPoint> Fixture()
{
    return {
        Point("Т1", 2100123456, 500000789, 150001, "22010", "Угол, \"дом\" <&>"),
        Point("RP-2", -1234, 987654, std::nullopt, "22000", "репер"),
        Point("3", 1, -2, -3, "22011"),
    };
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void ExpectSamePoints(const std::vector<SurveyPoint>& got, const std::vector<SurveyPoint>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
    {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].code, want[i].code);
        EXPECT_EQ(got[i].note, want[i].note);
        EXPECT_EQ(got[i].x, want[i].x);
        EXPECT_EQ(got[i].y, want[i].y);
        EXPECT_EQ(got[i].h, want[i].h);
    }
}

class Points : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = test::MakeTempDir(std::string("points-") +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove_all(dir); }

    static void Fill(CTableDoc& doc, const std::vector<SurveyPoint>& points)
    {
        std::vector<RowProblem> problems;
        ASSERT_TRUE(BuildTable(points, doc, problems));
        EXPECT_TRUE(problems.empty());
    }

    // Export, import, and a second export and import: nothing may drift.
    void RoundTrip(PointFormat format, const std::string& file, AxisOrder axes)
    {
        CTableDoc doc;
        Fill(doc, Fixture());
        ExportOptions out;
        out.format = format;
        out.axes = axes;
        ExportReport report;
        std::string error;
        ASSERT_TRUE(ExportTable(doc, dir / file, out, report, error)) << error;
        EXPECT_EQ(report.points, 3u);
        ImportOptions in;
        in.axes = axes;
        ImportResult result;
        ASSERT_TRUE(ImportPointsFile(dir / file, in, result, error)) << error;
        EXPECT_TRUE(result.problems.empty());
        ExpectSamePoints(result.points, Fixture());

        CTableDoc again;
        Fill(again, result.points);
        ASSERT_TRUE(ExportTable(again, dir / ("2" + file), out, report, error)) << error;
        // LandXML says when it was written; what follows must be the same.
        auto body = [](const std::string& text) { return text.substr(text.find("<CgPoints") + 1); };
        EXPECT_EQ(body(ReadAll(dir / file)), body(ReadAll(dir / ("2" + file))));
    }

    fs::path dir;
};

TEST_F(Points, ExtractReadsCoordinateRecordsAndCountsTheRest)
{
    CTableDoc doc;
    Fill(doc, Fixture());
    // A measurement record and a coordinate record without Y are no points.
    doc.SelectRecord(2);
    ASSERT_TRUE(doc.InsertRecord());
    const std::uint8_t kind = 1;
    doc.SetField(FIELD_D2, &kind, 1);
    ASSERT_TRUE(doc.InsertRecord());
    const std::int32_t empty = kEmptyLength;
    doc.SetField(FIELD_Y, &empty, sizeof empty);
    doc.SelectRecord(1);

    const PointTable table = ExtractPoints(doc);
    EXPECT_EQ(table.measurements, 1u);
    EXPECT_EQ(table.noCoordinates, 1u);
    ExpectSamePoints(table.points, Fixture());
    EXPECT_EQ(table.points[2].source, 3u);
    EXPECT_EQ(doc.GetCurrentIndex(), 1u) << "the user's place in the table is kept";
}

TEST_F(Points, CsvPutsTheEastingFirstUnlessAskedToKeepTheAxes)
{
    CTableDoc doc;
    Fill(doc, Fixture());
    const PointTable table = ExtractPoints(doc);
    ExportOptions options;
    std::string text = CsvText(table, "", options);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "name,x_m,y_m,h_m,code,note\r\n");
    EXPECT_NE(text.find("Т1,500000.789,2100123.456,150.001,22010,\"Угол, \"\"дом\"\" <&>\"\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("RP-2,987.654,-1.234,,22000,репер\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("3,-0.002,0.001,-0.003,22011,\r\n"), std::string::npos) << text;

    options.axes = AxisOrder::AsStored;
    options.separator = ';';
    text = CsvText(table, "", options);
    EXPECT_NE(text.find("Т1;2100123.456;500000.789;150.001;22010;\"Угол, \"\"дом"),
              std::string::npos)
        << text;
}

TEST_F(Points, CsvWritesMeasurementsWithTheirUnits)
{
    CTableDoc doc;
    Error error;
    ASSERT_TRUE(doc.OnOpenDocument(std::string(MARVEX_SAMPLES_DIR) + "/mem/STATION1.DAT", error));
    const PointTable table = ExtractPoints(doc);
    ASSERT_GT(table.measurements, 0u);
    const std::string text =
        CsvText(table, CsvObservationRows(doc, ExportOptions{}), ExportOptions{});
    EXPECT_EQ(text.substr(0, text.find('\r')),
              "name,x_m,y_m,h_m,code,note,angle_unit,ha,v,dist_m,h0_m,d0_m,height_m");
    EXPECT_NE(text.find("101,,,,21000,Станция 1,dms,\"164°25'27\"\"\",\"83°32'57\"\"\","
                        "190.041,,,1.650\r\n"),
              std::string::npos)
        << text;
}

TEST_F(Points, RoundTripsKeepEveryValueToTheMillimetre)
{
    for (const AxisOrder axes : {AxisOrder::Geodetic, AxisOrder::AsStored})
    {
        SCOPED_TRACE(axes == AxisOrder::Geodetic ? "geodetic" : "as stored");
        RoundTrip(PointFormat::Csv, "p.csv", axes);
        RoundTrip(PointFormat::LandXml, "p.xml", axes);
    }
}

// Another reader of each format sees the same points: GDAL's CSV driver and
// Python's XML parser, which know nothing of ours.
TEST_F(Points, OtherReadersSeeTheSamePoints)
{
    CTableDoc doc;
    Fill(doc, Fixture());
    ExportReport report;
    std::string error;
    ExportOptions options;
    ASSERT_TRUE(ExportTable(doc, dir / "p.csv", options, report, error)) << error;
    options.format = PointFormat::LandXml;
    ASSERT_TRUE(ExportTable(doc, dir / "p.xml", options, report, error)) << error;

    auto run = [](const std::string& command) {
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr) << command;
        if (!pipe)
            return out;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << command << "\n" << out;
        return out;
    };
    const std::string csv = run("ogrinfo -ro -al -q -oo X_POSSIBLE_NAMES=x_m -oo "
                                "Y_POSSIBLE_NAMES=y_m -oo Z_POSSIBLE_NAMES=h_m " +
                                (dir / "p.csv").string() + " 2>&1");
    EXPECT_NE(csv.find("name (String) = Т1"), std::string::npos) << csv;
    EXPECT_NE(csv.find("POINT Z (500000.789 2100123.456 150.001)"), std::string::npos) << csv;
    EXPECT_NE(csv.find("note (String) = Угол, \"дом\" <&>"), std::string::npos) << csv;

    const std::string script =
        "import sys, xml.etree.ElementTree as ET\n"
        "ns = {'l': 'http://www.landxml.org/schema/LandXML-1.2'}\n"
        "root = ET.parse(sys.argv[1]).getroot()\n"
        "assert root.get('version') == '1.2'\n"
        "for p in root.findall('l:CgPoints/l:CgPoint', ns):\n"
        "    print(p.get('name'), p.get('code'), p.get('desc'), p.text, sep='|')\n";
    std::ofstream(dir / "read.py") << script;
    const std::string xml =
        run("/usr/bin/python3 " + (dir / "read.py").string() + " " + (dir / "p.xml").string());
    EXPECT_EQ(xml, "Т1|22010|Угол, \"дом\" <&>|2100123.456 500000.789 150.001\n"
                   "RP-2|22000|репер|-1.234 987.654\n"
                   "3|22011|None|0.001 -0.002 -0.003\n");
}

TEST_F(Points, LandXmlOrdersNorthingEastingElevationAndEscapesTexts)
{
    CTableDoc doc;
    Fill(doc, {Point("<a&\"b>", 2100123456, 500000789, 150001, "22010", "x\x01y")});
    std::string error;
    const std::string text = LandXmlText(ExtractPoints(doc), ExportOptions{}, error);
    EXPECT_NE(text.find(">2100123.456 500000.789 150.001</CgPoint>"), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"&lt;a&amp;&quot;b&gt;\""), std::string::npos) << text;
    EXPECT_EQ(text.find('\x01'), std::string::npos) << "XML 1.0 has no control characters";
    ImportResult result;
    ASSERT_TRUE(ParseLandXmlPoints(text, ImportOptions{}, result, error)) << error;
    ASSERT_EQ(result.points.size(), 1u);
    EXPECT_EQ(result.points[0].name, "<a&\"b>");
}

TEST_F(Points, LandXmlWithBadPointsKeepsTheGoodOnes)
{
    const std::string text = R"(<?xml version="1.0"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2">
 <CgPoints>
  <CgPoint name="A">10.0 20.0</CgPoint>
  <CgPoint name="B" pntRef="A"/>
  <CgPoint name="C">1 two 3</CgPoint>
  <CgPoint name="D">1 2 3 4</CgPoint>
  <CgPoint name="E">1 1e300</CgPoint>
 </CgPoints>
</LandXML>)";
    ImportResult result;
    std::string error;
    ASSERT_TRUE(ParseLandXmlPoints(text, ImportOptions{}, result, error)) << error;
    ASSERT_EQ(result.points.size(), 1u);
    EXPECT_EQ(result.points[0].x, 10000);
    EXPECT_EQ(result.points[0].y, 20000);
    EXPECT_FALSE(result.points[0].h);
    ASSERT_EQ(result.problems.size(), 4u);
    EXPECT_EQ(result.problems[0].where, 2u);
    EXPECT_NE(result.problems[0].reason.find("pntRef"), std::string::npos);
    EXPECT_EQ(result.problems[3].where, 5u);

    // Units other than metres are refused, a prefixed root and a signed
    // number are read.
    const std::string feet = R"(<?xml version="1.0"?>
<LandXML version="1.2"><Units><Imperial linearUnit="USSurveyFoot"/></Units>
 <CgPoints><CgPoint name="A">10 20</CgPoint></CgPoints></LandXML>)";
    EXPECT_FALSE(LooksLikeLandXml("name,x,y\nLandXML,1,2\n"));
    ASSERT_TRUE(LooksLikeLandXml(feet));
    EXPECT_FALSE(ParseLandXmlPoints(feet, {}, result, error));
    EXPECT_NE(error.find("USSurveyFoot"), std::string::npos) << error;
    const std::string prefixed =
        R"(<lx:LandXML xmlns:lx="http://www.landxml.org/schema/LandXML-1.2">)"
        R"(<lx:Units><lx:Metric linearUnit="meter"/></lx:Units>)"
        R"(<lx:CgPoints><lx:CgPoint name="P">+6000.1 -2</lx:CgPoint></lx:CgPoints></lx:LandXML>)";
    ASSERT_TRUE(LooksLikeLandXml(prefixed));
    result = {};
    ASSERT_TRUE(ParseLandXmlPoints(prefixed, {}, result, error)) << error;
    ASSERT_EQ(result.points.size(), 1u);
    EXPECT_EQ(result.points[0].x, 6000100);
    EXPECT_EQ(result.points[0].y, -2000);

    EXPECT_FALSE(ParseLandXmlPoints("<LandXML><CgPoints/></LandXML>", {}, result, error));
    EXPECT_FALSE(ParseLandXmlPoints("<LandXML><CgPoints>", {}, result, error));
}

// Rows that cannot become records, each with its line and reason; the rest
// is read.
TEST_F(Points, CsvRowsThatCannotBecomePointsAreListed)
{
    struct Case
    {
        const char* row;
        const char* reason;
    };
    const Case cases[] = {
        {"B,abc,2,3", "x «abc» не число"},
        {"C,,2,3", "нет координаты x"},
        {"D,1", "нет координаты y"},
        {"E,nan,2,3", "x «nan» не конечное число"},
        {"F,1,inf,3", "y «inf» не конечное число"},
        {"G,3000000,2,3", "координата вне пределов файла"},
        {"H,2147483.647,2,3", "координата вне пределов файла"},
        {"I,1,2,1e10", "h вне пределов файла"},
        {"J,1,2,x", "h «x» не число"},
        {"L,1e400,2,3", "x «1e400» не число"},
        {"M,1,-1000000.001,3", "координата вне пределов файла"},
        {"N,1,2,3,more", "полей в строке 5, а столбцов 4"},
        {"O,1,2,-1000000", "h вне пределов файла"},
    };
    std::string text = "name,x,y,h\nA,1.5,2.5,3.5\n";
    for (const Case& c : cases)
        text += std::string(c.row) + "\n";
    text += "K,-1,-2,\n";
    ImportResult result;
    std::string error;
    ASSERT_TRUE(ParseCsvPoints(text, ImportOptions{}, result, error)) << error;
    ASSERT_EQ(result.points.size(), 2u);
    EXPECT_EQ(result.points[0].name, "A");
    EXPECT_EQ(result.points[0].y, 1500) << "x is the easting: the table's Y";
    EXPECT_EQ(result.points[0].x, 2500);
    EXPECT_EQ(result.points[1].name, "K");
    EXPECT_FALSE(result.points[1].h);
    ASSERT_EQ(result.problems.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].row);
        EXPECT_EQ(result.problems[i].where, i + 3);
        EXPECT_EQ(result.problems[i].reason.substr(0, std::string(cases[i].reason).size()),
                  cases[i].reason);
    }
}

// Without a header, a layout where a number could be a name, a code or a
// height is not guessed: the user names the columns.
TEST_F(Points, CsvLayoutsInDoubtAreRefused)
{
    const char* const texts[] = {
        "1,1000.5,2000.25\n",           // point number, x, y; or x, y, h
        "BM1,22010,500.1,6000.2,10\n",  // a code before the coordinates
        "500.1,6000.2,10,BM1\n",        // the name last
        "P1,1000,5,2000,25,10,1\n",     // decimal commas among commas
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        ImportResult result;
        std::string error;
        EXPECT_FALSE(ParseCsvPoints(text, ImportOptions{}, result, error));
        EXPECT_NE(error.find("--columns"), std::string::npos) << error;
        EXPECT_TRUE(result.points.empty());
    }
    ImportResult result;
    std::string error;
    ASSERT_TRUE(ParseCsvPoints("P1,1,2,3\n", ImportOptions{}, result, error)) << error;
    ASSERT_FALSE(result.notes.empty());
    EXPECT_EQ(result.notes[0], "столбцы: имя, x, y, h (по числам первой строки)");
}

// Through a saved table file: every value the import takes comes back.
TEST_F(Points, ImportedValuesSurviveTheTableFile)
{
    const std::vector<SurveyPoint> points = {
        Point("LOW", -999999999, 2147483646, -999999999),
        Point("ZERO", 0, 0, 0),
    };
    CTableDoc doc;
    Fill(doc, points);
    Error error;
    ASSERT_TRUE(doc.OnSaveDocument(dir / "t.txt", error));
    EXPECT_EQ(doc.GetCutOnWriteCount(), 0u);
    CTableDoc again;
    ASSERT_TRUE(again.OnOpenDocument(dir / "t.txt", error));
    ExpectSamePoints(ExtractPoints(again).points, points);
}

// Separator, header and column order as other programs write them.
TEST_F(Points, CsvLayoutsAreRecognised)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<std::string> columns;
        const char* name;
        std::int32_t x, y; // the table's X (northing) and Y (easting)
        std::optional<std::int32_t> h;
    };
    const Case cases[] = {
        {"our own export", "name,x_m,y_m,h_m,code,note\r\nP1,10.001,20.002,3.003,22010,n\r\n",
         {}, "P1", 20002, 10001, 3003},
        {"semicolons and decimal commas", "Имя;X;Y;Высота\nP1;10,5;20,25;3\n", {}, "P1", 20250,
         10500, 3000},
        {"tabs, no header, a number first", "1\t10\t20\t30\n2\t1\t2\t3\n", {}, "1", 20000,
         10000, 30000},
        {"blanks, no header", "P1   10.0  20.0\nP2 1 2\n", {}, "P1", 20000, 10000, std::nullopt},
        {"named northing and easting", "Northing,Easting,Elevation,Point\n100,200,5,P1\n", {}, "P1",
         100000, 200000, 5000},
        {"a byte order mark and a comment", "\xEF\xBB\xBF# from a GPS\nname,y,x\nP1,1,2\n", {},
         "P1", 1000, 2000, std::nullopt},
        {"columns named by the user", "7;5;P1;9\n", {"h", "x", "name", "y"}, "P1", 9000, 5000,
         7000},
        {"a quoted name with the separator", "\"P,1\",1,2,3\n", {}, "P,1", 2000, 1000, 3000},
        {"no name: the line number", "10.5,20.5\n", {}, "1", 20500, 10500, std::nullopt},
        {"a name column by another name", "PointID,Easting,Northing,Elevation\nBM1,5,6,7\n", {},
         "BM1", 6000, 5000, 7000},
        {"Windows-1251", "\xD2\xEE\xF7\xEA\xE0,1,2\n", {}, "Точка", 2000, 1000, std::nullopt},
        {"a name like a comment below the data", "name,x,y\nA,1,2\n#5,3,4\n", {}, "A", 2000,
         1000, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ImportOptions options;
        options.columns = c.columns;
        if (std::string(c.what) == "a name like a comment below the data")
        {
            ImportResult result;
            std::string error;
            ASSERT_TRUE(ParseCsvPoints(c.text, options, result, error));
            ASSERT_EQ(result.points.size(), 2u);
            EXPECT_EQ(result.points[1].name, "#5");
        }
        ImportResult result;
        std::string error;
        ASSERT_TRUE(ParseCsvPoints(c.text, options, result, error)) << error << " " << c.what;
        EXPECT_TRUE(result.problems.empty()) << result.problems.front().reason;
        ASSERT_FALSE(result.points.empty());
        EXPECT_EQ(result.points[0].name, c.name);
        EXPECT_EQ(result.points[0].x, c.x);
        EXPECT_EQ(result.points[0].y, c.y);
        EXPECT_EQ(result.points[0].h, c.h);
    }
}

TEST_F(Points, TableKeepsWhatTheFileCanHoldAndSaysWhatClashes)
{
    std::vector<SurveyPoint> points = {
        Point("ОПОРНЫЙ-1", 1, 1, 1), Point("ОПОРНЫЙ-2", 2, 2, 2), Point("ΔP", 3, 3, 3),
        Point("N", 4, 4, 4, "12345"), // no coordinate code: a new record's
        Point("N", 5, 5, 5),          // one name, two places
        Point("E\x1b[31m", 6, 6, 6),  // a control character never reaches the file
    };
    CTableDoc doc;
    std::vector<RowProblem> problems;
    ASSERT_TRUE(BuildTable(points, doc, problems));
    ASSERT_EQ(doc.GetRecordCount(), 6u);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_TRUE(problems[1].warning);
    EXPECT_NE(problems[1].reason.find("вторая точка с именем «N»"), std::string::npos);
    EXPECT_TRUE(problems[0].warning);
    EXPECT_EQ(problems[0].where, points[1].source);
    EXPECT_NE(problems[0].reason.find("«ОПОРНЫЙ-1» и «ОПОРНЫЙ-2»"), std::string::npos);
    const PointTable table = ExtractPoints(doc);
    EXPECT_EQ(table.points[0].name, "ОПОРНЫЙ-");
    EXPECT_EQ(table.points[2].name, "?P") << "code page 866 has no Δ";
    EXPECT_EQ(table.points[3].code, "22010");
    EXPECT_EQ(table.points[5].name, "E?[31m");

    // The file numbers its records in 16 bits.
    points.assign(CTableDoc::kMaxRecords + 2, Point("P", 1, 2, 3));
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i].source = i + 1;
    problems.clear();
    ASSERT_TRUE(BuildTable(points, doc, problems));
    EXPECT_EQ(doc.GetRecordCount(), CTableDoc::kMaxRecords);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].where, CTableDoc::kMaxRecords + 1u);
    EXPECT_EQ(problems[0].rows, 2u);
    EXPECT_FALSE(problems[0].warning);
}

TEST_F(Points, BadInputsAndTargetsLeaveNothingBehind)
{
    CTableDoc doc;
    Fill(doc, Fixture());
    std::string error;
    ExportReport report;
    ExportOptions options;

    // A folder that cannot be made: its parent is a file (root writes anywhere else).
    std::ofstream(dir / "file") << "x";
    EXPECT_FALSE(ExportTable(doc, dir / "file" / "out.csv", options, report, error));
    EXPECT_NE(error.find("out.csv"), std::string::npos) << error;

    options.format = PointFormat::GeoJson;
    EXPECT_FALSE(ExportTable(doc, dir / "out.geojson", options, report, error));
    EXPECT_NE(error.find("--crs"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "out.geojson"));

    CTableDoc empty;
    Error openError;
    ASSERT_TRUE(empty.OnOpenDocument(std::string(MARVEX_SAMPLES_DIR) + "/mem/STATION1.DAT",
                                     openError));
    options.format = PointFormat::LandXml;
    EXPECT_FALSE(ExportTable(empty, dir / "out.xml", options, report, error));
    EXPECT_NE(error.find("нет записей координат"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "out.xml"));

    struct Input
    {
        const char* name;
        std::string content;
        const char* reason;
    };
    const Input inputs[] = {
        {"empty.csv", "", "файл пуст"},
        {"nothing.csv", "name,x,y\n\n# only a comment\n", "ни одна строка не стала точкой"},
        {"words.txt", "just some words\nand more of them\n", "порядок столбцов неясен"},
        {"table.txt", std::string("0    |T1      |22010|") + std::string(39, ' ') + "|1.500|" +
                          std::string(11, ' ') + "|" + std::string(11, ' ') + "|" +
                          std::string(11, ' ') + "|" + std::string(11, ' ') + "|" +
                          std::string(11, ' ') + "\r\n",
         "это таблица тахеометра"},
        {"wide.csv", std::string("\xFF\xFEn\0a\0m\0e\0", 10), "UTF-16"},
        {"allbad.csv", "name,x,y\nA,a,b\n", "ни одна строка не стала точкой"},
    };
    for (const Input& input : inputs)
    {
        SCOPED_TRACE(input.name);
        std::ofstream(dir / input.name, std::ios::binary) << input.content;
        ImportResult result;
        EXPECT_FALSE(ImportPointsFile(dir / input.name, ImportOptions{}, result, error));
        EXPECT_NE(error.find(input.name), std::string::npos) << error;
        EXPECT_NE(error.find(input.reason), std::string::npos) << error;
    }
    ImportResult result;
    EXPECT_FALSE(ImportPointsFile(dir / "missing.csv", ImportOptions{}, result, error));
}

} // namespace
} // namespace marvex
