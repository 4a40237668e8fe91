#pragma once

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

// Runs a program with extra environment entries ("NAME=value"), no standard
// input, and collects its output. interruptAfterMs >= 0 sends SIGINT then.
RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
              int interruptAfterMs = -1);

} // namespace marvex::test
