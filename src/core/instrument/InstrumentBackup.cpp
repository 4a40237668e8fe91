/*
 * Copies both storage areas of an instrument through a CFileManager into a new folder and reports,
 * file by file, what became of each. BackupInstrument makes the folder and hands it to a
 * CBackupRun. The run lists the areas, fetches each file into mem/ or card/, and checks every copy
 * by hashing it. Finish then turns the outcomes and per-area problems into the report and writes
 * SHA256SUMS. Two flags stop every later step: m_report.cancelled and m_bLinkLost. The file index
 * and line count carry over from the first area fetched to the second, so a front end can show one
 * progress.
 */
#include "InstrumentBackup.h"

#include "FileManager.h"
#include "LocalFiles.h"
#include "SizeText.h"
#include "base/Sha256.h"
#include "base/TextCodec.h"
#include "res/ErrorText.h"
#include "res/StringTable.h"

#include <array>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marvex
{
namespace fs = std::filesystem;

namespace
{

// Internal memory first: Finish walks the areas in this order, which gives the report's files and
// failures their order.
constexpr StorageArea kAreas[] = {StorageArea::InternalMemory, StorageArea::MemoryCard};

// The index into the two-element arrays of CBackupRun; any area other than internal memory takes
// slot 1.
std::size_t Slot(StorageArea area)
{
    return area == StorageArea::InternalMemory ? 0 : 1;
}

StorageArea OtherArea(StorageArea area)
{
    return area == StorageArea::InternalMemory ? StorageArea::MemoryCard
                                               : StorageArea::InternalMemory;
}

std::u16string AreaText(StorageArea area)
{
    return std::u16string(LoadString(area == StorageArea::InternalMemory ? IDS_BACKUP_AREA_MEMORY
                                                                         : IDS_BACKUP_AREA_CARD));
}

std::u16string Line(std::u16string_view subject, std::u16string_view text)
{
    return FormatString(IDS_BACKUP_LINE, {subject, text});
}

// Only whole blocks count, because of integer division: with 128-byte blocks, a 300-byte file
// counts as 2 lines.
std::uint32_t Lines(std::uint32_t size)
{
    return static_cast<std::uint32_t>(size / CInstrumentLink::kBlockSize);
}

// One run of the backup: the steps and what they came to.
class CBackupRun
{
public:
    // Keeps only references: the request, progress and report must outlive the run, as they do in
    // BackupInstrument.
    CBackupRun(CFileManager& fm, const BackupRequest& request, IBackupProgress& progress,
               BackupReport& report)
        : m_fm(fm), m_request(request), m_progress(progress), m_report(report)
    {
    }

    // Finish runs however Steps ended, so a cancelled or broken-off run still fills the report and
    // writes SHA256SUMS.
    void Run()
    {
        Steps();
        Finish();
    }

private:
    void Steps();
    bool ListArea(StorageArea area);
    void FetchArea(StorageArea area);
    void Fetch(BackupFile& file);
    void Verify(const CFileHandle& received, const fs::path& target, BackupFile& file);
    // After a step with the instrument: two link failures in a row, or a
    // device that is gone, and the rest is not tried (each would wait out
    // its time-outs and retries).
    void AfterStep(bool ok);
    bool Stopped() const { return m_report.cancelled || m_bLinkLost; }
    bool CheckCancel();
    void Finish();

    CFileManager& m_fm;
    const BackupRequest& m_request;
    IBackupProgress& m_progress;
    BackupReport& m_report;
    // Per area, indexed by Slot: the latest listing of the area's files, what went wrong with the
    // area as a whole, and whether its folder exists. The flag lets the user's area be listed
    // twice but its folder be made once.
    std::array<std::vector<BackupFile>, 2> m_files;
    std::array<std::vector<std::u16string>, 2> m_areaProblems;
    std::array<bool, 2> m_folderMade{};
    std::vector<std::u16string> m_otherProblems;
    // The running file number across both areas (1-based once incremented), and the lines of every
    // file already tried, failed ones included.
    unsigned m_nIndex = 0;
    std::uint32_t m_nLinesDone = 0;
    // Consecutive failures only: any successful step resets it. So fail, succeed, fail never sets
    // m_bLinkLost.
    unsigned m_nLinkFailures = 0;
    bool m_bLinkLost = false;
};

// Only a failure the link reports counts toward losing it. A cancel status marks the run cancelled
// instead. A failure with an Ok link error came from the local side and is not counted.
void CBackupRun::AfterStep(bool ok)
{
    if (ok)
    {
        m_nLinkFailures = 0;
        return;
    }
    const Error& error = m_fm.GetLink().GetLastError();
    if (error.status == Status::Cancelled)
    {
        m_report.cancelled = true;
        return;
    }
    // A failure of the disk says nothing of the line.
    if (error.Ok())
        return;
    if (IsFatal(error.status) || ++m_nLinkFailures >= 2)
        m_bLinkLost = true;
}

// Sticky: once cancelled, the progress object is not asked again.
bool CBackupRun::CheckCancel()
{
    if (!m_report.cancelled && m_progress.IsCancelled())
        m_report.cancelled = true;
    return m_report.cancelled;
}

// True only when the area is listed and its folder exists; only then may FetchArea run. Problems
// of an earlier listing of the same area are dropped first, so the user's second listing replaces
// those of its first.
bool CBackupRun::ListArea(StorageArea area)
{
    if (CheckCancel())
        return false;
    m_progress.OnListing(area);
    const std::size_t slot = Slot(area);
    m_areaProblems[slot].clear();
    // If selecting the area fails, the short-circuit leaves the directory unread.
    const bool listed = m_fm.SelectStorage(area) && m_fm.ReadDirectory();
    if (!listed)
    {
        if (m_fm.GetListingResult() == ListingResult::Cancelled)
            m_report.cancelled = true;
        // The link's status may also mark the run cancelled; in that case no listing problem is
        // recorded.
        AfterStep(false);
        if (m_report.cancelled)
            return false;
        const std::u16string reason = m_fm.GetLastErrorText();
        // On failure, m_files keeps the earlier listing. Its untried files get this reason, which
        // Finish wraps as not saved.
        m_areaProblems[slot].push_back(
            Line(AreaText(area), FormatString(IDS_BACKUP_LISTING_FAILED, {reason})));
        // What the earlier listing showed is not saved, and why.
        for (BackupFile& file : m_files[slot])
            if (file.outcome == BackupOutcome::NotAttempted)
                file.reason = FormatString(IDS_BACKUP_LISTING_FAILED, {reason});
        return false;
    }
    AfterStep(true);
    if (m_fm.GetListingResult() == ListingResult::Cut)
        m_areaProblems[slot].push_back(
            Line(AreaText(area),
                 FormatString(IDS_BACKUP_LISTING_CUT,
                              {static_cast<unsigned long long>(CFileManager::kListingLimit)})));
    // The file manager lists no name that could leave a folder or that
    // repeats: those files cannot be fetched, and are said to be missing.
    if (const unsigned skipped = m_fm.GetSkippedEntryCount(); skipped > 0)
        m_areaProblems[slot].push_back(
            Line(AreaText(area), FormatString(IDS_BACKUP_SKIPPED, {skipped})));
    // A fresh list replaces any earlier one for the area. Each path is the area folder plus the
    // name decoded through the file manager's text locale, in UTF-8.
    std::vector<BackupFile> files;
    for (std::size_t i = 0; i < m_fm.GetEntryCount(); ++i)
    {
        const InstrumentDirEntry& entry = m_fm.GetEntry(i);
        BackupFile file;
        file.area = area;
        file.name = entry.name;
        file.relativePath = std::string(BackupAreaFolder(area)) + "/" +
                            ToUtf8(m_fm.GetTextLocale().Decode(entry.name));
        file.listedSize = entry.size;
        files.push_back(std::move(file));
    }
    m_files[slot] = std::move(files);
    if (!m_folderMade[slot])
    {
        const fs::path folder = m_report.folder / BackupAreaFolder(area);
        // EEXIST is accepted. If the folder cannot be made, every listed file gets the reason but
        // stays NotAttempted, and false keeps FetchArea from running.
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        {
            const std::u16string reason = FormatString(
                IDS_CANNOT_WRITE_FILE,
                {FromUtf8(folder.string()), ErrorReason(FileError(errno, folder.string()))});
            for (BackupFile& file : m_files[slot])
                file.reason = reason;
            m_areaProblems[slot].push_back(Line(AreaText(area), reason));
            return false;
        }
        m_folderMade[slot] = true;
    }
    return true;
}

void CBackupRun::FetchArea(StorageArea area)
{
    // Counted over both areas on each call, so the totals include the other area's list. When the
    // user's area is fetched, its fresh listing is the one counted.
    unsigned count = 0;
    std::uint32_t linesTotal = 0;
    for (const auto& files : m_files)
        for (const BackupFile& file : files)
        {
            ++count;
            linesTotal += Lines(file.listedSize);
        }
    for (BackupFile& file : m_files[Slot(area)])
    {
        // Checked before each file; files after a stop stay NotAttempted for Finish to explain.
        if (Stopped() || CheckCancel())
            return;
        BackupFileProgress progress;
        progress.index = ++m_nIndex;
        progress.count = count;
        progress.relativePath = file.relativePath;
        progress.size = file.listedSize;
        progress.linesBefore = m_nLinesDone;
        progress.linesTotal = linesTotal;
        m_progress.OnFile(progress);
        Fetch(file);
        // Added after failures too, so the overall progress moves on by the file's listed size
        // either way.
        m_nLinesDone += Lines(file.listedSize);
    }
}

void CBackupRun::Fetch(BackupFile& file)
{
    const fs::path target = m_report.folder / file.relativePath;
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link at the target counts as taken
    // and the file fails rather than write through it.
    if (fs::exists(fs::symlink_status(target, ec)))
    {
        file.outcome = BackupOutcome::Failed;
        file.reason = std::u16string(LoadString(IDS_BACKUP_TARGET_EXISTS));
        return;
    }
    // On success the data is written to target and the handle gives what arrived, for Verify to
    // compare. The handle is released after checking.
    CFileHandle handle = m_fm.FetchFile(file.name, &target, nullptr);
    if (handle.IsValid())
    {
        AfterStep(true);
        Verify(handle, target, file);
        m_fm.ReleaseFile(handle);
        return;
    }
    file.outcome = BackupOutcome::Failed;
    const TransferResult result = m_fm.GetLastTransferResult();
    const Error linkError = m_fm.GetLink().GetLastError();
    AfterStep(false);
    if (result == TransferResult::Cancelled)
        m_report.cancelled = true;
    const PartialDownload& part = m_fm.GetLastPartial();
    // Precedence of the reason: a cancel, then the partial download's own reason, then the link's
    // error, then the file manager's last error text.
    std::u16string reason;
    if (result == TransferResult::Cancelled)
        reason = std::u16string(LoadString(IDS_ERR_CANCELLED));
    else if (!part.path.empty())
        reason = part.reason;
    else if (!linkError.Ok())
        reason = ErrorReason(linkError);
    else
        reason = m_fm.GetLastErrorText();
    if (!part.path.empty())
    {
        // The part file's lines received and total go into the reason, shown with the part's path
        // inside the backup folder.
        file.partPath = part.path;
        // The name the part really got: an earlier one is never replaced.
        const std::string shown =
            (fs::path(file.relativePath).parent_path() / part.path.filename()).string();
        reason = FormatString(IDS_BACKUP_PART_KEPT, {reason, part.lines, part.total, FromUtf8(shown)});
    }
    // Every failed file carries some reason; without one, a generic I/O reason is used.
    if (reason.empty())
    {
        Error io;
        io.status = Status::Io;
        reason = ErrorReason(io);
    }
    file.reason = reason;
}

void CBackupRun::Verify(const CFileHandle& received, const fs::path& target, BackupFile& file)
{
    // The copy on disk is read back: what the hash vouches for is what is
    // there, and it must be what arrived.
    file.outcome = BackupOutcome::Failed;
    CSha256::Digest arrived{};
    if (!Sha256OfDescriptor(received.Get(), arrived))
    {
        file.reason = ErrorReason(FileError(errno, {}));
        return;
    }
    // Reopened without following links: a link at the target fails the open instead of being
    // hashed.
    CFileHandle written(::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    CSha256::Digest stored{};
    struct stat st
    {
    };
    if (!written.IsValid() || ::fstat(written.Get(), &st) != 0 ||
        !Sha256OfDescriptor(written.Get(), stored))
    {
        file.reason = FormatString(IDS_CANNOT_READ_FILE, {FromUtf8(target.string()),
                                                          ErrorReason(FileError(errno, {}))});
        return;
    }
    if (stored != arrived)
    {
        file.reason = std::u16string(LoadString(IDS_BACKUP_COPY_DIFFERS));
        return;
    }
    // The size is recorded even when the copy then fails as short. Example: listed 300 with
    // 128-byte lines, only 256 arrive, and the reason reads 256 against 300.
    file.savedSize = static_cast<std::uint64_t>(st.st_size);
    // The block protocol carries whole lines only: the tail of a size that is
    // no multiple of a line never arrives. The copy is kept as it came, but
    // it is not the instrument's file and SHA256SUMS must not vouch for it.
    if (file.savedSize != file.listedSize)
    {
        file.reason = FormatString(IDS_BACKUP_SHORT_COPY,
                                   {static_cast<unsigned long long>(file.savedSize),
                                    static_cast<unsigned long long>(file.listedSize)});
        return;
    }
    // Only here does a file become Saved, with the hash that SHA256SUMS will list.
    file.outcome = BackupOutcome::Saved;
    file.sha256 = CSha256::Hex(stored);
    file.reason.clear();
}

void CBackupRun::Steps()
{
    const StorageArea user = m_request.userArea;
    const StorageArea other = OtherArea(user);
    // Both lists first, so that the progress counts every file; then the
    // other area while it is listed, and the user's area last, listed
    // again: the list the file manager ends with.
    ListArea(user);
    if (!Stopped() && ListArea(other))
        FetchArea(other);
    if (Stopped())
        return;
    // Listed again even if the other area failed to list. areaRestored is set only when this
    // listing and the area's folder succeed.
    if (ListArea(user))
    {
        m_report.areaRestored = true;
        FetchArea(user);
    }
}

void CBackupRun::Finish()
{
    for (const StorageArea area : kAreas)
    {
        const std::size_t slot = Slot(area);
        for (const std::u16string& problem : m_areaProblems[slot])
            m_report.failures.push_back(problem);
        for (BackupFile& file : m_files[slot])
        {
            const std::u16string path = FromUtf8(file.relativePath);
            // An untried file with no reason of its own gets one from how the run ended:
            // cancelled, else the link was lost.
            if (file.outcome == BackupOutcome::NotAttempted)
            {
                if (file.reason.empty())
                    file.reason = std::u16string(LoadString(
                        m_report.cancelled ? IDS_ERR_CANCELLED : IDS_BACKUP_LINK_LOST));
                file.reason = FormatString(IDS_BACKUP_NOT_SAVED, {file.reason});
            }
            if (file.outcome != BackupOutcome::Saved)
                m_report.failures.push_back(Line(path, file.reason));
            else if (!file.reason.empty())
                m_report.notes.push_back(Line(path, file.reason));
            // The file is moved into the report, so m_files is not used after this loop.
            m_report.files.push_back(std::move(file));
        }
    }
    // Also after a cancel: the files saved so far are whole, and listed.
    const fs::path sums = m_report.folder / "SHA256SUMS";
    Error error;
    // Built from m_report.files after both areas are in; only files marked Saved are listed.
    if (!WriteFileAtomically(sums, BackupChecksums(m_report.files), error))
        m_report.failures.push_back(FormatString(
            IDS_CANNOT_WRITE_FILE, {FromUtf8(sums.string()), ErrorReason(error)}));
    for (std::u16string& problem : m_otherProblems)
        m_report.failures.push_back(std::move(problem));
}

} // namespace

unsigned BackupReport::SavedCount() const
{
    unsigned count = 0;
    for (const BackupFile& file : files)
        count += file.outcome == BackupOutcome::Saved ? 1 : 0;
    return count;
}

// Checked in this order: no folder, cancelled, no failures, then incomplete with the count of
// failure lines.
std::u16string BackupReport::Summary() const
{
    if (folder.empty())
        return std::u16string(LoadString(IDS_BACKUP_NOT_MADE));
    const std::u16string where = FromUtf8(folder.string());
    const auto saved = static_cast<unsigned long long>(SavedCount());
    const auto listed = static_cast<unsigned long long>(files.size());
    if (cancelled)
        return FormatString(IDS_BACKUP_CANCELLED, {where, saved, listed});
    if (failures.empty())
        return FormatString(IDS_BACKUP_DONE, {saved, where});
    return FormatString(IDS_BACKUP_INCOMPLETE,
                        {where, saved, listed, static_cast<unsigned long long>(failures.size())});
}

std::u16string BackupProgressName(const BackupFileProgress& file, char16_t decimalSeparator)
{
    return FormatString(IDS_BACKUP_PROGRESS_NAME, {file.index, file.count, FromUtf8(file.relativePath),
                                                   FormatSize(file.size, decimalSeparator)});
}

fs::path MakeBackupFolder(const fs::path& parent, std::time_t time, Error& error)
{
    std::tm local{};
    // A time of 0 means now; localtime_r turns the seconds into local calendar fields.
    if (time == 0)
        time = std::time(nullptr);
    ::localtime_r(&time, &local);
    char base[64];
    std::snprintf(base, sizeof base, "marvex-%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const fs::path where = parent.empty() ? fs::path(".") : parent;
    // mkdir either makes the folder or finds the name taken: two runs in the
    // same second never share one.
    for (unsigned n = 1; n < 10000; ++n)
    {
        const fs::path folder = where / (n == 1 ? std::string(base)
                                                : std::string(base) + "-" + std::to_string(n));
        if (::mkdir(folder.c_str(), 0777) == 0)
            return folder;
        if (errno != EEXIST)
        {
            error = FileError(errno, where.string());
            return {};
        }
    }
    // All 9999 names taken: reported as EEXIST on the parent.
    error = FileError(EEXIST, where.string());
    return {};
}

std::string BackupChecksums(const std::vector<BackupFile>& files)
{
    std::string text;
    for (const BackupFile& file : files)
    {
        // Only files marked Saved get a line; failed and short copies stay out.
        if (file.outcome != BackupOutcome::Saved)
            continue;
        // sha256sum's own escape for a name with a backslash or a line break;
        // the file manager lets no such name through, but the format holds.
        std::string name;
        bool escaped = false;
        for (const char c : file.relativePath)
        {
            if (c == '\\' || c == '\n' || c == '\r')
            {
                escaped = true;
                name += '\\';
                name += c == '\\' ? '\\' : c == '\n' ? 'n' : 'r';
            }
            else
                name += c;
        }
        // A line with any escape starts with a backslash. For example, mem/A\B gives "\hash
        // mem/A\\B". The two spaces mark the file as read in text mode.
        if (escaped)
            text += '\\';
        text += file.sha256 + "  " + name + "\n";
    }
    return text;
}

BackupReport BackupInstrument(CFileManager& fm, const BackupRequest& request,
                              IBackupProgress* progress)
{
    // Stands in when the caller passes no progress, and lives as long as the run.
    IBackupProgress none;
    BackupReport report;
    Error error;
    report.folder = MakeBackupFolder(request.parent, request.time, error);
    // With no folder the run never starts. The report holds just this failure, so Summary says the
    // backup was not made and Succeeded is false.
    if (report.folder.empty())
    {
        report.failures.push_back(FormatString(
            IDS_BACKUP_CANNOT_MAKE_FOLDER,
            {FromUtf8((request.parent.empty() ? fs::path(".") : request.parent).string()),
             ErrorReason(error)}));
        return report;
    }
    CBackupRun run(fm, request, progress ? *progress : none, report);
    run.Run();
    return report;
}

} // namespace marvex
