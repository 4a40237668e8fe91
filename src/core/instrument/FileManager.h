#pragma once

#include "FileManagerUi.h"
#include "Profile.h"
#include "base/FileHandle.h"
#include "link/InstrumentLink.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace marvex
{

enum class TransferResult
{
    Complete,
    Cancelled,
    Failed,
};

// What arrived of a download that did not complete: kept, never taken for
// the whole file.
struct PartialDownload
{
    std::filesystem::path path; // NAME.part beside the target, or in the cache
    std::uint32_t lines = 0;    // 128-byte lines received
    std::uint32_t total = 0;    // lines of the whole file
    std::u16string reason;      // why it stopped
};

// An upload whose questions are answered; made before the transfer starts so
// that nothing is asked while it runs.
struct UploadPlan
{
    std::string name; // 8.3 name in code page 866
    std::u16string wideName;
    std::filesystem::path localPath;
    bool replace = false; // the user agreed to replace the instrument's file
};

// How far the last directory listing got.
enum class ListingResult
{
    NotRead, // nothing listed since connecting or choosing the storage area
    Complete,
    Cut,       // stopped at kListingLimit entries; the rest is not shown
    Cancelled, // the user stopped it; nothing is shown
    Failed,
};

// The one point of contact with the instrument: stored link settings,
// connecting, the storage area, the directory, and transfers through a small
// local cache.
class CFileManager
{
public:
    // The most files an instrument stores in one storage area.
    static constexpr std::size_t kMaxInstrumentFiles = 100;
    // A listing reads at most this many entries. An instrument that never ends
    // its list is given up on here; the margin over what it can hold spares a
    // whole list that repeats or adds a stray entry or two, and keeps the wait
    // on a slow line to seconds.
    static constexpr std::size_t kListingLimit = kMaxInstrumentFiles + 28;
    static constexpr std::size_t kCacheSlots = 8;
    // Names a file of the storage area last listed.
    static constexpr std::u16string_view kInstrumentPathPrefix = u"\\\\?\\tach:0\\";

    CFileManager();
    virtual ~CFileManager();
    CFileManager(const CFileManager&) = delete;
    CFileManager& operator=(const CFileManager&) = delete;

    // Who shows what the file manager has to say; none by default.
    void SetUi(IFileManagerUi* ui);
    IFileManagerUi* GetUi() const { return m_pUi; }
    void SetProfile(IProfile* profile) { m_pProfile = profile; }
    // Where the cache lives; a private per-user folder by default.
    void SetCacheDir(std::filesystem::path dir) { m_cacheDirOverride = std::move(dir); }

    bool LoadSettings();
    bool SaveSettings();
    bool EditLinkSettings();

    bool Connect();
    bool Disconnect();
    bool IsConnected() const { return m_link.IsOpen(); }
    bool SelectStorage(StorageArea area);
    bool ReadDirectory();

    CInstrumentLink& GetLink() { return m_link; }
    const CTextLocale& GetTextLocale() const { return m_link.GetTextLocale(); }
    const CNumericLocale& GetNumericLocale() const { return m_link.GetNumericLocale(); }

    void GetDirTotals(std::uint32_t& count, std::uint32_t& size) const;
    std::size_t GetEntryCount() const { return m_entries.size(); }
    const InstrumentDirEntry& GetEntry(std::size_t index) const { return m_entries[index]; }
    const InstrumentDirEntry* FindEntry(std::string_view name) const;
    // Entries of the last listing that cannot be addressed by their names:
    // names that could leave a folder, and a second file under a name
    // already listed.
    unsigned GetSkippedEntryCount() const { return m_nSkippedEntries; }
    ListingResult GetListingResult() const { return m_listing; }

    // Transfers. Names are 8.3 names in code page 866.
    CFileHandle FetchFile(std::string_view name, const std::filesystem::path* target,
                          std::filesystem::path* cachePath);
    bool ReleaseFile(CFileHandle& handle);
    CFileHandle PrepareUpload(std::string_view name, const std::filesystem::path& localPath);
    bool UploadFile(CFileHandle handle);
    bool RemoveFile(std::string_view name);
    // "\\?\tach:0\" and the name as the file list shows it.
    std::u16string GetInstrumentPath(std::string_view name) const;
    // The 8.3 name of an instrument path; false for any other path.
    bool ParseInstrumentPath(std::u16string_view path, std::string& name) const;
    // Uploads a PC file under an instrument name, asking before it replaces a
    // file or leaves a tail behind: PlanUpload asks, RunUpload transfers.
    bool UploadOneFile(std::u16string_view name, const std::filesystem::path& localPath);
    // False when the upload is refused (and said why) or the user declined.
    bool PlanUpload(std::u16string_view name, const std::filesystem::path& localPath,
                    UploadPlan& plan);
    bool RunUpload(const UploadPlan& plan);
    // What the last download kept of a file it could not finish; empty
    // path when it kept nothing.
    const PartialDownload& GetLastPartial() const { return m_lastPartial; }
    std::filesystem::path GetCachePath(std::string_view name) const;
    bool EnterCache(std::string_view name, std::filesystem::path* cachePath);
    void ClearCache();

    // How the last transfer ended, and why, for a caller that must say so.
    TransferResult GetLastTransferResult() const { return m_lastTransfer; }
    // The reason of the last failure the user should be told of.
    const std::u16string& GetLastErrorText() const { return m_lastErrorText; }

    const std::filesystem::path& GetCacheDir() const { return m_szCacheDir; }
    std::uint8_t GetCacheCount() const { return m_nCacheCount; }
    // Goes up each time the cache is emptied (every directory read,
    // connect and disconnect): a copy taken in an older generation may now
    // be another file's.
    unsigned GetCacheGeneration() const { return m_nCacheGeneration; }
    std::uint8_t GetCacheNext() const { return m_nCacheNext; }
    const std::string& GetCacheName(std::size_t slot) const { return m_cacheNames[slot]; }

private:
    enum class Preparation
    {
        Ready,
        NameTaken,  // listed, or holding a cache slot: the user may be asked
        FileFailed, // the PC file could not be copied; already reported
    };
    Preparation Prepare(std::string_view name, const std::filesystem::path& localPath,
                        CFileHandle& copy);
    bool ListDirectory(bool cancellable);
    bool AddDirEntry(const InstrumentDirEntry& entry);
    // Deletes the cache folders of runs of ours that ended without cleaning up.
    void RemoveStaleCacheDirs(const std::filesystem::path& userDir) const;
    // The loop both directions share: a cancel is seen before each block,
    // and the user interface runs between blocks.
    TransferResult TransferBlocks(std::uint32_t blocks, const std::function<bool()>& moveBlock);
    void DeleteCacheFile(std::size_t slot);
    // Keeps the lines of an unfinished download: NAME.part beside the target,
    // or in the cache for a copy that was to be opened.
    void KeepPartial(std::string_view name, const std::filesystem::path& copy,
                     const std::filesystem::path* target, std::uint32_t lines,
                     std::uint32_t total, const std::u16string& reason);
    // Ends a transfer; after a cancel without waiting for the answer.
    bool EndTransfer();
    // The slot holding name; the count of slots in use when none does.
    std::size_t FindCacheSlot(std::string_view name) const;
    // Deletes the name's copy and makes its slot the next one to reuse.
    void FreeCacheSlot(std::string_view name);
    void Report(MessageKind kind, std::u16string text);
    std::u16string LinkErrorText() const;
    std::u16string Wide(std::string_view name) const { return GetTextLocale().Decode(name); }

    // Every entry listed, in the instrument's order.
    std::vector<InstrumentDirEntry> m_entries;
    CInstrumentLink m_link;
    std::filesystem::path m_szCacheDir;
    std::array<std::string, kCacheSlots> m_cacheNames;
    std::string m_szUploadName;
    std::uint8_t m_nCacheCount = 0;
    unsigned m_nCacheGeneration = 0;
    std::uint8_t m_nCacheNext = 0;

    IFileManagerUi* m_pUi;
    IProfile* m_pProfile = nullptr;
    std::filesystem::path m_cacheDirOverride;
    unsigned m_nSkippedEntries = 0;
    std::size_t m_nListedEntries = 0; // read in this listing, skipped ones too
    ListingResult m_listing = ListingResult::NotRead;
    bool m_bListingCancellable = true; // the listing after an upload is not
    TransferResult m_lastTransfer = TransferResult::Complete;
    std::u16string m_lastErrorText;
    PartialDownload m_lastPartial;
};

} // namespace marvex
