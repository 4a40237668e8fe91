/*
 * Checks CSha256 against the FIPS test vectors, both in one call and fed in pieces, and checks
 * that Finish resets the hash for a new message. It also checks Sha256OfDescriptor against the
 * sha256sum tool on generated files, including that the descriptor's offset is left where it was.
 */
#include "base/Sha256.h"
#include "Process.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace marvex
{
namespace
{

TEST(Sha256, FipsVectors)
{
    struct Case
    {
        const char* name;
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"one million a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSha256::HexOf(c.message), c.digest);
        // The same message in pieces that cut across the 64-byte blocks.
        for (const std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 1000u})
        {
            CSha256 hash;
            // The piece sizes straddle the 64-byte block: 55 and 63 end mid-block, and 65 spills
            // one byte into the next. The last piece may be shorter, because substr clips it at
            // the end of the message.
            for (std::size_t at = 0; at < c.message.size(); at += piece)
                hash.Update(std::string_view(c.message).substr(at, piece));
            EXPECT_EQ(CSha256::Hex(hash.Finish()), c.digest) << "pieces of " << piece;
        }
    }
    // Finish starts the next message afresh.
    CSha256 hash;
    hash.Update("abc");
    // The returned digest is dropped. The second "abc" must then hash as if the first had never
    // been fed.
    hash.Finish();
    hash.Update("abc");
    EXPECT_EQ(CSha256::Hex(hash.Finish()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, FilesHashAsSha256sumHashesThem)
{
    const std::string dir = test::MakeTempDir("Sha256Files");
    // Around the padding limits (55, 56, 64 bytes) and over the read buffer.
    for (const std::size_t size : {0u, 55u, 56u, 64u, 1000u, 200003u})
    {
        // SHA-256 padding adds at least one byte plus an 8-byte length, so 55 bytes is the longest
        // message that fits one 64-byte block; 56 needs a second block.
        SCOPED_TRACE(size);
        const std::string path = dir + "/f" + std::to_string(size);
        test::Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 7) & 0xFF);
        test::WriteFile(path, bytes);
        // The path is passed as $0, so the shell never parses it as part of the command. sha256sum
        // prints the 64 hex digits first, and the comparison below cuts them out.
        const test::RunResult r = test::Run({"/bin/sh", "-c", "sha256sum \"$0\"", path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The descriptor's position does not matter, and is left alone.
        ::lseek(fd, static_cast<off_t>(size / 2), SEEK_SET);
        CSha256::Digest digest{};
        ASSERT_TRUE(Sha256OfDescriptor(fd, digest));
        // The digest matches sha256sum's hash of the whole file even though the offset sat at size
        // / 2, and the offset is still there afterwards. For size 0 that offset is 0.
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(size / 2));
        ::close(fd);
        EXPECT_EQ(CSha256::Hex(digest), r.out.substr(0, 64));
    }
}

} // namespace
} // namespace marvex
