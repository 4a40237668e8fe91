#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace marvex::test
{

using Bytes = std::vector<std::uint8_t>;

// The marvex-sim of this build.
const char* SimPath();

// A marvex-sim child process; the terminal it serves is its first output line.
class CSimProcess
{
public:
    // runAsUid >= 0 runs the simulator as that user, so that its terminal
    // belongs to that user.
    explicit CSimProcess(const std::vector<std::string>& args, int runAsUid = -1,
                         const std::string& program = SimPath());
    ~CSimProcess();
    CSimProcess(const CSimProcess&) = delete;
    CSimProcess& operator=(const CSimProcess&) = delete;

    bool Started() const { return !m_port.empty(); }
    const std::string& Port() const { return m_port; }
    // Sends the signal and waits; the exit status, or -1 when killed by a
    // signal. A simulator still running after kStopWaitMs is killed, and the
    // test fails naming it.
    int Stop(int signal);

    static constexpr int kStopWaitMs = 10000;

private:
    pid_t m_pid = -1;
    std::string m_command;
    std::string m_port;
};

// File content that travels whole: printable bytes (no NUL, no byte below
// 0x20 at a block start), different in every block and for every seed.
Bytes Pattern(std::size_t size, std::uint8_t seed = 0);

// While it lives, no file of this process grows past the given size: a write
// beyond it fails with EFBIG, for root as for anyone, as on a full disk.
class CFileSizeLimit
{
public:
    explicit CFileSizeLimit(std::uint64_t bytes);
    ~CFileSizeLimit();
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;
    bool Active() const { return m_bSet; }

private:
    std::uint64_t m_oldSoft = 0;
    bool m_bSet = false;
    void (*m_oldHandler)(int) = nullptr;
};

// This test process's own temporary folder (under TMPDIR or /tmp, a name
// no other run shares), removed with everything in it when the process ends.
std::filesystem::path RunFolder();
// A fresh empty folder in it.
std::string MakeTempDir(const std::string& name);
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::string& path);

} // namespace marvex::test
