/*
 * Helpers for tests that run the marvex-sim simulator and work with files. CSimProcess forks the
 * simulator with its stdout on a pipe and takes the first output line as its port. Stop signals
 * and reaps the child, and the destructor calls Stop with SIGKILL. CFileSizeLimit lowers the soft
 * file size limit while it lives. RunFolder lazily makes one temporary folder per process, and
 * MakeTempDir builds inside it.
 */
#include "SimProcess.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef MARVEX_SIM_PATH
#error MARVEX_SIM_PATH must name the marvex-sim binary
#endif

namespace marvex::test
{

const char* SimPath()
{
    return MARVEX_SIM_PATH;
}

CSimProcess::CSimProcess(const std::vector<std::string>& args, int runAsUid,
                         const std::string& program)
{
    int out[2];
    // If the pipe cannot be made, m_pid stays -1 and the port stays empty, so Started() is false
    // and Stop returns -1.
    if (pipe(out) != 0)
        return;
    m_command = program;
    for (const std::string& a : args)
        m_command += " " + a;
    CStartReport start;
    m_pid = fork();
    if (m_pid == 0)
    {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (!DropToUser(runAsUid))
            start.Fail("cannot run as the test's user");
        std::vector<char*> argv;
        // execv takes non-const char*, so argv points into local copies of the path and arguments.
        std::string path = program;
        argv.push_back(path.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        start.Fail(path.c_str());
    }
    // The parent closes its write end so that read sees end of file once the child's stdout
    // closes.
    close(out[1]);
    if (const std::string why = start.Wait(); !why.empty())
    {
        ADD_FAILURE() << "could not start " << m_command << ": " << why;
        close(out[0]);
        return;
    }
    // The path comes first and flushed; allow a slow start under load.
    std::string line;
    // Reads one byte at a time up to the first newline, waiting up to 10 s for each byte. A
    // timeout, end of file or read error stops with whatever has arrived.
    for (;;)
    {
        pollfd pfd{out[0], POLLIN, 0};
        if (poll(&pfd, 1, 10000) <= 0)
            break;
        char c;
        if (read(out[0], &c, 1) != 1 || c == '\n')
            break;
        line += c;
    }
    close(out[0]);
    m_port = line;
}

CSimProcess::~CSimProcess()
{
    Stop(SIGKILL);
}

int CSimProcess::Stop(int signal)
{
    // After one Stop, m_pid is -1, so the destructor's SIGKILL does nothing.
    if (m_pid <= 0)
        return -1;
    kill(m_pid, signal);
    int status = 0;
    WaitOrKill(m_pid, kStopWaitMs, m_command, status);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes Pattern(std::size_t size, std::uint8_t seed)
{
    Bytes data(size);
    // Every byte lands in 0x20..0xFE. For seed 0, byte 0 is 0x20 and byte 128 is 0x20 + (1664 + 1)
    // % 223 = 0x88.
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(0x20 + (i * 13 + i / 128 + seed) % 0xDF);
    return data;
}

CFileSizeLimit::CFileSizeLimit(std::uint64_t bytes)
{
    // Past the limit the kernel also sends SIGXFSZ, which would end the test.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0)
    {
        m_oldSoft = limit.rlim_cur;
        // A soft limit cannot exceed the hard one, so a larger request is capped at rlim_max.
        limit.rlim_cur = std::min<rlim_t>(bytes, limit.rlim_max);
        m_bSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
}

CFileSizeLimit::~CFileSizeLimit()
{
    rlimit limit{};
    // Restores the soft limit only if the constructor set it, but puts the signal handler back
    // either way.
    if (m_bSet && getrlimit(RLIMIT_FSIZE, &limit) == 0)
    {
        limit.rlim_cur = m_oldSoft;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::signal(SIGXFSZ, m_oldHandler);
}

namespace
{

// One folder per test process, of a name no other run shares, removed when
// the process ends, whether its tests passed or failed.
class CRunFolder
{
public:
    CRunFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/marvex-test-XXXXXX";
        if (mkdtemp(pattern.data()))
        {
            // Others may pass through: some tests run programs as another user.
            chmod(pattern.c_str(), 0755);
            m_path = pattern;
        }
    }
    ~CRunFolder()
    {
        std::error_code ec;
        // A forked child that runs static destructors has another pid, so it leaves the folder
        // alone.
        if (!m_path.empty() && getpid() == m_owner)
            std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
    pid_t m_owner = getpid();
};

} // namespace

std::filesystem::path RunFolder()
{
    // The folder is made on the first call and removed at normal exit. If it could not be made,
    // every call returns an empty path and adds a failure.
    static CRunFolder folder;
    if (folder.Path().empty())
        ADD_FAILURE() << "cannot make a temporary folder for the test";
    return folder.Path();
}

std::string MakeTempDir(const std::string& name)
{
    const std::filesystem::path dir = RunFolder() / name;
    // Removing the folder first means a name used twice in one run gives an empty folder again.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace marvex::test
