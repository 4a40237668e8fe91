#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace marvex::test
{

struct RunResult
{
    int exitCode = -1; // -1 when killed by a signal
    std::string out;
    std::string err;
};

struct RunOptions
{
    int interruptAfterMs = -1; // >= 0: send the signal then
    int signal = SIGINT;
    int signalCount = 1;      // sent 50 ms apart
    int runAsUid = -1;        // >= 0: run as that user (and group of that number)
    std::vector<int> ignored; // signals the program starts with ignored
};

// Runs a program with extra environment entries ("NAME=value"), no standard
// input, and collects its output.
RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const RunOptions& options);
// interruptAfterMs >= 0 sends SIGINT then.
RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
              int interruptAfterMs = -1);

// Gives up root in a child before it runs another program.
void DropToUser(int uid);

} // namespace marvex::test
