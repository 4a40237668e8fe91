#pragma once

#include "link/InstrumentLink.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace marvex
{

class CFileManager;

// The folder of each storage area inside a backup, and in SHA256SUMS.
constexpr const char* BackupAreaFolder(StorageArea area)
{
    return area == StorageArea::InternalMemory ? "mem" : "card";
}

enum class BackupOutcome
{
    NotAttempted, // its turn never came: cancelled, or the instrument stopped answering
    Saved,
    Failed,
};

struct BackupFile
{
    StorageArea area = StorageArea::InternalMemory;
    std::string name;         // the instrument's name, code page 866
    std::string relativePath; // "mem/NAME" in UTF-8, as SHA256SUMS lists it
    std::uint32_t listedSize = 0;
    BackupOutcome outcome = BackupOutcome::NotAttempted;
    // Why it was not saved whole, else empty.
    std::u16string reason;
    std::string sha256;                 // of the saved file, lowercase hex
    std::uint64_t savedSize = 0;        // of what is on disk, also of a copy cut short
    std::filesystem::path partPath;     // the lines of a download that broke off
};

struct BackupReport
{
    // The new folder; empty when it could not be made.
    std::filesystem::path folder;
    // Every file listed, internal memory first, each in the instrument's order.
    std::vector<BackupFile> files;
    // One line each, what failed and why: a file not saved ("mem/A.TXT: ..."),
    // an area not listed, SHA256SUMS not written, the area not selected again.
    std::vector<std::u16string> failures;
    // Saved whole, with a word to say.
    std::vector<std::u16string> notes;
    bool cancelled = false;
    // The user's storage area is selected and listed again.
    bool areaRestored = false;

    unsigned SavedCount() const;
    bool Succeeded() const { return !folder.empty() && failures.empty() && !cancelled; }
    // One sentence: where the copy is and how many files it holds.
    std::u16string Summary() const;
};

// Where a backup is under way, for a front end that shows it as one job.
struct BackupFileProgress
{
    unsigned index = 0; // from 1
    unsigned count = 0;
    std::string relativePath;
    std::uint32_t size = 0;
    std::uint32_t linesBefore = 0; // 128-byte lines of the files before this one
    std::uint32_t linesTotal = 0;  // of every file listed
};

// Called on the thread that runs the backup.
class IBackupProgress
{
public:
    virtual ~IBackupProgress() = default;
    // An area is about to be selected and listed.
    virtual void OnListing(StorageArea /*area*/) {}
    // A file's download is about to start.
    virtual void OnFile(const BackupFileProgress& /*file*/) {}
    // Asked between steps; the transfers themselves ask the file manager's
    // user interface.
    virtual bool IsCancelled() { return false; }
};

struct BackupRequest
{
    std::filesystem::path parent; // the folder that gets the new backup folder
    StorageArea userArea = StorageArea::InternalMemory; // selected again at the end
    std::time_t time = 0; // names the folder; 0: now
};

// The progress dialog's line for a file: "Файл 3 из 12: mem/A.TXT (1.5 Кбайт)".
std::u16string BackupProgressName(const BackupFileProgress& file, char16_t decimalSeparator);

// Makes parent/marvex-YYYYMMDD-HHMMSS (local time), or with -2, -3, ... when
// that name is taken: an existing folder is never written into. Empty path
// and error set when it cannot.
std::filesystem::path MakeBackupFolder(const std::filesystem::path& parent, std::time_t time,
                                       Error& error);

// The lines of SHA256SUMS for the saved files, in the form sha256sum -c reads.
std::string BackupChecksums(const std::vector<BackupFile>& files);

// Copies every file of both storage areas of a connected instrument into a
// new folder: mem/ and card/, and SHA256SUMS listing the files saved whole
// and verified on disk. A download that breaks off leaves NAME.part beside
// (not listed). A file whose size is no multiple of the protocol's 128-byte
// line arrives without its tail: it is kept under its name, not listed, and
// fails the backup. Ends with the user's area selected and listed, unless the
// user cancelled. What the file manager says on the way is for the front
// end to keep or drop; the report says it all again, per file.
BackupReport BackupInstrument(CFileManager& fm, const BackupRequest& request,
                              IBackupProgress* progress = nullptr);

} // namespace marvex
