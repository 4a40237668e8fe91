// marvex-cli table export and import, end to end.
#include "Process.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;

// Runs marvex-cli as its own process for each step, inside a temporary home, and reads back what
// it wrote and printed.
class ExchangeCli : public ::testing::Test
{
protected:
    // Each test gets a folder named after it. HOME and XDG_CONFIG_HOME point into that folder and
    // LC_ALL fixes the locale, so the program's settings and messages do not depend on the user
    // who runs the tests.
    void SetUp() override
    {
        root = test::MakeTempDir(std::string("exchange-cli-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root / "home");
        env = {"HOME=" + (root / "home").string(),
               "XDG_CONFIG_HOME=" + (root / "home" / "config").string(), "LC_ALL=C.UTF-8"};
    }
    // Everything a test makes lies under root, so removing root clears the outputs, the FIFOs and
    // the socket's name as well.
    void TearDown() override { fs::remove_all(root); }

    // args is taken by value so that the program's path can be put first; every run uses the
    // test's environment.
    test::RunResult Cli(std::vector<std::string> args)
    {
        args.insert(args.begin(), MARVEX_CLI_PATH);
        return test::Run(args, env, test::RunOptions{});
    }

    // Binary mode writes the bytes as given, so CR LF, zero bytes and code-page letters reach the
    // file unchanged.
    fs::path Write(const std::string& name, const std::string& content)
    {
        std::ofstream(root / name, std::ios::binary) << content;
        return root / name;
    }

    static std::string Read(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The sample instrument table used as export input; the checks below expect 24 points from it.
    static std::string Points() { return std::string(MARVEX_SAMPLES_DIR) + "/mem/POINTS.TXT"; }

    fs::path root;
    std::vector<std::string> env;
};

// Three steps on one output. Without -f an existing file is refused with exit code 1 and left as
// it was. With -f it is replaced, here with ';' as separator. With "-" as the output, LandXML goes
// to standard output.
TEST_F(ExchangeCli, ExportReplacesOnlyWhenAskedAndWritesToStandardOutput)
{
    const fs::path out = Write("points.csv", "mine");
    test::RunResult run = Cli({"table", "export", Points(), out.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Read(out), "mine");
    EXPECT_NE(run.err.find("points.csv"), std::string::npos) << run.err;

    run = Cli({"table", "export", Points(), out.string(), "-f", "--separator", ";"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string csv = Read(out);
    // Only the first line, CR LF included, is compared: the header written with the chosen
    // separator.
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), "name;north_m;east_m;h_m;code;note\r\n");
    EXPECT_NE(run.err.find("точек: 24"), std::string::npos) << run.err;

    run = Cli({"table", "export", Points(), "-", "--format", "landxml", "--axes", "xy"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The sample's first point: X 5301.859, Y 8072.136; as stored, X goes
    // where LandXML wants the easting.
    EXPECT_NE(run.out.find(">8072.136 5301.859 137.864</CgPoint>"), std::string::npos) << run.out;
}

TEST_F(ExchangeCli, ImportListsTheRowsLeftOutAndWritesTheRest)
{
    const fs::path in = Write("design.csv", "name,x,y,h\n"
                                            "A1,500.5,600.25,10\n"
                                            "A2,oops,600,10\n"
                                            "A3,501,601,\n");
    const fs::path out = root / "design.txt";
    const test::RunResult run = Cli({"table", "import", in.string(), out.string()});
    EXPECT_EQ(run.exitCode, 1) << "a row was left out";
    EXPECT_NE(run.err.find("design.csv: строка 3: x «oops» не число"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("design.txt: записей координат: 2"), std::string::npos) << run.err;
    // table show prints one record per line, tab-separated: number, name, type, an empty note,
    // 0.000, then X, Y and H to three decimals.
    const test::RunResult shown = Cli({"table", "show", out.string()});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // A column named x is the table's X, the northing.
    EXPECT_NE(shown.out.find("1\tA1\t22010\t\t0.000\t500.500\t600.250\t10.000\t\t\n"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(run.err.find("design.csv: X таблицы (север) - столбец 2 «x», Y таблицы (восток) - "
                           "столбец 3 «y»"),
              std::string::npos)
        << run.err;
}

// Each case must exit with 1, name its reason and create no output. The output's extension picks
// the format, so .geojson needs --crs, .abc is unknown and .csv is no table name for an import.
TEST_F(ExchangeCli, FailuresLeaveNoOutput)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        const char* output;
        const char* said;
    };
    const fs::path empty = Write("empty.csv", "");
    const fs::path words = Write("words.csv", "no points here\n");
    const Case cases[] = {
        {"GeoJSON without a CRS", {"table", "export", Points(), "OUT"}, "p.geojson", "--crs"},
        {"an unknown format", {"table", "export", Points(), "OUT"}, "p.abc", "--format"},
        {"an empty input", {"table", "import", empty.string(), "OUT"}, "e.txt", "файл пуст"},
        {"no coordinates", {"table", "import", words.string(), "OUT"}, "w.txt", "--columns"},
        {"not a table name", {"table", "import", words.string(), "OUT"}, "w.csv", ".txt"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        const fs::path out = root / c.output;
        // Every "OUT" argument is swapped for this case's output path.
        std::replace(args.begin(), args.end(), std::string("OUT"), out.string());
        const test::RunResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // Checked after every case: a failed run leaves no partial or empty file behind.
        EXPECT_FALSE(fs::exists(out));
    }
    // A bad value for --axes is a usage error, exit code 2, unlike the refusals above.
    const test::RunResult usage = Cli({"table", "export", Points(), "x.csv", "--axes", "yx"});
    EXPECT_EQ(usage.exitCode, 2);
}

// The instrument's code page, a spreadsheet's, UTF-16 under a name that is
// no CSV's: each is read and said; --encoding overrides the guess.
TEST_F(ExchangeCli, ImportReadsTheFilesEncodingOrTheOneNamed)
{
    // "Name;N;E;H", then "Рп1;1;2;3" in code page 866.
    const fs::path cp866 = Write("rp.csv", "Name;N;E;H\r\n\x90\xAF" "1;1;2;3\r\n");
    // No --encoding is given, so the program guesses from the letters and says so on standard
    // error.
    test::RunResult run = Cli({"table", "import", cp866.string(), (root / "A.TXT").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("rp.csv: кодировка: CP866 (по буквам текста)"), std::string::npos)
        << run.err;
    test::RunResult shown = Cli({"table", "show", (root / "A.TXT").string()});
    EXPECT_NE(shown.out.find("1\tРп1\t22010\t\t0.000\t1.000\t2.000\t3.000"), std::string::npos)
        << shown.out;

    // Read as Windows-1251 the name has letters code page 866 lacks: told.
    run = Cli({"table", "import", cp866.string(), (root / "B.TXT").string(), "--encoding",
               "cp1251"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("rp.csv: кодировка: Windows-1251 (--encoding)"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("rp.csv: внимание: в именах знаки, которых нет в кодовой странице "
                           "таблицы (CP866), заменены на «?», всего 1: «ђЇ1» → «?Ї1»"),
              std::string::npos)
        << run.err;

    // UTF-16LE with its mark, in a .txt.
    std::string wide = "\xFF\xFE";
    // Each ASCII byte becomes a little-endian code unit with a zero high byte. Only '\x04' becomes
    // the two bytes 0x20 0x04, the code unit 0x0420, which show prints after the P.
    for (const char c : std::string("Name;N;E;H\r\nP\x04;1;2;3\r\n"))
        wide += c == '\x04' ? std::string("\x20\x04", 2) : std::string{c, '\0'};
    const fs::path utf16 = Write("wide.txt", wide);
    run = Cli({"table", "import", utf16.string(), (root / "C.TXT").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("wide.txt: кодировка: UTF-16LE (по метке в начале файла)"),
              std::string::npos)
        << run.err;
    shown = Cli({"table", "show", (root / "C.TXT").string()});
    EXPECT_NE(shown.out.find("1\tPР\t22010"), std::string::npos) << shown.out;

    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        const char* said;
    };
    // Bad option values are usage errors with exit code 2. The DXF case fails with 1 because that
    // format names its own encoding; d.dxf is never written, so the refusal comes before the input
    // is read.
    const Case cases[] = {
        {"an unknown encoding",
         {"table", "import", cp866.string(), (root / "D.TXT").string(), "--encoding", "koi8-r"},
         2,
         "--encoding должно быть cp866, cp1251, utf-8 или utf-16"},
        {"on export",
         {"table", "export", Points(), (root / "d.csv").string(), "--encoding", "cp866"},
         2,
         "--encoding подходит только к table import"},
        {"a format that names its own",
         {"table", "import", (root / "d.dxf").string(), (root / "D.TXT").string(), "--encoding",
          "cp866"},
         1,
         "--encoding подходит только к CSV"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        run = Cli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // Each refusal must come before D.TXT is created.
        EXPECT_FALSE(fs::exists(root / "D.TXT"));
    }
}

// A code in words is no record type: it is kept in the note, and said.
TEST_F(ExchangeCli, ImportKeepsCodesInWordsInTheNote)
{
    // TOPWALL in P1's code column is no record type. P2's 22011 is one, and it stays P2's type.
    const fs::path in = Write("codes.csv", "P1,1,2,3,TOPWALL\nP2,4,5,6,22011\n");
    const fs::path out = root / "CODES.TXT";
    // The input has no header, so --columns names the fields: name, northing, easting, height,
    // code.
    const test::RunResult run =
        Cli({"table", "import", in.string(), out.string(), "--columns", "name,n,e,h,code"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("codes.csv: внимание: коды, которые не тип записи, перенесены в "
                           "примечание (тип записи - 22010), всего 1: «TOPWALL» точки «P1»"),
              std::string::npos)
        << run.err;
    const test::RunResult shown = Cli({"table", "show", out.string()});
    // P1's record gets the default type 22010, with TOPWALL as its note.
    EXPECT_NE(shown.out.find("1\tP1\t22010\tTOPWALL\t0.000\t1.000\t2.000\t3.000"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("2\tP2\t22011\t\t0.000\t4.000\t5.000\t6.000"), std::string::npos)
        << shown.out;
}

// What an export would write over is the user's: a Shapefile's sidecars and
// the table itself are replaced only with -f, and never the table.
TEST_F(ExchangeCli, ExportNeverTakesOtherFilesUnasked)
{
    // The sidecars of s.shp exist before the export. Without -f the export must refuse, name
    // s.dbf, keep both sidecars as they were and not create s.shp.
    const fs::path dbf = Write("s.dbf", "keep");
    const fs::path prj = Write("s.prj", "keep");
    test::RunResult run = Cli({"table", "export", Points(), (root / "s.shp").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("s.dbf"), std::string::npos) << run.err;
    EXPECT_EQ(Read(dbf), "keep");
    EXPECT_EQ(Read(prj), "keep");
    EXPECT_FALSE(fs::exists(root / "s.shp"));

    const fs::path table = root / "T.TXT";
    fs::copy_file(Points(), table);
    const std::string before = Read(table);
    // An output equal to the input is refused even with -f, and the table keeps every byte it had.
    run = Cli({"table", "export", table.string(), table.string(), "--format", "csv", "-f"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Read(table), before);
    // A .txt output names a table, which export does not write, so the run fails instead of
    // writing CSV under that name.
    run = Cli({"table", "export", table.string(), (root / "other.txt").string()});
    EXPECT_EQ(run.exitCode, 1) << ".txt names a table, not CSV";
    EXPECT_FALSE(fs::exists(root / "other.txt"));
}

// --source-crs says what a file without its own CRS is in, so that --crs can
// reproject it; without it --crs is refused for such a file, whatever its
// format, and the option belongs to import alone.
// A failure that sends the user to an input names the option, where the
// desktop program names its dialog's field (gui_app_points has the same
// cases).
TEST_F(ExchangeCli, FailuresNameTheOptionToSet)
{
    // A bare easting and northing carry no CRS of their own.
    const fs::path utm = Write("utm37.csv", "name,easting,northing\nK1,500000,1000000\n");
    const fs::path words = Write("words.csv", "no points here\n");
    // Zero high bytes follow each ASCII byte, with no byte order mark, so the program asks for
    // --encoding utf-16 instead of guessing.
    std::string utf16; // UTF-16LE without a byte order mark
    for (const char c : std::string("N,1,2\n"))
        utf16 += {c, '\0'};
    const fs::path wide = Write("wide.csv", utf16);
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        const char* said;
    };
    const Case cases[] = {
        {"a reprojection of a file that keeps no CRS",
         {"table", "import", utm.string(), "OUT", "--crs", "EPSG:32638"},
         "укажите систему, в которой они записаны (--source-crs)"},
        {"a source CRS that is none",
         {"table", "import", utm.string(), "OUT", "--crs", "EPSG:32638", "--source-crs",
          "nonsense"},
         "система координат «nonsense» (--source-crs) неизвестна"},
        {"UTF-16 without a mark",
         {"table", "import", wide.string(), "OUT"},
         "укажите кодировку utf-16 (--encoding)"},
        {"columns not told",
         {"table", "import", words.string(), "OUT"},
         "назовите столбцы (--columns)"},
        {"a table of the instrument, which is opened, not imported",
         {"table", "import", Points(), "OUT"},
         "это таблица тахеометра, а не список точек: откройте её (marvex-cli table show)"},
        {"GeoJSON without a CRS",
         {"table", "export", Points(), (root / "p.geojson").string()},
         "(--crs, например EPSG:32637)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        std::replace(args.begin(), args.end(), std::string("OUT"), (root / "OUT.TXT").string());
        const test::RunResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // "поле «" begins the desktop program's way of naming a dialog field. The command line's
        // messages must name options instead, in every case.
        EXPECT_EQ(run.err.find("поле «"), std::string::npos) << run.err;
    }
}

TEST_F(ExchangeCli, SourceCrsLetsFilesWithoutCrsBeReprojected)
{
    // One point in a projected system, given as easting and northing, with a height of 10.
    const fs::path csv = Write("utm37.csv", "name,easting,northing,h\n"
                                            "K1,500000,1000000,10\n");
    const fs::path out = root / "k.txt";
    test::RunResult run =
        Cli({"table", "import", csv.string(), out.string(), "--crs", "EPSG:32638"});
    // With --crs alone the file has no system to reproject from, so the program asks for
    // --source-crs and writes nothing.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("--source-crs"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));

    run = Cli({"table", "import", csv.string(), out.string(), "--crs", "EPSG:32638", "--source-crs",
               "EPSG:4326"});
    // Values such as 500000 read as degrees cannot be reprojected; the error speaks of degrees and
    // nothing is written.
    EXPECT_EQ(run.exitCode, 1) << "whole millimetres of degrees cannot be reprojected";
    EXPECT_NE(run.err.find("градус"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));

    run = Cli({"table", "import", csv.string(), out.string(), "--crs", "EPSG:32638", "--source-crs",
               "EPSG:32637"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The expected coordinates come from PROJ's cs2cs, apart from the program, to three decimals
    // as show prints them.
    const test::RunResult proj =
        test::Run({"/bin/sh", "-c", "echo '500000 1000000' | cs2cs -f %.3f EPSG:32637 EPSG:32638"},
                  {}, test::RunOptions{});
    ASSERT_EQ(proj.exitCode, 0) << proj.err;
    std::istringstream en(proj.out);
    std::string e;
    std::string n;
    // cs2cs prints easting, then northing, for these UTM systems.
    en >> e >> n;
    const test::RunResult shown = Cli({"table", "show", out.string()});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // X is the northing, Y the easting; H stays.
    EXPECT_NE(shown.out.find("\tK1\t"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\t" + n + "\t" + e + "\t10.000\t"), std::string::npos)
        << shown.out << " wanted " << n << " " << e;

    // Without --crs, numbers that look like degrees come in as they are,
    // with a warning; the text formats cannot be reprojected from degrees.
    const fs::path lonLat = Write("lonlat.csv", "name,easting,northing\nG1,38.7421,9.0312\n");
    run = Cli({"table", "import", lonLat.string(), (root / "g.txt").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("внимание: в файле нет системы координат"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("до импорта"), std::string::npos) << run.err;

    // On export --source-crs is a usage error (exit code 2), yet --help still lists it.
    run =
        Cli({"table", "export", Points(), (root / "p.csv").string(), "--source-crs", "EPSG:32637"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    const test::RunResult help = Cli({"--help"});
    EXPECT_NE(help.out.find("--source-crs"), std::string::npos) << help.out;
}

// What is not a regular file is refused at once, before anything opens it:
// a FIFO would block the open (in GDAL's, for a .gpkg, deaf to SIGTERM).
TEST_F(ExchangeCli, ImportRefusesWhatIsNotAFileAtOnce)
{
    // Four FIFOs with names that suggest different readers, one without any extension.
    std::vector<fs::path> inputs;
    for (const char* name : {"fifo.csv", "fifo.gpkg", "fifo.dxf", "fifo"})
    {
        ASSERT_EQ(mkfifo((root / name).c_str(), 0600), 0) << name;
        inputs.push_back(root / name);
    }
    // A folder with a format's extension, a character device and a socket complete the list of
    // inputs that are not regular files.
    fs::create_directories(root / "folder.gpkg");
    inputs.push_back(root / "folder.gpkg");
    inputs.push_back("/dev/null");
    // A socket, bound to a name in the folder.
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (root / "socket.kml").string();
    // sun_path must hold the name and its terminating zero; the zero-initialised address supplies
    // that zero.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    inputs.push_back(socketPath);

    test::RunOptions quick;
    // A 10 s limit: if the program blocked on opening a FIFO, the run would come back with
    // timedOut set instead of hanging the suite.
    quick.timeoutMs = 10000;
    for (const fs::path& in : inputs)
    {
        SCOPED_TRACE(in.string());
        const test::RunResult run =
            test::Run({MARVEX_CLI_PATH, "table", "import", in.string(), (root / "OUT.TXT").string()},
                      env, quick);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(in.string() + ": это не обычный файл"), std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(root / "OUT.TXT"));
    }
    ::close(listening);
}

// Exports to DXF take the text height and can leave the elevations out.
TEST_F(ExchangeCli, DxfLabelsFollowTheOptions)
{
    const fs::path out = root / "p.dxf";
    // Labels 2.5 high, and no separate height labels.
    test::RunResult run = Cli({"table", "export", Points(), out.string(), "--text-height", "2.5",
                               "--no-height-labels"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // ezdxf reads the DXF back. The script prints the number of TEXT and MTEXT entities, whether
    // all of them lie on layer 22010, and the set of their heights.
    const char* script = R"(
import sys, ezdxf
texts = ezdxf.readfile(sys.argv[1]).modelspace().query('MTEXT TEXT')
print(len(texts), sorted(set(t.dxf.layer for t in texts)) == ['22010'],
      set(t.dxf.char_height for t in texts))
)";
    run = test::Run({"/usr/bin/python3", "-c", script, out.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // 24 points, one label each, all on the type's layer, all 2.5 high.
    EXPECT_EQ(run.out, "24 True {2.5}\n");

    // The same table with the defaults: a label of its own for each H.
    run = Cli({"table", "export", Points(), out.string(), "-f"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = test::Run({"/usr/bin/python3", "-c", script, out.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The rerun needs -f because p.dxf exists. With the defaults there are twice as many labels,
    // not all of them on layer 22010, each 1.0 high.
    EXPECT_EQ(run.out, "48 False {1.0}\n");

    // Each run is a usage error: height labels asked for a CSV, a decimal comma in the height, and
    // a zero height.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"table", "export", Points(), (root / "p.csv").string(),
                                   "--no-height-labels"},
          std::vector<std::string>{"table", "export", Points(), out.string(), "-f",
                                   "--text-height", "2,5"},
          std::vector<std::string>{"table", "export", Points(), out.string(), "-f",
                                   "--text-height", "0"}})
    {
        run = Cli(args);
        EXPECT_EQ(run.exitCode, 2) << args.back();
    }
}

// The programs do not link GDAL: marvex-cli loads the module only for a
// format that needs it, here as ld.so tells what it loads.
TEST_F(ExchangeCli, GdalIsLoadedOnlyForItsFormats)
{
    // readelf -d lists the shared objects the program needs. libgdal must be absent from the
    // program's list and present in the module's list.
    const test::RunResult needed = test::Run({"/usr/bin/readelf", "-d", MARVEX_CLI_PATH});
    ASSERT_EQ(needed.exitCode, 0) << needed.err;
    EXPECT_NE(needed.out.find("(NEEDED)"), std::string::npos) << needed.out;
    EXPECT_EQ(needed.out.find("libgdal"), std::string::npos) << needed.out;
    const test::RunResult module = test::Run({"/usr/bin/readelf", "-d", MARVEX_GDAL_MODULE});
    EXPECT_NE(module.out.find("libgdal"), std::string::npos) << "the module links GDAL";

    const fs::path table = root / "T.TXT";
    fs::copy_file(Points(), table);
    const fs::path csv = Write("in.csv", "name,x,y,h\nA1,500.5,600.25,10\n");
    struct Case
    {
        std::vector<std::string> args;
        bool gdal;
    };
    const Case cases[] = {
        {{"--version"}, false},
        {{"table", "convert", table.string(), (root / "t.csv").string()}, false},
        {{"table", "show", table.string()}, false},
        {{"table", "export", table.string(), (root / "p.csv").string()}, false},
        {{"table", "import", csv.string(), (root / "FROMCSV.TXT").string()}, false},
        {{"table", "export", table.string(), (root / "p.gpkg").string()}, true},
        {{"table", "export", table.string(), (root / "p.xml").string()}, true},
    };
    // LD_DEBUG=files makes the glibc loader write a line for each object it opens to standard
    // error, including those opened later by dlopen.
    std::vector<std::string> traced = env;
    traced.push_back("LD_DEBUG=files");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), MARVEX_CLI_PATH);
        const test::RunResult run = test::Run(argv, traced, test::RunOptions{});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The loader's own lines name each object it maps.
        ASSERT_NE(run.err.find("file=libc.so.6"), std::string::npos) << run.err;
        // The module and libgdal must appear in the trace exactly for the cases marked gdal. The
        // libc line checked just above shows that the trace is on, so an absent GDAL line means
        // GDAL was not loaded.
        EXPECT_EQ(run.err.find("file=" + fs::path(MARVEX_GDAL_MODULE).string()) !=
                      std::string::npos,
                  c.gdal);
        EXPECT_EQ(run.err.find("file=libgdal.so") != std::string::npos, c.gdal);
    }
}

// Installed, a program finds the module in the library folder beside its
// own; a module missing, broken or of another build fails the export with
// one line that names it, and nothing is written.
TEST_F(ExchangeCli, InstalledProgramFindsTheModuleOrSaysWhy)
{
    // Only the program is copied into a usr/bin tree. The module is expected at
    // MARVEX_MODULE_FROM_BIN relative to that folder; lexically_normal folds any . or .. parts so
    // that the path matches the one the message prints.
    const fs::path bin = root / "usr" / "bin";
    fs::create_directories(bin);
    fs::copy_file(MARVEX_CLI_PATH, bin / "marvex-cli");
    const fs::path module =
        (bin / MARVEX_MODULE_FROM_BIN / "marvex-gdal.so").lexically_normal();
    const fs::path out = root / "p.dxf";
    // A DXF export with the copied program, a format that needs the module.
    auto exportDxf = [&] {
        return test::Run({(bin / "marvex-cli").string(), "table", "export", Points(), out.string()},
                         env, test::RunOptions{});
    };
    // A failed load must exit with 1 and print exactly one line naming the output, the module's
    // path and the reason. Nothing may be created.
    auto refused = [&](const std::string& why) {
        SCOPED_TRACE(why);
        const test::RunResult run = exportDxf();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(out.string() + ": модуль GDAL " + module.string() +
                               " не загружен: " + why),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(out));
    };
    // The reason in Russian; the loader's own words after it, in parentheses.
    refused("файла нет; переустановите программу (dlopen: cannot open shared object file");

    // After the missing module come a file at that path that is no library, then a module of
    // another build; each one overwrites the last.
    fs::create_directories(module.parent_path());
    Write("broken.so", "not a library");
    fs::copy_file(root / "broken.so", module);
    refused("система не смогла его загрузить: файл повреждён");
    fs::copy_file(MARVEX_STALE_MODULE, module, fs::copy_options::overwrite_existing);
    refused("он от другой сборки Marvex");

    // With the real module in place the same export succeeds, and the DXF contains SPOT_HEIGHTS.
    fs::copy_file(MARVEX_GDAL_MODULE, module, fs::copy_options::overwrite_existing);
    const test::RunResult run = exportDxf();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(Read(out).find("SPOT_HEIGHTS"), std::string::npos);
}

} // namespace
} // namespace marvex
