/*
 * Tests CFileManager against a simulated instrument with one internal-memory folder, and tests the
 * text helpers it uses. The fixture points the manager at a recording UI, an in-memory profile and
 * a cache under a temporary root. StartSim builds the simulator and a channel factory; Connect
 * adds connecting, selecting internal memory and reading the directory, the order the manager
 * needs before transfers. Tests fetch, upload and remove files, then check the bytes on both
 * sides, the cache slots, the .part copies, the link statistics and what the UI was told. A
 * channel that fires the cancel at a chosen point, and a scripted channel for exact wire bytes,
 * drive the protocol cases.
 */
#include "instrument/FileManager.h"
#include "FakeUi.h"
#include "ScriptedChannel.h"
#include "SimChannel.h"
#include "SimProcess.h"
#include "instrument/LocalFiles.h"
#include "instrument/SizeText.h"
#include "res/ErrorText.h"
#include "res/StringTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;
using test::Bytes;
using test::Pattern;

// UTF-16 texts from the manager become UTF-8 so gtest can compare and print them.
std::string Narrow(const std::u16string& text)
{
    return ToUtf8(text);
}

// A file manager connected to the simulator's engine in memory.
class FileManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a folder named after itself, so no two tests share the simulated memory
        // or the cache.
        root = test::MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        mem = root + "/mem";
        fs::create_directories(mem);
        fm.SetUi(&ui);
        fm.SetProfile(&profile);
        fm.SetCacheDir(root + "/cache");
    }

    // Only builds the instrument and wires the link to it. Nothing is connected yet, so a test can
    // change the settings or the factory before calling Connect. retries goes into the link
    // settings as the number of repeated attempts per command.
    void StartSim(std::vector<std::string> faults = {}, std::uint8_t retries = 2)
    {
        instrument = std::make_unique<sim::CSimInstrument>(mem, std::nullopt, 1);
        for (const auto& text : faults)
        {
            sim::FaultSpec fault;
            std::string error;
            ASSERT_TRUE(sim::ParseFault(text, fault, error)) << error;
            instrument->AddFault(fault);
        }
        fm.GetLink().SetChannelFactory([this](const std::string&, Error&) {
            // The link owns the channel; line keeps a raw pointer so tests can reach the simulated
            // line's Sleep and onWrite.
            auto channel = std::make_unique<test::CSimChannel>(*instrument);
            line = channel.get();
            return channel;
        });
        fm.GetLink().SetSettings(LinkSettings{"sim", 4, retries});
    }

    void Connect(std::vector<std::string> faults = {}, std::uint8_t retries = 2)
    {
        StartSim(std::move(faults), retries);
        ASSERT_TRUE(fm.Connect()) << Narrow(fm.GetLastErrorText());
        ASSERT_TRUE(fm.SelectStorage(StorageArea::InternalMemory));
        ASSERT_TRUE(fm.ReadDirectory());
    }

    // Disconnected, with nothing stored, for the next case of a table.
    void EmptyInstrument()
    {
        // Disconnect only when connected, since a second Disconnect returns false.
        if (fm.IsConnected())
            fm.Disconnect();
        fs::remove_all(mem);
        fs::create_directories(mem);
    }

    // Names start at F100 so they sort in the order written, and file i uses pattern seed i so no
    // two files share bytes.
    void AddFiles(int count, std::size_t size = 256)
    {
        for (int i = 0; i < count; ++i)
            test::WriteFile(mem + "/F" + std::to_string(100 + i) + ".TXT",
                            Pattern(size, std::uint8_t(i)));
    }

    // Names now in the cache folder, sorted so the checks do not depend on directory order.
    std::vector<std::string> CacheFiles() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(fm.GetCacheDir()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    bool Fetch(const std::string& name)
    {
        // Asks for neither a target nor a cache path; only whether a handle came back matters.
        CFileHandle h = fm.FetchFile(name, nullptr, nullptr);
        return h.IsValid();
    }

    std::string root, mem;
    test::CRecordingUi ui;
    test::CMemoryProfile profile;
    std::unique_ptr<sim::CSimInstrument> instrument;
    test::CSimChannel* line = nullptr; // owned by the link
    CFileManager fm;                   // last: its link refers to the instrument above
};

TEST_F(FileManagerTest, StoredSettingsFollowTheirRules)
{
    struct Case
    {
        const char* name;
        const char* port; // nullptr: not stored
        const int* baud;
        const int* retries;
        std::string expectPort;
        std::uint8_t expectBaud, expectRetries;
    };
    // Pointers to static ints let a case say "not stored" with nullptr.
    static const int zero = 0, three = 3, nineteen = 19, big = 256, seven = 7, ten = 10;
    const Case cases[] = {
        {"nothing stored", nullptr, nullptr, nullptr, "", 0, 5},
        {"retries 0 counts as absent", "ttyUSB0", &zero, &zero, "ttyUSB0", 0, 5},
        {"retries 256 is cut to 0, so absent", nullptr, nullptr, &big, "", 0, 5},
        {"baud 19 keeps its low 4 bits", nullptr, &nineteen, &seven, "", 3, 7},
        {"plain values", "ttyS1", &three, &ten, "ttyS1", 3, 10},
    };
    // Worked example: 19 is binary 10011, whose low four bits, 0011, give baud index 3. 256 stored
    // as retries becomes 0 in a uint8_t, and 0 falls back to the default of 5.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::CMemoryProfile stored;
        if (c.port)
            stored.strings["Interface/Port"] = c.port;
        if (c.baud)
            stored.ints["Interface/Baud rate"] = *c.baud;
        if (c.retries)
            stored.ints["Interface/Max retries"] = *c.retries;
        // A fresh manager per case, so no earlier case's settings carry over.
        CFileManager manager;
        manager.SetProfile(&stored);
        ASSERT_TRUE(manager.LoadSettings());
        LinkSettings s;
        manager.GetLink().GetSettings(s);
        EXPECT_EQ(s.portName, c.expectPort);
        EXPECT_EQ(s.baudIndex, c.expectBaud);
        EXPECT_EQ(s.maxRetries, c.expectRetries);
    }
}

TEST_F(FileManagerTest, ConnectWithoutPortAsksForSettingsAndSavesThem)
{
    StartSim();
    // An empty port name makes Connect open the settings sheet. The sheet's answer is used and
    // written to the profile.
    fm.GetLink().SetSettings(LinkSettings{"", 0, 5});
    ui.sheetOk = true;
    ui.sheetResult = LinkSettings{"ttyUSB3", 2, 9};
    ASSERT_TRUE(fm.Connect());
    EXPECT_EQ(ui.settingsSheets, 1);
    EXPECT_EQ(profile.strings["Interface/Port"], "ttyUSB3");
    EXPECT_EQ(profile.ints["Interface/Baud rate"], 2);
    EXPECT_EQ(profile.ints["Interface/Max retries"], 9);
    // The cache folder exists, private, while connected, and goes at disconnect.
    struct stat st
    {
    };
    // lstat, not stat, so a symlink in the folder's place would not pass as a directory.
    ASSERT_EQ(::lstat(fm.GetCacheDir().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Another instance's folder keeps the user's folder; this one's goes.
    fs::create_directories(fm.GetCacheDir().parent_path() / "other");
    EXPECT_TRUE(fm.Disconnect());
    EXPECT_FALSE(fs::exists(fm.GetCacheDir()));
    EXPECT_TRUE(fs::exists(fm.GetCacheDir().parent_path() / "other"));
    EXPECT_FALSE(fm.Disconnect()) << "already closed";
}

TEST_F(FileManagerTest, UnsafeCacheFolderRefusesToConnect)
{
    StartSim();
    fs::create_directories(root + "/elsewhere");
    // The cache path is a symlink to another folder, so Connect refuses and names the path.
    fs::create_symlink(root + "/elsewhere", root + "/cache");
    EXPECT_FALSE(fm.Connect());
    EXPECT_FALSE(fm.IsConnected());
    EXPECT_NE(Narrow(fm.GetLastErrorText()).find(root + "/cache"), std::string::npos);
    fs::remove(root + "/cache");
    // Only root can hand the folder to another owner, so that case runs only as root.
    if (::geteuid() == 0)
    {
        fs::create_directories(root + "/cache");
        ASSERT_EQ(::chown((root + "/cache").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(fm.Connect()) << "a folder of another user";
    }
    fs::remove_all(root + "/cache");
    fs::create_directories(root + "/cache");
    // A folder open to everyone is accepted, but its permissions are cut back to the owner's.
    fs::permissions(root + "/cache", fs::perms::all);
    ASSERT_TRUE(fm.Connect());
    EXPECT_EQ(fs::status(root + "/cache").permissions() & fs::perms::all, fs::perms::owner_all)
        << "closed to others";
}

TEST_F(FileManagerTest, DirectoryKeepsEveryEntryAndSumsThem)
{
    AddFiles(120, 300);
    Connect();
    EXPECT_EQ(fm.GetEntryCount(), 120u);
    EXPECT_EQ(fm.GetListingResult(), ListingResult::Complete);
    EXPECT_EQ(ui.items.size(), 120u);
    EXPECT_EQ(ui.items.front().name, "F100.TXT");
    EXPECT_EQ(ui.items.back().name, "F219.TXT");
    std::uint32_t count = 0, size = 0;
    fm.GetDirTotals(count, size);
    EXPECT_EQ(count, 120u);
    // Worked example: 120 × 300 = 36000 bytes, which is 35.16 Kbyte and is shown as 35.2.
    EXPECT_EQ(size, 36000u);
    EXPECT_EQ(Narrow(ui.statusTexts.back()), "Файлов: 120, общий объём 35.2 Кбайт");

    // A file far down the list is still one the user is asked about.
    test::WriteFile(root + "/new.txt", Pattern(256, 9));
    // The user answers No, so the instrument's F210 keeps its 300 bytes of seed 110.
    ui.answer = false;
    EXPECT_FALSE(fm.UploadOneFile(u"F210.TXT", root + "/new.txt"));
    EXPECT_EQ(ui.questions, std::vector<unsigned>{IDS_REPLACE_FILE});
    EXPECT_EQ(test::ReadFile(mem + "/F210.TXT"), Pattern(300, 110));
}

TEST_F(FileManagerTest, EmptyAreaGivesEmptyListAndZeroSummary)
{
    Connect();
    EXPECT_EQ(fm.GetEntryCount(), 0);
    EXPECT_TRUE(ui.items.empty());
    EXPECT_EQ(Narrow(ui.statusTexts.back()), "Файлов: 0, общий объём 0 байт");
}

TEST_F(FileManagerTest, HostileNamesAreSkippedAndCounted)
{
    AddFiles(7);
    // badname:5,after=1 spoils five names after the first, so of F100 to F106 only the first and
    // the last are listed.
    Connect({"badname:5,after=1"});
    std::vector<std::string> names;
    for (const auto& item : ui.items)
        names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string>{"F100.TXT", "F106.TXT"}));
    EXPECT_EQ(fm.GetSkippedEntryCount(), 5u);
    EXPECT_NE(Narrow(ui.statusTexts.back()).find("пропущено файлов с недопустимыми именами: 5"),
              std::string::npos);
    // Each name is refused before any exchange: the current and parent folder, both path
    // separators, and a control character.
    for (const char* hostile : {"..", "A/B.TXT", "A\\B.TXT",
                                "\x01"
                                "CTL.TXT",
                                "."})
    {
        EXPECT_FALSE(Fetch(hostile)) << hostile;
        EXPECT_FALSE(fm.PrepareUpload(hostile, mem + "/F100.TXT").IsValid());
    }
    // No refused name takes a cache slot, and nothing is written outside the cache through one.
    EXPECT_EQ(fm.GetCacheCount(), 0);
    EXPECT_FALSE(fs::exists(root + "/CTL.TXT"));
}

TEST_F(FileManagerTest, FetchRoundsDownToBlocksAndSaysWhatWasLeft)
{
    // 1000 bytes is 7 whole lines, 896 bytes, with 104 left over; 100 bytes is not one whole line.
    test::WriteFile(mem + "/K1000.TXT", Pattern(1000));
    test::WriteFile(mem + "/K100.TXT", Pattern(100));
    Connect();
    const fs::path target = root + "/out1000.txt";
    fs::path cachePath;
    CFileHandle h = fm.FetchFile("K1000.TXT", &target, &cachePath);
    ASSERT_TRUE(h.IsValid());
    EXPECT_EQ(ui.lineCounts.back(), 7u);
    const Bytes whole = Pattern(1000);
    const Bytes expected(whole.begin(), whole.begin() + 896);
    EXPECT_EQ(test::ReadFile(target), expected);
    EXPECT_EQ(test::ReadFile(cachePath), expected);
    EXPECT_EQ(cachePath, fm.GetCacheDir() / "K1000.TXT");
    // A single warning names the 104 bytes that could not come.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].first, MessageKind::Warning);
    EXPECT_NE(Narrow(ui.messages[0].second).find("Последние 104 байт"), std::string::npos);
    // Releasing invalidates the handle that was passed in.
    fm.ReleaseFile(h);
    EXPECT_FALSE(h.IsValid());

    const fs::path small = root + "/out100.txt";
    ASSERT_TRUE(fm.FetchFile("K100.TXT", &small, nullptr).IsValid());
    // Zero lines: the target is still made, empty, and no progress window is left open.
    EXPECT_EQ(ui.lineCounts.back(), 0u);
    EXPECT_TRUE(fs::exists(small));
    EXPECT_EQ(fs::file_size(small), 0u);
    EXPECT_EQ(ui.progressOpen, 0);
}

TEST_F(FileManagerTest, SecondFetchIsServedFromTheCache)
{
    test::WriteFile(mem + "/A.TXT", Pattern(512));
    Connect();
    LinkStatistics before, after;
    ASSERT_TRUE(Fetch("A.TXT"));
    fm.GetLink().GetStatistics(before);
    const fs::path target = root + "/again.txt";
    ASSERT_TRUE(fm.FetchFile("A.TXT", &target, nullptr).IsValid());
    fm.GetLink().GetStatistics(after);
    EXPECT_EQ(after.bytesSent, before.bytesSent) << "no exchange with the instrument";
    EXPECT_EQ(test::ReadFile(target), Pattern(512));
    // Only the first fetch reported a line count, so the second made no transfer.
    EXPECT_EQ(ui.lineCounts.size(), 1u);
}

// A copy that cannot be made or has gone from the cache is said so, and the
// next fetch transfers again instead of serving an empty or missing copy.
TEST_F(FileManagerTest, CacheCopyThatCannotBeKeptIsFetchedAgain)
{
    test::WriteFile(mem + "/A.TXT", Pattern(512));
    Connect();
    const fs::path cache = fm.GetCacheDir();

    // Something in the way of the copy, even for root.
    fs::create_directory(cache / "A.TXT");
    ui.messages.clear();
    EXPECT_FALSE(fm.FetchFile("A.TXT", nullptr, nullptr).IsValid());
    EXPECT_EQ(fm.GetLastTransferResult(), TransferResult::Failed);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].first, MessageKind::Error);
    EXPECT_NE(Narrow(ui.messages[0].second).find("A.TXT"), std::string::npos);
    fs::remove(cache / "A.TXT");

    const fs::path target = root + "/a.txt";
    // With the way clear, the next fetch transfers and succeeds.
    ASSERT_TRUE(fm.FetchFile("A.TXT", &target, nullptr).IsValid());
    EXPECT_EQ(test::ReadFile(target), Pattern(512));

    // The copy removed behind the program's back.
    fs::remove(cache / "A.TXT");
    ui.messages.clear();
    EXPECT_FALSE(fm.FetchFile("A.TXT", nullptr, nullptr).IsValid());
    EXPECT_EQ(fm.GetLastTransferResult(), TransferResult::Failed);
    ASSERT_EQ(ui.messages.size(), 1u);
    const fs::path again = root + "/again.txt";
    ASSERT_TRUE(fm.FetchFile("A.TXT", &again, nullptr).IsValid());
    EXPECT_EQ(test::ReadFile(again), Pattern(512));
}

TEST_F(FileManagerTest, CacheReusesItsSlotsInTurn)
{
    AddFiles(10);
    Connect();
    // Eight fetches fill the eight slots.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(Fetch("F" + std::to_string(100 + i) + ".TXT"));
    EXPECT_EQ(fm.GetCacheCount(), 8);
    // A ninth name goes into slot 0, replacing F100, and a tenth into slot 1, which leaves the
    // next slot at 2.
    ASSERT_TRUE(Fetch("F108.TXT"));
    EXPECT_FALSE(fs::exists(fm.GetCacheDir() / "F100.TXT")) << "the ninth pushes out the first";
    EXPECT_EQ(fm.GetCacheName(0), "F108.TXT");
    ASSERT_TRUE(Fetch("F109.TXT"));
    EXPECT_FALSE(fs::exists(fm.GetCacheDir() / "F101.TXT")) << "the tenth the second";
    EXPECT_EQ(fm.GetCacheNext(), 2);
    EXPECT_EQ(CacheFiles().size(), 8u);

    // Reading the directory empties the cache but keeps where reuse goes on.
    ASSERT_TRUE(fm.ReadDirectory());
    EXPECT_TRUE(CacheFiles().empty());
    EXPECT_EQ(fm.GetCacheCount(), 0);
    EXPECT_EQ(fm.GetCacheNext(), 2);
}

TEST_F(FileManagerTest, RemovedSlotIsReusedFirst)
{
    AddFiles(20);
    Connect();
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(Fetch("F" + std::to_string(100 + i) + ".TXT"));
    EXPECT_EQ(fm.GetCacheName(5), "F105.TXT");
    // Removing F105 frees slot 5 and points reuse there; the directory read after the removal
    // empties the cache.
    ASSERT_TRUE(fm.RemoveFile("F105.TXT"));
    EXPECT_FALSE(fs::exists(mem + "/F105.TXT"));
    EXPECT_EQ(fm.GetCacheNext(), 5);
    EXPECT_EQ(fm.GetCacheCount(), 0) << "the directory read after it emptied the cache";
    // The emptied cache fills slots 0 to 7 in order with F110 to F117. The ninth name then goes to
    // slot 5, where reuse points, and replaces F115.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(Fetch("F" + std::to_string(110 + i) + ".TXT"));
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(fm.GetCacheName(static_cast<std::size_t>(slot)),
                  "F" + std::to_string(110 + slot) + ".TXT");
    ASSERT_TRUE(Fetch("F118.TXT"));
    EXPECT_EQ(fm.GetCacheName(5), "F118.TXT");
    EXPECT_FALSE(fs::exists(fm.GetCacheDir() / "F115.TXT"));
}

TEST_F(FileManagerTest, RemovingAnUnknownNameStillAsksTheInstrument)
{
    AddFiles(1);
    // No retries, so the removal is sent exactly once.
    Connect({}, 0);
    const auto listings = ui.statusTexts.size();
    LinkStatistics before, after;
    fm.GetLink().GetStatistics(before);
    EXPECT_FALSE(fm.RemoveFile("NONE.TXT"));
    fm.GetLink().GetStatistics(after);
    // Worked example: a name frame is one command byte, eleven name bytes and one checksum byte,
    // 13 in all.
    EXPECT_EQ(after.bytesSent - before.bytesSent, 13u) << "0x44 was sent";
    // A failed removal does not read the directory again, so no status text is added.
    EXPECT_EQ(ui.statusTexts.size(), listings) << "no directory read";
}

TEST_F(FileManagerTest, NameHeldInTheCacheRefusesAnUpload)
{
    AddFiles(1);
    Connect();
    test::WriteFile(root + "/local.txt", Pattern(256));
    // A name missing from the directory fails to fetch but still takes slot 0.
    EXPECT_FALSE(Fetch("MISSING.TXT")) << "not in the directory";
    EXPECT_EQ(fm.GetCacheName(0), "MISSING.TXT");
    EXPECT_FALSE(Fetch("MISSING.TXT")) << "its slot holds no copy of anything";
    // A name held by a slot cannot be uploaded, nor can one in the directory; a fresh name can.
    EXPECT_FALSE(fm.PrepareUpload("MISSING.TXT", root + "/local.txt").IsValid());
    EXPECT_FALSE(fm.PrepareUpload("F100.TXT", root + "/local.txt").IsValid()) << "in the directory";
    EXPECT_TRUE(fm.PrepareUpload("NEW.TXT", root + "/local.txt").IsValid());
}

// What cannot go up whole, or would take another file's place, is asked
// about before anything is sent: No sends nothing, Yes sends what the
// instrument can keep, and the list read back says what it kept.
TEST_F(FileManagerTest, UploadAsksFirstAndSendsOnlyOnYes)
{
    Bytes withNul = Pattern(8 * 128);
    withNul[40] = 0;
    withNul[300] = 0;
    // A block's text ends at its first NUL.
    Bytes nulKept(withNul.begin(), withNul.begin() + 40);
    nulKept.insert(nulKept.end(), withNul.begin() + 128, withNul.begin() + 300);
    nulKept.insert(nulKept.end(), withNul.begin() + 384, withNul.end());
    const Bytes tail = Pattern(300);
    struct Case
    {
        const char* name;
        std::u16string instrumentName;
        Bytes onInstrument; // empty: no such file yet
        Bytes local;
        unsigned question;
        Bytes kept; // on the instrument after Yes
        std::uint32_t lines;
    };
    const Case cases[] = {
        {"a tail shorter than a block", u"K300.TXT", {}, tail, IDS_UPLOAD_TAIL,
         Bytes(tail.begin(), tail.begin() + 256), 2},
        {"a file of that name", u"DATA.TXT", Pattern(128, 1), Pattern(384, 2), IDS_REPLACE_FILE,
         Pattern(384, 2), 3},
        {"NUL bytes", u"NUL.TXT", {}, withNul, IDS_UPLOAD_NUL, nulKept, 8},
    };
    // Worked example for the tail case: 300 bytes is two whole lines, 256 bytes, plus 44 that
    // cannot go. Yes sends the two lines.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EmptyInstrument();
        const std::string onInstrument = mem + "/" + Narrow(c.instrumentName);
        if (!c.onInstrument.empty())
            test::WriteFile(onInstrument, c.onInstrument);
        test::WriteFile(root + "/local.txt", c.local);
        // A fresh UI per case, so its questions, line counts and messages are only this case's.
        ui = {};
        Connect();
        ui.answer = false;
        // On No the question is asked once and nothing reaches the instrument.
        EXPECT_FALSE(fm.UploadOneFile(c.instrumentName, root + "/local.txt"));
        EXPECT_EQ(ui.questions, std::vector<unsigned>{c.question});
        if (c.onInstrument.empty())
            EXPECT_FALSE(fs::exists(onInstrument)) << "nothing sent";
        else
            EXPECT_EQ(test::ReadFile(onInstrument), c.onInstrument) << "left as it was";

        ui.answer = true;
        EXPECT_TRUE(fm.UploadOneFile(c.instrumentName, root + "/local.txt"));
        EXPECT_EQ(ui.lineCounts.back(), c.lines);
        EXPECT_EQ(test::ReadFile(onInstrument), c.kept);
        // After Yes the listing is read back, so the entry's size is what the instrument kept.
        const InstrumentDirEntry* entry = fm.FindEntry(ToUtf8(c.instrumentName));
        ASSERT_NE(entry, nullptr) << "the directory was read again";
        EXPECT_EQ(entry->size, c.kept.size());
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_TRUE(CacheFiles().empty());
    }
}

TEST_F(FileManagerTest, UploadRefusesNamesTheInstrumentCannotHold)
{
    Connect();
    test::WriteFile(root + "/f.txt", Pattern(128));
    // Each name breaks the short form the instrument holds: too long a base or extension, a Greek
    // letter, a space, the parent folder, a separator, or no name at all. Each gets one error and
    // no question.
    for (const std::u16string name : {u"LONGNAMES.TXT", u"ABCDEFGHI.T", u"A.TEXT", u"Ω.TXT",
                                      u"A .TXT", u"..", u"SUB/A.TXT", u""})
    {
        SCOPED_TRACE(Narrow(name));
        ui.messages.clear();
        EXPECT_FALSE(fm.UploadOneFile(name, root + "/f.txt"));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].first, MessageKind::Error);
        EXPECT_TRUE(ui.questions.empty());
    }
    EXPECT_TRUE(fs::is_empty(mem)) << "nothing reached the instrument";
    // A Cyrillic name of the same short shape is accepted.
    EXPECT_TRUE(fm.UploadOneFile(u"ТОЧКИ.TXT", root + "/f.txt"));
    EXPECT_TRUE(fs::exists(mem + "/ТОЧКИ.TXT"));
}

TEST_F(FileManagerTest, BrokenDownloadNeverReplacesTheTarget)
{
    test::WriteFile(mem + "/BIG.TXT", Pattern(20 * 128));
    const fs::path target = root + "/keep.txt";
    test::WriteFile(target, Bytes{'o', 'l', 'd'});
    // The line stops answering after five blocks and one retry is allowed, so the fetch gives up
    // part way.
    Connect({"stall:after=5"}, 1);
    // The sentinel shows that cachePath is not written when the fetch fails.
    fs::path cachePath = "unchanged";
    EXPECT_FALSE(fm.FetchFile("BIG.TXT", &target, &cachePath).IsValid());
    EXPECT_EQ(fm.GetLastTransferResult(), TransferResult::Failed);
    EXPECT_EQ(test::ReadFile(target), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(cachePath, "unchanged");
    EXPECT_TRUE(CacheFiles().empty()) << "no partial copy left as if complete";
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].first, MessageKind::Error);
    EXPECT_NE(Narrow(ui.messages[0].second).find("BIG.TXT"), std::string::npos);
    EXPECT_EQ(ui.progressOpen, 0);
}

// A disk that fills up part way through a download (a file size limit,
// which holds for root too) leaves the user's old file as it was: while the
// copy is written into the cache, and while it is copied to the target.
TEST_F(FileManagerTest, WriteFailingPartWayKeepsTheOldTarget)
{
    test::WriteFile(mem + "/BIG.TXT", Pattern(20 * 128));
    Connect();
    const fs::path target = root + "/big.txt";
    // Once writing from the instrument into the cache, once copying an already cached file to the
    // target.
    for (const bool cached : {false, true})
    {
        SCOPED_TRACE(cached ? "copied from the cache" : "written into the cache");
        test::WriteFile(target.string(), Pattern(50, 7));
        // A .part left by the previous pass is removed, so the leftovers counted are this pass's.
        fs::remove(root + "/big.txt.part");
        ui.messages.clear();
        if (cached)
        {
            ASSERT_TRUE(Fetch("BIG.TXT"));
        }
        {
            // The size limit holds only inside this scope; 1000 bytes takes 7 whole lines of 128.
            test::CFileSizeLimit limit(1000);
            ASSERT_TRUE(limit.Active());
            EXPECT_FALSE(fm.FetchFile("BIG.TXT", &target, nullptr).IsValid());
        }
        EXPECT_EQ(fm.GetLastTransferResult(), TransferResult::Failed);
        EXPECT_EQ(test::ReadFile(target.string()), Pattern(50, 7));
        ASSERT_FALSE(ui.messages.empty());
        const std::string text = Narrow(ui.messages.back().second);
        EXPECT_NE(text.find("big.txt"), std::string::npos) << text;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(root))
            if (e.path().filename().string().starts_with("big.txt"))
                left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        if (cached)
            EXPECT_EQ(left, std::vector<std::string>{"big.txt"}) << "no temporary file left";
        else
        {
            // The lines that fitted are kept apart.
            EXPECT_EQ(left, (std::vector<std::string>{"big.txt", "big.txt.part"}));
            // 7 × 128 = 896 bytes fit under the 1000-byte limit and the eighth line does not.
            EXPECT_EQ(test::ReadFile(root + "/big.txt.part"), Pattern(7 * 128));
        }
        // Without a cached copy the failed write leaves the cache empty; with one, the earlier
        // copy stays.
        EXPECT_TRUE(CacheFiles().empty() || cached);
    }
}

TEST_F(FileManagerTest, CancelledDownloadKeepsWhatArrivedBesideTheTarget)
{
    test::WriteFile(mem + "/BIG.TXT", Pattern(20 * 128));
    Connect();
    ui.cancelAtLine = 3;
    const fs::path target = root + "/never.txt";
    EXPECT_FALSE(fm.FetchFile("BIG.TXT", &target, nullptr).IsValid());
    EXPECT_EQ(fm.GetLastTransferResult(), TransferResult::Cancelled);
    EXPECT_EQ(ui.positions, (std::vector<std::uint32_t>{1, 2, 3})) << "stops before block 4";
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(test::ReadFile(root + "/never.txt.part"), Pattern(3 * 128));
    // The partial download records 3 lines of 20.
    EXPECT_EQ(fm.GetLastPartial().lines, 3u);
    EXPECT_EQ(fm.GetLastPartial().total, 20u);
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string text = Narrow(ui.messages[0].second);
    EXPECT_NE(text.find("прервано пользователем"), std::string::npos) << text;
    EXPECT_NE(text.find("never.txt.part"), std::string::npos) << text;
    EXPECT_NE(text.find("3 из 20"), std::string::npos) << text;
    EXPECT_TRUE(CacheFiles().empty());
    // With the cancel off, the next fetch transfers the whole file, because the cancelled one left
    // no cached copy.
    ui.cancelAtLine = 0;
    ASSERT_TRUE(fm.FetchFile("BIG.TXT", &target, nullptr).IsValid()) << "fetched anew";
    EXPECT_EQ(test::ReadFile(target), Pattern(20 * 128));
}

// A part is kept under a name nobody uses yet: an earlier part, a file the
// user named so, or whatever a symlink points at keeps its bytes.
TEST_F(FileManagerTest, KeptPartTakesTheNextFreeName)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> files;    // there before, each with its own bytes
        std::vector<std::string> symlinks; // to root/other.txt
        bool otherExists;                  // a dangling symlink when not
        std::string expected;
    };
    const Case cases[] = {
        {"nothing there", {}, {}, true, "points.txt.part"},
        {"an earlier part", {"points.txt.part"}, {}, true, "points.txt.1.part"},
        {"two earlier parts",
         {"points.txt.part", "points.txt.1.part"},
         {},
         true,
         "points.txt.2.part"},
        {"a symlink to a file", {}, {"points.txt.part"}, true, "points.txt.1.part"},
        {"a dangling symlink", {}, {"points.txt.part"}, false, "points.txt.1.part"},
        {"a gap is filled", {"points.txt.1.part"}, {}, true, "points.txt.part"},
    };
    const fs::path out = root + "/out";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EmptyInstrument();
        test::WriteFile(mem + "/POINTS.TXT", Pattern(30 * 128));
        // Four blocks arrive, then the line stalls with one retry, so every case ends with a part
        // of 512 bytes.
        Connect({"stall:after=4"}, 1);
        fs::remove_all(out);
        fs::create_directories(out);
        const fs::path target = out / "points.txt";
        const fs::path other = out / "other.txt";
        if (c.otherExists)
            test::WriteFile(other.string(), Pattern(7, 99));
        // Each file in the way gets its own nine bytes, so any overwrite would show.
        for (std::size_t i = 0; i < c.files.size(); ++i)
            test::WriteFile((out / c.files[i]).string(), Pattern(9, std::uint8_t(i + 1)));
        // Every symlink points at other.txt and dangles when that file is absent.
        for (const std::string& link : c.symlinks)
            fs::create_symlink(other, out / link);
        ui.messages.clear();

        EXPECT_FALSE(fm.FetchFile("POINTS.TXT", &target, nullptr).IsValid());
        EXPECT_EQ(fm.GetLastTransferResult(), TransferResult::Failed);
        const PartialDownload& part = fm.GetLastPartial();
        EXPECT_EQ(part.path, out / c.expected);
        // The part is a plain file, never written through a link.
        EXPECT_FALSE(fs::is_symlink(out / c.expected));
        EXPECT_EQ(test::ReadFile((out / c.expected).string()), Pattern(4 * 128));
        ASSERT_EQ(ui.messages.size(), 1u);
        const std::string text = Narrow(ui.messages[0].second);
        EXPECT_NE(text.find((out / c.expected).string() + "\""), std::string::npos) << text;

        for (std::size_t i = 0; i < c.files.size(); ++i)
            EXPECT_EQ(test::ReadFile((out / c.files[i]).string()), Pattern(9, std::uint8_t(i + 1)))
                << c.files[i];
        for (const std::string& link : c.symlinks)
            EXPECT_TRUE(fs::is_symlink(out / link)) << link;
        if (c.otherExists)
            EXPECT_EQ(test::ReadFile(other.string()), Pattern(7, 99));
        else
            EXPECT_FALSE(fs::exists(other)) << "nothing made through a dangling symlink";
        EXPECT_FALSE(fs::exists(target));
        // Nothing else appeared beside them.
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(out))
            ++count;
        // Exactly one new entry: the part.
        EXPECT_EQ(count, c.files.size() + c.symlinks.size() + (c.otherExists ? 1 : 0) + 1);
    }
}

TEST_F(FileManagerTest, DownloadBrokenOffKeepsExactlyTheLinesReceived)
{
    struct Case
    {
        const char* name;
        int stallAfter;
        bool toTarget;
        bool targetExists;
    };
    const Case cases[] = {
        {"to a file", 7, true, false},
        {"over an existing file", 7, true, true},
        {"to be opened", 5, false, false},
        {"nothing arrived", 0, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EmptyInstrument();
        test::WriteFile(mem + "/POINTS.TXT", Pattern(30 * 128));
        ui = {};
        // stall:after=N lets N blocks through, and N = 0 lets none through.
        Connect({"stall:after=" + std::to_string(c.stallAfter)}, 1);
        const fs::path target = root + "/points.txt";
        fs::remove(target);
        fs::remove(root + "/points.txt.part");
        if (c.targetExists)
            test::WriteFile(target.string(), Pattern(5, 9));
        fs::path cachePath;
        EXPECT_FALSE(fm.FetchFile("POINTS.TXT", c.toTarget ? &target : nullptr,
                                  c.toTarget ? nullptr : &cachePath)
                         .IsValid());
        EXPECT_EQ(fm.GetLastTransferResult(), TransferResult::Failed);
        ASSERT_EQ(ui.messages.size(), 1u);
        const std::string text = Narrow(ui.messages[0].second);
        EXPECT_EQ(fs::exists(target), c.targetExists);
        if (c.targetExists)
        {
            EXPECT_EQ(test::ReadFile(target.string()), Pattern(5, 9)) << "never replaced by a part";
        }
        const PartialDownload& part = fm.GetLastPartial();
        // With nothing received no part is made, and the message says the file was not downloaded.
        if (c.stallAfter == 0)
        {
            EXPECT_TRUE(part.path.empty());
            EXPECT_FALSE(fs::exists(root + "/points.txt.part"));
            EXPECT_NE(text.find("не выгружен"), std::string::npos) << text;
            continue;
        }
        // Worked example: stallAfter 7 gives a part of 7 of the 30 lines, 896 bytes.
        EXPECT_EQ(part.lines, unsigned(c.stallAfter));
        EXPECT_EQ(part.total, 30u);
        EXPECT_EQ(test::ReadFile(part.path.string()), Pattern(c.stallAfter * 128));
        EXPECT_NE(text.find(part.path.filename().string()), std::string::npos) << text;
        if (c.toTarget)
            EXPECT_EQ(part.path, fs::path(root + "/points.txt.part"));
        else
        {
            // Kept apart from the cache slots, which never serve it, and
            // gone with the next listing.
            EXPECT_EQ(part.path.parent_path(), fm.GetCacheDir());
            EXPECT_EQ(CacheFiles(), std::vector<std::string>{"POINTS.TXT.part"});
            // Disconnecting removes the cache folder and the part in it.
            fm.Disconnect();
            EXPECT_FALSE(fs::exists(part.path));
        }
    }
}

TEST_F(FileManagerTest, UploadFailingPartWayIsReported)
{
    // The line stalls after four exchanges with one retry, so the upload stops part way.
    Connect({"stall:after=4"}, 1);
    test::WriteFile(root + "/up.txt", Pattern(10 * 128));
    EXPECT_FALSE(fm.UploadOneFile(u"UP.TXT", root + "/up.txt"));
    EXPECT_EQ(fm.GetLastTransferResult(), TransferResult::Failed);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_NE(Narrow(ui.messages[0].second).find("не полностью"), std::string::npos);
}

TEST_F(FileManagerTest, InstrumentPathsNameCachedCopies)
{
    test::WriteFile(mem + "/DATA.TXT", Pattern(256));
    Connect();
    // The manager's own path form for an instrument file; ParseInstrumentPath reads the same form
    // back.
    EXPECT_EQ(Narrow(fm.GetInstrumentPath("DATA.TXT")), "\\\\?\\tach:0\\DATA.TXT");
    std::string name;
    ASSERT_TRUE(fm.ParseInstrumentPath(u"\\\\?\\tach:0\\ТОЧКИ.TXT", name));
    // The name comes back as the instrument's bytes, not as UTF-8.
    EXPECT_EQ(name, "\x92\x8E\x97\x8A\x88.TXT");
    // A host path is not an instrument path.
    EXPECT_FALSE(fm.ParseInstrumentPath(u"/home/user/DATA.TXT", name));
    fs::path cachePath;
    CFileHandle h = fm.FetchFile("DATA.TXT", nullptr, &cachePath);
    ASSERT_TRUE(h.IsValid());
    EXPECT_EQ(cachePath, fm.GetCachePath("DATA.TXT"));
    // The cache is one folder per process: root/cache/<pid>/<name>.
    EXPECT_EQ(cachePath, fs::path(root) / "cache" / std::to_string(::getpid()) / "DATA.TXT");
    EXPECT_EQ(test::ReadFile(cachePath), Pattern(256));
}

TEST_F(FileManagerTest, ListingThatNeverEndsIsCutOrCancelled)
{
    AddFiles(3);
    // endless keeps the listing going and half of the names are spoiled, so kept and skipped
    // entries together reach the limit.
    Connect({"endless", "badname:p=0.5"}, 1);
    EXPECT_EQ(fm.GetListingResult(), ListingResult::Cut);
    // Skipped entries count toward the limit.
    EXPECT_EQ(fm.GetEntryCount() + fm.GetSkippedEntryCount(), CFileManager::kListingLimit);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().first, MessageKind::Warning);
    EXPECT_NE(Narrow(ui.messages.back().second).find("обрезан"), std::string::npos);
    // Whether a name is free cannot be told from a list cut short.
    test::WriteFile(root + "/up.txt", Pattern(256));
    ui.messages.clear();
    EXPECT_FALSE(fm.UploadOneFile(u"UP.TXT", root + "/up.txt"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(Narrow(ui.messages[0].second).find("не полностью"), std::string::npos);
    EXPECT_FALSE(fs::exists(mem + "/UP.TXT"));

    // A cancel stops it between entries, and nothing of it is shown.
    ui.cancelAtLine = 1;
    ui.positions = {1};
    // A cancelled listing shows no entries, and the error text says it was interrupted.
    EXPECT_FALSE(fm.ReadDirectory());
    EXPECT_EQ(fm.GetListingResult(), ListingResult::Cancelled);
    EXPECT_EQ(fm.GetEntryCount(), 0u);
    EXPECT_TRUE(ui.items.empty());
    EXPECT_NE(Narrow(fm.GetLastErrorText()).find("прервано"), std::string::npos);
}

TEST_F(FileManagerTest, FullInstrumentAndListOfExactlyTheBoundAreWhole)
{
    // The limit lies above the most files an instrument holds, so a full instrument never looks
    // cut.
    static_assert(CFileManager::kListingLimit > CFileManager::kMaxInstrumentFiles);
    // Both sizes sit exactly on a bound: n entries, a complete listing and no warning.
    for (const std::size_t n : {CFileManager::kMaxInstrumentFiles, CFileManager::kListingLimit})
    {
        SCOPED_TRACE(n);
        EmptyInstrument();
        ui.messages.clear();
        AddFiles(static_cast<int>(n), 0);
        Connect();
        EXPECT_EQ(fm.GetListingResult(), ListingResult::Complete);
        EXPECT_EQ(fm.GetEntryCount(), n);
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST_F(FileManagerTest, UploadWaitsForAWholeList)
{
    test::WriteFile(mem + "/A.TXT", Pattern(128, 1));
    StartSim();
    ASSERT_TRUE(fm.Connect());
    ASSERT_TRUE(fm.SelectStorage(StorageArea::InternalMemory));
    test::WriteFile(root + "/a.txt", Pattern(256, 2));
    // The area is selected but no list has been read, so whether A.TXT exists is unknown; the
    // upload is refused without a question.
    EXPECT_FALSE(fm.UploadOneFile(u"A.TXT", root + "/a.txt")) << "no list read yet";
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(test::ReadFile(mem + "/A.TXT"), Pattern(128, 1));
    ASSERT_TRUE(fm.ReadDirectory());
    // Selecting the area again drops the list that was read before.
    ASSERT_TRUE(fm.SelectStorage(StorageArea::InternalMemory));
    EXPECT_FALSE(fm.UploadOneFile(u"B.TXT", root + "/a.txt")) << "storage chosen anew";
    EXPECT_FALSE(fs::exists(mem + "/B.TXT"));
}

// A block reply lost on the way shifts the file the other way: the last
// whole block read is then the file's tail.
TEST_F(FileManagerTest, LostBlockIsNeverTakenForTheFile)
{
    test::WriteFile(mem + "/BIG.TXT", Pattern(20 * 128 + 50));
    // A single block reply is lost after five, and the message speaks of the shift.
    Connect({"lostreply:1,cmd=0x11,after=5"});
    const fs::path target = root + "/big.txt";
    EXPECT_FALSE(fm.FetchFile("BIG.TXT", &target, nullptr).IsValid());
    EXPECT_EQ(fm.GetLastTransferResult(), TransferResult::Failed);
    EXPECT_FALSE(fs::exists(target));
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_NE(Narrow(ui.messages[0].second).find("сдвигом"), std::string::npos)
        << Narrow(ui.messages[0].second);
}

// A cancel that comes after the last block, before the check that the file
// was not shifted, ends the download as cancelled, never as whole.
TEST_F(FileManagerTest, CancelBeforeTheCheckIsNoWholeFile)
{
    test::WriteFile(mem + "/BIG.TXT", Pattern(20 * 128));
    Connect();
    std::atomic<bool> cancel{false};
    // The link watches this flag; the test sets it itself.
    fm.GetLink().SetCancelFlag(&cancel);
    int blockRequests = 0;
    // The twentieth block request asks for the last of 20 blocks, so the cancel comes after it and
    // before the check for more.
    line->onWrite = [&](const std::uint8_t* bytes, std::size_t) {
        if (bytes[0] == 0x11 && ++blockRequests == 20)
            cancel = true;
    };
    // The stall of the test above: without the check the file is wrong.
    ui.onPump = [this](std::uint32_t position) {
        if (position == 9)
            line->Sleep(std::chrono::milliseconds(1500));
    };
    const fs::path target = root + "/big.txt";
    EXPECT_FALSE(fm.FetchFile("BIG.TXT", &target, nullptr).IsValid());
    EXPECT_EQ(fm.GetLastTransferResult(), TransferResult::Cancelled);
    EXPECT_FALSE(fs::exists(target));
    // The flag is a local, so the link must drop it before the test ends.
    fm.GetLink().SetCancelFlag(nullptr);
}

TEST_F(FileManagerTest, BlockShiftedByAStallIsNeverTakenForTheFile)
{
    // The instrument takes a block request after a long pause for a
    // repetition of the last one; a client that stalls between two blocks
    // gets that block twice and one block too few.
    test::WriteFile(mem + "/BIG.TXT", Pattern(20 * 128));
    Connect();
    // A 1500 ms pause after block 9 makes the instrument take the next request as a repeat and
    // send block 9 again.
    ui.onPump = [this](std::uint32_t position) {
        if (position == 9)
            line->Sleep(std::chrono::milliseconds(1500));
    };
    const fs::path target = root + "/big.txt";
    EXPECT_FALSE(fm.FetchFile("BIG.TXT", &target, nullptr).IsValid());
    EXPECT_EQ(fm.GetLastTransferResult(), TransferResult::Failed);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(CacheFiles().empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(Narrow(ui.messages[0].second).find("сдвигом"), std::string::npos)
        << Narrow(ui.messages[0].second);

    // Without the stall the same file arrives whole, and the question asked
    // after the last block is not counted against the line.
    ui.onPump = nullptr;
    ui.messages.clear();
    ASSERT_TRUE(fm.FetchFile("BIG.TXT", &target, nullptr).IsValid());
    EXPECT_EQ(test::ReadFile(target), Pattern(20 * 128));
    LinkStatistics stats;
    fm.GetLink().GetStatistics(stats);
    EXPECT_EQ(stats.commandsNotAccepted, 0u);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FileManagerTest, LateRepliesAreNeverTakenForTheNextAnswer)
{
    // Each reply held back longer than the read waits for it. Most arrive
    // during the pause before the next attempt; the last one arrives after
    // it, as the answer to that attempt, with the attempt's own reply close
    // behind.
    struct Case
    {
        const char* fault;
    } cases[] = {
        {"delay:ms=700,cmd=0x11,after=3,count=1"},  // one block
        {"delay:ms=1500,cmd=0x11,after=1,count=2"}, // a block and its repetition
        {"delay:ms=2000,cmd=0x11,after=3,count=1"}, // past the pause
        {"delay:ms=700,cmd=0x88,count=1"},          // the storage choice
        {"delay:ms=700,cmd=0x66,count=1"},          // the listing
        {"delay:ms=700,cmd=0x55,count=1"},          // the open
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fault);
        fs::remove_all(mem);
        fs::create_directories(mem);
        test::WriteFile(mem + "/A.TXT", Pattern(8 * 128, 1));
        test::WriteFile(mem + "/B.TXT", Pattern(2 * 128, 2));
        Connect({c.fault}, 3);
        EXPECT_EQ(fm.GetEntryCount(), 2u);
        const fs::path target = root + "/a.txt";
        ASSERT_TRUE(fm.FetchFile("A.TXT", &target, nullptr).IsValid());
        EXPECT_EQ(test::ReadFile(target), Pattern(8 * 128, 1));
        LinkStatistics stats;
        fm.GetLink().GetStatistics(stats);
        // At least one retry shows the delay struck, yet the file still arrives whole.
        EXPECT_GE(stats.retries, 1u) << "the fault struck";
        // Disconnect so the next case starts a new simulator with its own fault.
        fm.Disconnect();
    }
}

TEST_F(FileManagerTest, UploadIsCheckedAgainstWhatTheInstrumentHolds)
{
    struct Case
    {
        const char* fault;
        const char* says; // in the message
    } cases[] = {
        {"refuse:cmd=0x99", "закрытие"},
        // The acknowledgement of block 3 is lost after the block was stored;
        // the instrument takes the retry for a new block.
        {"lostreply:cmd=0x22,after=2,count=1", "хранит 1152 байт, а передано 1024"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fault);
        ui.messages.clear();
        Connect({c.fault}, 2);
        test::WriteFile(root + "/up.txt", Pattern(8 * 128, 3));
        EXPECT_FALSE(fm.UploadOneFile(u"UP.TXT", root + "/up.txt"));
        EXPECT_EQ(fm.GetLastTransferResult(), TransferResult::Failed);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].first, MessageKind::Error);
        EXPECT_NE(Narrow(ui.messages[0].second).find("UP.TXT"), std::string::npos);
        // Worked example: 8 lines are sent, 1024 bytes; the lost acknowledgement makes block 3
        // stored twice, so the instrument holds 9 lines, 1152 bytes.
        EXPECT_NE(Narrow(ui.messages[0].second).find(c.says), std::string::npos)
            << Narrow(ui.messages[0].second);
        fm.Disconnect();
        // The failed upload can leave UP.TXT behind, so it is removed for the next case.
        fs::remove(mem + "/UP.TXT");
    }
}

TEST_F(FileManagerTest, CutShortUploadSaysWhatTheInstrumentKept)
{
    Connect();
    test::WriteFile(root + "/up.txt", Pattern(10 * 128));
    ui.cancelAtLine = 4;
    EXPECT_FALSE(fm.UploadOneFile(u"UP.TXT", root + "/up.txt"));
    EXPECT_EQ(fm.GetLastTransferResult(), TransferResult::Cancelled);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].first, MessageKind::Warning);
    EXPECT_NE(Narrow(ui.messages[0].second).find("512 байт из 1280"), std::string::npos)
        << Narrow(ui.messages[0].second);
}

// Hands every call to the simulator's line and sets the cancel flag at one
// chosen point, the way a user's click lands there: in the wait for the
// answer to the nth request of a command, or in the pause after it. Like a
// port, it ends a pause and refuses a wait at once once the flag is set; the
// chosen wait it lets run out, as a port's last slice does when the click
// comes just then.
class CCancelAtChannel final : public IByteChannel
{
public:
    // Where Fire is called on its own: in the wait for an answer or in the pause after it.
    enum class At
    {
        Nowhere, // the test sets the flag itself
        Wait,
        Pause,
    };

    // Takes ownership of the simulator's channel. cancel is the link's flag, held by reference, so
    // it must outlive the channel.
    CCancelAtChannel(std::unique_ptr<test::CSimChannel> inner, std::atomic<bool>& cancel)
        : m_inner(std::move(inner)), m_cancel(cancel)
    {
    }

    Status Configure(unsigned baudRate) override { return m_inner->Configure(baudRate); }
    Status Read(std::uint8_t* buffer, std::size_t count, ReadTimeouts timeouts,
                std::size_t& got) override
    {
        // Once the flag is set, a read returns Cancelled at once without touching the simulator,
        // and it is counted.
        if (m_cancel)
        {
            ++waitsAfterCancel;
            got = 0;
            m_error.status = Status::Cancelled;
            return m_error.status;
        }
        // Due is checked before the read, and Fire runs after it, so the chosen wait runs out in
        // full before the flag is set.
        const bool fire = Due(At::Wait);
        const Status status = m_inner->Read(buffer, count, timeouts, got);
        // The inner error is copied so GetLastError matches the status just returned.
        m_error = m_inner->GetLastError();
        if (fire)
            Fire();
        return status;
    }
    Status Write(const std::uint8_t* bytes, std::size_t count, std::chrono::milliseconds timeout,
                 std::size_t& put) override
    {
        // After the cancel, requests are recorded and still sent. Before it, each request of the
        // chosen command is counted.
        if (m_cancel)
            requestsAfterCancel.emplace_back(bytes, bytes + count);
        else if (bytes[0] == command)
        {
            ++m_nRequests;
            // Each request of the command re-sets the arming, so only the nth exactly arms, and a
            // later one disarms a wait or pause not yet reached.
            m_bArmed = m_nRequests == nth;
        }
        const Status status = m_inner->Write(bytes, count, timeout, put);
        m_error = m_inner->GetLastError();
        return status;
    }
    Status Purge(bool abort) override { return m_inner->Purge(abort); }
    void Sleep(std::chrono::milliseconds duration) override
    {
        // A pause that is due fires and then, with the flag set, does not sleep. Any other pause
        // after the cancel is counted.
        if (Due(At::Pause))
            Fire();
        else if (m_cancel)
            ++waitsAfterCancel;
        if (!m_cancel)
            m_inner->Sleep(duration);
    }
    bool Close() override { return m_inner->Close(); }
    const Error& GetLastError() const override { return m_error; }

    // Sets the flag and the channel's own marker, then lets the test take the link statistics at
    // that moment.
    void Fire()
    {
        m_cancel = true;
        cancelled = true;
        if (onCancel)
            onCancel();
    }
    test::CSimChannel& Sim() { return *m_inner; }

    At at = At::Nowhere;
    std::uint8_t command = 0;
    int nth = 0;
    std::function<void()> onCancel;
    bool cancelled = false;
    // Reads and pauses begun once the flag was set, and requests sent then.
    int waitsAfterCancel = 0;
    std::vector<Bytes> requestsAfterCancel;

private:
    // The first wait or pause of its kind after the chosen request.
    bool Due(At kind)
    {
        // Disarms on the first match, so an arming fires at most once.
        if (!m_bArmed || at != kind)
            return false;
        m_bArmed = false;
        return true;
    }

    std::unique_ptr<test::CSimChannel> m_inner;
    std::atomic<bool>& m_cancel;
    Error m_error;
    int m_nRequests = 0;
    bool m_bArmed = false;
};

// Wherever the user's cancel comes before an exchange with the instrument
// has returned, it is told as the cancel, never as the instrument's silence
// that the link was giving up on at the time; and once it has come, nothing
// more is waited for or asked of the line.
TEST_F(FileManagerTest, CancelIsToldAsCancelWhereverItComes)
{
    using At = CCancelAtChannel::At;
    enum class Op
    {
        Download,
        Upload,
        Listing,
        Storage,
    };
    struct Case
    {
        const char* where;
        Op op;
        const char* fault;
        At at;
        std::uint8_t command; // whose nth request; for At::Nowhere the block line
        int nth;
    };
    // Two retries: three attempts of each command. Requests are counted from
    // the operation on; the stall lets three blocks through, so request 4 of
    // a block is the first one unanswered.
    const Case cases[] = {
        {"pause between attempts at a block", Op::Download, "stall:after=3", At::Pause, 0x11, 4},
        {"wait of the last attempt at a block", Op::Download, "stall:after=3", At::Wait, 0x11, 6},
        {"pause of the close after the block was given up", Op::Download, "stall:after=3",
         At::Pause, 0x99, 1},
        {"between blocks of a download", Op::Download, "", At::Nowhere, 0, 4},
        {"between blocks of an upload", Op::Upload, "", At::Nowhere, 0, 4},
        {"wait of the last attempt at a block written", Op::Upload, "stall:after=3", At::Wait, 0x22,
         6},
        {"pause of the close after the block written was given up", Op::Upload, "stall:after=3",
         At::Pause, 0x99, 1},
        {"wait for the list read back after an upload", Op::Upload, "silence:cmd=0x66,after=1",
         At::Wait, 0x66, 1},
        {"pause between attempts at a listing", Op::Listing, "silence:cmd=0x66,after=1", At::Pause,
         0x66, 1},
        {"wait of the last attempt at a listing", Op::Listing, "silence:cmd=0x66,after=1", At::Wait,
         0x66, 3},
        {"wait of the last attempt at a storage choice", Op::Storage, "silence:cmd=0x88,after=1",
         At::Wait, 0x88, 3},
    };
    // Both texts come from the string table, so the checks do not depend on their wording.
    const std::string cancelledText = Narrow(std::u16string(LoadString(IDS_ERR_CANCELLED)));
    const std::string silentText = Narrow(std::u16string(LoadString(IDS_ERR_TIMEOUT)));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.where);
        EmptyInstrument();
        ui = test::CRecordingUi{};
        test::WriteFile(mem + "/BIG.TXT", Pattern(20 * 128));
        test::WriteFile(root + "/up.txt", Pattern(10 * 128, 5));
        fs::remove(mem + "/UP.TXT");
        fs::remove(root + "/big.txt");
        fs::remove(root + "/big.txt.part");

        std::atomic<bool> cancel{false};
        // The link gets the flag before connecting, and the wrapping channel shares the same flag.
        fm.GetLink().SetCancelFlag(&cancel);
        // The factory StartSim sets is replaced just below by one that wraps the simulator's
        // channel; line then points at the inner channel.
        StartSim(*c.fault ? std::vector<std::string>{c.fault} : std::vector<std::string>{}, 2);
        CCancelAtChannel* channel = nullptr;
        fm.GetLink().SetChannelFactory([&](const std::string&, Error&) {
            auto wrapped = std::make_unique<CCancelAtChannel>(
                std::make_unique<test::CSimChannel>(*instrument), cancel);
            channel = wrapped.get();
            line = &wrapped->Sim();
            return wrapped;
        });
        ASSERT_TRUE(fm.Connect());
        ASSERT_TRUE(fm.SelectStorage(StorageArea::InternalMemory));
        ASSERT_TRUE(fm.ReadDirectory());
        ui.messages.clear();

        // The channel is aimed only now, so connecting, selecting and listing above run without a
        // cancel, and requests are counted from the operation on.
        channel->at = c.at;
        channel->command = c.command;
        channel->nth = c.nth;
        LinkStatistics atCancel;
        // Statistics at the moment of the cancel, compared with those after it.
        channel->onCancel = [&] { fm.GetLink().GetStatistics(atCancel); };
        // For Nowhere the UI fires the cancel when block nth is reported.
        if (c.at == At::Nowhere)
            ui.onPump = [&](std::uint32_t position) {
                if (position == static_cast<std::uint32_t>(c.nth))
                    channel->Fire();
            };

        switch (c.op)
        {
        case Op::Download:
        {
            const fs::path target = root + "/big.txt";
            EXPECT_FALSE(fm.FetchFile("BIG.TXT", &target, nullptr).IsValid());
            EXPECT_EQ(fm.GetLastTransferResult(), TransferResult::Cancelled);
            EXPECT_FALSE(fs::exists(target));
            // What arrived is kept as before: the blocks before the cancel.
            const std::uint32_t lines = c.at == At::Nowhere ? c.nth - 1 : 3;
            EXPECT_EQ(fm.GetLastPartial().lines, lines);
            EXPECT_EQ(test::ReadFile(root + "/big.txt.part"), Pattern(lines * 128));
            break;
        }
        case Op::Upload:
            EXPECT_FALSE(fm.UploadOneFile(u"UP.TXT", root + "/up.txt"));
            EXPECT_EQ(fm.GetLastTransferResult(), TransferResult::Cancelled);
            // An upload cut short leaves the list to be read again.
            EXPECT_NE(fm.GetListingResult(), ListingResult::Complete) << "to be read anew";
            break;
        case Op::Listing:
            EXPECT_FALSE(fm.ReadDirectory());
            EXPECT_EQ(fm.GetListingResult(), ListingResult::Cancelled);
            EXPECT_EQ(fm.GetEntryCount(), 0u);
            break;
        case Op::Storage:
            EXPECT_FALSE(fm.SelectStorage(StorageArea::MemoryCard));
            EXPECT_EQ(Narrow(fm.GetLastErrorText()), cancelledText);
            break;
        }
        ASSERT_TRUE(channel->cancelled) << "the cancel came where the case says";

        // What the user is told: the cancel, not the silence.
        if (c.op == Op::Download || c.op == Op::Upload)
        {
            ASSERT_EQ(ui.messages.size(), 1u);
            const std::string text = Narrow(ui.messages[0].second);
            EXPECT_NE(text.find(cancelledText), std::string::npos) << text;
            EXPECT_EQ(text.find(silentText), std::string::npos) << text;
        }
        else
        {
            EXPECT_TRUE(ui.messages.empty());
            EXPECT_EQ(fm.GetLink().GetLastError().status, Status::Cancelled);
            EXPECT_EQ(Narrow(ErrorReason(fm.GetLink().GetLastError())), cancelledText);
        }

        // Nothing after the cancel is waited for or tried again: no pause
        // and no wait goes on, no attempt is repeated, and a transfer is only
        // told it is over.
        EXPECT_EQ(channel->waitsAfterCancel, 0);
        LinkStatistics after;
        fm.GetLink().GetStatistics(after);
        // No retry was counted after the cancel.
        EXPECT_EQ(after.retries, atCancel.retries);
        // At most one request follows the cancel.
        EXPECT_LE(channel->requestsAfterCancel.size(), 1u);
        for (const Bytes& request : channel->requestsAfterCancel)
            EXPECT_EQ(request, (Bytes{0x99, 0x67})) << "only the close that waits for nothing";

        // The flag is local to the loop body, so the link lets go of it before the next case.
        fm.GetLink().SetCancelFlag(nullptr);
    }
}

TEST_F(FileManagerTest, TargetThatIsNoRegularFileIsRefused)
{
    test::WriteFile(mem + "/A.TXT", Pattern(256));
    Connect();
    const fs::path fifo = root + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(root + "/folder");
    // A character device, a FIFO and a folder are each refused with one message that names them,
    // before any line is transferred.
    for (const fs::path& target : {fs::path("/dev/null"), fifo, fs::path(root + "/folder")})
    {
        SCOPED_TRACE(target.string());
        ui.messages.clear();
        EXPECT_FALSE(fm.FetchFile("A.TXT", &target, nullptr).IsValid());
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_NE(Narrow(ui.messages[0].second).find(target.string()), std::string::npos);
    }
    // The refused targets are left as they were.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(ui.lineCounts.size(), 0u) << "refused before any transfer";

    // Through a symlink the file it names is replaced, and the link stays.
    test::WriteFile(root + "/real.txt", Bytes{'o', 'l', 'd'});
    const fs::path link = root + "/link.txt";
    // A symlink target is followed: the real file gets the bytes.
    fs::create_symlink(root + "/real.txt", link);
    ASSERT_TRUE(fm.FetchFile("A.TXT", &link, nullptr).IsValid());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::ReadFile(root + "/real.txt"), Pattern(256));
}

TEST_F(FileManagerTest, CacheOfARunThatDiedIsRemoved)
{
    // A child that exits at once leaves a process ID that no longer runs.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    const fs::path dead = fs::path(root) / "cache" / std::to_string(child);
    // Process 1 is always running, so its folder stands for a live instance's.
    const fs::path alive = fs::path(root) / "cache" / "1";
    for (const fs::path& dir : {dead, alive})
    {
        fs::create_directories(dir);
        test::WriteFile((dir / "PART.TXT").string(), Pattern(128));
    }
    // Connecting sweeps the cache parent: the dead run's folder goes and the live one stays.
    Connect();
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive / "PART.TXT")) << "a running process keeps its folder";
}

// Wire names whose 8.3 form leads back to another wire name.
TEST(FileManagerWireNames, FilesAreAddressedAsTheInstrumentListedThem)
{
    const std::string root = test::MakeTempDir("wire-names");
    test::CScriptedChannel* ch = nullptr;
    CFileManager fm;
    fm.SetCacheDir(root + "/cache");
    fm.GetLink().SetChannelFactory([&](const std::string&, Error&) {
        auto channel = std::make_unique<test::CScriptedChannel>();
        ch = channel.get();
        return channel;
    });
    fm.GetLink().SetSettings(LinkSettings{"scripted", 0, 0});
    ASSERT_TRUE(fm.Connect());

    // Entry layout as scripted here: eleven name bytes, the size in four bytes with the lowest
    // first, then the checksum of those fifteen bytes.
    auto entry = [](const char* wire11, std::uint32_t size) {
        Bytes e(wire11, wire11 + 11);
        for (int i = 0; i < 4; ++i)
            e.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
        e.push_back(CInstrumentLink::ComputeChecksum(e));
        return e;
    };
    // The listing reply opens and closes with a zero byte around the entries.
    Bytes listing = {0x00};
    // Worked example: A.B then TXT reads as A.B.TXT, and A then B.T as A.B.T. The name stops at a
    // NUL and trailing spaces go, so the third and fourth entries both read as AB, and the fourth
    // is skipped.
    for (const Bytes& e : {entry("A.B     TXT", 128), entry("A       B.T", 256),
                           entry("AB      \0XY", 128), entry("AB         ", 128)})
        listing.insert(listing.end(), e.begin(), e.end());
    listing.push_back(0x00);
    // An accepted command's reply, as scripted here: three zero bytes.
    const Bytes accepted = {0x00, 0x00, 0x00};
    // A block reply: a zero byte, the 128 data bytes, then their checksum.
    Bytes block = {0x00};
    const Bytes data = Pattern(128, 5);
    block.insert(block.end(), data.begin(), data.end());
    block.push_back(CInstrumentLink::ComputeChecksum(data));

    ch->script.push_back({listing});
    ASSERT_TRUE(fm.ReadDirectory());
    ASSERT_EQ(fm.GetEntryCount(), 3u);
    EXPECT_EQ(fm.GetEntry(0).name, "A.B.TXT");
    EXPECT_EQ(fm.GetEntry(1).name, "A.B.T");
    EXPECT_EQ(fm.GetEntry(2).name, "AB");
    EXPECT_EQ(fm.GetSkippedEntryCount(), 1u) << "a second AB cannot be told apart";

    // A frame of one command byte, the eleven wire bytes of the name, then the checksum.
    const auto nameFrame = [](std::uint8_t command, const char* wire11) {
        Bytes frame(12);
        frame[0] = command;
        std::copy_n(wire11, 11, frame.begin() + 1);
        frame.push_back(CInstrumentLink::ComputeChecksum(frame));
        return frame;
    };
    ch->writes.clear();
    // Open, one block, no further block, close.
    ch->script.assign({{accepted}, {block}, {Bytes{0x00, 0x01}}, {accepted}});
    const fs::path target = root + "/a.txt";
    ASSERT_TRUE(fm.FetchFile("A.B.TXT", &target, nullptr).IsValid());
    ASSERT_FALSE(ch->writes.empty());
    // The open carries the bytes as listed, not a name rebuilt from A.B.TXT.
    EXPECT_EQ(ch->writes[0], nameFrame(0x55, "A.B     TXT"));
    EXPECT_EQ(test::ReadFile(target.string()), data);

    ch->writes.clear();
    ch->script.assign({{accepted}, {listing}});
    // The removal is accepted and the directory is read back from the script.
    EXPECT_TRUE(fm.RemoveFile("A.B.TXT"));
    ASSERT_FALSE(ch->writes.empty());
    EXPECT_EQ(ch->writes[0], nameFrame(0x44, "A.B     TXT"));

    // A name nobody listed that would reach another file is never sent.
    ch->writes.clear();
    // X.Y.TXT was never listed, and its short form would address another file, so nothing is
    // written.
    EXPECT_FALSE(fm.RemoveFile("X.Y.TXT"));
    EXPECT_TRUE(ch->writes.empty());
    fm.Disconnect();
}

TEST(SizeText, ThresholdsAndSeparator)
{
    struct Case
    {
        std::uint32_t size;
        char16_t separator;
        std::u16string text;
    } cases[] = {
        {0, u'.', u"0 байт"},           {1000, u'.', u"1000 байт"},
        {1023, u'.', u"1023 байт"},     {1023, u',', u"1023 байт"},
        {1024, u'.', u"1.0 Кбайт"},     {1024, u',', u"1,0 Кбайт"},
        {1536, u',', u"1,5 Кбайт"},     {1048575, u'.', u"1024.0 Кбайт"},
        {1048575, u',', u"1024,0 Кбайт"}, {1048576, u'.', u"1.0 Мбайт"},
        {1048576, u',', u"1,0 Мбайт"},  {4294967295u, u'.', u"4096.0 Мбайт"},
        {4294967295u, u',', u"4096,0 Мбайт"},
    };
    // Worked example: 1048575 bytes is 1023.999 Kbyte, which rounds to 1024.0 and stays in Kbyte.
    // From 1048576 bytes Mbyte is used, and 4294967295 rounds to 4096.0.
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(FormatSize(c.size, c.separator)), Narrow(c.text)) << c.size;
}

TEST(SizeText, ProgressPercentAndLineText)
{
    // No lines at all counts as done: 100%.
    EXPECT_EQ((TransferProgress{0, 0}.Percent()), 100u);
    EXPECT_EQ((TransferProgress{3, 1}.Percent()), 33u);
    // Values near the top of 32 bits give 99, with no wrapped product.
    EXPECT_EQ((TransferProgress{4000000000u, 3999999999u}.Percent()), 99u);
    EXPECT_EQ(Narrow(TransferProgress{12, 5}.LineText()), "Строка 5 из 12");
}

TEST(StringTable, FormatsInserts)
{
    EXPECT_EQ(Narrow(FormatString(IDS_DIR_SUMMARY, {7ull, u"1.5 Кбайт"})),
              "Файлов: 7, общий объём 1.5 Кбайт");
    EXPECT_EQ(Narrow(FormatString(IDS_REPLACE_FILE, {u"A.TXT"})),
              "Файл \"A.TXT\" уже существует. Заменить?");
    // %1!u! takes the number, %% is a literal percent, and %3 with no insert gives nothing.
    EXPECT_EQ(Narrow(FormatMessageText(u"%2 %1!u! 100%% %3", {5ull, u"x"})), "x 5 100% ");
    EXPECT_EQ(Narrow(std::u16string(LoadString(IDS_APP_TITLE))), "Marvex");
    // An unknown ID gives an empty string.
    EXPECT_TRUE(LoadString(1).empty());
}

} // namespace
} // namespace marvex

namespace marvex
{
namespace
{

TEST(TransferRate, SpeedAndTimeLeftFromTheLastSeconds)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, std::uint32_t>> samples; // seconds, line
        std::uint32_t lineCount;
        std::string expect;
    };
    const Case cases[] = {
        {"nothing in the first two seconds", {{0.5, 4}, {1.0, 8}, {1.9, 15}}, 100, ""},
        {"steady", {{1, 16}, {2, 32}, {3, 48}}, 100, "2,0 Кбайт/с, осталось 0:03"},
        // 1000 lines at once, then 8 lines a second: the burst has left the window.
        {"after a burst",
         {{1, 1000}, {2, 1008}, {3, 1016}, {4, 1024}, {5, 1032}, {6, 1040}, {7, 1048}},
         2000, "1,0 Кбайт/с, осталось 1:59"},
        {"stalled", {{1, 50}, {2, 50}, {4, 50}, {7, 50}, {8, 50}}, 100, "0,0 Кбайт/с, осталось ?"},
        {"hours", {{5, 5}, {10, 10}}, 10000, "0,1 Кбайт/с, осталось 2:46:30"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTransferRate rate;
        // Worked example: a steady 16 lines a second is 2048 bytes, 2.0 Kbyte/s, and 52 lines left
        // take 3.25 s, shown as 0:03. In the hours case 1 line a second is 0.125 Kbyte/s, and 9990
        // lines take 9990 s, 2:46:30.
        for (const auto& [t, line] : c.samples)
            rate.AddSample(t, line);
        // After the burst only the later 8 lines a second count: 1024 bytes, 1.0 Kbyte/s, and 952
        // lines left take 119 s, 1:59. A stalled line gives 0 and an unknown time, and under two
        // seconds of samples gives no text.
        EXPECT_EQ(ToUtf8(rate.Text(c.lineCount, u',')), c.expect);
    }
}

} // namespace
} // namespace marvex
