// Payload throughput of CInstrumentLink against marvex-sim pacing a real line,
// compared with what the protocol allows at that speed.
#include "Process.h"
#include "SimProcess.h"
#include "base/TextCodec.h"
#include "link/InstrumentLink.h"
#include "res/ErrorText.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace marvex;

namespace
{

constexpr unsigned kBaud = 57600;
// 64 KiB is 512 blocks of 128 bytes each.
constexpr std::size_t kFileSize = 64 * 1024;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Payload bytes a second when the line carries nothing but protocol bytes:
// 11 bits a byte, wireBytes on the line for every 128 bytes of payload.
double Bound(double wireBytesPerBlock)
{
    // For example, a download with 132 wire bytes per block gives 57600 / 11 × 128 / 132 ≈ 5077.7
    // payload bytes a second, and an upload with 133 gives ≈ 5039.5.
    return kBaud / 11.0 * 128.0 / wireBytesPerBlock;
}

void Report(const char* what, double seconds, double bound)
{
    // The rate counts only payload bytes, so the ratio to the bound shows how much of the line the
    // protocol's timing leaves unused.
    const double rate = kFileSize / seconds;
    std::printf("%-9s %6zu bytes in %6.2f s: %7.1f B/s, bound %7.1f B/s, ratio %.3f\n", what,
                kFileSize, seconds, rate, bound, rate / bound);
}

// Prints the link's last error for the step that failed and returns 1, so main can pass it
// straight on as its exit code.
int Fail(const char* step, const CInstrumentLink& link)
{
    std::fprintf(stderr, "link_throughput: %s: %s\n", step,
                 ToUtf8(FormatError(link.GetLastError())).c_str());
    return 1;
}

} // namespace

int main()
{
    const std::string mem = test::MakeTempDir("bench-link");
    const test::Bytes file = test::Pattern(kFileSize);
    test::WriteFile(mem + "/BENCH.DAT", file);

    // The simulator serves files from mem at the same baud rate the bound assumes.
    test::CSimProcess sim({"--mem", mem, "--baud", std::to_string(kBaud)});
    if (!sim.Started())
    {
        std::fprintf(stderr, "link_throughput: marvex-sim did not start\n");
        return 1;
    }
    CInstrumentLink link;
    link.SetSettings(LinkSettings{sim.Port(), 4, 5});
    if (!link.Open())
        return Fail("open", link);
    std::printf("line %u bit/s, 11 bits a byte, file of %zu bytes\n", kBaud, kFileSize);

    auto start = std::chrono::steady_clock::now();
    if (!link.OpenForReading("BENCH.DAT"))
        return Fail("open for reading", link);
    test::Bytes back;
    // Only the first 128 bytes of each block buffer are payload; 512 reads bring back the whole
    // file.
    for (std::size_t b = 0; b < kFileSize / 128; ++b)
    {
        BlockBuffer block{};
        if (!link.ReadBlock(block))
            return Fail("read block", link);
        back.insert(back.end(), block.begin(), block.begin() + 128);
    }
    if (!link.CloseTransfer())
        return Fail("close", link);
    // The time includes opening and closing the transfer, not just the block reads.
    Report("download", Seconds(start), Bound(2 + 130));
    if (back != file)
        return std::fprintf(stderr, "link_throughput: downloaded bytes differ\n"), 1;

    start = std::chrono::steady_clock::now();
    if (!link.OpenForWriting("UP.DAT"))
        return Fail("open for writing", link);
    for (std::size_t b = 0; b < kFileSize; b += 128)
        if (!link.WriteBlock(std::span(file.data() + b, 128)))
            return Fail("write block", link);
    if (!link.CloseTransfer())
        return Fail("close", link);
    Report("upload", Seconds(start), Bound(130 + 3));
    // The upload is checked in the simulator's memory directory, where it writes UP.DAT.
    if (test::ReadFile(mem + "/UP.DAT") != file)
        return std::fprintf(stderr, "link_throughput: uploaded bytes differ\n"), 1;

    LinkStatistics s;
    // The statistics are taken before Close, so the retry count printed at the end covers both
    // transfers.
    link.GetStatistics(s);
    link.Close();

    // The whole command-line download: start, connect, list, fetch, save.
    const std::string home = test::MakeTempDir("bench-link-home");
    start = std::chrono::steady_clock::now();
    // HOME and both XDG paths point at a fresh directory, so no user configuration affects the
    // run. The time includes starting the process and connecting.
    const test::RunResult cli =
        test::Run({MARVEX_CLI_PATH, "-p", sim.Port(), "-b", std::to_string(kBaud), "get",
                   "BENCH.DAT", "-o", home + "/BENCH.DAT"},
                  {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "XDG_RUNTIME_DIR=" + home});
    const double cliSeconds = Seconds(start);
    // The run fails unless the CLI exits 0 and the saved file matches the original byte for byte.
    if (cli.exitCode != 0 || test::ReadFile(home + "/BENCH.DAT") != file)
        return std::fprintf(stderr, "link_throughput: marvex-cli get failed: %s\n",
                            cli.err.c_str()),
               1;
    Report("cli get", cliSeconds, Bound(2 + 130));
    std::printf("retries %u\n", s.retries);
    return 0;
}
