#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace marvex::test
{

struct RunResult
{
    int exitCode = -1;        // -1 when killed by a signal
    int termSignal = 0;       // the signal that killed it, if one did
    bool interrupted = false; // the signal of RunOptions was sent
    bool timedOut = false;    // killed for outliving RunOptions::timeoutMs
    std::string out;
    std::string err;
    std::string startError; // why the program could not be started, if it could not
};

struct RunOptions
{
    int interruptAfterMs = -1; // >= 0: send the signal then
    // When set, the signal is sent as soon as this returns true (asked every
    // millisecond or so), whatever interruptAfterMs says.
    std::function<bool()> interruptWhen;
    int signal = SIGINT;
    int signalCount = 1;      // sent 50 ms apart
    int runAsUid = -1;        // >= 0: run as that user (and group of that number)
    std::vector<int> ignored; // signals the program starts with ignored
    // A run still going after this long is killed, and the test fails naming it.
    int timeoutMs = 60000;
};

// Runs a program with extra environment entries ("NAME=value"), no standard
// input, and collects its output.
RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const RunOptions& options);
// interruptAfterMs >= 0 sends SIGINT then.
RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
              int interruptAfterMs = -1);

// Builds ru_RU.UTF-8, a locale with a decimal comma, into folder (for LOCPATH)
// and returns its name; empty when it cannot, with why telling the reason.
std::string BuildCommaLocale(const std::string& folder, std::string& why);
// Whether this runs in CI (CI=true), where what a test needs must be there.
bool InCi();

// Gives up root in a child before it runs another program; false (errno
// set) when it could not.
bool DropToUser(int uid);

// How a forked child tells its parent that it could not run its program:
// a close-on-exec pipe that a successful exec closes unwritten. A child that
// cannot start must fail the test with its reason, never pass for a
// behaviour of the program (exit 127 would look like one).
class CStartReport
{
public:
    CStartReport();
    ~CStartReport();
    CStartReport(const CStartReport&) = delete;
    CStartReport& operator=(const CStartReport&) = delete;
    // In the child: says what failed (with errno) and ends the child.
    [[noreturn]] void Fail(const char* what);
    // In the parent, after fork: empty when the program started, else why not.
    std::string Wait();

private:
    int m_fds[2] = {-1, -1};
};

// Waits at most timeoutMs for the child to end. When it has not, it is
// killed, reaped, and the test fails naming it (what). status is waitpid's.
// False when it had to be killed.
bool WaitOrKill(pid_t pid, int timeoutMs, const std::string& what, int& status);

} // namespace marvex::test
