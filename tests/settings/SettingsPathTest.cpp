// Where the settings file lives, and its one move from the old folder.
#include "QtProfile.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <stdlib.h>

namespace marvex
{
namespace
{

namespace fs = std::filesystem;

const char kOld[] = "Local AppWizard-Generated Applications/Marvex.conf";
const char kNew[] = "Marvex/Marvex.conf";

std::string Read(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Runs six setups through LocateSettings twice each. The first call may move the old file and
// returns the path in use and a notice. The second call must return the same path and, unless the
// move failed, no notice.
TEST(SettingsLocation, MovesTheOldFileOnceAndNeverOverwrites)
{
    struct Case
    {
        const char* name;
        bool oldFile;
        bool newFile;
        bool otherFileInOldFolder;
        bool blockNewFolder; // a plain file where the new folder must go
        // expected
        const char* used; // kOld or kNew
        const char* noticeStart;
        bool oldFileLeft;
        bool oldFolderLeft;
    };
    // The move happens only when the old file exists and the new one does not. With both files
    // present, both are kept and the new one is used. When the new folder cannot be made, the old
    // file stays in use. The old folder is expected to go only when the move leaves it empty.
    const Case cases[] = {
        {"old only", true, false, false, false, kNew, "настройки перенесены из ", false, false},
        {"old folder shared", true, false, true, false, kNew, "настройки перенесены из ", false,
         true},
        {"both", true, true, false, false, kNew, "", true, true},
        {"new only", false, true, false, false, kNew, "", false, false},
        {"neither", false, false, false, false, kNew, "", false, false},
        {"move fails", true, false, false, true, kOld, "не удалось перенести настройки из ", true,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own home named by its index: the third row gets "settings-2", so
        // files from one row never reach another.
        const fs::path home = test::MakeTempDir("settings-" + std::to_string(&c - cases));
        const fs::path oldFile = home / kOld;
        const fs::path newFile = home / kNew;
        if (c.oldFile)
            Write(oldFile, "[Interface]\nPort=ttyUSB3\n");
        if (c.newFile)
            Write(newFile, "[Interface]\nPort=ttyUSB9\n");
        if (c.otherFileInOldFolder)
            Write(oldFile.parent_path() / "Other.conf", "x");
        if (c.blockNewFolder)
            Write(home / "Marvex", "not a folder");

        const SettingsLocation where = LocateSettings(QString::fromStdString(home.string()));
        const fs::path used = home / c.used;
        EXPECT_EQ(where.path.toStdString(), used.string());
        const std::string notice = where.notice.toStdString();
        // rfind at position 0 can only match at the start, so this is a prefix test; an empty
        // noticeStart is found at 0 in any string.
        EXPECT_EQ(notice.rfind(c.noticeStart, 0), 0u) << notice;
        if (!notice.empty())
        {
            // Both places are named, so the user can find either.
            EXPECT_NE(notice.find(oldFile.string()), std::string::npos) << notice;
            EXPECT_NE(notice.find(newFile.string()), std::string::npos) << notice;
        }
        EXPECT_EQ(fs::exists(oldFile), c.oldFileLeft);
        // The old folder is the parent of the old file, so "old folder shared" keeps it because
        // Other.conf is still there.
        EXPECT_EQ(fs::exists(oldFile.parent_path()), c.oldFolderLeft);
        // The settings the user had are the ones in use.
        if (c.oldFile && !c.newFile)
        {
            EXPECT_EQ(Read(used), "[Interface]\nPort=ttyUSB3\n");
        }
        if (c.newFile)
        {
            EXPECT_EQ(Read(newFile), "[Interface]\nPort=ttyUSB9\n");
            if (c.oldFile)
            {
                EXPECT_EQ(Read(oldFile), "[Interface]\nPort=ttyUSB3\n");
            }
        }
        if (!c.oldFile && !c.newFile)
        {
            // With nothing to move, the new folder must not be created either.
            EXPECT_FALSE(fs::exists(home / "Marvex"));
        }

        // Asked again, nothing more happens and the same file is used.
        const SettingsLocation again = LocateSettings(QString::fromStdString(home.string()));
        EXPECT_EQ(again.path, where.path);
        // A failed move may be reported again on the second call, so only the path is compared
        // there.
        if (!c.blockNewFolder)
        {
            EXPECT_TRUE(again.notice.isEmpty()) << again.notice.toStdString();
        }
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing and ending the remaining
        // cases.
        fs::remove_all(home, ec);
    }
}

} // namespace
} // namespace marvex
