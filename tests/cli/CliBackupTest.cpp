// marvex-cli get --all end to end: the real program against marvex-sim.
#include "Process.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;
using test::Bytes;
using test::Pattern;

class CliBackup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The current test's name goes to MakeTempDir, and every path below lives under the root
        // it returns, so each test starts with empty simulator storage, an empty home and an empty
        // output folder.
        root = test::MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        mem = root + "/mem";
        card = root + "/card";
        home = root + "/home";
        out = root + "/out";
        for (const auto& dir : {mem, card, home, home + "/run", out})
            fs::create_directories(dir);
        fs::permissions(home + "/run", fs::perms::owner_all);
        // HOME and both XDG paths point into root, so the CLI's settings and cache never touch the
        // real user's; LC_ALL fixes a UTF-8 locale for the Cyrillic names and messages checked
        // below.
        env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
               "XDG_RUNTIME_DIR=" + home + "/run", "LC_ALL=C.UTF-8"};
    }

    // The simulator serves mem and card; extra arguments such as a fault or a speed follow them.
    // gtest's fatal ASSERT_TRUE in a void helper returns from this helper only, while the test is
    // still marked failed.
    void StartSim(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"--mem", mem, "--card", card};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<test::CSimProcess>(args);
        ASSERT_TRUE(sim->Started());
    }

    // Runs the real CLI against the simulator's port at 57600 bit/s; link options default to -r 2,
    // and a test that passes its own replaces them all.
    test::RunResult Backup(std::vector<std::string> link = {"-r", "2"})
    {
        std::vector<std::string> args = {MARVEX_CLI_PATH, "-p", sim->Port(), "-b", "57600"};
        args.insert(args.end(), link.begin(), link.end());
        // Each get --all run creates a new folder under out and prints its path on stdout.
        args.insert(args.end(), {"get", "--all", "-o", out});
        return test::Run(args, env);
    }

    static test::RunResult CheckSums(const std::string& folder)
    {
        // The folder is passed as $0, so the shell quotes it as one word even with spaces;
        // sha256sum then checks every entry of SHA256SUMS relative to that folder, printing "path:
        // OK" per file.
        return test::Run({"/bin/sh", "-c", "cd \"$0\" && sha256sum --strict -c SHA256SUMS", folder});
    }

    // The folder the run printed on standard output.
    static std::string Folder(const test::RunResult& r)
    {
        // The CLI prints the folder followed by one newline, so the last character is dropped:
        // "X\n" gives "X". Empty output, as after an early failure, gives an empty string that
        // callers assert against.
        return r.out.empty() ? std::string() : r.out.substr(0, r.out.size() - 1);
    }

    std::string root, mem, card, home, out;
    std::vector<std::string> env;
    std::unique_ptr<test::CSimProcess> sim;
};

TEST_F(CliBackup, BothAreasIntoANewFolderEachRun)
{
    // Five whole 128-byte lines; the second argument differs per file, so a file copied into the
    // wrong area would not match.
    test::WriteFile(mem + "/POINTS.TXT", Pattern(5 * 128, 1));
    // A Cyrillic file name on the card checks that non-ASCII names survive the transfer and appear
    // in SHA256SUMS as they are.
    test::WriteFile(card + "/ТОЧКИ.TXT", Pattern(3 * 128, 2));
    StartSim();
    const auto first = Backup();
    EXPECT_EQ(first.exitCode, 0) << first.err;
    const std::string folder = Folder(first);
    EXPECT_TRUE(std::regex_match(folder, std::regex(out + R"(/marvex-\d{8}-\d{6}(-\d+)?)")))
        << first.out;
    EXPECT_EQ(first.err, "Все файлы тахеометра (2) сохранены в \"" + folder + "\".\n");
    EXPECT_EQ(test::ReadFile(folder + "/mem/POINTS.TXT"), Pattern(5 * 128, 1));
    EXPECT_EQ(test::ReadFile(folder + "/card/ТОЧКИ.TXT"), Pattern(3 * 128, 2));
    const auto check = CheckSums(folder);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    // Entries come in the order SHA256SUMS lists them, mem before card.
    EXPECT_EQ(check.out, "mem/POINTS.TXT: OK\ncard/ТОЧКИ.TXT: OK\n");

    // Again at once: a folder of its own, the first one as it was.
    const Bytes sums = test::ReadFile(folder + "/SHA256SUMS");
    const auto second = Backup();
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(Folder(second), folder);
    EXPECT_EQ(CheckSums(Folder(second)).exitCode, 0);
    // The second run must not rewrite the first folder: its SHA256SUMS stays byte for byte as read
    // before.
    EXPECT_EQ(test::ReadFile(folder + "/SHA256SUMS"), sums);
    // Exactly two entries under out, the two run folders, with nothing else created there.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
    // Passes when the Marvex cache folder is absent or empty.
    EXPECT_FALSE(fs::exists(home + "/run/Marvex") && !fs::is_empty(home + "/run/Marvex"))
        << "cache left behind";
}

TEST_F(CliBackup, FileBrokenOffIsNamedAndFailsTheRun)
{
    test::WriteFile(mem + "/A.TXT", Pattern(2 * 128, 1));
    test::WriteFile(mem + "/Z.TXT", Pattern(10 * 128, 2));
    test::WriteFile(card + "/C.TXT", Pattern(2 * 128, 3));
    // The card first, then A, then Z falls silent after 3 of its blocks.
    StartSim({"--fault", "stall:after=9"});
    // -r 0 here instead of the fixture's default -r 2.
    const auto r = Backup({"-r", "0"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string folder = Folder(r);
    // Later reads build paths from folder, so an empty one stops the test here.
    ASSERT_FALSE(folder.empty()) << r.err;
    // One line for the file, one for the whole.
    const std::regex expected("marvex-cli: mem/Z\\.TXT: [^\n]*mem/Z\\.TXT\\.part[^\n]*\n"
                              "Копия тахеометра в \"[^\n]*\" неполная: сохранено файлов 2 из 3, "
                              "ошибок: 1\\.\n");
    EXPECT_TRUE(std::regex_match(r.err, expected)) << r.err;
    // The broken-off file is kept under a .part name holding the three blocks that arrived, 3 *
    // 128 = 384 bytes.
    EXPECT_EQ(test::ReadFile(folder + "/mem/Z.TXT.part"), Pattern(3 * 128, 2));
    const auto check = CheckSums(folder);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    // Z.TXT is absent from SHA256SUMS, so the check lists only the two whole files.
    EXPECT_EQ(check.out, "mem/A.TXT: OK\ncard/C.TXT: OK\n");
}

// A file of a size the 128-byte lines cannot carry whole comes without its
// tail: kept, not vouched for, and the run fails saying so.
TEST_F(CliBackup, CopyWithoutItsTailFailsTheRun)
{
    test::WriteFile(mem + "/A.TXT", Pattern(128, 1));
    // 200 bytes is one whole 128-byte line plus 72 bytes that no whole line can carry.
    test::WriteFile(mem + "/TAIL.TXT", Pattern(200, 2));
    StartSim();
    const auto r = Backup();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string folder = Folder(r);
    ASSERT_FALSE(folder.empty()) << r.err;
    const std::regex expected("marvex-cli: mem/TAIL\\.TXT: сохранено 128 из 200 байт: тахеометр "
                              "передаёт файл целыми строками по 128 байт; в SHA256SUMS не внесён\n"
                              "Копия тахеометра в \"[^\n]*\" неполная: сохранено файлов 1 из 2, "
                              "ошибок: 1\\.\n");
    EXPECT_TRUE(std::regex_match(r.err, expected)) << r.err;
    const Bytes tail = Pattern(200, 2);
    // Only the first 128 bytes of the pattern are kept, under the file's own name.
    EXPECT_EQ(test::ReadFile(folder + "/mem/TAIL.TXT"), Bytes(tail.begin(), tail.begin() + 128));
    const auto check = CheckSums(folder);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    // TAIL.TXT stays out of SHA256SUMS, so only A.TXT is checked.
    EXPECT_EQ(check.out, "mem/A.TXT: OK\n");
}

TEST_F(CliBackup, CtrlCStopsAndSaysWhatWasSaved)
{
    // 200 lines at 4800 bit/s keep BIG.TXT in transfer long enough for the interrupt to land in
    // its middle.
    test::WriteFile(mem + "/BIG.TXT", Pattern(200 * 128, 1));
    test::WriteFile(card + "/A.TXT", Pattern(2 * 128, 2));
    StartSim({"--baud", "4800"});
    // Ctrl+C once the card's file is in (the card goes first: -s mem).
    test::RunOptions options;
    // True once any run folder under out holds card/A.TXT; the error_code overloads keep the
    // lookup from throwing while the CLI is still creating folders.
    options.interruptWhen = [this] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(out, ec))
            if (fs::exists(entry.path() / "card/A.TXT", ec))
                return true;
        return false;
    };
    const auto r = test::Run({MARVEX_CLI_PATH, "-p", sim->Port(), "-b", "4800", "get", "--all",
                              "-o", out},
                             env, options);
    // 130 is 128 plus SIGINT's number 2, the shell convention for a program ended by Ctrl+C.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    const std::string folder = Folder(r);
    ASSERT_FALSE(folder.empty()) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("marvex-cli: mem/BIG\\.TXT: [^\n]*прервано "
                                                    "пользователем")))
        << r.err;
    EXPECT_NE(r.err.find("Сохранение прервано пользователем: в \"" + folder +
                         "\" сохранено файлов 1 из 2."),
              std::string::npos)
        << r.err;
    // The file cut short by the interrupt is not left under its final name.
    EXPECT_FALSE(fs::exists(folder + "/mem/BIG.TXT"));
    const auto check = CheckSums(folder);
    // Only the card file made it into SHA256SUMS.
    EXPECT_EQ(check.out, "card/A.TXT: OK\n") << check.err;
}

} // namespace
} // namespace marvex
