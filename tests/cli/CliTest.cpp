// marvex-cli end to end: the real program against marvex-sim on a pty.
#include "Process.h"
#include "SimProcess.h"
#include "base/TextCodec.h"
#include "link/InstrumentLink.h"
#include "res/ErrorText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;
using test::Bytes;
using test::Pattern;

// Fixture shared by every test here. Each test gets its own temporary tree holding the simulator's
// storage folder, a home folder and an output folder. The program under test runs with the
// environment held in env, built in SetUp.
class Cli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The temporary tree is named after the running test, and every path below is built under
        // it.
        root = test::MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        mem = root + "/mem";
        home = root + "/home";
        // mem is the folder the simulator serves as storage (see --mem in StartSim). home is given
        // to the program as HOME and holds its config and runtime folders. out receives downloads.
        for (const auto& dir : {mem, home, home + "/run", root + "/out"})
            fs::create_directories(dir);
        // Under the XDG base directory rules, XDG_RUNTIME_DIR must be accessible to its owner
        // alone. The program's Marvex cache folder lives here, as CacheLeftBehind shows.
        fs::permissions(home + "/run", fs::perms::owner_all);
        // C.UTF-8 gives numbers a decimal point, which expected texts such as "1.6 Кбайт" depend
        // on. The expected messages are Russian under this locale too.
        env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
               "XDG_RUNTIME_DIR=" + home + "/run", "LC_ALL=C.UTF-8"};
    }

    // Starts the simulator on mem, with extra options such as --fault, --baud or --card after it.
    // runAsUid -1 keeps the test's own user, and program picks the binary, which CliAsUser points
    // at a copy. A failed start is recorded as a fatal failure of the test.
    void StartSim(std::vector<std::string> extra = {}, int runAsUid = -1,
                  const std::string& program = test::SimPath())
    {
        std::vector<std::string> args = {"--mem", mem};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<test::CSimProcess>(args, runAsUid, program);
        ASSERT_TRUE(sim->Started());
    }

    // Puts the program path first and runs it with env. interruptAfterMs -1 sends no signal. The
    // tests that pass a time here expect exit code 130, the code of an ending by SIGINT.
    test::RunResult RunCli(std::vector<std::string> args, int interruptAfterMs = -1)
    {
        args.insert(args.begin(), MARVEX_CLI_PATH);
        return test::Run(args, env, interruptAfterMs);
    }
    // With the simulator's port and the fastest speed.
    test::RunResult CliOnSim(std::vector<std::string> args, int interruptAfterMs = -1)
    {
        // These options go first, so whatever a test passes, including a second -r, comes after
        // them on the command line. -r 2 keeps retry loops short.
        args.insert(args.begin(), {"-p", sim->Port(), "-b", "57600", "-r", "2"});
        return RunCli(std::move(args), interruptAfterMs);
    }

    // True only when the runtime cache folder exists and has entries. A missing folder and an
    // empty one both count as nothing left behind, which is a looser check than the one in
    // ListsFilesWithSummary.
    bool CacheLeftBehind() const
    {
        const fs::path cache = home + "/run/Marvex";
        return fs::exists(cache) && !fs::is_empty(cache);
    }

    // root holds the whole test tree, mem is the simulator's storage, and home is the program's
    // HOME.
    std::string root, mem, home;
    // KEY=VALUE strings given to every run. NumbersFollowTheUserLocaleEverywhere replaces them
    // with its own set.
    std::vector<std::string> env;
    // The running simulator. reset() drops it before a test starts another one with different
    // options.
    std::unique_ptr<test::CSimProcess> sim;
};

TEST_F(Cli, ListsFilesWithSummary)
{
    // The files are written out of order, and the listing expected below is sorted with A.DAT
    // first.
    test::WriteFile(mem + "/B.TXT", Pattern(1536));
    test::WriteFile(mem + "/A.DAT", Pattern(100));
    StartSim();
    const auto r = CliOnSim({"ls"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "A.DAT\t100\nB.TXT\t1536\n");
    // 1536 + 100 = 1636 bytes, and 1636 / 1024 ≈ 1.598, which the summary rounds to 1.6 Кбайт.
    EXPECT_EQ(r.err, "Файлов: 2, общий объём 1.6 Кбайт\n");
    // This is stricter than CacheLeftBehind: after the disconnect the folder itself must be gone,
    // not just emptied.
    EXPECT_FALSE(fs::exists(home + "/run/Marvex")) << "cache folder removed at disconnect";
}

// Both the device summary line and a local table view must use the locale's decimal comma.
TEST_F(Cli, NumbersFollowTheUserLocaleEverywhere)
{
    // A locale with a decimal comma, built for this test alone.
    const std::string locales = root + "/locales";
    fs::create_directories(locales);
    // BuildCommaLocale returns an empty result on failure and fills why with the reason, which
    // then becomes the failure text.
    std::string why;
    // The test command installs the locale sources (scripts/deps.sh).
    if (test::BuildCommaLocale(locales, why).empty())
        FAIL() << why;
    // The same variables as SetUp, plus LOCPATH, so ru_RU.UTF-8 is looked up in the locale just
    // built.
    env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
           "XDG_RUNTIME_DIR=" + home + "/run", "LOCPATH=" + locales, "LC_ALL=ru_RU.UTF-8"};
    test::WriteFile(mem + "/B.TXT", Pattern(1536));
    StartSim();
    const auto ls = CliOnSim({"ls"});
    EXPECT_EQ(ls.exitCode, 0) << ls.err;
    // 1536 / 1024 = 1.5, written here as 1,5.
    EXPECT_EQ(ls.err, "Файлов: 1, общий объём 1,5 Кбайт\n");
    // table show reads a sample file locally and needs no simulator. In the edit view the height
    // and coordinates carry the comma too.
    const auto show =
        RunCli({"table", "show", std::string(MARVEX_SAMPLES_DIR) + "/mem/POINTS.TXT", "--edit"});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    EXPECT_NE(show.out.find("\t1,500\t5301,859\t"), std::string::npos) << show.out;
}

TEST_F(Cli, UsesTheStoredSettingsOfTheDesktopProgram)
{
    // The simulator is started first because the settings file needs its port.
    StartSim();
    test::WriteFile(mem + "/A.TXT", Pattern(128));
    fs::create_directories(home + "/config/Marvex");
    // The file is written under the XDG_CONFIG_HOME given in env. The run below passes no options,
    // so its port can only come from this file.
    std::ofstream(home + "/config/Marvex/Marvex.conf")
        << "[Interface]\nPort=" << sim->Port() << "\nBaud%20rate=4\nMax%20retries=1\n";
    // Without any port the run fails with a message naming -p (see ReportsPortsAndUsage), so
    // success here shows the stored file was read.
    const auto r = RunCli({"ls"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "A.TXT\t128\n");
}

TEST_F(Cli, GetsFilesByteForByte)
{
    test::WriteFile(mem + "/ONE.TXT", Pattern(640, 1));
    test::WriteFile(mem + "/TWO.DAT", Pattern(1000, 2));
    StartSim();
    // With one name, -o names the target file itself, and the downloaded file takes that name.
    auto r = CliOnSim({"get", "ONE.TXT", "-o", root + "/out/renamed.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::ReadFile(root + "/out/renamed.txt"), Pattern(640, 1));

    // With several names, -o is a folder and each file keeps its instrument name.
    r = CliOnSim({"get", "ONE.TXT", "TWO.DAT", "-o", root + "/out"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::ReadFile(root + "/out/ONE.TXT"), Pattern(640, 1));
    const Bytes two = Pattern(1000, 2);
    // TWO.DAT is 1000 bytes. Seven whole 128-byte lines make 896 bytes, and the other 1000 − 896 =
    // 104 bytes do not arrive. The message gives that count while the run still exits 0.
    EXPECT_EQ(test::ReadFile(root + "/out/TWO.DAT"), Bytes(two.begin(), two.begin() + 896));
    EXPECT_NE(r.err.find("Последние 104 байт файла \"TWO.DAT\""), std::string::npos) << r.err;

    // One missing name fails the whole run with exit 1, and the message names that file.
    r = CliOnSim({"get", "ONE.TXT", "NONE.TXT", "-o", root + "/out"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("NONE.TXT"), std::string::npos);
    r = CliOnSim({"get", "ONE.TXT", "TWO.DAT", "-o", root + "/out/renamed.txt"});
    EXPECT_EQ(r.exitCode, 1) << "several names need a folder";
}

// 128 × 10 bytes make ten blocks, and the simulator spoils the checksum of one reply once.
TEST_F(Cli, CorruptBlockIsRetriedAndTheFileStillArrives)
{
    test::WriteFile(mem + "/F.TXT", Pattern(128 * 10));
    StartSim({"--fault", "badsum:1,cmd=0x11,after=4"});
    // --stats prints the link counters on stderr. Exactly one retry and one corrupted data reply
    // must be counted, with no command errors.
    const auto r = CliOnSim({"--stats", "get", "F.TXT", "-o", root + "/out"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::ReadFile(root + "/out/F.TXT"), Pattern(128 * 10));
    EXPECT_NE(r.err.find("retries=1 commandsNotAccepted=0 commandsCorrupted=0 dataCorrupted=1"),
              std::string::npos)
        << r.err;
}

TEST_F(Cli, InstrumentFallingSilentKeepsOnlyWhatArrivedApart)
{
    test::WriteFile(mem + "/F.TXT", Pattern(128 * 10));
    StartSim({"--fault", "stall:after=3"});
    // -r 1 leaves a single retry, so the stall ends the run quickly.
    const auto r = CliOnSim({"-r", "1", "get", "F.TXT", "-o", root + "/out"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("F.TXT"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("прибор не отвечает"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(root + "/out/F.TXT.part"), std::string::npos) << r.err;
    // The failure is reported on a single line naming the file, the cause and the path of the kept
    // data.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    // Never in the file's place, and exactly the lines that came.
    EXPECT_FALSE(fs::exists(root + "/out/F.TXT"));
    // Three blocks came before the stall: 3 × 128 = 384 bytes, kept under the name with .part
    // added.
    EXPECT_EQ(test::ReadFile(root + "/out/F.TXT.part"), Pattern(128 * 3));
    EXPECT_FALSE(CacheLeftBehind());
}

TEST_F(Cli, CtrlCEndsAWaitOnASilentInstrumentAtOnce)
{
    test::WriteFile(mem + "/F.TXT", Pattern(128 * 10));
    StartSim({"--fault", "stall:after=2"});
    // Each attempt waits about a second and each retry pauses a second: 20
    // retries run for some 40 s. The signal comes a second in, when at most
    // one retry has begun; the run ends then, long before the rest.
    test::RunOptions options;
    // The signal comes after 1 s, and the run is given 10 s in all. timedOut would mean the signal
    // did not cut the waiting short.
    options.interruptAfterMs = 1000;
    options.timeoutMs = 10000;
    const auto r = test::Run({MARVEX_CLI_PATH, "-p", sim->Port(), "-b", "57600", "-r", "20",
                              "--stats", "get", "F.TXT", "-o", root + "/out"},
                             env, options);
    EXPECT_FALSE(r.timedOut) << r.err;
    EXPECT_TRUE(r.interrupted);
    // 130 is 128 + 2, the code of an ending by SIGINT.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_NE(r.err.find("прервано пользователем"), std::string::npos) << r.err;
    std::smatch retries;
    // The retry count is read from the --stats line. At most two means no retry began after the
    // signal.
    ASSERT_TRUE(std::regex_search(r.err, retries, std::regex(" retries=(\\d+) "))) << r.err;
    EXPECT_LE(std::stoi(retries[1]), 2) << "no retry after the signal: " << r.err;
    EXPECT_FALSE(fs::exists(root + "/out/F.TXT"));
    // The stall after two blocks leaves 2 × 128 = 256 bytes.
    EXPECT_EQ(test::ReadFile(root + "/out/F.TXT.part"), Pattern(128 * 2));
    EXPECT_FALSE(CacheLeftBehind());
}

TEST_F(Cli, KeptPartNeverReplacesAFile)
{
    test::WriteFile(mem + "/F.TXT", Pattern(128 * 10));
    fs::create_directories(root + "/out");
    // Both names a new .part file would take are occupied: F.TXT.part by a file, and F.TXT.1.part
    // by a symlink to another file.
    test::WriteFile(root + "/out/F.TXT.part", Pattern(50, 1));
    test::WriteFile(root + "/out/other", Pattern(60, 2));
    fs::create_symlink(root + "/out/other", root + "/out/F.TXT.1.part");
    StartSim({"--fault", "stall:after=3"});
    const auto r = CliOnSim({"-r", "1", "get", "F.TXT", "-o", root + "/out"});
    EXPECT_EQ(r.exitCode, 1);
    // The run takes the first free name, F.TXT.2.part, and quotes it in its message.
    EXPECT_NE(r.err.find("\"" + root + "/out/F.TXT.2.part\""), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadFile(root + "/out/F.TXT.2.part"), Pattern(128 * 3));
    EXPECT_EQ(test::ReadFile(root + "/out/F.TXT.part"), Pattern(50, 1));
    // The symlink is still a symlink and its target is unchanged, so the run neither followed it
    // nor replaced it.
    EXPECT_TRUE(fs::is_symlink(root + "/out/F.TXT.1.part"));
    EXPECT_EQ(test::ReadFile(root + "/out/other"), Pattern(60, 2));
    EXPECT_FALSE(fs::exists(root + "/out/F.TXT"));
}

TEST_F(Cli, CtrlCStopsBetweenBlocksAndKeepsOnlyWhatArrived)
{
    // 200 lines make 25600 bytes. At 4800 baud that is far more than fits into the 1.5 s before
    // the signal.
    test::WriteFile(mem + "/F.TXT", Pattern(128 * 200));
    StartSim({"--baud", "4800"});
    const auto r =
        RunCli({"-p", sim->Port(), "-b", "4800", "get", "F.TXT", "-o", root + "/out"}, 1500);
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_NE(r.err.find("прервано пользователем"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root + "/out/F.TXT"));
    // Whole lines from the start of the file, and not all of them.
    const Bytes part = test::ReadFile(root + "/out/F.TXT.part");
    const Bytes whole = Pattern(128 * 200);
    EXPECT_FALSE(part.empty());
    EXPECT_LT(part.size(), whole.size());
    // Only whole 128-byte lines are kept, and they match the start of the file byte for byte.
    EXPECT_EQ(part.size() % 128, 0u);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin()));
    EXPECT_FALSE(CacheLeftBehind());
}

TEST_F(Cli, PutsReplacesAndRemoves)
{
    test::WriteFile(mem + "/OLD.TXT", Pattern(128, 9));
    const std::string local = root + "/old.txt";
    test::WriteFile(local, Pattern(128 * 3, 3));
    StartSim();

    // The name is taken and -f is not given, so the upload is refused. The message points at -f,
    // and the instrument's file is untouched.
    auto r = CliOnSim({"put", local, "--as", "OLD.TXT"});
    EXPECT_EQ(r.exitCode, 1) << "exists, no -f";
    EXPECT_NE(r.err.find("-f"), std::string::npos);
    EXPECT_EQ(test::ReadFile(mem + "/OLD.TXT"), Pattern(128, 9));
    r = CliOnSim({"put", local, "--as", "OLD.TXT", "-f"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::ReadFile(mem + "/OLD.TXT"), Pattern(128 * 3, 3));

    // Without --as, the instrument name is the local file name, here old.txt.
    r = CliOnSim({"put", local});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::ReadFile(mem + "/old.txt"), Pattern(128 * 3, 3));

    // Removing both names in one run leaves mem empty.
    r = CliOnSim({"rm", "OLD.TXT", "old.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_empty(mem));
    // Removing a name that is already gone fails and names it.
    r = CliOnSim({"rm", "OLD.TXT"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("OLD.TXT"), std::string::npos);
}

// The storage area chosen is the one listed, read, written and emptied; the
// other, which holds a file of the same name, is never touched.
TEST_F(Cli, CardIsTheAreaWorkedOn)
{
    // card is a second storage folder for the simulator (--card). SAME.TXT is 256 bytes in one
    // area and 384 in the other, so any mix-up between the areas shows.
    const std::string card = root + "/card";
    fs::create_directories(card);
    test::WriteFile(mem + "/SAME.TXT", Pattern(256, 1));
    test::WriteFile(card + "/SAME.TXT", Pattern(384, 2));
    test::WriteFile(card + "/C.TXT", Pattern(128, 3));
    test::WriteFile(root + "/up.txt", Pattern(128, 4));
    StartSim({"--card", card});

    // -s chooses the area, and the listing shows only that area's files.
    auto r = CliOnSim({"-s", "card", "ls"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "C.TXT\t128\nSAME.TXT\t384\n");
    r = CliOnSim({"-s", "mem", "ls"});
    EXPECT_EQ(r.out, "SAME.TXT\t256\n");

    r = CliOnSim({"-s", "card", "get", "SAME.TXT", "-o", root + "/out"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::ReadFile(root + "/out/SAME.TXT"), Pattern(384, 2));

    r = CliOnSim({"-s", "card", "put", root + "/up.txt", "--as", "UP.TXT"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::ReadFile(card + "/UP.TXT"), Pattern(128, 4));
    // The upload lands in card only.
    EXPECT_FALSE(fs::exists(mem + "/UP.TXT"));

    r = CliOnSim({"-s", "card", "rm", "SAME.TXT"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(card + "/SAME.TXT"));
    EXPECT_EQ(test::ReadFile(mem + "/SAME.TXT"), Pattern(256, 1)) << "the other area's file";
    // A name only the other area has is not found, and nothing goes.
    r = CliOnSim({"-s", "mem", "rm", "C.TXT"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("C.TXT"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(card + "/C.TXT"));
    EXPECT_EQ(test::ReadFile(mem + "/SAME.TXT"), Pattern(256, 1));
}

TEST_F(Cli, PutRefusesWhatCannotTravelWhole)
{
    StartSim();
    // 300 bytes are two whole lines, 256 bytes, with 300 − 256 = 44 bytes over, and the refusal
    // names that count.
    test::WriteFile(root + "/odd.txt", Pattern(300));
    test::WriteFile(root + "/longname123.txt", Pattern(128));
    auto r = CliOnSim({"put", root + "/odd.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("последние 44 байт"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(mem));
    // With -f the upload goes ahead with a warning, and the instrument keeps 256 bytes.
    r = CliOnSim({"put", root + "/odd.txt", "-f"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("предупреждение"), std::string::npos) << r.err;
    EXPECT_EQ(fs::file_size(mem + "/odd.txt"), 256u);

    // The content is one whole line, yet this file name is refused, and the message names it.
    r = CliOnSim({"put", root + "/longname123.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("longname123.txt"), std::string::npos) << r.err;
    // A local file that does not exist is reported by its name.
    r = CliOnSim({"put", root + "/missing.txt", "--as", "M.TXT"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
}

TEST_F(Cli, LateRepliesStillGiveTheRightAnswer)
{
    test::WriteFile(mem + "/A.TXT", Pattern(128 * 8, 1));
    test::WriteFile(mem + "/B.TXT", Pattern(128 * 2, 2));
    // Block replies held back past the read's time-out, one of them even
    // past the pause before the repetition; then the storage choice's.
    StartSim({"--fault", "delay:ms=700,cmd=0x11,after=3,count=1", "--fault",
              "delay:ms=2000,cmd=0x11,after=5,count=1", "--fault",
              "delay:ms=700,cmd=0x88,count=1"});
    auto r = CliOnSim({"ls"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The late replies do not shift the answers: the sizes are 8 × 128 = 1024 and 2 × 128 = 256.
    EXPECT_EQ(r.out, "A.TXT\t1024\nB.TXT\t256\n");
    r = CliOnSim({"get", "A.TXT", "-o", root + "/out"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::ReadFile(root + "/out/A.TXT"), Pattern(128 * 8, 1));
    // The existing file is still seen, so it is not replaced without -f.
    test::WriteFile(root + "/b.txt", Pattern(128, 7));
    // The listing the put relies on still shows B.TXT, so without -f the put is refused and the
    // file keeps its 256 bytes.
    r = CliOnSim({"put", root + "/b.txt", "--as", "B.TXT"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(test::ReadFile(mem + "/B.TXT"), Pattern(128 * 2, 2));
}

TEST_F(Cli, RunEndedMidTransferDoesNotConfuseTheNext)
{
    test::WriteFile(mem + "/F.TXT", Pattern(128 * 200));
    test::WriteFile(mem + "/G.TXT", Pattern(128));
    StartSim({"--baud", "4800"});
    // What a run killed mid-download leaves: requests whose replies are
    // still on their way when the next run opens the port.
    const int fd = ::open(sim->Port().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // At the instrument's speed, or it hears nothing.
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::cfsetispeed(&tio, B4800);
    ::cfsetospeed(&tio, B4800);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
    // The name is written as F plus seven spaces, then TXT. The checksum from CInstrumentLink
    // covers every byte before it.
    Bytes requests = {0x55, 'F', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'T', 'X', 'T'};
    requests.push_back(CInstrumentLink::ComputeChecksum(requests));
    // Further bytes follow at once, without waiting for any reply.
    requests.insert(requests.end(), {0x11, 0xEF, 0x11, 0xEF});
    ASSERT_EQ(::write(fd, requests.data(), requests.size()), ssize_t(requests.size()));
    // Closed once the first block is under way: the rest of it and the whole
    // second one, half a second of line, are still to come.
    std::size_t arrived = 0;
    // Reading stops after exactly 6 bytes, because each read asks for at most what is still
    // missing. No later reply byte is taken off the line before close.
    while (arrived < 6)
    {
        pollfd p{fd, POLLIN, 0};
        // Each wait is bounded at 5 s, so a silent simulator fails the test instead of hanging it.
        ASSERT_EQ(::poll(&p, 1, 5000), 1) << "the simulator does not answer";
        std::uint8_t buffer[8];
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, 6 - arrived));
        ASSERT_GT(n, 0);
        arrived += static_cast<std::size_t>(n);
    }
    ::close(fd);
    const std::string trace = root + "/trace.txt";
    // -r 0 allows no retry, so the listing must come right at the first attempt despite the
    // leftover bytes.
    const auto r = RunCli({"-p", sim->Port(), "-b", "4800", "-r", "0", "--trace", trace, "ls"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // 25600 = 200 × 128.
    EXPECT_EQ(r.out, "F.TXT\t25600\nG.TXT\t128\n");
    // The leftovers did reach this run: bytes came in before its first request.
    std::ifstream in(trace);
    std::string line;
    bool leftovers = false;
    // The loop reads trace lines up to the first one containing " > ", the first byte sent. Any
    // earlier " < " line with two hex digits shows bytes received before the run asked for
    // anything.
    while (std::getline(in, line) && line.find(" > ") == std::string::npos)
        leftovers = leftovers || std::regex_search(line, std::regex(" < [0-9A-F]{2}"));
    EXPECT_TRUE(leftovers) << "no late reply was on the line when the run began";
}

TEST_F(Cli, RemovalIsTrustedOnlyFromAWholeList)
{
    for (const char* name : {"A.TXT", "B.TXT"})
        test::WriteFile(mem + "/" + name, Pattern(128));
    // Refused, and the list after it never comes.
    StartSim({"--fault", "refuse:cmd=0x44", "--fault", "silence:cmd=0x66,after=1"});
    // The removal is refused and the check listing never comes, so the run cannot tell whether
    // A.TXT went, and its message says so.
    auto r = CliOnSim({"-r", "1", "rm", "A.TXT", "B.TXT"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Не удаётся проверить, удалён ли файл \"A.TXT\""), std::string::npos)
        << r.err;
    // Refused, and the list shows the file still there.
    sim.reset();
    // A new simulator with only the refusal: the check listing now arrives and still shows A.TXT.
    StartSim({"--fault", "refuse:cmd=0x44"});
    r = CliOnSim({"-r", "1", "rm", "A.TXT"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Тахеометр не удалил файл \"A.TXT\""), std::string::npos) << r.err;
    // Neither file is removed. B.TXT was not named in this run.
    EXPECT_TRUE(fs::exists(mem + "/A.TXT"));
    EXPECT_TRUE(fs::exists(mem + "/B.TXT"));
}

TEST_F(Cli, SignalTheCallerIgnoresStaysIgnored)
{
    test::WriteFile(mem + "/F.TXT", Pattern(128 * 20));
    // 2560 bytes at 9600 baud take over 2 s, well past the SIGHUP sent at 800 ms.
    StartSim({"--baud", "9600"});
    test::RunOptions options;
    options.interruptAfterMs = 800;
    options.signal = SIGHUP;
    // SIGHUP is set to ignored before the program starts. Exit 0 and the whole file show the
    // signal did not stop the run.
    options.ignored = {SIGHUP};
    const auto r = test::Run(
        {MARVEX_CLI_PATH, "-p", sim->Port(), "-b", "9600", "get", "F.TXT", "-o", root + "/out"},
        env, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::ReadFile(root + "/out/F.TXT"), Pattern(128 * 20));
}

TEST_F(Cli, ListingThatNeverEndsIsCut)
{
    test::WriteFile(mem + "/A.TXT", Pattern(128));
    // The simulator sends an endless listing with bad names mixed in.
    StartSim({"--fault", "endless", "--fault", "badname:p=0.3"});
    auto r = CliOnSim({"ls"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("обрезан"), std::string::npos) << r.err;
    // The first 10 bytes, "A.TXT\t128\n", are the real file. The run still exits 1 and says the
    // list was cut.
    EXPECT_EQ(r.out.substr(0, 10), "A.TXT\t128\n");

    // Ctrl+C stops it long before that.
    sim.reset();
    // The same endless listing, now at 4800 baud, signalled after 1 s.
    StartSim({"--baud", "4800", "--fault", "endless"});
    r = RunCli({"-p", sim->Port(), "-b", "4800", "ls"}, 1000);
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_NE(r.err.find("прервано"), std::string::npos) << r.err;
    // Nothing of an interrupted listing is printed.
    EXPECT_TRUE(r.out.empty()) << r.out;
}

TEST_F(Cli, UploadIsCheckedAfterTheClose)
{
    test::WriteFile(root + "/up.txt", Pattern(128 * 4));
    // Only the refusal at the close is reported: the message names UP.TXT and закрытие, and no
    // file remains in mem.
    StartSim({"--fault", "refuse:cmd=0x99"});
    const auto r = CliOnSim({"put", root + "/up.txt", "--as", "UP.TXT"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("UP.TXT"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("закрытие"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(mem + "/UP.TXT"));
}

TEST_F(Cli, NulByteInAnUploadNeedsForce)
{
    Bytes data = Pattern(128 * 8);
    // A NUL sits at offset 40 of 1024 bytes. Without -f the upload is refused, and the message
    // names that offset.
    data[40] = 0;
    test::WriteFile(root + "/nul.txt", data);
    StartSim();
    auto r = CliOnSim({"put", root + "/nul.txt", "--as", "NUL.TXT"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("смещение 40"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("-f"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(mem));
    r = CliOnSim({"put", root + "/nul.txt", "--as", "NUL.TXT", "-f"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("предупреждение"), std::string::npos) << r.err;
    // 88 = 128 − 40, the rest of the first 128-byte line from the NUL on. So 1024 − 88 = 936 bytes
    // reach the instrument.
    EXPECT_NE(r.err.find("не получит 88 байт"), std::string::npos) << r.err;
    // No question is asked, since -f has already answered it.
    EXPECT_EQ(r.err.find("Продолжить"), std::string::npos) << r.err;
    EXPECT_EQ(fs::file_size(mem + "/NUL.TXT"), 936u);
}

TEST_F(Cli, TargetThatIsNoRegularFileIsRefused)
{
    test::WriteFile(mem + "/F.TXT", Pattern(128));
    StartSim();
    // A character device as the target is refused, and it stays a character device.
    auto r = CliOnSim({"get", "F.TXT", "-o", "/dev/null"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("/dev/null"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // Several names need a folder, and a file is none.
    test::WriteFile(root + "/out/file", Bytes{'x'});
    // F.TXT given twice still makes two names, and the error is that the target is a file, not a
    // folder.
    r = CliOnSim({"get", "F.TXT", "F.TXT", "-o", root + "/out/file"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(root + "/out/file: не папка"), std::string::npos) << r.err;
}

TEST_F(Cli, OutputThatCannotBeWrittenIsAFailure)
{
    test::WriteFile(mem + "/F.TXT", Pattern(128));
    StartSim();
    // Each command writes to stdout: a listing, a download to "-", and a table view.
    for (const std::string& command :
         {std::string(MARVEX_CLI_PATH) + " -p " + sim->Port() + " ls",
          std::string(MARVEX_CLI_PATH) + " -p " + sim->Port() + " get F.TXT -o -",
          std::string(MARVEX_CLI_PATH) + " table show " + MARVEX_SAMPLES_DIR + "/mem/POINTS.TXT"})
    {
        SCOPED_TRACE(command);
        // Run through sh so that stdout goes to /dev/full, where every write fails with ENOSPC.
        // The exit code must be 1, and the message must name standard output.
        const auto r = test::Run({"/bin/sh", "-c", command + " > /dev/full"}, env);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("стандартный вывод"), std::string::npos) << r.err;
    }
}

// Runs as an ordinary user even under root, whom exclusive use does not stop.
class CliAsUser : public Cli
{
protected:
    // Copies both programs into root/bin. Under root, it then hands the whole tree to uid and gid
    // 65534 so the user runs can reach it.
    void SetUp() override
    {
        Cli::SetUp();
        // The programs run from copies in the test's own folder: the build
        // tree may lie where that user cannot go (a checkout under /root).
        fs::create_directories(root + "/bin");
        cli = root + "/bin/marvex-cli";
        simProgram = root + "/bin/marvex-sim";
        fs::copy_file(MARVEX_CLI_PATH, cli);
        fs::copy_file(test::SimPath(), simProgram);
        // Only when running as root. Otherwise uid stays -1, and both programs keep the test's own
        // user.
        if (::geteuid() == 0)
        {
            uid = 65534;
            // lchown changes links themselves, not their targets. The iterator leaves out root
            // itself, which is changed afterwards.
            for (const auto& item : fs::recursive_directory_iterator(root))
                ::lchown(item.path().c_str(), 65534, 65534);
            ::lchown(root.c_str(), 65534, 65534);
        }
    }
    void StartSimAsUser(std::vector<std::string> extra)
    {
        // Uses the copied simulator under uid.
        StartSim(std::move(extra), uid, simProgram);
    }
    // Runs the copied program. options.runAsUid is always overwritten with uid.
    test::RunResult RunAsUser(std::vector<std::string> args, test::RunOptions options = {})
    {
        args.insert(args.begin(), cli);
        options.runAsUid = uid;
        return test::Run(args, env, options);
    }

    // -1 means no change of user. SetUp sets 65534 under root.
    int uid = -1;
    std::string cli, simProgram;
};

TEST_F(CliAsUser, SignalsEndTheRunAndFreeThePort)
{
    test::WriteFile(mem + "/F.TXT", Pattern(128 * 200));
    test::WriteFile(mem + "/G.TXT", Pattern(128));
    // One signal ends the run through its normal path, which says what it
    // left undone; a second one ends it at once, with nothing more said.
    struct Case
    {
        // A stall from the second block on: the first signal ends the wait
        // on the silent line at once, so the second one may come after the
        // run has said what it kept, or end it before.
        std::string fault;
        int signal;
        // How many times the signal is sent.
        int count;
        // 128 plus the signal number: 15, 1 and 2 give 143, 129 and 130.
        int exitCode;
        std::optional<bool> told; // none: either
    } cases[] = {
        {"", SIGTERM, 1, 143, true},
        {"", SIGHUP, 1, 129, true},
        {"", SIGINT, 1, 130, true},
        {"stall:after=1", SIGINT, 1, 130, true},
        {"stall:after=1", SIGINT, 2, 130, std::nullopt},
        {"stall:after=1", SIGTERM, 2, 143, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fault + " " + std::to_string(c.signal) + " x" + std::to_string(c.count));
        // A fresh simulator for each case, with the stall only when the case asks for one.
        sim.reset();
        std::vector<std::string> args = {"--baud", "4800"};
        if (!c.fault.empty())
            args.insert(args.end(), {"--fault", c.fault});
        StartSimAsUser(args);
        test::RunOptions options;
        // 1.5 s in, the 25600-byte download at 4800 baud is still running.
        options.interruptAfterMs = 1500;
        options.signal = c.signal;
        options.signalCount = c.count;
        auto r = RunAsUser({"-p", sim->Port(), "-b", "4800", "get", "F.TXT", "-o", root + "/out"},
                           options);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(r.interrupted);
        // Told once: the lines that came are kept apart, or nothing was written.
        if (c.told)
        {
            // Checked only when the case fixes it; with two signals the run may end before it
            // reports anything.
            EXPECT_EQ(r.err.find("прерван") != std::string::npos, *c.told) << r.err;
        }
        EXPECT_FALSE(fs::exists(root + "/out/F.TXT"));
        // The kept part is removed so the next case does not find it.
        fs::remove(root + "/out/F.TXT.part");
        // The same user gets the port at once, and nothing is left behind.
        sim.reset();
        // A plain simulator and a small download by the same user: the port must open at once
        // after the signalled run.
        StartSimAsUser({});
        r = RunAsUser({"-p", sim->Port(), "-b", "4800", "get", "G.TXT", "-o", root + "/out"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(test::ReadFile(root + "/out/G.TXT"), Pattern(128));
        EXPECT_FALSE(CacheLeftBehind());
        fs::remove(root + "/out/G.TXT");
    }
}

TEST_F(CliAsUser, PortLeftLockedIsToldApartFromABusyOne)
{
    StartSimAsUser({});
    // Busy: the port is held, as another run would hold it, by this test.
    // Root passes the exclusive flag but not the lock beside it; an ordinary
    // user passes neither.
    struct Case
    {
        const char* who;
        int runAsUid;
    } cases[] = {{"this test's user", -1}, {"an ordinary user", uid}};
    {
        CInstrumentLink holder;
        // The link is held open by this process for the whole block, so the port is busy for both
        // cases.
        holder.SetSettings(LinkSettings{sim->Port(), 4, 0});
        ASSERT_TRUE(holder.Open()) << ToUtf8(FormatError(holder.GetLastError()));
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.who);
            test::RunOptions options;
            options.runAsUid = c.runAsUid;
            // runAsUid -1 runs as the test's own user, root or not. The second case runs as uid.
            const auto r = test::Run({cli, "-p", sim->Port(), "ls"}, env, options);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.err.find(sim->Port() + ": порт занят другой программой"), std::string::npos)
                << r.err;
        }
        // The link is closed before the next part, which needs nobody holding the port.
        ASSERT_TRUE(holder.Close());
    }

    // Left locked: what a run killed outright leaves, exclusive use set and
    // nobody holding the port.
    const int fd = ::open(sim->Port().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // TIOCEXCL marks the terminal for exclusive use. After close the flag stays set with nobody
    // holding the port.
    ASSERT_EQ(::ioctl(fd, TIOCEXCL), 0);
    ::close(fd);
    auto r = RunAsUser({"-p", sim->Port(), "ls"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(sim->Port() + ": порт заперт"), std::string::npos) << r.err;
    // A locked port gets a message different from a busy one, and it points at an interrupted run.
    EXPECT_NE(r.err.find("прерванный"), std::string::npos) << r.err;
}

TEST_F(Cli, ReportsPortsAndUsage)
{
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        std::string inErr;
    } cases[] = {
        {{}, 2, "не указана команда"},
        {{"frobnicate"}, 2, "неизвестная команда frobnicate"},
        {{"-b", "1200", "ls"}, 2, "скорость должна быть"},
        {{"-r", "300", "ls"}, 2, "от 0 до 255"},
        {{"-s", "disk", "ls"}, 2, "mem или card"},
        {{"get"}, 2, "хотя бы одно имя"},
        {{"ls", "extra"}, 2, "лишние аргументы"},
        {{"put", "a", "b", "--as", "X"}, 2, "--as"},
        {{"rm", "A.TXT", "-f"}, 2, "-f"},
        {{"get", "A", "B", "-o", "-"}, 2, "одному файлу"},
        {{"--trace", "t.log", "table", "show", "x.txt"}, 2, "--trace"},
        {{"--stats", "ports"}, 2, "--stats"},
        {{"--frob"}, 2, "неизвестный параметр --frob"},
        {{"-p", "ttyMARVEXNONE", "ls"}, 1, "/dev/ttyMARVEXNONE"},
        {{"-p", "/dev/null", "ls"}, 1, "/dev/null"},
        {{"ls"}, 1, "-p"},
    };
    for (const Case& c : cases)
    {
        // No simulator is started. Usage errors end with exit 2, and port errors with exit 1.
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
        // A usage error prints exactly two lines: the complaint and a pointer to --help.
        if (c.exitCode == 2)
        {
            // One line and a pointer to the help, not the whole help.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
            EXPECT_NE(r.err.find("marvex-cli --help"), std::string::npos) << r.err;
        }
    }
    const auto help = RunCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text : {"по умолчанию 4800", "по умолчанию 5", "Marvex.conf"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    const auto version = RunCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind at position 0 checks only that the output begins with "marvex-cli ".
    EXPECT_EQ(version.out.rfind("marvex-cli ", 0), 0u) << version.out;
}

TEST_F(Cli, GetNeverReplacesWithoutBeingAsked)
{
    test::WriteFile(mem + "/A.TXT", Pattern(256, 1));
    test::WriteFile(mem + "/B.TXT", Pattern(128, 2));
    StartSim();
    // An existing A.TXT is placed in the output folder.
    test::WriteFile(root + "/out/A.TXT", Bytes{'o', 'l', 'd'});
    auto r = CliOnSim({"get", "A.TXT", "B.TXT", "-o", root + "/out"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Файл \"" + root + "/out/A.TXT\" уже существует"), std::string::npos)
        << r.err;
    // The existing file is left as it was, and B.TXT still arrives in the same run.
    EXPECT_EQ(test::ReadFile(root + "/out/A.TXT"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(test::ReadFile(root + "/out/B.TXT"), Pattern(128, 2)) << "the others still come";
    r = CliOnSim({"get", "A.TXT", "-o", root + "/out", "-f"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::ReadFile(root + "/out/A.TXT"), Pattern(256, 1));

    // Standard output takes one file; a folder that is not there is named.
    r = CliOnSim({"get", "A.TXT", "-o", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), Pattern(256, 1));
    // With and without a file name after the missing folder, the message names the folder.
    for (const std::string& dest : {root + "/none/a.txt", root + "/none/"})
    {
        r = CliOnSim({"get", "A.TXT", "-o", dest});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("Папка \"" + root + "/none\" не найдена"), std::string::npos) << r.err;
    }
}

TEST_F(Cli, TraceWritesEveryByte)
{
    StartSim();
    const auto r = CliOnSim({"--trace", root + "/trace.txt", "ls"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::ifstream in(root + "/trace.txt");
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The trace shows sent bytes in hex after "> ", and both sequences must be present.
    EXPECT_NE(trace.find("> 88 00 78"), std::string::npos) << trace;
    EXPECT_NE(trace.find("> 66 9A"), std::string::npos) << trace;
}

} // namespace
} // namespace marvex

namespace marvex
{
namespace
{

// Tests of the table subcommand. They read sample files from MARVEX_SAMPLES_DIR and need no
// simulator.
class CliTable : public Cli
{
protected:
    // Path of a sample under MARVEX_SAMPLES_DIR, such as "mem/POINTS.TXT".
    std::string Sample(const char* name) const
    {
        return std::string(MARVEX_SAMPLES_DIR) + "/" + name;
    }
};

TEST_F(CliTable, ShowsTheGridTexts)
{
    // The browse view is the default: tab-separated, with an empty first heading cell over the row
    // numbers.
    auto r = RunCli({"table", "show", Sample("mem/STATION1.DAT")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string browseHeading =
        "\tИмя\tТип\tПримечание\tВысота\tHa / X\tV / Y\tDist / H\tH0\tD0\n";
    EXPECT_EQ(r.out.substr(0, browseHeading.size()), browseHeading);
    EXPECT_NE(
        r.out.find("\n1\t101\t21000\tСтанция 1\t1650\t 164°25'27\"\t 83°32'57\"\t190041\t\t\n"),
        std::string::npos)
        << r.out;
    // 17 line ends, one of them the heading's.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 17);

    // For this file --edit gives a different heading, with X, Y and H in place of the angle
    // columns.
    r = RunCli({"table", "show", Sample("mem/POINTS.TXT"), "--edit"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "\tИмя\tПримечание\tВысота\tX\tY\tH\n");
    EXPECT_NE(r.out.find("\n1\tТ1\tУгол здания\t1.500\t5301.859\t8072.136\t137.864\n"),
              std::string::npos)
        << r.out;
    // The same station file in edit mode keeps name, type and note, and leaves the coordinate
    // cells empty.
    r = RunCli({"table", "show", Sample("mem/STATION1.DAT"), "--edit"});
    EXPECT_NE(r.out.find("\n1\t101\tСтанция 1\t1650\t\t\t\n"), std::string::npos)
        << "other kinds show only their height in edit mode: " << r.out;
}

TEST_F(CliTable, ConvertsToTableAndCsv)
{
    // Converting to the same kind of file gives a byte-identical copy.
    auto r = RunCli({"table", "convert", Sample("mem/STATION1.DAT"), root + "/copy.dat"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::ReadFile(root + "/copy.dat"), test::ReadFile(Sample("mem/STATION1.DAT")));

    // The .CSV extension in capitals still selects CSV: comma-separated, with lines ending in
    // CRLF.
    r = RunCli({"table", "convert", Sample("card/PLAN.TXT"), root + "/plan.CSV"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const test::Bytes csvBytes = test::ReadFile(root + "/plan.CSV");
    const std::string csv(csvBytes.begin(), csvBytes.end());
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "Имя,Тип,Примечание,Высота,Ha / X,V / Y,Dist / H,H0,D0");
    EXPECT_NE(csv.find("\r\nP1,21200,Съёмка участка,1400,275.5510 гон,108.3445 гон,25136,,\r\n"),
              std::string::npos)
        << csv;
    r = RunCli({"table", "convert", Sample("mem/STATION1.DAT"), root + "/s.csv"});
    const test::Bytes dmsBytes = test::ReadFile(root + "/s.csv");
    // A field holding a quote is enclosed in quotes, and the inner quote is doubled.
    EXPECT_NE(std::string(dmsBytes.begin(), dmsBytes.end()).find(",\" 164°25'27\"\"\","),
              std::string::npos)
        << "quotes inside a field are doubled";
    // These conversions give no warnings.
    EXPECT_TRUE(r.err.empty()) << r.err;

    // A name wider than its column (a hand-made file) is written cut, with a warning.
    // Twelve characters of name where eight belong, four fewer of note.
    const std::string blank11(11, ' ');
    // The field widths add up as 6 + 13 + 6 + 36 + 6 + 5 × 11, plus 4 separators and 2 for the
    // line end, making 128: one whole line.
    const std::string wide = "0    |VERYLONGNAME|22010|" + std::string(35, ' ') + "|1.500|" +
                             blank11 + "|" + blank11 + "|" + blank11 + "|" + blank11 + "|" +
                             blank11 + "\r\n";
    ASSERT_EQ(wide.size(), 128u);
    test::WriteFile(root + "/wide.txt", test::Bytes(wide.begin(), wide.end()));
    r = RunCli({"table", "convert", root + "/wide.txt", root + "/narrow.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("обрезанных по ширине столбца: 1"), std::string::npos) << r.err;
    // After the name is cut, the written file is still a single 128-byte line.
    EXPECT_EQ(fs::file_size(root + "/narrow.txt"), 128u);
}

TEST_F(CliTable, ReportsBadFilesAndUsage)
{
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        std::string inErr;
    } cases[] = {
        {{"table", "show", root + "/missing.txt"},
         1,
         "/missing.txt: нет такого файла или папки"},
        {{"table", "show", root}, 1, root + ": "},
        {{"table", "convert", root + "/missing.txt", root + "/x.csv"}, 1, "missing.txt"},
        {{"table", "convert", Sample("mem/POINTS.TXT"), root + "/no/such/x.txt"}, 1, "x.txt"},
        {{"table", "convert", Sample("mem/POINTS.TXT"), root + "/x.xls"}, 2, ".csv"},
        {{"table", "show"}, 2, "ФАЙЛ"},
        {{"table", "frob", "x"}, 2, "show, convert, export, import или compare"},
        {{"ls", "--edit"}, 2, "--edit"},
    };
    for (const Case& c : cases)
    {
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
    }
    // Asking for .xls is a usage error (exit 2) and creates no file.
    EXPECT_FALSE(fs::exists(root + "/x.xls"));
}

TEST_F(CliTable, ConvertNeverWritesOverItsInput)
{
    const Bytes table = test::ReadFile(Sample("mem/POINTS.TXT"));
    test::WriteFile(root + "/t.txt", table);
    test::WriteFile(root + "/p.csv", table);
    fs::create_symlink(root + "/t.txt", root + "/link.txt");
    // Three ways of naming the input as the output: through "/./", with the same string, and
    // through a symlink to it.
    for (const auto& [in, out] :
         std::vector<std::pair<std::string, std::string>>{{root + "/t.txt", root + "/./t.txt"},
                                                          {root + "/p.csv", root + "/p.csv"},
                                                          {root + "/t.txt", root + "/link.txt"}})
    {
        SCOPED_TRACE(in + " -> " + out);
        const auto r = RunCli({"table", "convert", in, out});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("входной"), std::string::npos) << r.err;
    }
    // Both inputs keep their bytes.
    EXPECT_EQ(test::ReadFile(root + "/t.txt"), table);
    EXPECT_EQ(test::ReadFile(root + "/p.csv"), table);
}

} // namespace
} // namespace marvex
