#include "FileManager.h"

#include "LocalFiles.h"
#include "SizeText.h"
#include "res/ErrorText.h"
#include "res/StringTable.h"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marvex
{
namespace fs = std::filesystem;

namespace
{

constexpr std::string_view kSection = "Interface";
constexpr std::string_view kPortEntry = "Port";
constexpr std::string_view kBaudEntry = "Baud rate";
constexpr std::string_view kRetriesEntry = "Max retries";
constexpr std::size_t kBlockSize = CInstrumentLink::kBlockSize;

IFileManagerUi& NullUi()
{
    static IFileManagerUi none;
    return none;
}

std::u16string Utf16(const std::string& utf8)
{
    return FromUtf8(utf8);
}

} // namespace

CFileManager::CFileManager() : m_pUi(&NullUi()) {}

CFileManager::~CFileManager() = default;

void CFileManager::SetUi(IFileManagerUi* ui)
{
    m_pUi = ui ? ui : &NullUi();
}

void CFileManager::Report(MessageKind kind, std::u16string text)
{
    m_lastErrorText = text;
    m_pUi->ShowMessage(kind, m_lastErrorText);
}

std::u16string CFileManager::LinkErrorText() const
{
    // Said inside a sentence about a file or the link; the port is named
    // where it matters (the connect message, the command-line tool's line).
    return ErrorReason(m_link.GetLastError());
}

bool CFileManager::LoadSettings()
{
    LinkSettings settings;
    m_link.GetSettings(settings);
    if (m_pProfile)
    {
        const std::string port = m_pProfile->GetProfileString(kSection, kPortEntry, "");
        if (!port.empty())
            settings.portName = port;
        // A stored 0 counts as absent; only the low bits are used.
        const unsigned baud =
            static_cast<unsigned>(m_pProfile->GetProfileInt(kSection, kBaudEntry, 0)) & 0x0F;
        if (baud != 0)
            settings.baudIndex = static_cast<std::uint8_t>(baud);
        const unsigned retries =
            static_cast<unsigned>(m_pProfile->GetProfileInt(kSection, kRetriesEntry, 0)) & 0xFF;
        if (retries != 0)
            settings.maxRetries = static_cast<std::uint8_t>(retries);
    }
    m_link.SetSettings(settings);
    return true;
}

bool CFileManager::SaveSettings()
{
    LinkSettings settings;
    m_link.GetSettings(settings);
    if (!m_pProfile)
        return true;
    m_pProfile->WriteProfileString(kSection, kPortEntry, settings.portName);
    m_pProfile->WriteProfileInt(kSection, kBaudEntry, settings.baudIndex);
    m_pProfile->WriteProfileInt(kSection, kRetriesEntry, settings.maxRetries);
    return true;
}

bool CFileManager::EditLinkSettings()
{
    LinkSettings settings;
    m_link.GetSettings(settings);
    if (m_pUi->EditLinkSettings(settings))
    {
        m_link.SetSettings(settings);
        SaveSettings();
    }
    return true;
}

bool CFileManager::Connect()
{
    m_lastErrorText.clear();
    // A folder of this process inside the user's private one: the desktop
    // program and the command-line tool may run at once, and neither may
    // empty the other's cache.
    const fs::path userDir = m_cacheDirOverride.empty() ? DefaultCacheDir(LoadString(IDS_APP_TITLE))
                                                        : m_cacheDirOverride;
    m_szCacheDir = userDir / std::to_string(::getpid());
    for (const fs::path& dir : {userDir, m_szCacheDir})
    {
        Error reason;
        if (!PreparePrivateDir(dir, reason))
        {
            m_lastErrorText =
                FormatString(IDS_CANNOT_MAKE_CACHE, {Utf16(dir.string()), ErrorReason(reason)});
            m_szCacheDir.clear();
            return false;
        }
    }
    RemoveStaleCacheDirs(userDir);
    LinkSettings settings;
    m_link.GetSettings(settings);
    if (settings.portName.empty())
        EditLinkSettings();
    const bool opened = m_link.Open();
    if (!opened)
        m_lastErrorText = LinkErrorText();
    m_entries.clear();
    m_listing = ListingResult::NotRead;
    m_nCacheCount = 0;
    return opened;
}

void CFileManager::RemoveStaleCacheDirs(const fs::path& userDir) const
{
    // A run killed outright leaves its folder behind; its process number
    // names it, and a number no process has any more frees it.
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(userDir, ec))
    {
        const std::string name = item.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
            name.size() > 9)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        std::error_code ignored;
        fs::remove_all(item.path(), ignored);
    }
}

bool CFileManager::Disconnect()
{
    ClearCache();
    if (!m_szCacheDir.empty())
    {
        // Each stays when not empty; the user's folder while other instances use it.
        std::error_code ec;
        fs::remove(m_szCacheDir, ec);
        fs::remove(m_szCacheDir.parent_path(), ec);
    }
    return m_link.Close();
}

bool CFileManager::SelectStorage(StorageArea area)
{
    // Whatever the instrument did, the list in hand may be of the other area.
    m_listing = ListingResult::NotRead;
    const bool ok = m_link.SelectStorage(area);
    if (!ok)
    {
        m_link.FailedByCancel();
        m_lastErrorText = LinkErrorText();
    }
    return ok;
}

bool CFileManager::ReadDirectory()
{
    return ListDirectory(true);
}

bool CFileManager::ListDirectory(bool cancellable)
{
    m_bListingCancellable = cancellable;
    m_entries.clear();
    m_nSkippedEntries = 0;
    m_nListedEntries = 0;
    m_listing = ListingResult::Complete;
    ClearCache();
    m_pUi->DeleteAllItems();
    const bool ok =
        m_link.ListDirectory([this](const InstrumentDirEntry& e) { return AddDirEntry(e); });
    if (!ok && m_link.FailedByCancel())
        m_listing = ListingResult::Cancelled;
    if (!ok || m_listing == ListingResult::Cancelled)
    {
        // A listing that broke off part way shows nothing rather than a part.
        if (m_listing == ListingResult::Cancelled)
            m_lastErrorText = std::u16string(LoadString(IDS_LISTING_CANCELLED));
        else
        {
            m_listing = ListingResult::Failed;
            m_lastErrorText = LinkErrorText();
        }
        m_entries.clear();
        m_pUi->DeleteAllItems();
        return false;
    }
    std::uint32_t count = 0;
    std::uint32_t size = 0;
    GetDirTotals(count, size);
    std::u16string summary =
        FormatString(IDS_DIR_SUMMARY, {count, FormatSize(size, m_pUi->DecimalSeparator())});
    if (m_nSkippedEntries > 0)
        summary += u"; " + FormatString(IDS_SKIPPED_ENTRIES, {m_nSkippedEntries});
    m_pUi->SetMessageText(summary);
    if (m_listing == ListingResult::Cut)
        Report(MessageKind::Warning,
               FormatString(IDS_LISTING_CUT, {static_cast<unsigned long long>(kListingLimit)}));
    return true;
}

bool CFileManager::AddDirEntry(const InstrumentDirEntry& entry)
{
    // An instrument may list without end; the user can stop it, and the bound
    // stops it anyway.
    if (m_bListingCancellable && m_pUi->IsCancelled())
    {
        m_listing = ListingResult::Cancelled;
        return false;
    }
    // One more than the bound tells a list cut short from one that ends there.
    if (m_nListedEntries == kListingLimit)
    {
        m_listing = ListingResult::Cut;
        return false;
    }
    ++m_nListedEntries;
    // Names from the instrument are outside input; one that could leave the
    // cache folder never becomes a path, and a name listed twice could fetch
    // or delete the other file.
    if (!IsSafeInstrumentName(entry.name) || FindEntry(entry.name))
        ++m_nSkippedEntries;
    else
    {
        m_entries.push_back(entry);
        m_pUi->AddFileItem(entry);
    }
    return true;
}

void CFileManager::GetDirTotals(std::uint32_t& count, std::uint32_t& size) const
{
    count = static_cast<std::uint32_t>(m_entries.size());
    size = 0;
    for (const InstrumentDirEntry& entry : m_entries)
        size += entry.size; // wraps beyond 4 GiB, as the counters do
}

const InstrumentDirEntry* CFileManager::FindEntry(std::string_view name) const
{
    for (const InstrumentDirEntry& entry : m_entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

fs::path CFileManager::GetCachePath(std::string_view name) const
{
    return m_szCacheDir / ToUtf8(Wide(name));
}

std::u16string CFileManager::GetInstrumentPath(std::string_view name) const
{
    return std::u16string(kInstrumentPathPrefix) + Wide(name);
}

bool CFileManager::ParseInstrumentPath(std::u16string_view path, std::string& name) const
{
    if (!path.starts_with(kInstrumentPathPrefix))
        return false;
    bool lossless = false;
    name = GetTextLocale().Encode(path.substr(kInstrumentPathPrefix.size()), '?', &lossless);
    return lossless;
}

void CFileManager::DeleteCacheFile(std::size_t slot)
{
    if (!m_cacheNames[slot].empty() && !m_szCacheDir.empty())
        ::unlink(GetCachePath(m_cacheNames[slot]).c_str());
}

std::size_t CFileManager::FindCacheSlot(std::string_view name) const
{
    const auto inUse = m_cacheNames.begin() + m_nCacheCount;
    return static_cast<std::size_t>(std::find(m_cacheNames.begin(), inUse, name) -
                                    m_cacheNames.begin());
}

void CFileManager::FreeCacheSlot(std::string_view name)
{
    const std::size_t slot = FindCacheSlot(name);
    if (slot == m_nCacheCount)
        return;
    DeleteCacheFile(slot);
    m_cacheNames[slot].clear();
    m_nCacheNext = static_cast<std::uint8_t>(slot);
}

bool CFileManager::EnterCache(std::string_view name, fs::path* cachePath)
{
    const bool cached = FindCacheSlot(name) < m_nCacheCount;
    if (!cached)
    {
        if (m_nCacheCount == kCacheSlots)
        {
            DeleteCacheFile(m_nCacheNext);
            m_cacheNames[m_nCacheNext] = name;
            m_nCacheNext = static_cast<std::uint8_t>((m_nCacheNext + 1) % kCacheSlots);
        }
        else
            m_cacheNames[m_nCacheCount++] = name;
    }
    if (cachePath)
        *cachePath = GetCachePath(name);
    return cached;
}

void CFileManager::ClearCache()
{
    ++m_nCacheGeneration;
    for (std::size_t slot = 0; slot < m_nCacheCount; ++slot)
    {
        DeleteCacheFile(slot);
        m_cacheNames[slot].clear();
    }
    m_nCacheCount = 0;
    // The parts of unfinished downloads that were opened have been read by now.
    std::error_code ec;
    if (!m_szCacheDir.empty())
        for (const auto& item : fs::directory_iterator(m_szCacheDir, ec))
            if (item.path().extension() == ".part")
                fs::remove(item.path(), ec);
}

bool CFileManager::EndTransfer()
{
    if (m_link.CancelRequested())
    {
        // Nobody waits for an answer once the user has given up on it.
        m_link.AbandonTransfer();
        return false;
    }
    return m_link.CloseTransfer();
}

void CFileManager::KeepPartial(std::string_view name, const fs::path& copy, const fs::path* target,
                               std::uint32_t lines, std::uint32_t total,
                               const std::u16string& reason)
{
    PartialDownload part{{}, lines, total, reason};
    // A block whose write broke off part way is not one of the lines kept.
    if (::truncate(copy.c_str(), static_cast<off_t>(lines) * kBlockSize) != 0)
    {
        Report(MessageKind::Error, FormatString(IDS_DOWNLOAD_FAILED, {Wide(name), reason}));
        return;
    }
    // Beside the target, never in its place; in the cache for a copy that was
    // to be opened. A new name each time: no file already there is replaced.
    const fs::path base = target ? *target : copy;
    CFileHandle from(::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    Error error;
    CFileHandle to;
    if (!from.IsValid())
    {
        error = FileError(errno, copy.string());
        part.path = copy;
    }
    else
        to = CreatePartFile(base, part.path, error);
    if (to.IsValid() && (!CopyAll(from.Get(), to.Get()) || ::fsync(to.Get()) != 0))
    {
        error = FileError(errno ? errno : EIO, part.path.string());
        to.Close();
        ::unlink(part.path.c_str());
    }
    if (!to.IsValid())
    {
        Report(MessageKind::Error,
               FormatString(IDS_DOWNLOAD_FAILED, {Wide(name), reason}) + u"; " +
                   FormatString(IDS_CANNOT_WRITE_FILE,
                                {Utf16(part.path.string()), ErrorReason(error)}));
        return;
    }
    m_lastPartial = part;
    Report(MessageKind::Error,
           FormatString(IDS_DOWNLOAD_PARTIAL, {Wide(name), reason, lines, total,
                                               Utf16(part.path.string())}));
}

TransferResult CFileManager::TransferBlocks(std::uint32_t blocks,
                                            const std::function<bool()>& moveBlock)
{
    for (std::uint32_t b = 1; b <= blocks; ++b)
    {
        if (m_pUi->IsCancelled())
            return TransferResult::Cancelled;
        m_pUi->SetPosition(b);
        m_pUi->PumpWaitingMessages();
        if (!moveBlock())
            return m_link.GetLastError().status == Status::Cancelled ? TransferResult::Cancelled
                                                                     : TransferResult::Failed;
    }
    return TransferResult::Complete;
}

CFileHandle CFileManager::FetchFile(std::string_view name, const fs::path* target,
                                    fs::path* cachePath)
{
    m_lastErrorText.clear();
    m_lastTransfer = TransferResult::Failed;
    m_lastPartial = {};
    if (!IsSafeInstrumentName(name) || m_szCacheDir.empty())
        return {};
    // Refused before the transfer rather than after it.
    if (Error reason; target && !CanReplaceFile(*target, reason))
    {
        Report(MessageKind::Error,
               FormatString(IDS_CANNOT_WRITE_FILE, {Utf16(target->string()), ErrorReason(reason)}));
        return {};
    }
    fs::path path;
    const bool cached = EnterCache(name, &path);
    // A copy that cannot be kept is said so and leaves its slot, or the next
    // fetch would serve it.
    const auto dropCopy = [&](unsigned textId) {
        const Error error = FileError(errno, path.string());
        FreeCacheSlot(name);
        Report(MessageKind::Error,
               FormatString(textId, {Utf16(path.string()), ErrorReason(error)}));
    };
    const InstrumentDirEntry* entry = FindEntry(name);
    // A name not listed keeps its slot, but its empty copy is never served.
    if (cached && !entry)
        return {};
    if (!cached)
    {
        if (!entry)
            return {};
        CFileHandle cache = CreatePrivateFile(path);
        if (!cache.IsValid())
        {
            dropCopy(IDS_CANNOT_WRITE_FILE);
            return {};
        }
        const std::uint32_t blocks = entry->size / kBlockSize;
        m_pUi->BeginProgress(IDS_DOWNLOAD_TITLE, Wide(name), blocks);
        std::u16string reason;
        std::uint32_t lines = 0;
        std::uint32_t lastText = kBlockSize; // text bytes of the last block read
        Status lineFailure = Status::Success; // why the line failed, when it did
        TransferResult result = TransferResult::Complete;
        if (!m_link.OpenForReading(entry->wire))
        {
            // Said now, or the first block's failure would hide why.
            lineFailure = m_link.GetLastError().status;
            result = m_link.FailedByCancel() ? TransferResult::Cancelled : TransferResult::Failed;
            reason = LinkErrorText();
        }
        else
            result = TransferBlocks(blocks, [&] {
            BlockBuffer block{};
            if (!m_link.ReadBlock(block))
            {
                lineFailure = m_link.GetLastError().status;
                reason = LinkErrorText();
                return false;
            }
            lastText = static_cast<std::uint32_t>(
                std::find(block.begin(), block.begin() + kBlockSize, 0) - block.begin());
            if (!WriteAll(cache.Get(), block.data(), kBlockSize))
            {
                reason = ErrorReason(FileError(errno, path.string()));
                return false;
            }
            ++lines;
            return true;
        });
        // The protocol has no block numbers: a reply lost or repeated on the
        // way shifts the file by a block without any error. Then the
        // instrument still has a whole block to give where the listed size
        // leaves at most the tail.
        // A reply lost on the way shifts the other way: the last whole block
        // read is then the tail.
        const std::uint32_t tail = entry->size % kBlockSize;
        if (result == TransferResult::Complete && blocks > 0 && tail != 0 && lastText == tail)
        {
            result = TransferResult::Failed;
            reason = std::u16string(LoadString(IDS_DOWNLOAD_SHIFTED));
        }
        BlockBuffer extra{};
        if (result == TransferResult::Complete && m_link.ProbeBlock(extra))
        {
            const auto text = static_cast<std::uint32_t>(
                std::find(extra.begin(), extra.begin() + kBlockSize, 0) - extra.begin());
            if (text > tail)
            {
                result = TransferResult::Failed;
                reason = std::u16string(LoadString(IDS_DOWNLOAD_SHIFTED));
            }
        }
        // Unchecked is not whole: a cancel that stopped the check stops the file.
        else if (result == TransferResult::Complete &&
                 m_link.GetLastError().status == Status::Cancelled)
            result = TransferResult::Cancelled;
        EndTransfer();
        // The close after a line that gave up waits out its own attempts; a
        // cancel then, or any time before, is the user's word on the file.
        if (result == TransferResult::Failed && m_link.CancelRequested() && IsGiveUp(lineFailure))
            result = TransferResult::Cancelled;
        m_pUi->EndProgress();
        m_lastTransfer = result;
        if (result != TransferResult::Complete)
        {
            if (result == TransferResult::Cancelled)
                reason = std::u16string(LoadString(IDS_ERR_CANCELLED));
            cache.Close();
            // What arrived is kept apart, for a file or a window; the copy
            // never stays in the cache as if complete.
            const bool keep = lines > 0 && (target || cachePath);
            if (keep)
                KeepPartial(name, path, target, lines, blocks, reason);
            FreeCacheSlot(name);
            if (!keep && result == TransferResult::Failed)
                Report(MessageKind::Error, FormatString(IDS_DOWNLOAD_FAILED, {Wide(name), reason}));
            return {};
        }
        if (tail != 0)
            Report(MessageKind::Warning, FormatString(IDS_DOWNLOAD_TAIL, {tail, Wide(name)}));
    }
    CFileHandle handle(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!handle.IsValid())
    {
        // The copy went missing (a cleaner of temporary files).
        dropCopy(IDS_CANNOT_READ_FILE);
        return {};
    }
    m_lastTransfer = TransferResult::Complete;
    if (target)
    {
        Error reason;
        if (!CopyToTarget(handle.Get(), *target, reason))
        {
            m_lastTransfer = TransferResult::Failed;
            Report(MessageKind::Error, FormatString(IDS_CANNOT_WRITE_FILE, {Utf16(target->string()),
                                                                            ErrorReason(reason)}));
            return {};
        }
    }
    if (cachePath)
        *cachePath = path;
    return handle;
}

bool CFileManager::ReleaseFile(CFileHandle& handle)
{
    handle.Close();
    return true;
}

CFileHandle CFileManager::PrepareUpload(std::string_view name, const fs::path& localPath)
{
    CFileHandle copy;
    Prepare(name, localPath, copy);
    return copy;
}

CFileManager::Preparation CFileManager::Prepare(std::string_view name, const fs::path& localPath,
                                                CFileHandle& copy)
{
    if (!IsSafeInstrumentName(name) || m_szCacheDir.empty() || FindEntry(name))
        return Preparation::NameTaken;
    fs::path path;
    if (EnterCache(name, &path))
        return Preparation::NameTaken;
    m_szUploadName = name;
    Error reason;
    copy = CopyFromLocal(localPath, path, reason);
    if (copy.IsValid())
        return Preparation::Ready;
    Report(MessageKind::Error,
           FormatString(IDS_CANNOT_READ_FILE, {Utf16(localPath.string()), ErrorReason(reason)}));
    return Preparation::FileFailed;
}

bool CFileManager::UploadFile(CFileHandle handle)
{
    m_lastErrorText.clear();
    if (!handle.IsValid())
        return false;
    struct stat st
    {
    };
    const auto size = ::fstat(handle.Get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    ::lseek(handle.Get(), 0, SEEK_SET);
    const auto blocks =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(size / kBlockSize, UINT32_MAX));
    m_pUi->BeginProgress(IDS_UPLOAD_TITLE, Wide(m_szUploadName), blocks);
    // A cancel that came before anything was sent leaves no empty file behind.
    const bool cancelledFirst = m_pUi->IsCancelled();
    if (!cancelledFirst)
        m_link.OpenForWriting(m_szUploadName);
    std::u16string reason;
    Status lineFailure = Status::Success; // why the line failed, when it did
    std::uint64_t sent = 0; // what the instrument keeps of the blocks sent
    const TransferResult transferred =
        cancelledFirst ? TransferResult::Cancelled : TransferBlocks(blocks, [&] {
            std::uint8_t block[kBlockSize + 1] = {};
            errno = 0;
            if (ReadFull(handle.Get(), block, kBlockSize) != static_cast<long long>(kBlockSize))
            {
                reason = ErrorReason(FileError(errno ? errno : EIO, {}));
                return false;
            }
            if (!m_link.WriteBlock(std::span(block, kBlockSize)))
            {
                lineFailure = m_link.GetLastError().status;
                reason = LinkErrorText();
                return false;
            }
            // A block's text ends at its first NUL.
            sent += static_cast<std::size_t>(std::find(block, block + kBlockSize, 0) - block);
            return true;
        });
    const bool closed = cancelledFirst || EndTransfer();
    const std::u16string closeError = closed ? std::u16string() : LinkErrorText();
    handle.Close();
    m_pUi->EndProgress();
    // A cancel that cut into the line is a cancel, also when it came at the
    // close; nothing more is asked of the line, and the list is to be read
    // anew.
    const bool cutShort = m_link.CancelRequested();
    // What the instrument lists now is the only word on what it holds; a
    // cancel of the transfer does not spare the user that answer.
    const bool listed = !cutShort && ListDirectory(false);
    // A cancel that came while the line was given up on, or that stopped
    // the list read back, is the user's word on the upload.
    TransferResult result = transferred;
    const bool cancelled = m_link.CancelRequested();
    if (cancelled && ((result == TransferResult::Complete && !listed) ||
                      (result == TransferResult::Failed && IsGiveUp(lineFailure))))
        result = TransferResult::Cancelled;
    if (cancelled && !listed)
        m_listing = ListingResult::NotRead;
    const std::u16string listError = listed      ? std::u16string()
                                     : cancelled ? std::u16string(LoadString(IDS_ERR_CANCELLED))
                                                 : m_lastErrorText;
    m_lastErrorText.clear();
    m_lastTransfer = result;
    if (result == TransferResult::Complete)
    {
        const InstrumentDirEntry* entry = listed ? FindEntry(m_szUploadName) : nullptr;
        if (!closed)
            reason = FormatString(IDS_UPLOAD_CLOSE_FAILED, {closeError});
        else if (!listed)
            reason = FormatString(IDS_UPLOAD_UNVERIFIED, {listError});
        else if (!entry)
            reason = std::u16string(LoadString(IDS_UPLOAD_NOT_LISTED));
        else if (entry->size != sent)
            reason = FormatString(IDS_UPLOAD_SIZE_MISMATCH, {entry->size, sent});
        else
            return true;
        m_lastTransfer = TransferResult::Failed;
        Report(MessageKind::Error, FormatString(IDS_UPLOAD_FAILED, {Wide(m_szUploadName), reason}));
        return false;
    }
    // Cut short: say what the instrument was left holding.
    std::u16string text = result == TransferResult::Cancelled
                              ? FormatString(IDS_UPLOAD_CANCELLED, {Wide(m_szUploadName)})
                              : FormatString(IDS_UPLOAD_FAILED, {Wide(m_szUploadName), reason});
    if (!listed)
        text += u"; " + FormatString(IDS_UPLOAD_UNVERIFIED, {listError});
    else if (const InstrumentDirEntry* entry = FindEntry(m_szUploadName))
        text += u"; " + FormatString(IDS_UPLOAD_PARTIAL_LEFT,
                                     {Wide(m_szUploadName), entry->size,
                                      static_cast<unsigned long long>(blocks) * kBlockSize});
    Report(result == TransferResult::Cancelled ? MessageKind::Warning : MessageKind::Error, text);
    return false;
}

bool CFileManager::RemoveFile(std::string_view name)
{
    const InstrumentDirEntry* entry = FindEntry(name);
    if (!entry)
    {
        // The instrument is still asked, but never under another file's wire name.
        if (CInstrumentLink::FromWireName(CInstrumentLink::ToWireName(name)) == name)
            m_link.EraseFile(name);
        return false;
    }
    m_link.EraseFile(entry->wire);
    FreeCacheSlot(name);
    ReadDirectory();
    return true;
}

bool CFileManager::UploadOneFile(std::u16string_view wideName, const fs::path& localPath)
{
    UploadPlan plan;
    return PlanUpload(wideName, localPath, plan) && RunUpload(plan);
}

bool CFileManager::PlanUpload(std::u16string_view wideName, const fs::path& localPath,
                              UploadPlan& plan)
{
    m_lastErrorText.clear();
    m_lastTransfer = TransferResult::Failed;
    plan = UploadPlan{};
    std::string name;
    if (!MakeInstrumentName(wideName, name))
    {
        Report(MessageKind::Error, FormatString(IDS_BAD_INSTRUMENT_NAME, {wideName}));
        return false;
    }
    std::error_code ec;
    const auto size = fs::file_size(localPath, ec);
    if (ec)
    {
        Report(MessageKind::Error,
               FormatString(IDS_CANNOT_READ_FILE,
                            {Utf16(localPath.string()),
                             ErrorReason(FileError(ec.value(), localPath.string()))}));
        return false;
    }
    // Without the whole list, "not listed" does not mean "not there".
    auto wholeList = [&] {
        if (m_listing == ListingResult::Complete)
            return true;
        Report(MessageKind::Error, FormatString(IDS_DIRECTORY_INCOMPLETE, {wideName}));
        return false;
    };
    if (!wholeList())
        return false;
    const std::u16string fileName = Utf16(localPath.filename().string());
    // The block protocol cannot carry a tail shorter than a block.
    if (const auto tail = size % kBlockSize; tail != 0)
    {
        const MessageArg inserts[] = {fileName, tail};
        if (!m_pUi->AskYesNo(IDS_UPLOAD_TAIL, inserts, false))
            return false;
    }
    // Nor a NUL byte: it ends its block's text, and the rest of the block
    // never reaches the instrument.
    NulScan nul;
    Error scanError;
    if (!ScanForNul(localPath, size / kBlockSize * kBlockSize, kBlockSize, nul, scanError))
    {
        Report(MessageKind::Error,
               FormatString(IDS_CANNOT_READ_FILE, {Utf16(localPath.string()), ErrorReason(scanError)}));
        return false;
    }
    if (nul.found)
    {
        const MessageArg inserts[] = {fileName, nul.firstOffset, nul.lostBytes};
        if (!m_pUi->AskYesNo(IDS_UPLOAD_NUL, inserts, false))
            return false;
    }
    plan.name = name;
    plan.wideName = std::u16string(wideName);
    plan.localPath = localPath;
    // Listed, or holding a cache slot: the name is taken.
    if (FindEntry(name) || FindCacheSlot(name) < m_nCacheCount)
    {
        const MessageArg inserts[] = {wideName};
        if (!m_pUi->AskYesNo(IDS_REPLACE_FILE, inserts, true))
            return false;
        plan.replace = true;
    }
    return true;
}

bool CFileManager::RunUpload(const UploadPlan& plan)
{
    m_lastErrorText.clear();
    m_lastTransfer = TransferResult::Failed;
    const std::string& name = plan.name;
    const std::u16string& wideName = plan.wideName;
    const fs::path& localPath = plan.localPath;
    auto wholeList = [&] {
        if (m_listing == ListingResult::Complete)
            return true;
        Report(MessageKind::Error, FormatString(IDS_DIRECTORY_INCOMPLETE, {wideName}));
        return false;
    };
    CFileHandle handle;
    if (const Preparation prepared = Prepare(name, localPath, handle);
        prepared != Preparation::Ready)
    {
        if (prepared == Preparation::FileFailed)
            return false;
        if (!plan.replace)
        {
            // Taken since the user was asked: not replaced without a word.
            Report(MessageKind::Error,
                   FormatString(IDS_UPLOAD_FAILED, {wideName, LoadString(IDS_OLD_FILE_NOT_REMOVED)}));
            return false;
        }
        RemoveFile(name);
        if (m_link.CancelRequested())
        {
            // Whether the old file is gone only a new listing can tell.
            m_listing = ListingResult::NotRead;
            m_lastTransfer = TransferResult::Cancelled;
            Report(MessageKind::Warning,
                   FormatString(IDS_UPLOAD_CANCELLED, {wideName}) + u"; " +
                       FormatString(IDS_UPLOAD_UNVERIFIED, {LoadString(IDS_ERR_CANCELLED)}));
            return false;
        }
        if (!wholeList())
            return false;
        if (const Preparation again = Prepare(name, localPath, handle); again != Preparation::Ready)
        {
            if (again == Preparation::NameTaken)
                Report(MessageKind::Error,
                       FormatString(IDS_UPLOAD_FAILED,
                                    {wideName, LoadString(IDS_OLD_FILE_NOT_REMOVED)}));
            return false;
        }
    }
    return UploadFile(std::move(handle));
}

} // namespace marvex
