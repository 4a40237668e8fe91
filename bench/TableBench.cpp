// Reading, writing and editing data tables, against the cost of simply
// reading the same bytes; and the memory a load takes against the file size.
#include "base/TextCodec.h"
#include "res/ErrorText.h"
#include "table/TableDoc.h"
#include "table/TableFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace marvex;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{

// Best of a few runs, in seconds.
double Time(const std::function<void()>& run, int repeats = 15)
{
    // The minimum of the runs is kept, so one run slowed by other load does not count. With
    // repeats 0 the result stays 1e9.
    double best = 1e9;
    for (int i = 0; i < repeats; ++i)
    {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// A table as the instrument writes them: coordinates and measurements mixed.
void MakeTable(const std::string& path, std::uint32_t count)
{
    // One buffer of count lines, each kLineSize bytes at offset i * kLineSize, so the file is
    // exactly count * kLineSize bytes with nothing before or after the records.
    std::vector<std::uint8_t> bytes(std::size_t(count) * kLineSize);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        SurveyRecord r{};
        // Names repeat every 100000 records, so the 1,000,000-record table holds each of P0 to
        // P99999 ten times.
        const std::string name = "P" + std::to_string(i % 100000);
        std::copy(name.begin(), name.end(), r.name);
        // Records with i divisible by 3 (0, 3, 6, ...) get the second note and the rest get the
        // first.
        const std::u16string note = i % 3 ? u"Измерение" : u"Угол здания";
        std::copy(note.begin(), note.end(), r.note);
        // Even records carry coordinates and odd ones carry angles, so the file has both kinds in
        // equal numbers.
        const bool coordinates = i % 2 == 0;
        // Starting from 0, digit 1 is set to 2, digit 2 is set to 2 or 1, and digit 4 is set to 1
        // or 0, each choice following the record's kind.
        r.type = SetTypeDigit(SetTypeDigit(SetTypeDigit(0, 1, 2), 2, coordinates ? 2 : 1), 4,
                              coordinates ? 1 : 0);
        r.height = 1500;
        if (coordinates)
        {
            // The two values repeat on cycles of 9973 and 7919 records, so neighbouring records
            // differ.
            r.haX.SetInt(5234120 + static_cast<std::int32_t>(i % 9973));
            r.vY.SetInt(8120455 - static_cast<std::int32_t>(i % 7919));
            r.distH = 140250;
        }
        else
        {
            // Angles vary with i modulo 360 and modulo 60, which keeps every field within those
            // bounds.
            r.haX.SetDms(
                {0, static_cast<std::int16_t>(i % 360), static_cast<std::uint8_t>(i % 60), 30});
            r.vY.SetDms({1, 5, 10, static_cast<std::uint8_t>(i % 60)});
            r.distH = static_cast<std::int32_t>(5000 + i % 200000);
        }
        // Both lengths are left empty on every record, whatever its kind.
        r.h0 = kEmptyLength;
        r.d0 = kEmptyLength;
        FormatTableLine(r, i, bytes.data() + std::size_t(i) * kLineSize);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::size_t PlainRead(const std::string& path)
{
    // This is the baseline: the whole file is read with raw read calls into a buffer of its size.
    // The loop continues because read may return fewer bytes than asked. It stops at end of file
    // or on an error, and returns the bytes actually read.
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(fs::file_size(path));
    std::size_t done = 0;
    while (done < buffer.size())
    {
        const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done;
}

long PeakKiB()
{
    // VmHWM is the process's peak resident size in kB. The + 6 skips "VmHWM:", and atol skips the
    // spaces and stops before " kB". If no such line is found, 0 is returned.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Run in a child of its own: how much the peak grows while one table loads.
int MeasureLoad(const char* path)
{
    // The peak is a high-water mark, so this difference shows only growth above earlier use. That
    // is why the load runs in a fresh child process.
    const long before = PeakKiB();
    CTableDoc doc;
    Error error;
    // A failed open prints nothing, so the parent's fscanf reads fewer than two numbers and no
    // memory line appears.
    if (!doc.OnOpenDocument(path, error))
        return 1;
    std::printf("%ld %zu\n", PeakKiB() - before, doc.GetStorageSize());
    return 0;
}

void ReadWrite(const std::string& dir, std::uint32_t count, const char* self)
{
    const std::string path = dir + "/t" + std::to_string(count) + ".dat";
    MakeTable(path, count);
    const double mb = fs::file_size(path) / 1e6;

    std::size_t plainBytes = 0;
    // The byte count is captured so the plain rate uses what was really read.
    const double plain = Time([&] { plainBytes = PlainRead(path); });
    CTableDoc doc;
    Error error;
    const double read = Time([&] {
        if (!doc.OnOpenDocument(path, error))
            std::fprintf(stderr, "%s\n", ToUtf8(FormatError(error)).c_str());
    });
    const double write = Time([&] { doc.OnSaveDocument(dir + "/out.dat", error); }, 3);
    // The ratio is how many times slower a document load is than a bare read. For example, 0.020 s
    // against 0.004 s gives 5.0.
    std::printf("%8u records, %6.1f MB: read %7.1f MB/s, plain read %8.1f MB/s, ratio %5.1f; "
                "write %7.1f MB/s\n",
                count, mb, mb / read, plainBytes / 1e6 / plain, read / plain, mb / write);

    // Peak memory of a load, in a fresh process.
    const std::string command = std::string(self) + " --measure-load " + path;
    // The child is this same program. main sees --measure-load before doing anything else.
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        long peakKiB = 0;
        std::size_t store = 0;
        // peakKiB * 1024 / store is peak bytes per store byte: 20480 KiB against a 10 MiB store
        // gives 2.00x. The file size is converted to MiB so the two sizes compare.
        if (std::fscanf(pipe, "%ld %zu", &peakKiB, &store) == 2)
            std::printf("          load peak %.1f MB for a record store of %.1f MB (%.2fx) "
                        "and a file of %.1f MB\n",
                        peakKiB / 1024.0, store / 1048576.0, peakKiB * 1024.0 / store,
                        mb * 1e6 / 1048576.0);
        ::pclose(pipe);
    }
    fs::remove(path);
    fs::remove(dir + "/out.dat");
}

void InsertDelete(const std::string& dir)
{
    const std::string path = dir + "/edit.dat";
    // Room for every insert below the file's 65,535 records.
    constexpr std::uint32_t kRecords = 63000;
    MakeTable(path, kRecords);
    CTableDoc doc;
    Error error;
    doc.OnOpenDocument(path, error);
    constexpr int kOps = 2000;
    const auto start = Clock::now();
    for (int i = 0; i < kOps; ++i)
    {
        // Selecting the middle each time makes every insert land mid-table. 2000 inserts take
        // 63000 records to 65000.
        doc.SelectRecord(doc.GetRecordCount() / 2);
        doc.InsertRecord();
    }
    // Time per operation is the total divided by kOps.
    const double insert = std::chrono::duration<double>(Clock::now() - start).count() / kOps;
    const auto start2 = Clock::now();
    for (int i = 0; i < kOps; ++i)
    {
        doc.SelectRecord(doc.GetRecordCount() / 2);
        // The deletes bring the count back to 63000.
        doc.DeleteRecord();
    }
    const double erase = std::chrono::duration<double>(Clock::now() - start2).count() / kOps;
    std::printf("   %u records: insert in the middle %.1f us, delete in the middle %.1f us\n",
                kRecords, insert * 1e6, erase * 1e6);
    fs::remove(path);
}

// Appending one record at a time, as a user's inserts at the end do: the
// cost per record should not grow with the table.
void Append(std::uint32_t count)
{
    CTableDoc doc;
    doc.OnNewDocument();
    const auto start = Clock::now();
    // Makes count - 1 inserts, selecting record i - 1 before each. It stops at the first failure
    // and prints no timing.
    for (std::uint32_t i = 1; i < count; ++i)
    {
        doc.SelectRecord(i - 1);
        if (!doc.InsertRecord())
        {
            std::fprintf(stderr, "insert %u failed\n", i);
            return;
        }
    }
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%8u records appended one by one: %.3f s, %.3f us a record; store %.1f MB\n",
                count, total, total / count * 1e6, doc.GetStorageSize() / 1048576.0);
}

} // namespace

int main(int argc, char** argv)
{
    // The child mode is checked first, so a measuring child only loads.
    if (argc == 3 && std::strcmp(argv[1], "--measure-load") == 0)
        return MeasureLoad(argv[2]);
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used, or /tmp without it. The process id keeps concurrent runs apart.
    const std::string dir =
        std::string(tmp ? tmp : "/tmp") + "/marvex-table-bench-" + std::to_string(::getpid());
    fs::create_directories(dir);
    std::printf("record size %zu bytes, page %ld bytes\n", sizeof(SurveyRecord),
                ::sysconf(_SC_PAGESIZE));
    ReadWrite(dir, 65535, argv[0]);
    ReadWrite(dir, 1000000, argv[0]);
    InsertDelete(dir);
    // A table grows by inserts up to the file's 65,535 records.
    Append(16384);
    Append(65535);
    // Removes the folder with anything a failed step left in it.
    fs::remove_all(dir);
    return 0;
}
