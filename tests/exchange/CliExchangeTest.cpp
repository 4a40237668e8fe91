// marvex-cli table export and import, end to end.
#include "Process.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;

class ExchangeCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = test::MakeTempDir(std::string("exchange-cli-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root / "home");
        env = {"HOME=" + (root / "home").string(),
               "XDG_CONFIG_HOME=" + (root / "home" / "config").string(), "LC_ALL=C.UTF-8"};
    }
    void TearDown() override { fs::remove_all(root); }

    test::RunResult Cli(std::vector<std::string> args)
    {
        args.insert(args.begin(), MARVEX_CLI_PATH);
        return test::Run(args, env, test::RunOptions{});
    }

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

    static std::string Points() { return std::string(MARVEX_SAMPLES_DIR) + "/mem/POINTS.TXT"; }

    fs::path root;
    std::vector<std::string> env;
};

TEST_F(ExchangeCli, ExportReplacesOnlyWhenAskedAndWritesToStandardOutput)
{
    const fs::path out = Write("points.csv", "mine");
    test::RunResult run = Cli({"table", "export", Points(), out.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Read(out), "mine");
    EXPECT_NE(run.err.find("points.csv"), std::string::npos) << run.err;

    run = Cli({"table", "export", Points(), out.string(), "-f", "--separator", ";"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Read(out).substr(0, 28), "name;x_m;y_m;h_m;code;note\r\n");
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
    const test::RunResult shown = Cli({"table", "show", out.string()});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("1\tA1\t22010\t\t0.000\t600.250\t500.500\t10.000\t\t\n"),
              std::string::npos)
        << shown.out;
}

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
        std::replace(args.begin(), args.end(), std::string("OUT"), out.string());
        const test::RunResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(out));
    }
    const test::RunResult usage = Cli({"table", "export", Points(), "x.csv", "--axes", "yx"});
    EXPECT_EQ(usage.exitCode, 2);
}

// What an export would write over is the user's: a Shapefile's sidecars and
// the table itself are replaced only with -f, and never the table.
TEST_F(ExchangeCli, ExportNeverTakesOtherFilesUnasked)
{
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
    run = Cli({"table", "export", table.string(), table.string(), "--format", "csv", "-f"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Read(table), before);
    run = Cli({"table", "export", table.string(), (root / "other.txt").string()});
    EXPECT_EQ(run.exitCode, 1) << ".txt names a table, not CSV";
    EXPECT_FALSE(fs::exists(root / "other.txt"));
}

// --source-crs says what a file without its own CRS is in, so that --crs can
// reproject it; without it --crs is refused for such a file, whatever its
// format, and the option belongs to import alone.
TEST_F(ExchangeCli, SourceCrsLetsFilesWithoutCrsBeReprojected)
{
    const fs::path csv = Write("utm37.csv", "name,easting,northing,h\n"
                                            "K1,500000,1000000,10\n");
    const fs::path out = root / "k.txt";
    test::RunResult run =
        Cli({"table", "import", csv.string(), out.string(), "--crs", "EPSG:32638"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("--source-crs"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));

    run = Cli({"table", "import", csv.string(), out.string(), "--crs", "EPSG:32638", "--source-crs",
               "EPSG:4326"});
    EXPECT_EQ(run.exitCode, 1) << "whole millimetres of degrees cannot be reprojected";
    EXPECT_NE(run.err.find("градус"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));

    run = Cli({"table", "import", csv.string(), out.string(), "--crs", "EPSG:32638", "--source-crs",
               "EPSG:32637"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const test::RunResult proj =
        test::Run({"/bin/sh", "-c", "echo '500000 1000000' | cs2cs -f %.3f EPSG:32637 EPSG:32638"},
                  {}, test::RunOptions{});
    ASSERT_EQ(proj.exitCode, 0) << proj.err;
    std::istringstream en(proj.out);
    std::string e;
    std::string n;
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

    run =
        Cli({"table", "export", Points(), (root / "p.csv").string(), "--source-crs", "EPSG:32637"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    const test::RunResult help = Cli({"--help"});
    EXPECT_NE(help.out.find("--source-crs"), std::string::npos) << help.out;
}

} // namespace
} // namespace marvex
