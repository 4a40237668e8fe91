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

    std::string Write(const std::string& name, const std::string& content)
    {
        const std::string path = root + "/" + name;
        test::WriteFile(path, test::Bytes(content.begin(), content.end()));
        return path;
    }

    std::string Read(const std::string& path)
    {
        const test::Bytes bytes = test::ReadFile(path);
        return std::string(bytes.begin(), bytes.end());
    }

    static std::string Sample(const char* name)
    {
        return std::string(MARVEX_SAMPLES_DIR) + "/" + name;
    }

    std::string root;
    std::vector<std::string> env;
};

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
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quoted)
        {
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
    EXPECT_FALSE(quoted) << "a quote left open";
    if (!row.empty() || !field.empty())
    {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

const std::string kTextLines = "hello world\n";
const std::string kWarningPrefix = "marvex-cli: предупреждение: ";

// Content that is no table, or numbers too large, are read all the same and
// told about on stderr: one line for each kind, only when there is any.
TEST_F(TableCli, WarnsOfLinesAndValuesItCouldNotTakeAsTheyAre)
{
    const std::string good = Line("0", "P", "22010", "", "1.500", "1.000", "2.000", "", "", "");
    const std::string huge =
        Line("1", "P", "22010", "", "", "1e99999", "-1e99999", "99999999999", "", "");
    std::string text;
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
        EXPECT_EQ(SplitLines(r.out).size(), c.records + 1u) << r.out;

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
        ASSERT_EQ(rows.size(), 4u) << r.out;
        for (const std::string& row : rows)
        {
            EXPECT_EQ(SplitTabs(row).size(), c.columns) << row;
            EXPECT_FALSE(std::any_of(row.begin(), row.end(), [](char ch) {
                return ch == '\r' || ch == '\x1b';
            })) << row;
        }
        const std::vector<std::string> first = SplitTabs(rows[1]);
        EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), first.begin())) << rows[1];
        const std::vector<std::string> second = SplitTabs(rows[2]);
        EXPECT_TRUE(std::equal(c.second.begin(), c.second.end(), second.begin())) << rows[2];
    }
    const auto r = RunCli({"table", "show", path});
    EXPECT_NE(r.out.find("\n3\tP3\t21000\tplain\t1650\t 12°05'09\"\t"), std::string::npos)
        << "printable text stays as it is: " << r.out;
}

TEST_F(TableCli, CsvKeepsBreaksAndTabsInsideQuotedFields)
{
    const std::string in = Write("ctl.txt", ControlCharacterTable());
    const auto r = RunCli({"table", "convert", in, root + "/ctl.csv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string csv = Read(root + "/ctl.csv");
    const auto rows = ParseCsv(csv);
    ASSERT_EQ(rows.size(), 4u) << csv;
    for (const auto& row : rows)
        EXPECT_EQ(row.size(), 9u);
    EXPECT_EQ(rows[1][0], "A\tB\\C");
    EXPECT_EQ(rows[1][2], "x\r\ny\x1bz\x7f");
    EXPECT_EQ(rows[2][0], "\n");
    EXPECT_EQ(rows[2][2], "\r");
    EXPECT_EQ(rows[3][4], " 12°05'09\"");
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
    ASSERT_GT(csv.size(), std::size_t(3) << 16) << "larger than a few blocks";
    const auto rows = ParseCsv(csv);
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
    for (std::uint32_t i = 0; i < 100000; ++i)
        table += Line(std::to_string(i), "P" + std::to_string(i), "22000", "", "1500",
                      std::to_string(5234120 + i), "8120455", "140250", "", "");
    const std::string in = Write("big.dat", table);
    ASSERT_EQ(RunCli({"table", "convert", in, root + "/whole.csv"}).exitCode, 0);
    const std::string whole = Read(root + "/whole.csv");
    auto temporaryFile = [&] {
        for (const auto& entry : fs::directory_iterator(root))
            if (entry.path().filename().string().find(".marvex-") != std::string::npos)
                return true;
        return false;
    };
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
        ASSERT_TRUE(r.interrupted) << "the conversion ended before the signal";
        // Before its handler is in place the signal ends the program outright.
        if (c.writing)
            EXPECT_EQ(r.exitCode, 130) << r.err;
        else
            EXPECT_TRUE(r.exitCode == 130 || r.termSignal == SIGINT)
                << r.exitCode << " " << r.termSignal << " " << r.err;
        if (fs::exists(out))
        {
            EXPECT_EQ(Read(out), whole);
        }
        EXPECT_FALSE(temporaryFile());
    }
}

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
        if (c.out.ends_with(".csv"))
            EXPECT_EQ(written.substr(0, written.find("\r\n")),
                      "Имя,Тип,Примечание,Высота,Ha / X,V / Y,Dist / H,H0,D0");
        else
            EXPECT_EQ(written, input);
    }
    EXPECT_FALSE(fs::exists(root + "/no"));
    EXPECT_TRUE(fs::is_directory(root + "/folder.csv"));
    EXPECT_EQ(Read(in), input);
    EXPECT_EQ(Read(root + "/old.csv"), old);
}

} // namespace
} // namespace marvex
