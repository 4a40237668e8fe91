// Points out of a table and back in: CSV, LandXML, and the table the points
// become.
#include "FrontEndNames.h"
#include "SimProcess.h"
#include "base/TextCodec.h"
#include "exchange/CsvPoints.h"
#include "exchange/Exchange.h"
#include "exchange/LandXml.h"
#include "table/SurveyRecord.h"
#include "table/TableDoc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;
using test::FrontEndNames;

// Coordinates are in whole millimetres: 2100123456 is 2100123.456 m in the exports below. The code
// defaults to 22010, the record type an import gives.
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
    // Т1's note holds a comma, double quotes and the XML specials. RP-2 has no H. Point 3 lies at
    // 1, -2 and -3 mm.
    return {
        Point("Т1", 2100123456, 500000789, 150001, "22010", "Угол, \"дом\" <&>"),
        Point("RP-2", -1234, 987654, std::nullopt, "22000", "репер"),
        Point("3", 1, -2, -3, "22011"),
    };
}

// Reads the whole file as bytes, with no newline translation.
std::string ReadAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Encodes through CTextLocale, putting '?' for anything it cannot hold. lossless turns false when
// a character is replaced, and the EXPECT then fails the test.
std::string ToCp866(const std::string& utf8)
{
    bool lossless = false;
    const std::string bytes = CTextLocale().Encode(FromUtf8(utf8), '?', &lossless);
    EXPECT_TRUE(lossless) << utf8;
    return bytes;
}

// Maps to Windows-1251 by hand. ASCII stays as it is. А to я run without a gap from 0xC0, so 'Б'
// (U+0411) becomes 0xC1 and 'я' becomes 0xFF. Ё and ё lie apart, at 0xA8 and 0xB8. Any other
// letter fails the test and is left out.
std::string ToCp1251(const std::string& utf8)
{
    std::string bytes;
    for (const char16_t c : FromUtf8(utf8))
    {
        if (c < 0x80)
            bytes += static_cast<char>(c);
        else if (c >= u'А' && c <= u'я')
            bytes += static_cast<char>(0xC0 + (c - u'А'));
        else if (c == u'Ё' || c == u'ё')
            bytes += c == u'Ё' ? '\xA8' : '\xB8';
        else
            ADD_FAILURE() << "no such letter in Windows-1251: " << utf8;
    }
    return bytes;
}

// Splits each UTF-16 code unit into two bytes, the high byte first for big-endian. 'Р' (U+0420)
// gives 0x20 0x04 little-endian. mark puts U+FEFF first, which becomes FF FE or FE FF.
std::string ToUtf16(const std::string& utf8, bool bigEndian, bool mark = true)
{
    std::u16string wide = FromUtf8(utf8);
    if (mark)
        wide.insert(wide.begin(), u'\uFEFF');
    std::string bytes;
    for (const char16_t c : wide)
    {
        const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// Compares every field an exchange carries, but not source. A size mismatch ends the helper at
// once, before any index is read.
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

    // The fixture must fit the table untouched: any problem, a warning included, fails the test.
    // ASSERT_TRUE leaves only Fill, not the test that called it.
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
        PointsError error;
        ASSERT_TRUE(ExportTable(doc, dir / file, out, report, error)) << OneLine(error);
        EXPECT_EQ(report.points, 3u);
        ImportOptions in;
        in.axes = axes;
        ImportResult result;
        ASSERT_TRUE(ImportPointsFile(dir / file, in, result, error)) << OneLine(error);
        EXPECT_TRUE(result.problems.empty());
        // Each imported field must equal the fixture's, in millimetres.
        ExpectSamePoints(result.points, Fixture());

        // A second table built from the imported points is exported again, and the two files must
        // agree.
        CTableDoc again;
        Fill(again, result.points);
        ASSERT_TRUE(ExportTable(again, dir / ("2" + file), out, report, error)) << OneLine(error);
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
    // The test counts on D2 = 1 to make the inserted record a measurement.
    doc.SetField(FIELD_D2, &kind, 1);
    ASSERT_TRUE(doc.InsertRecord());
    const std::int32_t empty = kEmptyLength;
    doc.SetField(FIELD_Y, &empty, sizeof empty);
    // Record 1 is selected before the extraction, so the check at the end can see that
    // ExtractPoints leaves the selection where it was.
    doc.SelectRecord(1);

    const PointTable table = ExtractPoints(doc);
    EXPECT_EQ(table.measurements, 1u);
    EXPECT_EQ(table.noCoordinates, 1u);
    ExpectSamePoints(table.points, Fixture());
    // source is the record number a point was read from.
    EXPECT_EQ(table.points[2].source, 3u);
    EXPECT_EQ(doc.GetCurrentIndex(), 1u) << "the user's place in the table is kept";
}

// The table's X and Y in its order, the header saying which is north: with
// --axes xy the table's X is the easting.
TEST_F(Points, CsvHeaderSaysWhichColumnIsNorth)
{
    CTableDoc doc;
    Fill(doc, Fixture());
    const PointTable table = ExtractPoints(doc);
    ExportOptions options;
    // The empty second argument means no observation rows after the points.
    std::string text = CsvText(table, "", options);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "name,north_m,east_m,h_m,code,note\r\n");
    // A field with a comma or a quote is quoted, and each inner quote is doubled; Cyrillic and <&>
    // pass as they are.
    EXPECT_NE(text.find("Т1,2100123.456,500000.789,150.001,22010,\"Угол, \"\"дом\"\" <&>\"\r\n"),
              std::string::npos)
        << text;
    // A missing H is an empty field; -1234 mm prints as -1.234.
    EXPECT_NE(text.find("RP-2,-1.234,987.654,,22000,репер\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("3,0.001,-0.002,-0.003,22011,\r\n"), std::string::npos) << text;

    // AsStored swaps only the labels: the values keep the table's X first, now under east_m.
    options.axes = AxisOrder::AsStored;
    options.separator = ';';
    text = CsvText(table, "", options);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "name;east_m;north_m;h_m;code;note\r\n");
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
    // The observation rows add measurement columns to the header. A station row leaves its
    // coordinates empty and gives its angles in degrees, minutes and seconds, quoted because of
    // their double-quote sign.
    const std::string text =
        CsvText(table, CsvObservationRows(doc, ExportOptions{}), ExportOptions{});
    EXPECT_EQ(text.substr(0, text.find('\r')),
              "name,north_m,east_m,h_m,code,note,angle_unit,ha,v,dist_m,h0_m,d0_m,height_m");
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
    PointsError error;
    ExportOptions options;
    ASSERT_TRUE(ExportTable(doc, dir / "p.csv", options, report, error)) << OneLine(error);
    options.format = PointFormat::LandXml;
    ASSERT_TRUE(ExportTable(doc, dir / "p.xml", options, report, error)) << OneLine(error);

    // Collects a command's whole standard output through popen. A non-zero exit fails the test,
    // but what was read is still returned.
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
    // ogrinfo is told which columns hold X, Y and Z, so GDAL's CSV driver takes east_m as X; its
    // POINT Z lists the easting first.
    const std::string csv = run("ogrinfo -ro -al -q -oo X_POSSIBLE_NAMES=east_m -oo "
                                "Y_POSSIBLE_NAMES=north_m -oo Z_POSSIBLE_NAMES=h_m " +
                                (dir / "p.csv").string() + " 2>&1");
    EXPECT_NE(csv.find("name (String) = Т1"), std::string::npos) << csv;
    EXPECT_NE(csv.find("POINT Z (500000.789 2100123.456 150.001)"), std::string::npos) << csv;
    EXPECT_NE(csv.find("note (String) = Угол, \"дом\" <&>"), std::string::npos) << csv;

    // The script reads the file with ElementTree in the LandXML 1.2 namespace. An absent desc
    // prints as None, and a point without H has two numbers.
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
    std::vector<RowProblem> problems;
    // The name holds every XML special character, and the note a 0x01 control byte.
    ASSERT_TRUE(BuildTable({Point("<a&\"b>", 2100123456, 500000789, 150001, "22010", "x\x01y")},
                           doc, problems));
    PointsError error;
    const std::string text = LandXmlText(ExtractPoints(doc), ExportOptions{}, error);
    // The point's text is northing, easting and elevation, here the table's X, Y and H in metres.
    EXPECT_NE(text.find(">2100123.456 500000.789 150.001</CgPoint>"), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"&lt;a&amp;&quot;b&gt;\""), std::string::npos) << text;
    EXPECT_EQ(text.find('\x01'), std::string::npos) << "XML 1.0 has no control characters";
    ImportResult result;
    // Parsing the written text back restores the escaped name exactly.
    ASSERT_TRUE(ParseLandXmlPoints(text, ImportOptions{}, result, error)) << OneLine(error);
    ASSERT_EQ(result.points.size(), 1u);
    EXPECT_EQ(result.points[0].name, "<a&\"b>");
}

TEST_F(Points, LandXmlWithBadPointsKeepsTheGoodOnes)
{
    // A is good. B only refers to another point through pntRef. C has a word for a number. D has
    // four numbers. E has a value far beyond the file's range.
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
    PointsError error;
    ASSERT_TRUE(ParseLandXmlPoints(text, ImportOptions{}, result, error)) << OneLine(error);
    ASSERT_EQ(result.points.size(), 1u);
    // 10.0 m is read as 10000 mm; with no third number the point has no H.
    EXPECT_EQ(result.points[0].x, 10000);
    EXPECT_EQ(result.points[0].y, 20000);
    EXPECT_FALSE(result.points[0].h);
    ASSERT_EQ(result.problems.size(), 4u);
    // where counts points from 1 in document order: B is the 2nd, E the 5th.
    EXPECT_EQ(result.problems[0].where, 2u);
    EXPECT_NE(result.problems[0].reason.find("pntRef"), std::string::npos);
    EXPECT_EQ(result.problems[3].where, 5u);

    // Units other than metres are refused, a prefixed root and a signed
    // number are read.
    const std::string feet = R"(<?xml version="1.0"?>
<LandXML version="1.2"><Units><Imperial linearUnit="USSurveyFoot"/></Units>
 <CgPoints><CgPoint name="A">10 20</CgPoint></CgPoints></LandXML>)";
    // A CSV that merely mentions LandXML must not pass for LandXML.
    EXPECT_FALSE(LooksLikeLandXml("name,x,y\nLandXML,1,2\n"));
    ASSERT_TRUE(LooksLikeLandXml(feet));
    EXPECT_FALSE(ParseLandXmlPoints(feet, {}, result, error));
    // The refusal names the unit it found.
    EXPECT_NE(error.text.find("USSurveyFoot"), std::string::npos) << OneLine(error);
    const std::string prefixed =
        R"(<lx:LandXML xmlns:lx="http://www.landxml.org/schema/LandXML-1.2">)"
        R"(<lx:Units><lx:Metric linearUnit="meter"/></lx:Units>)"
        R"(<lx:CgPoints><lx:CgPoint name="P">+6000.1 -2</lx:CgPoint></lx:CgPoints></lx:LandXML>)";
    ASSERT_TRUE(LooksLikeLandXml(prefixed));
    result = {};
    ASSERT_TRUE(ParseLandXmlPoints(prefixed, {}, result, error)) << OneLine(error);
    ASSERT_EQ(result.points.size(), 1u);
    // +6000.1 gives 6000100 mm, and -2 gives -2000.
    EXPECT_EQ(result.points[0].x, 6000100);
    EXPECT_EQ(result.points[0].y, -2000);

    // A document without a single point fails as a whole.
    EXPECT_FALSE(ParseLandXmlPoints("<LandXML><CgPoints/></LandXML>", {}, result, error));
    // Broken markup: said in the program's words, the parser's (where it
    // breaks) kept as the detail.
    EXPECT_FALSE(ParseLandXmlPoints("<LandXML><CgPoints>", {}, result, error));
    EXPECT_EQ(error.text, "разметка XML нарушена");
    // rfind with position 0 is a starts-with check: the detail begins with "GDAL: ".
    EXPECT_EQ(error.detail.rfind("GDAL: ", 0), 0u) << error.detail;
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
    // One fault in each row. 2147483.647 m is the largest int32 in millimetres, yet the file's
    // range refuses it. 1e400 is beyond a double and reads as not a number, unlike inf and nan,
    // which are not finite.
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
    // A and K, at the two ends, are the good rows; K's empty H gives a point without H.
    std::string text = "name,x,y,h\nA,1.5,2.5,3.5\n";
    for (const Case& c : cases)
        text += std::string(c.row) + "\n";
    text += "K,-1,-2,\n";
    ImportResult result;
    std::string error;
    ASSERT_TRUE(ParseCsvPoints(text, ImportOptions{}, result, error)) << error;
    ASSERT_EQ(result.points.size(), 2u);
    EXPECT_EQ(result.points[0].name, "A");
    EXPECT_EQ(result.points[0].x, 1500) << "x is the table's X: the northing";
    EXPECT_EQ(result.points[0].y, 2500);
    EXPECT_EQ(result.points[1].name, "K");
    EXPECT_FALSE(result.points[1].h);
    ASSERT_EQ(result.problems.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].row);
        // Line numbers count the header as 1 and A as 2, so case i stands on line i + 3.
        EXPECT_EQ(result.problems[i].where, i + 3);
        // Only the start of each reason is fixed; more detail may follow it.
        EXPECT_EQ(result.problems[i].reason.substr(0, std::string(cases[i].reason).size()),
                  cases[i].reason);
    }
}

// Without a header, a layout where a number could be a name, a code or a
// height is not guessed: the user names the columns.
TEST_F(Points, CsvLayoutsInDoubtAreRefused)
{
    // Each text lacks a header, or has the x_m header, and must fail without a single point,
    // sending the user to the columns option.
    const char* const texts[] = {
        "1,1000.5,2000.25\n",           // point number, x, y; or x, y, h
        "BM1,22010,500.1,6000.2,10\n",  // a code before the coordinates
        "500.1,6000.2,10,BM1\n",        // the name last
        "P1,1000,5,2000,25,10,1\n",     // decimal commas among commas
        // Earlier versions wrote the easting or the table's X as x_m.
        "name,x_m,y_m,h_m,code,note\r\nP1,1,2,3,22010,\r\n",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        ImportResult result;
        std::string error;
        ImportOptions options;
        // FrontEndNames gives names unlike any command-line option, so finding "(<columns>" proves
        // that the message takes its option's name from options.names.
        options.names = FrontEndNames();
        EXPECT_FALSE(ParseCsvPoints(text, options, result, error));
        EXPECT_NE(error.find("(<columns>"), std::string::npos) << error;
        EXPECT_TRUE(result.points.empty());
    }
    ImportResult result;
    std::string error;
    // A name followed by three numbers reads as name, easting, northing, h.
    ASSERT_TRUE(ParseCsvPoints("P1,1,2,3\n", ImportOptions{}, result, error)) << error;
    ASSERT_EQ(result.notes.size(), 2u);
    EXPECT_EQ(result.notes[0], "столбцы: имя, восток, север, h (по числам первой строки)");
    // X (north) comes from column 3, so "P1,1,2,3" gives X 2000 mm and Y 1000 mm.
    EXPECT_EQ(result.notes[1], "X таблицы (север) - столбец 3, Y таблицы (восток) - столбец 2");
}

// Through a saved table file: every value the import takes comes back.
TEST_F(Points, ImportedValuesSurviveTheTableFile)
{
    // -999999999 mm is -999999.999 m, just inside the bound the CSV cases refuse; 2147483646 sits
    // one below the largest int32.
    const std::vector<SurveyPoint> points = {
        Point("LOW", -999999999, 2147483646, -999999999),
        Point("ZERO", 0, 0, 0),
    };
    CTableDoc doc;
    Fill(doc, points);
    Error error;
    ASSERT_TRUE(doc.OnSaveDocument(dir / "t.txt", error));
    // GetCutOnWriteCount must report nothing for these values.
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
    // In the default order a row without a header reads as name or number, easting, northing, h,
    // so "1\t10\t20\t30" gives X 20000 and Y 10000.
    const Case cases[] = {
        {"our own export",
         "name,north_m,east_m,h_m,code,note\r\nP1,20.002,10.001,3.003,22010,n\r\n",
         {},
         "P1",
         20002,
         10001,
         3003},
        {"our own export, axes as stored",
         "name,east_m,north_m,h_m,code,note\r\nP1,20.002,10.001,3.003,22010,n\r\n",
         {},
         "P1",
         10001,
         20002,
         3003},
        // In Russian survey files X is the northing, as in the tables.
        {"Russian X and Y, decimal commas",
         "Имя;X;Y;Высота\nP1;10,5;20,25;3\n",
         {},
         "P1",
         10500,
         20250,
         3000},
        {"X and Y in Cyrillic letters", "Точка;Х;У\nP1;5;6\n", {}, "P1", 5000, 6000, std::nullopt},
        {"number sign, X, Y and H all in Cyrillic letters",
         "№;Х;У;Н\nP1;5;6;7\n",
         {},
         "P1",
         5000,
         6000,
         7000},
        {"northing first, named", "Name;N;E;H\nP1;1;2;3\n", {}, "P1", 1000, 2000, 3000},
        {"X and Y beside latitude and longitude",
         "name,lat,lon,x,y\nP1,55.7,37.6,7,8\n",
         {},
         "P1",
         7000,
         8000,
         std::nullopt},
        {"tabs, no header, a number first",
         "1\t10\t20\t30\n2\t1\t2\t3\n",
         {},
         "1",
         20000,
         10000,
         30000},
        {"blanks, no header", "P1   10.0  20.0\nP2 1 2\n", {}, "P1", 20000, 10000, std::nullopt},
        {"named northing and easting",
         "Northing,Easting,Elevation,Point\n100,200,5,P1\n",
         {},
         "P1",
         100000,
         200000,
         5000},
        {"a byte order mark and a comment",
         "\xEF\xBB\xBF# from a GPS\nname,y,x\nP1,1,2\n",
         {},
         "P1",
         2000,
         1000,
         std::nullopt},
        {"columns named by the user",
         "7;5;P1;9\n",
         {"h", "x", "name", "y"},
         "P1",
         5000,
         9000,
         7000},
        {"easting and northing named by the user",
         "7;5;P1;9\n",
         {"h", "e", "name", "n"},
         "P1",
         9000,
         5000,
         7000},
        {"a quoted name with the separator", "\"P,1\",1,2,3\n", {}, "P,1", 2000, 1000, 3000},
        {"no name: the line number", "10.5,20.5\n", {}, "1", 20500, 10500, std::nullopt},
        {"a name column by another name",
         "PointID,Easting,Northing,Elevation\nBM1,5,6,7\n",
         {},
         "BM1",
         6000,
         5000,
         7000},
        {"Windows-1251", "\xD2\xEE\xF7\xEA\xE0,1,2\n", {}, "Точка", 2000, 1000, std::nullopt},
        {"a name like a comment below the data",
         "name,x,y\nA,1,2\n#5,3,4\n",
         {},
         "A",
         1000,
         2000,
         std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ImportOptions options;
        options.columns = c.columns;
        // This case also checks that a row starting with '#' after the data is a point named "#5"
        // and no comment; the usual checks still run for it afterwards.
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
    // Cut to 8 letters, ОПОРНЫЙ-1 and ОПОРНЫЙ-2 become one name. N appears twice. The last name
    // holds an ESC control character.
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
    // Two clashes, then what was changed: names with "?", names cut, a code
    // kept in the note.
    ASSERT_EQ(problems.size(), 5u);
    EXPECT_TRUE(problems[1].warning);
    EXPECT_NE(problems[1].reason.find("вторая точка с именем «N»"), std::string::npos);
    EXPECT_TRUE(problems[0].warning);
    // The clash of cut names is reported at the second point's source.
    EXPECT_EQ(problems[0].where, points[1].source);
    EXPECT_NE(problems[0].reason.find("«ОПОРНЫЙ-1» и «ОПОРНЫЙ-2»"), std::string::npos);
    const PointTable table = ExtractPoints(doc);
    // Eight letters are kept: "ОПОРНЫЙ-".
    EXPECT_EQ(table.points[0].name, "ОПОРНЫЙ-");
    EXPECT_EQ(table.points[2].name, "?P") << "code page 866 has no Δ";
    // 12345 is no coordinate code, so the record takes 22010 and 12345 moves to the note.
    EXPECT_EQ(table.points[3].code, "22010");
    EXPECT_EQ(table.points[3].note, "12345");
    // Only the ESC byte is replaced; "[31m" is printable and stays.
    EXPECT_EQ(table.points[5].name, "E?[31m");

    // The file numbers its records in 16 bits.
    points.assign(CTableDoc::kMaxRecords + 2, Point("P", 1, 2, 3));
    // kMaxRecords + 2 points, numbered from 1; the last two cannot fit.
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i].source = i + 1;
    problems.clear();
    ASSERT_TRUE(BuildTable(points, doc, problems));
    EXPECT_EQ(doc.GetRecordCount(), CTableDoc::kMaxRecords);
    ASSERT_EQ(problems.size(), 1u);
    // One problem, an error and not a warning, placed at the first point left out and covering
    // both of the rows left out.
    EXPECT_EQ(problems[0].where, CTableDoc::kMaxRecords + 1u);
    EXPECT_EQ(problems[0].rows, 2u);
    EXPECT_FALSE(problems[0].warning);
}

// The same Russian list saved by a spreadsheet, the instrument's software or
// an editor: the points are the same, and the note says what was read.
TEST_F(Points, CsvInEveryEncodingGivesTheSamePoints)
{
    // The same text in six encodings, each read without --encoding.
    const std::string text = "Имя;X;Y;H;Код;Примечание\r\n"
                             "Рп1;1;2;3;;Репер у школы\r\n"
                             "Точка5;10,5;20,25;;22010;угол забора\r\n"
                             "Ёлка;7;8;9;22011;\r\n";
    ImportResult want;
    std::string error;
    // The UTF-8 reading is the reference every encoding must match.
    ASSERT_TRUE(ParseCsvPoints(text, ImportOptions{}, want, error)) << error;
    ASSERT_EQ(want.points.size(), 3u);
    EXPECT_EQ(want.points[0].name, "Рп1");
    EXPECT_EQ(want.points[0].note, "Репер у школы");
    EXPECT_EQ(want.points[2].name, "Ёлка");
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* note;
    };
    const Case cases[] = {
        {"UTF-8", text, "кодировка: UTF-8"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + text, "кодировка: UTF-8 (по метке в начале файла)"},
        {"CP866", ToCp866(text), "кодировка: CP866 (по буквам текста)"},
        {"Windows-1251", ToCp1251(text), "кодировка: Windows-1251 (по буквам текста)"},
        {"UTF-16LE", ToUtf16(text, false), "кодировка: UTF-16LE (по метке в начале файла)"},
        {"UTF-16BE", ToUtf16(text, true), "кодировка: UTF-16BE (по метке в начале файла)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ImportResult result;
        ASSERT_TRUE(ParseCsvPoints(c.bytes, ImportOptions{}, result, error)) << error;
        EXPECT_TRUE(result.problems.empty()) << result.problems.front().reason;
        ExpectSamePoints(result.points, want.points);
        ASSERT_FALSE(result.notes.empty());
        // The first note names the encoding and how it was found: by a mark or by the letters.
        EXPECT_EQ(result.notes[0], c.note);
    }
}

// Short texts, where the letters are few: the guess is right or says it is
// unsure; what the user names is taken; plain ASCII says nothing of it.
TEST_F(Points, CsvEncodingOfFewLettersIsGuessedOrToldInDoubt)
{
    const std::string head = "Name;N;E;H\n";
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string encoding; // as --encoding names it
        const char* name;     // nullptr: a guess in doubt, whatever it gives
        const char* note;     // nullptr: none on the encoding
    };
    const Case cases[] = {
        {"the instrument's code page", ToCp866(head + "Рп1;1;2;3\n"), "", "Рп1",
         "кодировка: CP866 (по буквам текста)"},
        {"a spreadsheet's code page", ToCp1251(head + "Рп1;1;2;3\n"), "", "Рп1",
         "кодировка: Windows-1251 (по буквам текста)"},
        // Small letters that read as small letters in the other code page.
        {"Windows-1251, letters а to п", ToCp1251(head + "мина;1;2;3\n"), "", "мина",
         "кодировка: Windows-1251 (по буквам текста)"},
        {"CP866, small letters", ToCp866(head + "угол;1;2;3\n"), "", "угол",
         "кодировка: CP866 (по буквам текста)"},
        {"CP866 that is also valid UTF-8", ToCp866(head + "ёлка;1;2;3\n"), "", "ёлка",
         "кодировка: CP866 (по буквам текста)"},
        {"CP866, too few letters to tell", ToCp866(head + "сыр;1;2;3\n"), "", nullptr, ""},
        {"Windows-1251, too few letters to tell", ToCp1251(head + "Ёж;1;2;3\n"), "", nullptr, ""},
        {"a Western code page", head + "Gro\xDFglockner;1;2;3\n", "", nullptr, ""},
        {"named by the user", ToCp866(head + "сыр;1;2;3\n"), "cp866", "сыр",
         "кодировка: CP866 (<encoding>)"},
        {"UTF-16LE without a mark, named", ToUtf16(head + "Рп1;1;2;3\n", false, false), "utf-16",
         "Рп1", "кодировка: UTF-16LE (<encoding>)"},
        {"UTF-16BE without a mark, named", ToUtf16(head + "Рп1;1;2;3\n", true, false), "utf-16",
         "Рп1", "кодировка: UTF-16BE (<encoding>)"},
        {"plain ASCII", head + "RP1;1;2;3\n", "", "RP1", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ImportOptions options;
        options.encoding = c.encoding;
        options.names = FrontEndNames();
        ImportResult result;
        std::string error;
        ASSERT_TRUE(ParseCsvPoints(c.bytes, options, result, error)) << error;
        ASSERT_EQ(result.points.size(), 1u);
        EXPECT_EQ(result.points[0].x, 1000);
        // With no name expected, the point must still be read (x 1000), and there must be exactly
        // one warning that the guess was unsure, whatever name came out.
        if (!c.name)
        {
            ASSERT_EQ(result.problems.size(), 1u);
            EXPECT_TRUE(result.problems[0].warning);
            EXPECT_NE(result.problems[0].reason.find("кодировка угадана неуверенно"),
                      std::string::npos)
                << result.problems[0].reason;
            continue;
        }
        EXPECT_TRUE(result.problems.empty()) << result.problems.front().reason;
        EXPECT_EQ(result.points[0].name, c.name);
        // With no note expected, no note may mention an encoding at all.
        if (c.note)
            EXPECT_EQ(result.notes.at(0), c.note);
        else
            for (const std::string& note : result.notes)
                EXPECT_EQ(note.find("кодировка"), std::string::npos) << note;
    }
}

TEST_F(Points, CsvInAnEncodingItIsNotIsRefused)
{
    const std::string text = "Имя;X;Y\nРп1;1;2\n";
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string encoding;
        const char* reason;
    };
    // Each case must be refused. An unknown name is quoted with the option's front-end name. A
    // mark that contradicts the named encoding is refused, as are bytes invalid in the encoding
    // named or found. One byte more leaves half a code unit, and zero bytes without a mark ask for
    // utf-16.
    const Case cases[] = {
        {"an unknown encoding", text, "koi8-r", "неизвестная кодировка «koi8-r» (<encoding>)"},
        {"a mark against the name", ToUtf16(text, false), "cp1251", "метка кодировки UTF-16LE"},
        {"a UTF-8 mark against the name", "\xEF\xBB\xBF" + text, "cp866", "метка кодировки UTF-8"},
        {"not UTF-8", ToCp1251(text), "utf-8", "файл не в UTF-8"},
        {"half a UTF-16 character", ToUtf16(text, false) + "x", "", "файл не в UTF-16LE"},
        {"zero bytes without a mark", ToUtf16(text, false, false), "",
         "кодировку utf-16 (<encoding>)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ImportOptions options;
        options.encoding = c.encoding;
        options.names = FrontEndNames();
        ImportResult result;
        std::string error;
        EXPECT_FALSE(ParseCsvPoints(c.bytes, options, result, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(result.points.empty());
    }
}

// Which file column became the table's X and which its Y is said; columns
// of degrees are named as such.
TEST_F(Points, CsvSaysWhichColumnsBecameXAndY)
{
    struct Case
    {
        const char* what;
        const char* text;
        AxisOrder axes;
        const char* note;
        std::int32_t x, y;
    };
    // A column headed X is the table's X even with AsStored. Easting before Northing in geodetic
    // order takes X from Northing, giving 2000. As stored, the first coordinate column becomes X,
    // and the note says it is the easting.
    const Case cases[] = {
        {"X and Y", "Имя;X;Y\nP;1;2\n", AxisOrder::AsStored,
         "X таблицы (север) - столбец 2 «X», Y таблицы (восток) - столбец 3 «Y»", 1000, 2000},
        {"easting first", "Name,Easting,Northing\nP,1,2\n", AxisOrder::Geodetic,
         "X таблицы (север) - столбец 3 «Northing», Y таблицы (восток) - столбец 2 «Easting»", 2000,
         1000},
        {"easting first, axes as stored", "Name,Easting,Northing\nP,1,2\n", AxisOrder::AsStored,
         "X таблицы - столбец 2 «Easting» (восток, <axes>), Y - столбец 3 «Northing» (север)", 1000,
         2000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ImportOptions options;
        options.axes = c.axes;
        options.names = FrontEndNames();
        ImportResult result;
        std::string error;
        ASSERT_TRUE(ParseCsvPoints(c.text, options, result, error)) << error;
        EXPECT_NE(std::find(result.notes.begin(), result.notes.end(), c.note), result.notes.end())
            << result.notes.back();
        ASSERT_EQ(result.points.size(), 1u);
        EXPECT_EQ(result.points[0].x, c.x);
        EXPECT_EQ(result.points[0].y, c.y);
        EXPECT_TRUE(result.problems.empty());
    }
    ImportResult result;
    std::string error;
    // lat and lon headers: 55.75 comes in as 55750 mm, as it stands, and the first warning says
    // lon is probably degrees.
    ASSERT_TRUE(ParseCsvPoints("name,lat,lon\nP,55.75,37.62\n", {}, result, error)) << error;
    ASSERT_EQ(result.points.size(), 1u);
    EXPECT_EQ(result.points[0].x, 55750) << "latitude is the northing";
    ASSERT_EQ(result.problems.size(), 2u);
    EXPECT_TRUE(result.problems[0].warning);
    EXPECT_NE(result.problems[0].reason.find("«lon» - вероятно, градусы"), std::string::npos)
        << result.problems[0].reason;
}

// What the table's columns cannot hold is told, once for all points, with
// the first few; a code that is no record type goes into the note.
TEST_F(Points, TableTellsWhatItChangedToFitTheFile)
{
    struct Case
    {
        const char* what;
        SurveyPoint point;
        const char* name;
        const char* code;
        const char* note;
        std::vector<std::string> told;
    };
    // Names hold 8 characters and notes 39, in code page 866. A code that is no record type moves
    // to the note, joined to an existing note with "; ".
    const Case cases[] = {
        {"a letter code page 866 lacks", Point("Großglockner", 1, 2, 3), "Gro?gloc", "22010", "",
         {"в именах знаки, которых нет в кодовой странице таблицы (CP866), заменены на «?», "
          "всего 1: «Großglockner» → «Gro?gloc»"}},
        {"a long name", Point("Репер-школа", 1, 2, 3), "Репер-шк", "22010", "",
         {"имена длиннее 8 знаков обрезаны, всего 1: «Репер-школа» → «Репер-шк»"}},
        {"a code in words", Point("P1", 1, 2, 3, "TOPWALL"), "P1", "22010", "TOPWALL",
         {"коды, которые не тип записи, перенесены в примечание (тип записи - 22010), всего 1: "
          "«TOPWALL» точки «P1»"}},
        {"a code in words beside a note", Point("P2", 1, 2, 3, "TOPWALL", "east side"), "P2",
         "22010", "TOPWALL; east side", {"«TOPWALL» точки «P2»"}},
        {"a code and a note too long together",
         Point("P3", 1, 2, 3, "TOPWALL", "kerb at the north-east corner, yard"), "P3", "22010",
         "TOPWALL; kerb at the north-east corner,",
         {"«TOPWALL» точки «P3»",
          "примечания длиннее 39 знаков обрезаны, всего 1: «P3» без « yard»"}},
        {"a measurement record's code", Point("P4", 1, 2, 3, "21000"), "P4", "22010", "21000",
         {"«21000» точки «P4»"}},
        {"a note in another script", Point("P5", 1, 2, 3, "22010", "Δh 0.1"), "P5", "22010",
         "?h 0.1",
         {"в примечаниях точек знаки, которых нет в кодовой странице таблицы (CP866), заменены "
          "на «?», всего 1: «P5»"}},
        {"what fits", Point("Т 5", 1, 2, 3, "22011", "угол"), "Т 5", "22011", "угол", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CTableDoc doc;
        std::vector<RowProblem> problems;
        ASSERT_TRUE(BuildTable({c.point}, doc, problems));
        const PointTable table = ExtractPoints(doc);
        ASSERT_EQ(table.points.size(), 1u);
        EXPECT_EQ(table.points[0].name, c.name);
        EXPECT_EQ(table.points[0].code, c.code);
        // "TOPWALL; " takes 9 characters, so the note keeps only 30 of its own: 9 + 30 = 39, and "
        // yard" is cut.
        EXPECT_EQ(table.points[0].note, c.note);
        ASSERT_EQ(problems.size(), c.told.size());
        for (std::size_t i = 0; i < c.told.size(); ++i)
        {
            EXPECT_TRUE(problems[i].warning);
            // where 0: these warnings are said once for all points, not for a row.
            EXPECT_EQ(problems[i].where, 0u);
            EXPECT_NE(problems[i].reason.find(c.told[i]), std::string::npos)
                << problems[i].reason;
        }
    }

    // Many points: the count and the first three.
    std::vector<SurveyPoint> points;
    // Five names, each with a letter code page 866 lacks.
    for (const char* name : {"Ä1", "Ä2", "Ä3", "Ä4", "Ä5"})
        points.push_back(Point(name, 1, 2, 3));
    CTableDoc doc;
    std::vector<RowProblem> problems;
    ASSERT_TRUE(BuildTable(points, doc, problems));
    ASSERT_EQ(problems.size(), 1u);
    // A single warning gives the count 5, the first three changes and how many more there are.
    EXPECT_NE(problems[0].reason.find("всего 5: «Ä1» → «?1», «Ä2» → «?2», «Ä3» → «?3» и ещё 2"),
              std::string::npos)
        << problems[0].reason;
}

TEST_F(Points, BadInputsAndTargetsLeaveNothingBehind)
{
    CTableDoc doc;
    Fill(doc, Fixture());
    PointsError error;
    ExportReport report;
    ExportOptions options;
    // Front-end names, so that the messages can be checked for "(<crs>".
    options.names = FrontEndNames();

    // A folder that cannot be made: its parent is a file (root writes anywhere else).
    std::ofstream(dir / "file") << "x";
    EXPECT_FALSE(ExportTable(doc, dir / "file" / "out.csv", options, report, error));
    EXPECT_NE(error.text.find("out.csv"), std::string::npos) << OneLine(error);

    options.format = PointFormat::GeoJson;
    // A GeoJSON export without a CRS fails and leaves no file.
    EXPECT_FALSE(ExportTable(doc, dir / "out.geojson", options, report, error));
    EXPECT_NE(error.text.find("(<crs>"), std::string::npos) << OneLine(error);
    EXPECT_FALSE(fs::exists(dir / "out.geojson"));

    CTableDoc empty;
    Error openError;
    // STATION1.DAT holds measurements but no coordinate records, so a LandXML export of it has
    // nothing to write.
    ASSERT_TRUE(empty.OnOpenDocument(std::string(MARVEX_SAMPLES_DIR) + "/mem/STATION1.DAT",
                                     openError));
    options.format = PointFormat::LandXml;
    EXPECT_FALSE(ExportTable(empty, dir / "out.xml", options, report, error));
    EXPECT_NE(error.text.find("нет записей координат"), std::string::npos) << OneLine(error);
    EXPECT_FALSE(fs::exists(dir / "out.xml"));

    struct Input
    {
        const char* name;
        std::string content;
        const char* reason;
    };
    // Each input must fail with a message that names the file and its reason. The table line is
    // built field by field, with '|' between fields and CR LF at the end, and is recognised as an
    // instrument table.
    const Input inputs[] = {
        {"empty.csv", "", "файл пуст"},
        {"nothing.csv", "name,x,y\n\n# only a comment\n", "ни одна строка не стала точкой"},
        {"words.txt", "just some words\nand more of them\n", "порядок столбцов неясен"},
        {"table.txt",
         std::string("0    |T1      |22010|") + std::string(39, ' ') + "|1.500|" +
             std::string(11, ' ') + "|" + std::string(11, ' ') + "|" + std::string(11, ' ') + "|" +
             std::string(11, ' ') + "|" + std::string(11, ' ') + "\r\n",
         "это таблица тахеометра"},
        // Its names and notes in CP866: as UTF-8, a line is longer than 128 bytes.
        {"POINTS.TXT", ReadAll(fs::path(MARVEX_SAMPLES_DIR) / "mem/POINTS.TXT"),
         "это таблица тахеометра"},
        {"wide.csv", std::string("n\0a\0m\0e\0", 8), "UTF-16"},
        {"allbad.csv", "name,x,y\nA,a,b\n", "ни одна строка не стала точкой"},
    };
    for (const Input& input : inputs)
    {
        SCOPED_TRACE(input.name);
        std::ofstream(dir / input.name, std::ios::binary) << input.content;
        ImportResult result;
        EXPECT_FALSE(ImportPointsFile(dir / input.name, ImportOptions{}, result, error));
        EXPECT_NE(error.text.find(input.name), std::string::npos) << OneLine(error);
        EXPECT_NE(error.text.find(input.reason), std::string::npos) << OneLine(error);
    }
    ImportResult result;
    // A file that does not exist fails as well.
    EXPECT_FALSE(ImportPointsFile(dir / "missing.csv", ImportOptions{}, result, error));
}

} // namespace
} // namespace marvex
