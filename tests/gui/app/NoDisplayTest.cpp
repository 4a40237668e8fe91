// The desktop program started where there is no window system to show on.
#include "Process.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marvex
{
namespace
{

// Runs the program through env with DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM removed and a
// temporary home, once per case, and checks how it ends and what it prints. Cases with an expected
// stderr fragment require empty stdout and a single stderr line that starts with the fixed prefix,
// contains that fragment and names all three ways to run it. Cases with an empty fragment (help
// and version) require empty stderr and some stdout.
TEST(NoDisplay, SaysSoInOneLineAndEndsWithOne)
{
    const std::string home = test::MakeTempDir("home");
    struct Case
    {
        const char* name;
        std::vector<std::string> env; // set beside a cleared window system
        std::vector<std::string> args;
        int exitCode;
        const char* inErr; // empty: nothing on stderr
    } cases[] = {
        {"nothing set", {}, {}, 1, "не заданы DISPLAY и WAYLAND_DISPLAY"},
        {"a platform that needs a display",
         {"QT_QPA_PLATFORM=xcb"},
         {"table.txt"},
         1,
         "не заданы DISPLAY и WAYLAND_DISPLAY"},
        // A display named but with no server behind it: Qt would abort.
        {"a display out of reach", {"DISPLAY=:97"}, {}, 1, "дисплей не найден ("},
        {"--help", {}, {"--help"}, 0, ""},
        {"--version", {}, {"--version"}, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // env -u clears the three variables, so each case starts with no window system, and HOME
        // and XDG_CONFIG_HOME point the run at the temporary directory.
        std::vector<std::string> argv = {"/usr/bin/env",
                                         "-u",
                                         "DISPLAY",
                                         "-u",
                                         "WAYLAND_DISPLAY",
                                         "-u",
                                         "QT_QPA_PLATFORM",
                                         "HOME=" + home,
                                         "XDG_CONFIG_HOME=" + home + "/config"};
        // env reads NAME=VALUE pairs up to the first command word, so a case's settings must go
        // before the program path.
        argv.insert(argv.end(), c.env.begin(), c.env.end());
        argv.push_back(MARVEX_PATH);
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        test::RunOptions options;
        options.timeoutMs = 20000;
        const test::RunResult r = test::Run(argv, {}, options);
        // A nonzero signal means the program was killed, for example by an abort, instead of
        // exiting.
        EXPECT_EQ(r.termSignal, 0) << r.err;
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (*c.inErr == '\0')
        {
            EXPECT_EQ(r.err, "");
            EXPECT_NE(r.out, "");
            continue;
        }
        EXPECT_EQ(r.out, "");
        // One line, in Russian, saying how to run it.
        ASSERT_FALSE(r.err.empty());
        // Exactly one newline, and it is last: for "ab\n", find gives 2, which is size 3 minus 1.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        // rfind starting at position 0 only matches at the start, so this is a prefix check.
        EXPECT_EQ(r.err.rfind("marvex: дисплей не найден (", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
        for (const char* way : {"графическом сеансе", "ssh -X", "QT_QPA_PLATFORM=offscreen"})
            EXPECT_NE(r.err.find(way), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace marvex
