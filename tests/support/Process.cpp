#include "Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marvex::test
{

void DropToUser(int uid)
{
    if (uid < 0)
        return;
    if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(uid)) != 0 ||
        setuid(static_cast<uid_t>(uid)) != 0)
        _exit(126);
}

RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              int interruptAfterMs)
{
    RunOptions options;
    options.interruptAfterMs = interruptAfterMs;
    return Run(argv, env, options);
}

RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const RunOptions& options)
{
    const int interruptAfterMs = options.interruptAfterMs;
    RunResult result;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1], null})
            close(fd);
        for (const std::string& entry : env)
            putenv(const_cast<char*>(entry.c_str()));
        DropToUser(options.runAsUid);
        for (const int ignored : options.ignored)
            signal(ignored, SIG_IGN);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    const auto start = std::chrono::steady_clock::now();
    bool interrupted = interruptAfterMs < 0;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0)
    {
        int wait = -1;
        if (!interrupted)
        {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count();
            wait = static_cast<int>(std::max<long long>(0, interruptAfterMs - elapsed));
        }
        const int ready = poll(fds, 2, wait);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready == 0 && !interrupted)
        {
            for (int k = 0; k < options.signalCount; ++k)
            {
                if (k > 0)
                    usleep(50000);
                kill(pid, options.signal);
            }
            interrupted = true;
            continue;
        }
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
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
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace marvex::test
