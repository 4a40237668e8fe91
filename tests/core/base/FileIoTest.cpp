/*
 * Checks ReplaceFile, which hands a fill callback a descriptor and puts the written bytes in place
 * of the target only when the callback returns true. Each failing case rewrites the target with
 * mode 0640, then checks the error code ReplaceFile reports, the old contents, the mode, and that
 * the directory holds nothing but the target afterwards. The closing success check reuses that
 * same target, so the mode it expects is the one chmod set inside the loop.
 */
#include "base/FileIo.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;

// Sorts the names so the leftover check can compare against one exact list, whatever order the
// directory iterator yields.
std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whatever stops the filling, the target keeps its bytes and its mode, and
// the temporary file beside it is gone.
TEST(ReplaceFile, FailureLeavesTheTargetAsItWas)
{
    const std::string dir = test::MakeTempDir("replace-file");
    const test::Bytes old = {'o', 'l', 'd'};
    const test::Bytes big = test::Pattern(64 * 1024);
    struct Case
    {
        const char* what;
        std::function<bool(int fd, Error& error)> fill;
        int sysError;
    } cases[] =
        {
            {"the writer gives up halfway",
             [&](int fd, Error&) {
        EXPECT_TRUE(WriteAll(fd, big.data(), big.size() / 2));
        // Here errno is cleared and no error is filled in, yet the expected code is EIO:
        // ReplaceFile supplies that code when the callback fails without a reason.
        errno = 0;
        return false;
             },
             EIO},
            {"the disk fills halfway",
             [&](int fd, Error&) {
        // The limit is half the buffer, so WriteAll is cut short and the case expects EFBIG as the
        // reported code.
        const test::CFileSizeLimit full(big.size() / 2);
        EXPECT_TRUE(full.Active());
        return WriteAll(fd, big.data(), big.size());
             },
             EFBIG},
      {"the writer has its own reason",
       [&](int fd, Error& error) {
        // The callback fills the shared error itself. Expecting ENODATA afterwards shows that
        // ReplaceFile keeps this error instead of overwriting it.
        error = Error{Status::InvalidInput, ENODATA, Subject::File, "reason", 0};
        EXPECT_TRUE(WriteAll(fd, big.data(), 10));
        return false;
       },
       ENODATA},
        };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string target = dir + "/target.txt";
        test::WriteFile(target, old);
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        Error error;
        EXPECT_FALSE(ReplaceFile(
            target, [&](int fd) { return c.fill(fd, error); }, error));
        EXPECT_EQ(error.sysError, c.sysError);
        EXPECT_EQ(test::ReadFile(target), old);
        EXPECT_EQ(fs::status(target).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_EQ(Entries(dir), std::vector<std::string>{"target.txt"});
    }
    // And when nothing stops it, the target is replaced whole, its mode kept.
    const std::string target = dir + "/target.txt";
    Error error;
    ASSERT_TRUE(ReplaceFile(
        target, [&](int fd) { return WriteAll(fd, big.data(), big.size()); }, error));
    EXPECT_EQ(test::ReadFile(target), big);
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"target.txt"});
}

} // namespace
} // namespace marvex
