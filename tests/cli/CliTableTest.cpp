// marvex-cli table show and convert on files written here, end to end.
#include "Process.h"
#include "SimProcess.h"
#include "TableTestUtil.h"
#include "base/TextCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;
using test::Line;

// Fixture for the table commands: a fresh root per test, prefixed table-cli-, with HOME and
// XDG_CONFIG_HOME inside it so no real user settings reach the CLI.
class TableCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = test::MakeTempDir(std::string("table-cli-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        const std::string home = root + "/home";
        fs::create_directories(home);
        env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "LC_ALL=C.UTF-8"};
    }

    test::RunResult RunCli(std::vector<std::string> args)
    {
        args.insert(args.begin(), MARVEX_CLI_PATH);
        return test::Run(args, env);
    }

    // Writes the string's bytes unchanged, so text already encoded by CTextLocale reaches the disk
    // as it is; returns the path for use as a CLI argument.
    std::string Write(const std::string& name, const std::string& content)
    {
        const std::string path = root + "/" + name;
        test::WriteFile(path, test::Bytes(content.begin(), content.end()));
        return path;
    }

    // Returns the file's bytes as a std::string, ready to compare with expected text.
    std::string Read(const std::string& path)
    {
        const test::Bytes bytes = test::ReadFile(path);
        return std::string(bytes.begin(), bytes.end());
    }

    static std::string Sample(const char* name)
    {
        // MARVEX_SAMPLES_DIR is a build definition naming the folder of sample instrument files.
        return std::string(MARVEX_SAMPLES_DIR) + "/" + name;
    }

    std::string root;
    std::vector<std::string> env;
};

// Splits at each '\n' and drops the empty piece after a final newline: "a\nb\n" and "a\nb" both
// give {"a","b"}, and "" gives {}. An empty stderr therefore equals an empty list of expected
// warnings.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string> SplitTabs(const std::string& row)
{
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t end; (end = row.find('\t', start)) != std::string::npos; start = end + 1)
        cells.push_back(row.substr(start, end - start));
    cells.push_back(row.substr(start));
    return cells;
}

// A strict reader: outside quotes any CR or LF ends the row, as it does for
// most programs that open CSV.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    // True between an opening quote and the quote that closes it; line breaks, commas and tabs
    // read in this state stay inside the field.
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quoted)
        {
            // Inside quotes a doubled quote stands for one literal quote, while a single quote
            // closes the field.
            if (c != '"')
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else
                quoted = false;
        }
        else if (c == '"' && field.empty())
            quoted = true;
        else if (c == ',')
        {
            row.push_back(field);
            field.clear();
        }
        else if (c == '\r' || c == '\n')
        {
            // CR LF counts as one row end, and a lone CR or LF ends a row too, so an unquoted
            // break inside a field would split a record and fail the row-count checks.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
        }
        else
            field += c;
    }
    // Input that ends inside quotes fails the calling test; the partly read rows are still
    // returned.
    EXPECT_FALSE(quoted) << "a quote left open";
    // Keeps a last row that has no line end; after a final CR LF both row and field are empty, so
    // no phantom empty row is added.
    if (!row.empty() || !field.empty())
    {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

// Plain text repeated to fill a file whose lines are not table lines.
const std::string kTextLines = "hello world\n";
const std::string kWarningPrefix = "marvex-cli: предупреждение: ";

// Content that is no table, or numbers too large, are read all the same and
// told about on stderr: one line for each kind, only when there is any.
TEST_F(TableCli, WarnsOfLinesAndValuesItCouldNotTakeAsTheyAre)
{
    const std::string good = Line("0", "P", "22010", "", "1.500", "1.000", "2.000", "", "", "");
    // Three values out of range on each such line, so two of them give the warning count 6 and one
    // gives 3.
    const std::string huge =
        Line("1", "P", "22010", "", "", "1e99999", "-1e99999", "99999999999", "", "");
    std::string text;
    // Filled, then cut to exactly three table-line sizes plus 20 bytes; the case below expects
    // three records from it.
    while (text.size() < 3 * kLineSize + 20)
        text += kTextLines;
    text.resize(3 * kLineSize + 20);
    struct Case
    {
        const char* name;
        std::string content;
        std::uint32_t records;
        const char* unlike;     // the count in the warning, nullptr for none
        const char* outOfRange; // likewise
    } cases[] = {
        {"table.txt", good + good, 2, nullptr, nullptr},
        {"readme.txt", text, 3, "4", nullptr}, // three lines and a short piece
        {"huge.dat", good + huge + huge, 3, nullptr, "6"},
        {"both.txt", text.substr(0, kLineSize) + huge, 2, "1", "3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.content);
        std::vector<std::string> expected;
        if (c.unlike)
            expected.push_back(kWarningPrefix + "в файле \"" + path +
                               "\" строк, не похожих на строки таблицы: " + c.unlike +
                               "; они прочитаны как есть");
        if (c.outOfRange)
            expected.push_back(kWarningPrefix + "в файле \"" + path +
                               "\" значений вне допустимого диапазона: " + c.outOfRange +
                               "; они прочитаны как пустые");

        auto r = RunCli({"table", "show", path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(SplitLines(r.err), expected);
        // Header line plus one line per record on stdout, hence records + 1.
        EXPECT_EQ(SplitLines(r.out).size(), c.records + 1u) << r.out;

        // Conversion to CSV and to DAT must print the same warnings that show printed.
        for (const char* ext : {".csv", ".dat"})
        {
            const std::string out = root + "/out-" + c.name + ext;
            r = RunCli({"table", "convert", path, out});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(SplitLines(r.err), expected) << ext;
            EXPECT_TRUE(fs::exists(out)) << ext;
        }
    }
}

// Names and notes with tabs, line breaks, other control characters and
// backslashes, in lines that are otherwise as the program writes them.
std::string ControlCharacterTable()
{
    // Record 0 carries a tab and a backslash in the name and CR LF, ESC and DEL in the note;
    // record 1 has a name that is only LF and a note that is only CR; record 2 holds only
    // printable text.
    return Line("0", "A\tB\\C", "22010", "x\r\ny\x1bz\x7f", "1.500", "1.000", "2.000", "", "", "") +
           Line("1", "\n", "22010", "\r", "1.500", "", "", "", "", "") +
           Line("2", "P3", "21000", "plain", "1650",
                "+ 12\xF8"
                "05`09\"",
                "", "", "", "");
}

TEST_F(TableCli, ShowKeepsEachRecordOneRowOfTheSameColumns)
{
    const std::string path = Write("ctl.txt", ControlCharacterTable());
    // Browse mode prints 10 columns, --edit prints 7. Either way tab, backslash, CR, LF, ESC and
    // DEL are printed as \t, \\, \r, \n, \x1b and \x7f, so each record stays on one line.
    struct Case
    {
        bool edit;
        std::size_t columns; // with the record number
        std::vector<std::string> first, second;
    } cases[] = {
        {false,
         10,
         {"1", "A\\tB\\\\C", "22010", "x\\r\\ny\\x1bz\\x7f"},
         {"2", "\\n", "22010", "\\r"}},
        {true, 7, {"1", "A\\tB\\\\C", "x\\r\\ny\\x1bz\\x7f"}, {"2", "\\n", "\\r"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.edit ? "edit" : "browse");
        std::vector<std::string> args = {"table", "show", path};
        if (c.edit)
            args.push_back("--edit");
        const auto r = RunCli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "") << "the lines themselves are table lines";
        const std::vector<std::string> rows = SplitLines(r.out);
        // Header plus three records: an escaped line break has not split a row.
        ASSERT_EQ(rows.size(), 4u) << r.out;
        for (const std::string& row : rows)
        {
            EXPECT_EQ(SplitTabs(row).size(), c.columns) << row;
            // No raw CR or ESC may reach the terminal, where it would move the cursor or start a
            // control sequence.
            EXPECT_FALSE(std::any_of(row.begin(), row.end(), [](char ch) {
                return ch == '\r' || ch == '\x1b';
            })) << row;
        }
        const std::vector<std::string> first = SplitTabs(rows[1]);
        // Only the leading cells listed in the case are compared.
        EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), first.begin())) << rows[1];
        const std::vector<std::string> second = SplitTabs(rows[2]);
        EXPECT_TRUE(std::equal(c.second.begin(), c.second.end(), second.begin())) << rows[2];
    }
    const auto r = RunCli({"table", "show", path});
    // Run once more in browse mode to check the P3 record's angle column.
    EXPECT_NE(r.out.find("\n3\tP3\t21000\tplain\t1650\t 12°05'09\"\t"), std::string::npos)
        << "printable text stays as it is: " << r.out;
}

TEST_F(TableCli, CsvKeepsBreaksAndTabsInsideQuotedFields)
{
    const std::string in = Write("ctl.txt", ControlCharacterTable());
    const auto r = RunCli({"table", "convert", in, root + "/ctl.csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string csv = Read(root + "/ctl.csv");
    // rows[0] is the header, so rows[1] to rows[3] are the three records, each with 9 fields and
    // no record-number column.
    const auto rows = ParseCsv(csv);
    ASSERT_EQ(rows.size(), 4u) << csv;
    for (const auto& row : rows)
        EXPECT_EQ(row.size(), 9u);
    EXPECT_EQ(rows[1][0], "A\tB\\C");
    EXPECT_EQ(rows[1][2], "x\r\ny\x1bz\x7f");
    EXPECT_EQ(rows[2][0], "\n");
    EXPECT_EQ(rows[2][2], "\r");
    EXPECT_EQ(rows[3][4], " 12°05'09\"");
    // The record's line starts right after the header's CR LF, and the name containing a tab is
    // quoted even though it has no comma or quote.
    EXPECT_NE(csv.find("\r\n\"A\tB\\C\",22010,"), std::string::npos)
        << "a tab is quoted too: " << csv;
}

// Past the block the writer gathers before each write, no row is lost or cut.
TEST_F(TableCli, CsvOfALargeTableHasEveryRow)
{
    const std::uint32_t count = 5000;
    const std::string note = CTextLocale().Encode(u"Угол здания, север");
    std::string table;
    for (std::uint32_t i = 0; i < count; ++i)
        table += Line(std::to_string(i), "P" + std::to_string(i), "22000", note, "1500",
                      std::to_string(5234120 + i), "8120455", "140250", "", "");
    const std::string in = Write("big.dat", table);
    const auto r = RunCli({"table", "convert", in, root + "/big.csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string csv = Read(root + "/big.csv");
    // 3 << 16 is 196608 bytes, so the output spans several of the writer's blocks.
    ASSERT_GT(csv.size(), std::size_t(3) << 16) << "larger than a few blocks";
    const auto rows = ParseCsv(csv);
    // Header plus 5000 records: no row lost or split at a block edge.
    ASSERT_EQ(rows.size(), count + 1u);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const auto& row = rows[i + 1];
        ASSERT_EQ(row.size(), 9u) << i;
        ASSERT_EQ(row[0], "P" + std::to_string(i)) << i;
        ASSERT_EQ(row[2], "Угол здания, север") << i;
        ASSERT_EQ(row[4], std::to_string(5234120 + i)) << i;
    }
}

// Ctrl+C during a conversion: the output is whole or absent, and no hidden
// temporary file stays beside it.
TEST_F(TableCli, InterruptedConvertLeavesNoTemporaryFile)
{
    std::string table;
    // 100000 records make the conversion last long enough for each signal to arrive while it runs.
    for (std::uint32_t i = 0; i < 100000; ++i)
        table += Line(std::to_string(i), "P" + std::to_string(i), "22000", "", "1500",
                      std::to_string(5234120 + i), "8120455", "140250", "", "");
    const std::string in = Write("big.dat", table);
    // A full uninterrupted run gives the reference: any output left by an interrupted run must
    // equal it.
    ASSERT_EQ(RunCli({"table", "convert", in, root + "/whole.csv"}).exitCode, 0);
    const std::string whole = Read(root + "/whole.csv");
    // Any name in root containing ".marvex-" counts as a leftover temporary file.
    auto temporaryFile = [&] {
        for (const auto& entry : fs::directory_iterator(root))
            if (entry.path().filename().string().find(".marvex-") != std::string::npos)
                return true;
        return false;
    };
    // The first two cases send the signal on a timer of 5 and 40 ms; the last, with afterMs -1,
    // sends it once the temporary file appears, so the writing stage is hit for certain.
    struct Case
    {
        const char* when;
        int afterMs;
        bool writing; // sent once the temporary file is there
    } cases[] = {
        {"at the start", 5, false},
        {"while it reads", 40, false},
        {"while it writes", -1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.when);
        const std::string out = root + "/out.csv";
        fs::remove(out);
        test::RunOptions options;
        options.interruptAfterMs = c.afterMs;
        if (c.writing)
            options.interruptWhen = temporaryFile;
        const auto r = test::Run({MARVEX_CLI_PATH, "table", "convert", in, out}, env, options);
        // Without an interrupt the case would test nothing, so the test stops here.
        ASSERT_TRUE(r.interrupted) << "the conversion ended before the signal";
        // Before its handler is in place the signal ends the program outright.
        if (c.writing)
            EXPECT_EQ(r.exitCode, 130) << r.err;
        else
            EXPECT_TRUE(r.exitCode == 130 || r.termSignal == SIGINT)
                << r.exitCode << " " << r.termSignal << " " << r.err;
        // Output is optional, since an early signal leaves none; when it exists it must match the
        // full conversion byte for byte.
        if (fs::exists(out))
        {
            EXPECT_EQ(Read(out), whole);
        }
        EXPECT_FALSE(temporaryFile());
    }
}

// Each case gives the output path, whether -f is passed, the expected exit status and a piece of
// the single stderr line. An existing file or a dangling link is refused without -f; a missing
// parent folder, a path below a regular file, a folder, or the input itself fail even with -f.
TEST_F(TableCli, ConvertReplacesOnlyWhenAsked)
{
    const std::string sample = Sample("mem/POINTS.TXT");
    const std::string input = Read(sample);
    const std::string old = "old content";
    const std::string in = Write("in.txt", input);
    fs::create_directory(root + "/folder.csv");
    fs::create_symlink(root + "/nowhere.txt", root + "/dangling.txt");
    struct Case
    {
        std::string out;
        bool force;
        int exitCode;
        std::string inErr; // empty: no error
    } cases[] = {
        {Write("old.csv", old), false, 1, "-f"},
        {Write("old.txt", old), false, 1, "-f"},
        {root + "/dangling.txt", false, 1, "-f"},
        {root + "/no/such/x.csv", false, 1, "\"" + root + "/no/such\""},
        {root + "/no/such/x.csv", true, 1, "\"" + root + "/no/such\""},
        {root + "/old.txt/x.csv", true, 1, "\"" + root + "/old.txt\""},
        {root + "/folder.csv", true, 1, "folder.csv"},
        {in, true, 1, "входной"},
        {root + "/new.dat", false, 0, ""},
        {Write("forced.csv", old), true, 0, ""},
        {Write("forced.txt", old), true, 0, ""},
        {root + "/dangling.txt", true, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.out + (c.force ? " -f" : ""));
        // Content before the run, so a failed run can be shown to leave an existing file as it
        // was.
        const std::string before = fs::is_regular_file(c.out) ? Read(c.out) : "";
        std::vector<std::string> args = {"table", "convert", in, c.out};
        if (c.force)
            args.push_back("-f");
        const auto r = RunCli(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode != 0)
        {
            const std::vector<std::string> lines = SplitLines(r.err);
            ASSERT_EQ(lines.size(), 1u) << r.err;
            EXPECT_EQ(lines[0].rfind("marvex-cli: ", 0), 0u) << r.err;
            EXPECT_NE(lines[0].find(c.inErr), std::string::npos) << r.err;
            if (fs::is_regular_file(c.out))
            {
                EXPECT_EQ(Read(c.out), before);
            }
            continue;
        }
        EXPECT_EQ(r.err, "");
        const std::string written = Read(c.out);
        // A .csv output starts with the CSV header ending in CR LF; a .txt or .dat output must
        // equal the input byte for byte.
        if (c.out.ends_with(".csv"))
            EXPECT_EQ(written.substr(0, written.find("\r\n")),
                      "Имя,Тип,Примечание,Высота,Ha / X,V / Y,Dist / H,H0,D0");
        else
            EXPECT_EQ(written, input);
    }
    // A missing parent folder is not created, even with -f.
    EXPECT_FALSE(fs::exists(root + "/no"));
    EXPECT_TRUE(fs::is_directory(root + "/folder.csv"));
    EXPECT_EQ(Read(in), input);
    EXPECT_EQ(Read(root + "/old.csv"), old);
}

// A design and its as-built survey: records in millimetres and in metres
// mixed, a measurement record, a point of each table the other has not.
class CompareCli : public TableCli
{
protected:
    void SetUp() override
    {
        TableCli::SetUp();
        // The names are encoded with CTextLocale as table files store them, so they match the
        // UTF-8 names in the reports only if the CLI decodes them.
        const CTextLocale cp866;
        const std::string t1 = cp866.Encode(u"Т1");
        const std::string centre = cp866.Encode(u"ЦЕНТР3");
        const std::string corner = cp866.Encode(u"УГОЛ");
        // T1 in metres against the as-built T1 in millimetres gives dX 0.005, dY -0.005, dH 0.005
        // and plan sqrt(0.005² + 0.005²) ≈ 0.007. P2's X differs by 0.060 m and ЦЕНТР3's height by
        // 0.080 m, both beyond the default 0.050 m. The ST record is the one measurement record.
        design = Write(
            "design.txt",
            Line("0", t1, "22010", "", "", "5234.120", "8120.455", "140.250", "", "") +
                Line("1", "P2", "22000", "", "", "5234200", "8120500", "140300", "", "") +
                Line("2", centre, "22010", "", "", "5234.300", "8120.600", "140.100", "", "") +
                Line("3", corner, "22010", "", "", "5234.400", "8120.700", "", "", "") +
                Line("4", "ST", "21000", "", "1500",
                     "+ 12\xF8"
                     "05`09\"",
                     "", "15000", "", ""));
        asBuilt = Write(
            "asbuilt.txt",
            Line("0", "P2", "22010", "", "", "5234.260", "8120.500", "140.300", "", "") +
                Line("1", t1, "22000", "", "", "5234125", "8120450", "140255", "", "") +
                Line("2", centre, "22010", "", "", "5234.300", "8120.600", "140.180", "", "") +
                Line("3", "X9", "22010", "", "", "1.000", "2.000", "3.000", "", ""));
    }

    test::RunResult Compare(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"table", "compare"});
        return RunCli(args);
    }

    std::string design;
    std::string asBuilt;
};

const std::string kCompareVerdict =
    "пар: 3, вне допуска: 2; только в проекте: 1; только в исполнительной: 1";

TEST_F(CompareCli, TextReportInAlignedColumns)
{
    const auto r = Compare({design, asBuilt});
    // Exit 1 because two pairs are out of tolerance and one point of each table has no partner.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "") << "the report on the terminal says it all";
    EXPECT_EQ(r.out,
              "Проект: " + design + " - точек: 4; записей измерений: 1\n" +
                  "Исполнительная: " + asBuilt + " - точек: 4\n" +
                  "Допуски: в плане 0.050 м, по высоте 0.050 м\n"
                  "\n"
                  "Имя     № в проекте  № в исполн.  dX, м   dY, м  dH, м  в плане, м  итог\n"
                  "ЦЕНТР3            3            3  0.000   0.000  0.080       0.000  "
                  "вне допуска по высоте\n"
                  "P2                2            1  0.060   0.000  0.000       0.060  "
                  "вне допуска в плане\n"
                  "Т1                1            2  0.005  -0.005  0.005       0.007  "
                  "в допуске\n"
                  "\n"
                  "Только в проекте (1):\n"
                  "  УГОЛ  запись 4\n"
                  "\n"
                  "Только в исполнительной (1):\n"
                  "  X9  запись 4\n"
                  "\n"
                  "Итог: " +
                  kCompareVerdict + "\n");
}

TEST_F(CompareCli, CsvReportForScripts)
{
    // Records are numbered from 1. Rows for points found in only one table leave the other table's
    // number and all differences empty.
    const std::string expected =
        "name,result,design_record,asbuilt_record,dx_m,dy_m,dh_m,plan_m\r\n"
        "ЦЕНТР3,beyond_h,3,3,0.000,0.000,0.080,0.000\r\n"
        "P2,beyond_plan,2,1,0.060,0.000,0.000,0.060\r\n"
        "Т1,ok,1,2,0.005,-0.005,0.005,0.007\r\n"
        "УГОЛ,design_only,4,,,,,\r\n"
        "X9,asbuilt_only,,4,,,,\r\n";
    const auto r = Compare({design, asBuilt, "--format", "csv"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, expected);
    // In CSV format the verdict goes to stderr, keeping stdout pure CSV.
    EXPECT_EQ(r.err, "marvex-cli: " + design + ", " + asBuilt + ": " + kCompareVerdict + "\n");
    // Twins apart: a row for each of their records.
    const std::string twins =
        Write("twins.txt", Line("0", "P2", "22000", "", "", "5234200", "8120500", "", "", "") +
                               Line("1", "P2", "22000", "", "", "5234201", "8120500", "", "", ""));
    // Two design records named P2 are not paired with the as-built P2; each is reported as
    // ambiguous under its own record number.
    const auto t = Compare({twins, asBuilt, "--format", "csv"});
    EXPECT_EQ(t.exitCode, 1);
    EXPECT_NE(t.out.find("\r\nP2,ambiguous,1,,,,,\r\nP2,ambiguous,2,,,,,\r\n"), std::string::npos)
        << t.out;
}

// 0 only when every point has its partner within tolerance.
TEST_F(CompareCli, ExitStatusFollowsTheResult)
{
    // Code 22000 holds millimetres and 22011 metres, so p2 and p2InMetres are the same point;
    // p2Moved is 60 mm off in X.
    const std::string p2 = Line("0", "P2", "22000", "", "", "5234200", "8120500", "140300", "", "");
    const std::string p2InMetres =
        Line("0", "P2", "22011", "", "", "5234.200", "8120.500", "140.300", "", "");
    const std::string p2Moved =
        Line("0", "P2", "22000", "", "", "5234260", "8120500", "140300", "", "");
    const std::string station = Line("0", "ST", "21000", "", "1500",
                                     "+ 12\xF8"
                                     "05`09\"",
                                     "", "15000", "", "");
    struct Case
    {
        const char* what;
        std::string design, asBuilt;
        std::vector<std::string> options;
        int exitCode;
        std::string verdict; // the report's last line, after "Итог: "
    } cases[] = {
        {"the same point in millimetres and in metres",
         p2,
         p2InMetres,
         {},
         0,
         "все пары в допуске, пар: 1"},
        {"6 cm off", p2, p2Moved, {}, 1, "пар: 1, вне допуска: 1"},
        {"6 cm off, 10 cm allowed",
         p2,
         p2Moved,
         {"--tolerance-plan", "0.1"},
         0,
         "все пары в допуске, пар: 1"},
        {"exactly the tolerance",
         p2,
         p2Moved,
         {"--tolerance-plan", "0.06"},
         0,
         "все пары в допуске, пар: 1"},
        {"no height allowed, none off",
         p2,
         p2InMetres,
         {"--tolerance-h", "0"},
         0,
         "все пары в допуске, пар: 1"},
        {"a point missing",
         p2 + Line("1", "P9", "22000", "", "", "1", "2", "", "", ""),
         p2,
         {},
         1,
         "пар: 1, вне допуска: 0; только в проекте: 1"},
        {"no coordinate records in the design",
         station,
         p2,
         {},
         1,
         "в проекте нет записей координат с X и Y: сравнивать не с чем"},
        {"an empty as-built",
         p2,
         "",
         {},
         1,
         "в исполнительной таблице нет записей координат с X и Y: сравнивать нечего"},
        {"no name in common",
         p2,
         Line("0", "P3", "22000", "", "", "1", "2", "", "", ""),
         {},
         1,
         "у таблиц нет ни одного общего имени точки: проверьте, те ли таблицы сравниваются"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // d.txt and a.txt are rewritten for each case, so no case sees an earlier one's tables.
        std::vector<std::string> args = {Write("d.txt", c.design), Write("a.txt", c.asBuilt)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = Compare(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        const std::vector<std::string> lines = SplitLines(r.out);
        ASSERT_FALSE(lines.empty()) << r.err;
        EXPECT_EQ(lines.back(), "Итог: " + c.verdict);
    }
}

// The report written to a file as the CLI writes any file: whole, never over
// an input, never over anything unasked.
TEST_F(CompareCli, OutputFileIsWrittenSafely)
{
    // Each case gives the output path, extra options, the exit status, a piece of the one stderr
    // line, and how the file must start. The format follows the extension unless --format
    // overrides it, and the exit status reflects the comparison, 1 here, even when the file is
    // written.
    const std::string old = "old content";
    fs::create_symlink(root + "/nowhere.csv", root + "/dangling.csv");
    struct Case
    {
        std::string out;
        std::vector<std::string> options;
        int exitCode;
        std::string inErr;  // the one line on stderr holds it
        const char* starts; // what the file starts with; nullptr: untouched
    } cases[] = {
        {root + "/report.csv", {}, 1, kCompareVerdict, "name,result,"},
        {root + "/report.txt", {}, 1, kCompareVerdict, "Проект: "},
        {root + "/text.csv", {"--format", "text"}, 1, kCompareVerdict, "Проект: "},
        {Write("old.csv", old), {}, 1, "-f", nullptr},
        {root + "/dangling.csv", {}, 1, "-f", nullptr},
        {Write("forced.csv", old), {"-f"}, 1, kCompareVerdict, "name,result,"},
        {design, {"-f"}, 1, "входной", nullptr},
        {asBuilt, {"-f"}, 1, "входной", nullptr},
        {root + "/no/such/report.csv", {"-f"}, 1, root + "/no/such", nullptr},
    };
    const std::string designBytes = Read(design);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.out);
        const std::string before = fs::is_regular_file(c.out) ? Read(c.out) : "";
        std::vector<std::string> args = {design, asBuilt, "-o", c.out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = Compare(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // The report goes to the file only, and stdout stays empty.
        EXPECT_EQ(r.out, "");
        const std::vector<std::string> lines = SplitLines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_NE(lines[0].find(c.inErr), std::string::npos) << r.err;
        if (c.starts)
        {
            EXPECT_EQ(Read(c.out).rfind(c.starts, 0), 0u) << Read(c.out);
        }
        else if (fs::is_regular_file(c.out))
        {
            EXPECT_EQ(Read(c.out), before);
        }
    }
    // Even with -f, neither input was overwritten.
    EXPECT_EQ(Read(design), designBytes);
    // The dangling link was not followed, so no file appeared at its target.
    EXPECT_FALSE(fs::exists(root + "/nowhere.csv"));
    // "-" is standard output.
    const auto r = Compare({design, asBuilt, "-o", "-", "--format", "csv"});
    EXPECT_EQ(r.out.rfind("name,result,", 0), 0u) << r.out;
}

TEST_F(CompareCli, UsageErrorsAndUnreadableTables)
{
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        std::string inErr;
    } cases[] = {
        {{"table", "compare", design}, 2, "ПРОЕКТ и ИСПОЛНИТЕЛЬНАЯ"},
        {{"table", "compare", design, asBuilt, "third"}, 2, "ПРОЕКТ и ИСПОЛНИТЕЛЬНАЯ"},
        {{"table", "compare", design, asBuilt, "--format", "dxf"}, 2, "text или csv"},
        {{"table", "compare", design, asBuilt, "--tolerance-plan", "-0.01"}, 2, "от 0 до 1000"},
        {{"table", "compare", design, asBuilt, "--tolerance-plan", "0,05"}, 2, "0,05"},
        {{"table", "compare", design, asBuilt, "--tolerance-h", "50"}, 0, ""},
        {{"table", "compare", design, asBuilt, "--tolerance-h", "5000"}, 2, "--tolerance-h"},
        {{"table", "compare", design, asBuilt, "--tolerance-h", "nan"}, 2, "--tolerance-h"},
        {{"table", "compare", design, asBuilt, "--tolerance-h"}, 2, "нужно значение"},
        {{"table", "compare", design, asBuilt, "--edit"}, 2, "--edit"},
        {{"table", "show", design, "--tolerance-plan", "1"}, 2, "только к table compare"},
        {{"table", "show", design, "-o", "x.txt"}, 2, "-o подходит только к get и table compare"},
        {{"table", "frob"}, 2, "compare"},
        {{"table", "compare", root + "/missing.txt", asBuilt}, 1, root + "/missing.txt"},
        {{"table", "compare", design, root}, 1, root},
    };
    for (const Case& c : cases)
    {
        std::string line;
        for (const std::string& arg : c.args)
            line += arg + " ";
        SCOPED_TRACE(line);
        const auto r = RunCli(c.args);
        // A 50 m height tolerance is accepted; the run still ends with 1 because of the points
        // found in one table only.
        if (c.exitCode == 0)
        {
            // 50 m of height allowed: only the missing points fail it.
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_NE(r.out.find("по высоте 50.000 м"), std::string::npos) << r.out;
            continue;
        }
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.out, "");
        const std::vector<std::string> lines = SplitLines(r.err);
        // A usage error prints two stderr lines and a read failure prints one; either way the
        // message is on the first.
        ASSERT_EQ(lines.size(), c.exitCode == 2 ? 2u : 1u) << r.err;
        EXPECT_EQ(lines[0].rfind("marvex-cli: ", 0), 0u) << r.err;
        EXPECT_NE(lines[0].find(c.inErr), std::string::npos) << r.err;
    }
}

// The text report's numbers follow the user's locale, as table show's do;
// CSV keeps ".".
TEST_F(CompareCli, TextTakesTheUsersDecimalSeparator)
{
    const std::string locales = root + "/locales";
    fs::create_directories(locales);
    std::string why;
    // The test command installs the locale sources (scripts/deps.sh).
    if (test::BuildCommaLocale(locales, why).empty())
        FAIL() << why;
    // LOCPATH points the C library at the locale just built.
    env.push_back("LOCPATH=" + locales);
    env.push_back("LC_ALL=ru_RU.UTF-8");
    const auto text = Compare({design, asBuilt});
    // The text report takes the comma from the locale.
    EXPECT_NE(text.out.find("в плане 0,050 м"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("0,005  -0,005  0,005       0,007  в допуске"), std::string::npos)
        << text.out;
    const auto csv = Compare({design, asBuilt, "--format", "csv"});
    // The CSV keeps "." whatever the locale, so scripts read the same numbers everywhere.
    EXPECT_NE(csv.out.find("Т1,ok,1,2,0.005,-0.005,0.005,0.007\r\n"), std::string::npos) << csv.out;
}

} // namespace
} // namespace marvex
