// marvex-cli and its settings file, and the connection doctor, end to end.
#include "Process.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;

class CliDoctor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = test::MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        mem = root + "/mem";
        home = root + "/home";
        for (const auto& dir : {mem, home, home + "/run"})
            fs::create_directories(dir);
        fs::permissions(home + "/run", fs::perms::owner_all);
        env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
               "XDG_RUNTIME_DIR=" + home + "/run", "LC_ALL=C.UTF-8", "MARVEX_PORT="};
        oldFile = home + "/config/Local AppWizard-Generated Applications/Marvex.conf";
        newFile = home + "/config/Marvex/Marvex.conf";
    }

    void StartSim(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"--mem", mem};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<test::CSimProcess>(args);
        ASSERT_TRUE(sim->Started());
    }

    void Settings(const std::string& path, const std::string& port, int baudIndex)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "[Interface]\nPort=" << port << "\nBaud%20rate=" << baudIndex
                            << "\nMax%20retries=1\n";
    }

    test::RunResult RunCli(std::vector<std::string> args)
    {
        args.insert(args.begin(), MARVEX_CLI_PATH);
        return test::Run(args, env);
    }

    std::string root, mem, home, oldFile, newFile;
    std::vector<std::string> env;
    std::unique_ptr<test::CSimProcess> sim;
};

TEST_F(CliDoctor, SettingsAtTheOldPlaceAreMovedOnceWithALine)
{
    StartSim();
    test::WriteFile(mem + "/A.TXT", test::Pattern(128));
    Settings(oldFile, sim->Port(), 4);

    auto r = RunCli({"ls"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "A.TXT\t128\n");
    EXPECT_EQ(r.err.rfind("marvex-cli: настройки перенесены из \"" + oldFile + "\" в \"" +
                              newFile + "\"\n",
                          0),
              0u)
        << r.err;
    EXPECT_TRUE(fs::exists(newFile));
    EXPECT_FALSE(fs::exists(fs::path(oldFile).parent_path()));

    // Once: the next run says nothing of it, and the help names the new file.
    r = RunCli({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("(раздел Interface файла " + newFile + ")"), std::string::npos)
        << r.out;
}

TEST_F(CliDoctor, AMoveThatFailsKeepsTheOldFileInUse)
{
    StartSim();
    test::WriteFile(mem + "/A.TXT", test::Pattern(128));
    Settings(oldFile, sim->Port(), 4);
    // A file where the new folder must go stops root as well as anyone.
    std::ofstream(home + "/config/Marvex") << "in the way";

    const auto r = RunCli({"ls"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "A.TXT\t128\n");
    EXPECT_EQ(r.err.rfind("marvex-cli: не удалось перенести настройки из \"" + oldFile +
                              "\" в \"" + newFile + "\"",
                          0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("используется прежний файл"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(oldFile));
}

TEST_F(CliDoctor, NamesTheSpeedTheInstrumentAnswersAt)
{
    StartSim({"--baud", "9600"});
    // The stored speed is the one tried first.
    Settings(newFile, sim->Port(), 1);
    const auto r = RunCli({"doctor"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("в порядке: тахеометр ответил на 9600 бит/с, как в настройках\n"),
              std::string::npos)
        << r.out;
    // A pseudo-terminal has no latency timer and takes no low latency: no word of it.
    EXPECT_EQ(r.out.find("ПРОБЛЕМА"), std::string::npos) << r.out;
}

// The simulator, like an instrument, hears nothing from a line set to
// another speed: the doctor finds the one it answers at.
TEST_F(CliDoctor, FindsTheSpeedOtherThanTheStoredOne)
{
    StartSim({"--baud", "9600"});
    Settings(newFile, sim->Port(), 0); // 4800
    EXPECT_EQ(RunCli({"ls"}).exitCode, 1) << "nothing answers at the stored speed";
    const auto r = RunCli({"doctor"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("тахеометр ответил на 9600 бит/с; в настройках 4800 бит/с"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("-b 9600 ls\n"), std::string::npos) << r.out;
}

TEST_F(CliDoctor, NothingAnsweringEndsWithStatusOne)
{
    // A terminal with nobody at the other end.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    Settings(newFile, "ttyUSB9", 0);

    const auto r = RunCli({"doctor", "-p", slave});
    ::close(master);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const std::string port = slave.substr(5); // as the doctor names it, below /dev
    EXPECT_NE(r.out.find("ПРОБЛЕМА: тахеометр не ответил на " + port +
                         " ни на одной скорости (4800-57600 бит/с)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("; исправить: marvex-cli -p " + port + " --trace обмен.txt ls\n"),
              std::string::npos)
        << r.out;

    // Usage: no arguments, no trace.
    EXPECT_EQ(RunCli({"doctor", "ttyS0"}).exitCode, 2);
    EXPECT_EQ(RunCli({"doctor", "--trace", root + "/t.txt"}).exitCode, 2);
}

} // namespace
} // namespace marvex
