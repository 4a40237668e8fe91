// libFuzzer target for the table line reader and writer:
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DMARVEX_FUZZ=ON
//   build-fuzz/fuzz/table_reader_fuzz -max_total_time=60
#include "table/TableFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace marvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Any bytes give a record; what the program writes reads back the same.
    SurveyRecord once{};
    ParseTableLine(data, size, once);
    std::uint8_t written[kLineSize];
    FormatTableLine(once, 0, written);
    SurveyRecord twice{};
    ParseTableLine(written, kLineSize, twice);
    std::uint8_t again[kLineSize];
    FormatTableLine(twice, 0, again);
    if (std::memcmp(written, again, kLineSize) != 0)
        std::abort();
    return 0;
}
