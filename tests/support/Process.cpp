/*
 * Runs programs for tests with fork and exec, capturing stdout and stderr through pipes and giving
 * them /dev/null as stdin. It reports the exit code, the terminating signal, the output and any
 * start failure. CStartReport's close-on-exec pipe lets the parent tell a failed exec apart from
 * the program's own exit 127. Run polls both pipes until both close, may send a signal at a set
 * time or when a condition holds, and kills the child at a deadline. Problems are reported with
 * ADD_FAILURE, so the test continues.
 */
#include "Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marvex::test
{

using Clock = std::chrono::steady_clock;

namespace
{

// Clamped at 0 so a passed deadline makes poll return at once; a negative poll timeout would block
// without limit.
long long MsUntil(Clock::time_point when)
{
    return std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count());
}

// Arguments are joined with single spaces and not quoted, so {"sh", "-c", "a b"} prints as "sh -c
// a b".
std::string CommandLine(const std::vector<std::string>& argv)
{
    std::string text;
    for (const std::string& a : argv)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

} // namespace

bool DropToUser(int uid)
{
    // A negative uid keeps the current user.
    if (uid < 0)
        return true;
    // Groups are cleared and the gid is set before the uid, because once setuid gives up root the
    // process can no longer change its groups. The gid used is the uid's number.
    return setgroups(0, nullptr) == 0 && setgid(static_cast<gid_t>(uid)) == 0 &&
           setuid(static_cast<uid_t>(uid)) == 0;
}

CStartReport::CStartReport()
{
    // On failure both ends stay -1, which Fail and Wait check before using them.
    if (pipe2(m_fds, O_CLOEXEC) != 0)
        m_fds[0] = m_fds[1] = -1;
}

CStartReport::~CStartReport()
{
    for (int fd : m_fds)
        if (fd >= 0)
            close(fd);
}

void CStartReport::Fail(const char* what)
{
    // Only async-signal-safe calls: this runs between fork and exec.
    const int error = errno;
    if (m_fds[1] >= 0)
    {
        // The message is cut at 512 bytes; no terminator is needed because n is passed to write.
        char text[512];
        std::size_t n = 0;
        for (const char* parts[] = {what, ": ", strerrordesc_np(error)}; const char* part : parts)
            for (; part && *part && n < sizeof text; ++part)
                text[n++] = *part;
        [[maybe_unused]] const ssize_t written = write(m_fds[1], text, n);
    }
    // _exit skips the atexit handlers and stdio buffers inherited from the parent; 127 is the
    // shell's status for a command that could not run.
    _exit(127);
}

std::string CStartReport::Wait()
{
    if (m_fds[1] >= 0)
    {
        // The parent must drop its own write end, or read would never see end of file. After a
        // successful exec, the child's copy closes through O_CLOEXEC, so read returns 0 with
        // nothing written.
        close(m_fds[1]);
        m_fds[1] = -1;
    }
    if (m_fds[0] < 0)
        return {};
    std::string why;
    char buffer[512];
    ssize_t n;
    // Reads until end of file, retrying when a signal interrupts.
    while ((n = read(m_fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            why.append(buffer, static_cast<std::size_t>(n));
    return why;
}

std::string BuildCommaLocale(const std::string& folder, std::string& why)
{
    // The localedef result is kept only for its stderr. Success is judged by whether LC_NUMERIC
    // exists, so a locale already present in folder also counts.
    const RunResult built =
        Run({"/bin/sh", "-c", "localedef -i ru_RU -f UTF-8 '" + folder + "/ru_RU.UTF-8'"}, {});
    if (access((folder + "/ru_RU.UTF-8/LC_NUMERIC").c_str(), R_OK) == 0)
        return "ru_RU.UTF-8";
    why = "cannot build a comma locale (Debian package locales missing?): " + built.err;
    return {};
}

bool InCi()
{
    const char* ci = std::getenv("CI");
    // Only the exact value "true" counts.
    return ci && std::string(ci) == "true";
}

bool WaitOrKill(pid_t pid, int timeoutMs, const std::string& what, int& status)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        // Polls every 2 ms. A waitpid error other than EINTR, such as ECHILD, also ends the wait
        // as true.
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid || (got < 0 && errno != EINTR))
            return true;
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The blocking waitpid after SIGKILL reaps the child, so no zombie is left and status records
    // the kill.
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    ADD_FAILURE() << what << " (pid " << pid << ") was still running after " << timeoutMs
                  << " ms and was killed";
    return false;
}

RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              int interruptAfterMs)
{
    // Keeps the other RunOptions defaults: SIGINT, one signal and a 60000 ms timeout.
    RunOptions options;
    options.interruptAfterMs = interruptAfterMs;
    return Run(argv, env, options);
}

RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const RunOptions& options)
{
    RunResult result;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
    {
        // The result stays at its defaults, with exitCode -1 and empty output.
        ADD_FAILURE() << "no pipes for " << CommandLine(argv);
        return result;
    }
    // Created before fork so both processes hold the pipe.
    CStartReport started;
    const pid_t pid = fork();
    if (pid == 0)
    {
        // The child's copies of all pipe ends are closed after dup2. Otherwise the parent's reads
        // would not see end of file once the program exits.
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1], null})
            close(fd);
        // putenv keeps the pointer itself; the strings stay valid in the child's copy of memory
        // until exec replaces it.
        for (const std::string& entry : env)
            putenv(const_cast<char*>(entry.c_str()));
        // Run after the redirects and environment changes; on failure the child reports and exits
        // rather than running the program.
        if (!DropToUser(options.runAsUid))
            started.Fail("cannot run as the test's user");
        // A signal set to SIG_IGN stays ignored across exec, so the program starts with it
        // ignored.
        for (const int ignored : options.ignored)
            signal(ignored, SIG_IGN);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does no PATH search, so argv[0] must be a path; it returns only on failure.
        execv(args[0], args.data());
        started.Fail(args[0]);
    }
    close(out[1]);
    close(err[1]);
    // Blocks until the exec succeeds or the child reports. A failed start still goes through the
    // loop below, which reaps the child's exit 127.
    if (const std::string why = started.Wait(); !why.empty())
    {
        result.startError = why;
        ADD_FAILURE() << "could not start " << CommandLine(argv) << ": " << why;
    }
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(options.timeoutMs);
    const bool byCondition = static_cast<bool>(options.interruptWhen);
    // interruptWhen takes precedence, so interruptAfterMs is used only when no condition is set.
    const bool byTime = !byCondition && options.interruptAfterMs >= 0;
    const auto interruptAt =
        start + std::chrono::milliseconds(std::max(0, options.interruptAfterMs));
    auto interrupt = [&] {
        // With signalCount 3, signals go out at about 0, 50 and 100 ms. With 0, none are sent, but
        // the run is still marked interrupted.
        for (int k = 0; k < options.signalCount; ++k)
        {
            if (k > 0)
                usleep(50000);
            kill(pid, options.signal);
        }
        result.interrupted = true;
    };
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0)
    {
        // Once interrupted, pending stays false, so the signals are sent at most once per run.
        const bool pending = (byCondition || byTime) && !result.interrupted;
        if (pending && byCondition && options.interruptWhen())
        {
            interrupt();
            continue;
        }
        if (pending && byTime && Clock::now() >= interruptAt)
        {
            interrupt();
            continue;
        }
        if (Clock::now() >= deadline)
        {
            result.timedOut = true;
            kill(pid, SIGKILL);
            ADD_FAILURE() << CommandLine(argv) << " (pid " << pid << ") was still running after "
                          << options.timeoutMs << " ms and was killed";
            break;
        }
        long long wait = MsUntil(deadline);
        // A condition is checked about every millisecond, while a time trigger wakes poll exactly
        // then. For example, a deadline 60000 ms away and interruptAt 300 ms away give a wait of
        // 300.
        if (pending)
            wait = std::min(wait, byCondition ? 1LL : MsUntil(interruptAt));
        const int ready = poll(fds, 2, static_cast<int>(wait));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        for (int i = 0; i < 2; ++i)
        {
            // A hangup with no data makes read return 0, which closes that stream. Its fd becomes
            // -1, which poll ignores.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0)
            {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Fds are still open here only after a timeout or a poll error.
    for (pollfd& p : fds)
        if (p.fd >= 0)
            close(p.fd);
    int status = 0;
    // After SIGKILL a blocking wait ends promptly; otherwise the output has closed, so the child
    // has ended or soon will.
    if (result.timedOut)
    {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
    // Its output closed: it has ended, or is about to.
    else if (!WaitOrKill(pid, 10000, CommandLine(argv), status))
        result.timedOut = true;
    // If no status was filled in, status stays 0 and reads as exit code 0.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

} // namespace marvex::test
