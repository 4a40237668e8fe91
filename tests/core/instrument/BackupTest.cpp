/*
 * Tests BackupInstrument against the simulated instrument. The fixture makes temporary folders for
 * internal memory, the card and the output, builds a CSimInstrument over the first two with any
 * parsed faults, and connects a CFileManager to it through a CSimChannel. It then selects and
 * lists one area, which stands for the user's view before the backup. Each test writes files into
 * the areas, runs a backup into the output folder while CProgress records the progress calls, and
 * checks the dated folder, the copied bytes, SHA256SUMS (also checked by running sha256sum
 * itself), the failures and the area left selected. Connect must run before Backup, because the
 * backup works through the connected manager.
 */
#include "instrument/InstrumentBackup.h"
#include "FakeUi.h"
#include "Process.h"
#include "SimChannel.h"
#include "SimProcess.h"
#include "base/TextCodec.h"
#include "instrument/FileManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;
using test::Bytes;
using test::Pattern;

// Turns the manager's UTF-16 texts into UTF-8 so gtest can compare and print them.
std::string Narrow(const std::u16string& text)
{
    return ToUtf8(text);
}

// Every line gets its own newline, so an empty list gives an empty string and a failure message
// shows one entry per line.
std::string Joined(const std::vector<std::u16string>& lines)
{
    std::string all;
    for (const auto& line : lines)
        all += Narrow(line) + "\n";
    return all;
}

// Counts what the backup says of its progress.
class CProgress final : public IBackupProgress
{
public:
    // Calls are kept in order; tests read the last listing to see which area was listed again at
    // the end of a backup.
    void OnListing(StorageArea area) override { listings.push_back(area); }
    void OnFile(const BackupFileProgress& file) override { files.push_back(file); }
    std::vector<StorageArea> listings;
    std::vector<BackupFileProgress> files;
};

// A file manager connected to the simulator's engine, with both areas.
class BackupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a folder named after itself, so tests never share the simulated areas,
        // the output or the cache.
        root = test::MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        mem = root + "/mem";
        card = root + "/card";
        out = root + "/out";
        for (const auto& dir : {mem, card, out})
            fs::create_directories(dir);
        fm.SetUi(&ui);
        // The cache also lives under the test's own root.
        fm.SetCacheDir(root + "/cache");
    }

    // Builds the instrument anew, so a test may connect again. A fault text that does not parse
    // fails the test and leaves Connect early. The area given is selected and listed before any
    // backup.
    void Connect(std::vector<std::string> faults = {}, StorageArea area = StorageArea::InternalMemory)
    {
        instrument = std::make_unique<sim::CSimInstrument>(mem, card, 1);
        for (const auto& text : faults)
        {
            sim::FaultSpec fault;
            std::string error;
            ASSERT_TRUE(sim::ParseFault(text, fault, error)) << error;
            instrument->AddFault(fault);
        }
        // The port name is ignored: every channel the link opens talks to this one instrument.
        fm.GetLink().SetChannelFactory([this](const std::string&, Error&) {
            return std::make_unique<test::CSimChannel>(*instrument);
        });
        fm.GetLink().SetSettings(LinkSettings{"sim", 4, 1});
        ASSERT_TRUE(fm.Connect()) << Narrow(fm.GetLastErrorText());
        ASSERT_TRUE(fm.SelectStorage(area));
        ASSERT_TRUE(fm.ReadDirectory());
    }

    // progress is never cleared, so a test that backs up more than once sees the calls of every
    // run.
    BackupReport Backup(StorageArea userArea = StorageArea::InternalMemory, std::time_t time = 0)
    {
        BackupRequest request;
        request.parent = out;
        request.userArea = userArea;
        request.time = time;
        return BackupInstrument(fm, request, &progress);
    }

    // sha256sum's own check of the folder; its output, or why it failed.
    static test::RunResult CheckSums(const fs::path& folder)
    {
        // The folder reaches the shell as $0, so a path with spaces stays one argument to cd.
        // --strict makes any malformed line in SHA256SUMS fail the check.
        return test::Run({"/bin/sh", "-c", "cd \"$0\" && sha256sum --strict -c SHA256SUMS",
                          folder.string()});
    }

    static std::vector<std::string> Tree(const fs::path& folder)
    {
        std::vector<std::string> names;
        // Paths are relative to the folder and include directories, and they are sorted so the
        // comparison does not depend on directory order.
        for (const auto& e : fs::recursive_directory_iterator(folder))
            names.push_back(fs::relative(e.path(), folder).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root, mem, card, out;
    test::CRecordingUi ui;
    CProgress progress;
    std::unique_ptr<sim::CSimInstrument> instrument;
    CFileManager fm; // last: its link refers to the instrument above
};

TEST_F(BackupTest, EveryFileOfBothAreasByteForByteWithChecksums)
{
    // Every size is a whole multiple of 128, the protocol's line size, so every file can come in
    // full: 3, 7, 2 and 0 lines.
    test::WriteFile(mem + "/POINTS.TXT", Pattern(3 * 128, 1));
    test::WriteFile(mem + "/ODD.DAT", Pattern(7 * 128, 2));
    test::WriteFile(card + "/ТОЧКИ.TXT", Pattern(2 * 128, 3));
    // An empty file, saved and listed like any other.
    test::WriteFile(card + "/EMPTY.TXT", {});
    // The user looks at the card: that is what the list shows at the end.
    Connect({}, StorageArea::MemoryCard);
    const BackupReport report = Backup(StorageArea::MemoryCard);

    EXPECT_TRUE(report.Succeeded()) << Joined(report.failures);
    // Eight and six digits after marvex-, taken from the time of the backup; the second-run test
    // shows that the same second names the same folder.
    EXPECT_TRUE(std::regex_match(report.folder.filename().string(),
                                 std::regex(R"(marvex-\d{8}-\d{6})")))
        << report.folder;
    EXPECT_EQ(report.folder.parent_path(), fs::path(out));
    EXPECT_EQ(test::ReadFile(report.folder / "mem/POINTS.TXT"), Pattern(3 * 128, 1));
    EXPECT_EQ(test::ReadFile(report.folder / "mem/ODD.DAT"), Pattern(7 * 128, 2));
    EXPECT_EQ(test::ReadFile(report.folder / "card/ТОЧКИ.TXT"), Pattern(2 * 128, 3))
        << "the name decoded from code page 866";
    EXPECT_TRUE(fs::is_regular_file(report.folder / "card/EMPTY.TXT"));
    // SHA256SUMS sits at the top, each area has its own subfolder, mem or card, and nothing else
    // is written.
    EXPECT_EQ(Tree(report.folder),
              (std::vector<std::string>{"SHA256SUMS", "card", "card/EMPTY.TXT", "card/ТОЧКИ.TXT",
                                        "mem", "mem/ODD.DAT", "mem/POINTS.TXT"}));
    EXPECT_EQ(report.SavedCount(), 4u);
    EXPECT_TRUE(report.notes.empty()) << Joined(report.notes);

    // Internal memory first, relative paths, and sha256sum agrees.
    const std::string sums = [&] {
        const Bytes b = test::ReadFile(report.folder / "SHA256SUMS");
        return std::string(b.begin(), b.end());
    }();
    // Within each area the names are sorted, ODD before POINTS and EMPTY before ТОЧКИ. Two spaces
    // separate the hash from the path, the layout sha256sum reads.
    EXPECT_TRUE(std::regex_match(sums, std::regex("[0-9a-f]{64}  mem/ODD.DAT\n"
                                                  "[0-9a-f]{64}  mem/POINTS.TXT\n"
                                                  "[0-9a-f]{64}  card/EMPTY.TXT\n"
                                                  "[0-9a-f]{64}  card/ТОЧКИ.TXT\n")))
        << sums;
    const auto check = CheckSums(report.folder);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;

    // One count for the whole backup: every file once, lines adding up.
    ASSERT_EQ(progress.files.size(), 4u);
    // Worked example: ODD has 7 lines, POINTS 3, EMPTY 0 and ТОЧКИ 2, so linesBefore runs 0, 7,
    // 10, 10 and linesTotal is 12 for every file.
    std::uint32_t lines = 0;
    for (std::size_t i = 0; i < progress.files.size(); ++i)
    {
        EXPECT_EQ(progress.files[i].index, i + 1);
        EXPECT_EQ(progress.files[i].count, 4u);
        EXPECT_EQ(progress.files[i].linesTotal, 3u + 7u + 2u + 0u);
        EXPECT_EQ(progress.files[i].linesBefore, lines);
        // size / 128 is the file's line count only because every size in this test is a whole
        // number of lines.
        lines += progress.files[i].size / 128;
    }
    // The other area first, the user's last.
    EXPECT_EQ(Narrow(BackupProgressName(progress.files[0], u',')),
              "Файл 1 из 4: mem/ODD.DAT (896 байт)");

    // The user's area is selected and listed again.
    EXPECT_TRUE(report.areaRestored);
    // The last listing is the card's, the area the user had before the backup, and its two entries
    // are in the manager again.
    EXPECT_EQ(progress.listings.back(), StorageArea::MemoryCard);
    EXPECT_EQ(fm.GetListingResult(), ListingResult::Complete);
    ASSERT_EQ(fm.GetEntryCount(), 2u);
    EXPECT_EQ(fm.GetEntry(0).name, "EMPTY.TXT");
    EXPECT_EQ(Narrow(report.Summary()),
              "Все файлы тахеометра (4) сохранены в \"" + report.folder.string() + "\".");
}

// The protocol carries whole 128-byte lines: a file of another size comes
// without its tail. What came is kept under the file's name, but it is not
// the instrument's file: SHA256SUMS leaves it out and the backup fails,
// saying what is missing.
TEST_F(BackupTest, CopyWithoutItsTailIsKeptButFailsTheBackup)
{
    // A.TXT is one whole line and the only file here that can come in full.
    test::WriteFile(mem + "/A.TXT", Pattern(128, 1));
    test::WriteFile(mem + "/TAIL.TXT", Pattern(200, 2));
    test::WriteFile(card + "/SHORT.TXT", Pattern(100, 3)); // not one whole line
    Connect();
    const BackupReport report = Backup();

    EXPECT_FALSE(report.Succeeded());
    EXPECT_FALSE(report.cancelled);
    EXPECT_TRUE(report.notes.empty()) << Joined(report.notes);
    EXPECT_EQ(Joined(report.failures),
              "mem/TAIL.TXT: сохранено 128 из 200 байт: тахеометр передаёт файл целыми строками "
              "по 128 байт; в SHA256SUMS не внесён\n"
              "card/SHORT.TXT: сохранено 0 из 100 байт: тахеометр передаёт файл целыми строками "
              "по 128 байт; в SHA256SUMS не внесён\n");
    const Bytes tail = Pattern(200, 2);
    // 200 bytes is one whole line plus 72, so only the first 128 bytes arrive.
    EXPECT_EQ(test::ReadFile(report.folder / "mem/TAIL.TXT"), Bytes(tail.begin(), tail.begin() + 128));
    EXPECT_TRUE(fs::is_regular_file(report.folder / "card/SHORT.TXT"));
    // sha256sum checks only the one file listed, so the two short copies beside it do not fail the
    // check.
    const auto check = CheckSums(report.folder);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "mem/A.TXT: OK\n");
    EXPECT_EQ(report.SavedCount(), 1u);
    // One of three saved, two failures.
    EXPECT_NE(Narrow(report.Summary()).find("сохранено файлов 1 из 3, ошибок: 2"), std::string::npos)
        << Narrow(report.Summary());
}

TEST_F(BackupTest, FileBrokenOffIsToldAndLeftOutOfTheChecksums)
{
    test::WriteFile(mem + "/A.TXT", Pattern(2 * 128, 1));
    test::WriteFile(mem + "/Z.TXT", Pattern(10 * 128, 2));
    test::WriteFile(card + "/C.TXT", Pattern(2 * 128, 3));
    // The card first, then the internal memory: C (2 blocks and the check for
    // more), A (the same), then Z stops answering after 3 blocks.
    Connect({"stall:after=9"});
    const BackupReport report = Backup();

    EXPECT_FALSE(report.Succeeded());
    EXPECT_FALSE(report.cancelled);
    // Only the file cut off by the stall fails. Its message names the file, its .part copy and
    // SHA256SUMS, which leaves it out.
    ASSERT_EQ(report.failures.size(), 1u) << Joined(report.failures);
    const std::string line = Narrow(report.failures[0]);
    EXPECT_EQ(line.rfind("mem/Z.TXT: ", 0), 0u) << line;
    EXPECT_NE(line.find("mem/Z.TXT.part"), std::string::npos) << line;
    EXPECT_NE(line.find("SHA256SUMS"), std::string::npos) << line;

    EXPECT_EQ(test::ReadFile(report.folder / "mem/A.TXT"), Pattern(2 * 128, 1));
    EXPECT_EQ(test::ReadFile(report.folder / "card/C.TXT"), Pattern(2 * 128, 3));
    // A cut-off file is kept only under its .part name, never under its own.
    EXPECT_FALSE(fs::exists(report.folder / "mem/Z.TXT"));
    // The lines that came, whole, from the file's start.
    const Bytes part = test::ReadFile(report.folder / "mem/Z.TXT.part");
    const Bytes whole = Pattern(10 * 128, 2);
    EXPECT_EQ(part, Bytes(whole.begin(), whole.begin() + 3 * 128));

    const auto check = CheckSums(report.folder);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    // Two OK lines, one for C and one for A, and none for Z.
    EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 2) << check.out;
    EXPECT_EQ(check.out.find("Z.TXT"), std::string::npos) << check.out;
    EXPECT_EQ(report.SavedCount(), 2u);
    EXPECT_NE(Narrow(report.Summary()).find("сохранено файлов 2 из 3, ошибок: 1"), std::string::npos)
        << Narrow(report.Summary());
}

TEST_F(BackupTest, SecondRunMakesANewFolderAndTouchesNothingOfTheFirst)
{
    test::WriteFile(mem + "/A.TXT", Pattern(2 * 128, 1));
    Connect();
    // A fixed time, so both runs ask for the same folder name.
    const std::time_t noon = 1700000000;
    const BackupReport first = Backup(StorageArea::InternalMemory, noon);
    ASSERT_TRUE(first.Succeeded()) << Joined(first.failures);
    const Bytes firstSums = test::ReadFile(first.folder / "SHA256SUMS");

    // The instrument's file changed; the same second names the same folder.
    test::WriteFile(mem + "/A.TXT", Pattern(3 * 128, 2));
    // The listing is read again so the manager knows the new size before the second backup.
    ASSERT_TRUE(fm.ReadDirectory());
    const BackupReport second = Backup(StorageArea::InternalMemory, noon);
    ASSERT_TRUE(second.Succeeded()) << Joined(second.failures);
    // A name already taken gets -2.
    EXPECT_EQ(second.folder.string(), first.folder.string() + "-2");
    EXPECT_EQ(test::ReadFile(second.folder / "mem/A.TXT"), Pattern(3 * 128, 2));
    EXPECT_EQ(test::ReadFile(first.folder / "mem/A.TXT"), Pattern(2 * 128, 1));
    EXPECT_EQ(test::ReadFile(first.folder / "SHA256SUMS"), firstSums);
    EXPECT_EQ(CheckSums(first.folder).exitCode, 0);
    EXPECT_EQ(CheckSums(second.folder).exitCode, 0);

    // Whatever holds the next name, a file too, is passed over.
    test::WriteFile(first.folder.string() + "-3", {});
    EXPECT_EQ(Backup(StorageArea::InternalMemory, noon).folder.string(), first.folder.string() + "-4");

    // A parent that is not there: no folder, and why.
    BackupRequest nowhere;
    nowhere.parent = root + "/missing";
    const BackupReport none = BackupInstrument(fm, nowhere);
    EXPECT_TRUE(none.folder.empty());
    ASSERT_EQ(none.failures.size(), 1u);
    EXPECT_NE(Narrow(none.failures[0]).find(root + "/missing"), std::string::npos);
    EXPECT_FALSE(fs::exists(root + "/missing"));
    EXPECT_EQ(Narrow(none.Summary()), "Копия тахеометра не сохранена.");
}

TEST_F(BackupTest, AreaThatCannotBeReadIsAFailureNotAnEmptyArea)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> faults;
        const char* cardLine; // the card's failure, as it begins
        unsigned saved;
    };
    // Connecting selects once; the backup selects the internal memory, the
    // card (refused, and refused again when asked twice), the memory again.
    const Case cases[] = {
        {"card refused", {"refuse:cmd=0x88,after=2,count=2"},
         "card (карта памяти): список файлов не прочитан", 1},
        // Names that could leave a folder never become paths.
        {"names that could leave a folder", {"badname:after=2"},
         "card (карта памяти): не сохранено файлов: 1", 0},
    };
    // Each case starts with an empty output folder and a fresh connection, so the only entry found
    // there is this case's backup folder.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        fs::create_directories(out);
        // Disconnect first, so Connect below builds a new instrument with this case's faults.
        fm.Disconnect();
        test::WriteFile(mem + "/A.TXT", Pattern(128, 1));
        test::WriteFile(card + "/C.TXT", Pattern(128, 2));
        Connect(c.faults);
        const BackupReport report = Backup();
        EXPECT_FALSE(report.Succeeded());
        EXPECT_EQ(report.SavedCount(), c.saved);
        const std::string lines = Joined(report.failures);
        EXPECT_NE(lines.find(c.cardLine), std::string::npos) << lines;
        // Whatever the card's failure is, C.TXT is never written.
        EXPECT_FALSE(fs::exists(report.folder / "card/C.TXT"));
        // Nothing lands beside the backup folder.
        const std::vector<std::string> tree = Tree(out);
        EXPECT_EQ(std::count_if(tree.begin(), tree.end(),
                                [](const std::string& n) { return n.find('/') == std::string::npos; }),
                  1);
        EXPECT_EQ(tree.front(), report.folder.filename().string());
        // With nothing saved, SHA256SUMS has no line and sha256sum exits with 1; with one file
        // saved, the check passes.
        EXPECT_EQ(CheckSums(report.folder).exitCode, c.saved > 0 ? 0 : 1);
    }
}

TEST_F(BackupTest, CancelStopsAndSaysWhatWasSaved)
{
    // The card (the other area) goes first.
    test::WriteFile(card + "/A.TXT", Pattern(2 * 128, 1));
    test::WriteFile(card + "/B.TXT", Pattern(20 * 128, 2));
    test::WriteFile(mem + "/C.TXT", Pattern(2 * 128, 3));
    Connect();
    // Cancelled at the fifth line of B.
    ui.cancelAtLine = 5;
    // A has only 2 lines, so it is saved whole before the cancel falls inside B.
    const BackupReport report = Backup();
    EXPECT_TRUE(report.cancelled);
    EXPECT_FALSE(report.areaRestored) << "nothing more is asked of the line";
    EXPECT_EQ(report.SavedCount(), 1u);
    const std::string lines = Joined(report.failures);
    EXPECT_NE(lines.find("card/B.TXT: прервано пользователем; полученные строки"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("mem/C.TXT: не сохранён: прервано пользователем"), std::string::npos)
        << lines;
    // The lines of B that came are kept as .part. C, in internal memory, is never started.
    EXPECT_TRUE(fs::exists(report.folder / "card/B.TXT.part"));
    EXPECT_FALSE(fs::exists(report.folder / "card/B.TXT"));
    EXPECT_FALSE(fs::exists(report.folder / "mem/C.TXT"));
    const auto check = CheckSums(report.folder);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    // Only A is listed in SHA256SUMS.
    EXPECT_EQ(check.out, "card/A.TXT: OK\n");
    EXPECT_NE(Narrow(report.Summary()).find("прервано пользователем"), std::string::npos);
}

TEST(BackupChecksums, NamesSha256sumMustEscape)
{
    // plain holds a space, which needs no escape; odd holds a backslash and a newline; failed has
    // no hash and must be left out.
    BackupFile plain, odd, failed;
    plain.relativePath = "mem/A B.TXT";
    plain.sha256 = std::string(64, 'a');
    plain.outcome = BackupOutcome::Saved;
    odd.relativePath = "mem/A\\B\nC";
    odd.sha256 = std::string(64, 'b');
    odd.outcome = BackupOutcome::Saved;
    failed.relativePath = "mem/F.TXT";
    failed.outcome = BackupOutcome::Failed;
    // A line with an escaped name starts with a backslash, the name's backslash is doubled and its
    // newline is written as \n, the escaping sha256sum reads back.
    EXPECT_EQ(BackupChecksums({plain, odd, failed}),
              std::string(64, 'a') + "  mem/A B.TXT\n\\" + std::string(64, 'b') +
                  "  mem/A\\\\B\\nC\n");
}

} // namespace
} // namespace marvex
