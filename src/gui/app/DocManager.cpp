#include "DocManager.h"

#include "AppSettings.h"
#include "AppStrings.h"
#include "InstrumentSession.h"
#include "Prompts.h"
#include "Resource.h"
#include "instrument/FileManager.h"
#include "res/ErrorText.h"
#include "text/QtPath.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace marvex
{
namespace fs = std::filesystem;

namespace
{

fs::path Normal(const fs::path& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

} // namespace

namespace
{

struct TableNote
{
    unsigned textId;
    std::uint64_t count;
};

// One box for all a read or a write could not take as it was; none when
// every count is 0.
void ShowTableNotes(QWidget* owner, unsigned boxId, const fs::path& path,
                    std::initializer_list<TableNote> notes)
{
    QStringList lines;
    const std::u16string name = ToU16(FromFsPath(path.filename()));
    for (const TableNote& note : notes)
        if (note.count > 0)
            lines << ToQString(FormatString(note.textId, {name, note.count}));
    if (!lines.isEmpty())
        ShowFormattedMessage(owner, boxId, MB_OK | MB_ICONWARNING,
                             {name, ToU16(lines.join(u'\n'))});
}

} // namespace

bool ReadTableFile(CTableDoc& doc, const fs::path& path, QWidget* owner, const fs::path& shownAs)
{
    Error error;
    if (!doc.OnOpenDocument(path, error))
    {
        ShowFormattedMessage(owner, IDS_CANNOT_OPEN_DOC, MB_OK | MB_ICONERROR,
                             {ToU16(FromFsPath(path)), ErrorReason(error)});
        return false;
    }
    // Read all the same, but the user should know what was not as expected.
    ShowTableNotes(owner, IDS_TABLE_WARNINGS, shownAs.empty() ? path : shownAs,
                   {{IDS_TABLE_UNLIKE_LINES, doc.GetUnlikeLineCount()},
                    {IDS_TABLE_OUT_OF_RANGE, doc.GetOutOfRangeCount()}});
    return true;
}

bool WriteTableFile(CTableDoc& doc, const fs::path& path, QWidget* owner)
{
    Error error;
    if (!doc.OnSaveDocument(path, error))
    {
        ShowFormattedMessage(owner, IDS_CANNOT_SAVE_DOC, MB_OK | MB_ICONERROR,
                             {ToU16(FromFsPath(path)), ErrorReason(error)});
        return false;
    }
    // Saved, but a name, note or number too long for its column was cut:
    // the user should know before the file goes to the instrument.
    ShowTableNotes(owner, IDS_SAVE_WARNINGS, path,
                   {{IDS_TABLE_CUT_ON_WRITE, doc.GetCutOnWriteCount()},
                    {IDS_TABLE_REPLACED_ON_WRITE, doc.GetReplacedOnWriteCount()}});
    return true;
}

CDocManager::CDocManager(CInstrumentSession& session, CAppSettings& settings)
    : m_session(session), m_settings(settings)
{
    m_recentFiles.SetFiles(m_settings.RecentFiles(m_recentFiles.GetMaxSize()));
}

CDocManager::~CDocManager() = default;

QWidget* CDocManager::Owner() const
{
    return m_pWindows ? m_pWindows->Owner() : nullptr;
}

std::vector<CTableDoc*> CDocManager::Documents() const
{
    std::vector<CTableDoc*> docs;
    for (const auto& doc : m_documents)
        docs.push_back(doc.get());
    return docs;
}

bool CDocManager::IsInstrumentCopy(const CTableDoc& doc) const
{
    return m_instrumentCopies.contains(&doc);
}

CTableDoc* CDocManager::FindDocument(const fs::path& path) const
{
    const fs::path wanted = Normal(path);
    for (const auto& doc : m_documents)
        if (!IsInstrumentCopy(*doc) && !doc->GetPathName().empty() &&
            Normal(doc->GetPathName()) == wanted)
            return doc.get();
    return nullptr;
}

CTableDoc* CDocManager::Show(std::unique_ptr<CTableDoc> doc)
{
    CTableDoc* result = doc.get();
    m_documents.push_back(std::move(doc));
    if (!m_pWindows || !m_pWindows->Open(*result))
    {
        ShowFormattedMessage(Owner(), IDS_CANNOT_CREATE_DOC, MB_OK | MB_ICONERROR);
        RemoveDocument(*result);
        return nullptr;
    }
    return result;
}

void CDocManager::AddRecentFile(const QString& path)
{
    m_recentFiles.Add(path);
    // Kept at once: a run that ends badly still remembers what it opened.
    m_settings.SetRecentFiles(m_recentFiles.Files());
}

CTableDoc* CDocManager::OpenNewDocument()
{
    auto doc = std::make_unique<CTableDoc>();
    if (!doc->OnNewDocument())
    {
        ShowFormattedMessage(Owner(), IDS_CANNOT_CREATE_DOC, MB_OK | MB_ICONERROR);
        return nullptr;
    }
    doc->SetTitle(ToU16(DocString(IDR_TABLETYPE, kDocName) + QString::number(++m_nUntitledCount)));
    return Show(std::move(doc));
}

CTableDoc* CDocManager::AdoptDocument(std::unique_ptr<CTableDoc> doc, std::u16string title,
                                      std::u16string offeredName)
{
    doc->SetTitle(std::move(title));
    doc->SetModifiedFlag(true);
    CTableDoc* result = Show(std::move(doc));
    if (result)
        m_offeredNames[result] = std::move(offeredName);
    return result;
}

CTableDoc* CDocManager::MatchDocType(const QString& path) const
{
    const std::u16string wide = ToU16(path);
    if (wide.starts_with(CFileManager::kInstrumentPathPrefix))
    {
        std::string name;
        const CInstrumentSession& session = m_session;
        if (!session.FileManager().ParseInstrumentPath(wide, name))
            return nullptr;
        // Only a copy of this listing: after a new one (another storage
        // area, an upload, a reconnect) the same name may be another file.
        const fs::path cachePath = Normal(m_session.CachePath(name));
        for (const auto& [doc, copy] : m_instrumentCopies)
            if (copy.generation == m_session.State().cacheGeneration &&
                Normal(doc->GetPathName()) == cachePath)
                return const_cast<CTableDoc*>(doc);
        return nullptr;
    }
    return FindDocument(ToFsPath(path));
}

CTableDoc* CDocManager::OpenDocumentFile(const QString& path, bool addToRecent)
{
    // A table already open gets its window, and an instrument file is not
    // fetched again.
    if (CTableDoc* open = MatchDocType(path))
    {
        if (m_pWindows)
            m_pWindows->Activate(*open);
        return open;
    }
    const std::u16string wide = ToU16(path);
    if (wide.starts_with(CFileManager::kInstrumentPathPrefix))
    {
        std::string name;
        const CInstrumentSession& session = m_session;
        if (!session.FileManager().ParseInstrumentPath(wide, name))
        {
            ShowFormattedMessage(Owner(), IDS_NOT_IN_DIRECTORY, MB_OK | MB_ICONERROR,
                                 {wide.substr(CFileManager::kInstrumentPathPrefix.size())});
            return nullptr;
        }
        OpenInstrumentFile(name);
        return nullptr;
    }
    const fs::path file = Normal(ToFsPath(path));
    auto doc = std::make_unique<CTableDoc>();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool read = ReadTableFile(*doc, file, Owner());
    QApplication::restoreOverrideCursor();
    if (!read)
        return nullptr;
    CTableDoc* result = Show(std::move(doc));
    if (result)
        m_lastOpenFolder = file.parent_path();
    if (result && addToRecent)
        AddRecentFile(FromFsPath(file));
    return result;
}

CTableDoc* CDocManager::OpenRecentFile(int index)
{
    if (index < 0 || index >= m_recentFiles.GetSize())
        return nullptr;
    CTableDoc* doc = OpenDocumentFile(m_recentFiles[index]);
    // A file that is gone leaves the list.
    if (!doc)
    {
        m_recentFiles.Remove(index);
        m_settings.SetRecentFiles(m_recentFiles.Files());
    }
    return doc;
}

void CDocManager::OpenInstrumentFile(const std::string& name)
{
    // One exchange at a time: several files asked for at once follow each
    // other; while another command's exchange runs, the list is not heard.
    if (m_session.IsBusy() && !m_bFetching)
    {
        QApplication::beep();
        return;
    }
    m_pendingFetches.push_back(name);
    if (!m_bFetching)
        FetchNextInstrumentFile();
}

void CDocManager::FetchNextInstrumentFile()
{
    if (m_pendingFetches.empty())
    {
        m_bFetching = false;
        return;
    }
    const std::string name = m_pendingFetches.front();
    m_pendingFetches.pop_front();
    auto fetched = std::make_shared<FetchedCopy>();
    m_bFetching = m_session.Start(
        IDS_DOWNLOAD_TITLE,
        [this, name, fetched](CFileManager& fm) {
            CFileHandle handle = fm.FetchFile(name, nullptr, &fetched->cachePath);
            fetched->complete = handle.IsValid();
            fm.ReleaseFile(handle);
            fetched->cancelled = fm.GetLastTransferResult() == TransferResult::Cancelled;
            fetched->error = fm.GetLastErrorText();
            const PartialDownload& part = fm.GetLastPartial();
            fetched->partPath = part.path;
            fetched->lines = part.lines;
            fetched->total = part.total;
            fetched->partReason = part.reason;
            // The file manager's words name the cache; the window opened
            // from the part says what arrived.
            if (!part.path.empty())
                m_session.DropJobMessages();
        },
        [this, name, fetched] {
            OnInstrumentFileFetched(name, *fetched);
            // Cancel stops the whole open, not just this file.
            if (fetched->cancelled)
                m_pendingFetches.clear();
            FetchNextInstrumentFile();
        });
    if (!m_bFetching)
        m_pendingFetches.clear();
}

namespace
{

// What a copy holds, to tell a copy fetched again from the one a window shows.
std::pair<std::size_t, std::uintmax_t> Fingerprint(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {std::hash<std::string>{}(bytes), bytes.size()};
}

} // namespace

std::unique_ptr<CTableDoc> CDocManager::ReadCopy(const fs::path& path, const std::u16string& name)
{
    auto doc = std::make_unique<CTableDoc>();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Said of the instrument's file, not of the copy in the cache.
    const bool read = ReadTableFile(*doc, path, Owner(), ToUtf8(name));
    QApplication::restoreOverrideCursor();
    if (!read)
        return nullptr;
    // Not the file it was read from: the cache is emptied at every listing.
    doc->SetPathName({});
    return doc;
}

void CDocManager::OnInstrumentFileFetched(const std::string& name, const FetchedCopy& fetched)
{
    const CInstrumentSession& session = m_session;
    const std::u16string wide = session.FileManager().GetTextLocale().Decode(name);
    if (!fetched.complete)
    {
        if (!fetched.partPath.empty())
        {
            // What arrived opens as a table of its own, titled as incomplete,
            // and is saved only to a file of the user's choice.
            auto part = ReadCopy(fetched.partPath, wide);
            if (!part)
                return;
            std::u16string title =
                FormatString(IDS_PARTIAL_TITLE, {wide, fetched.lines, fetched.total});
            const StorageArea area = m_session.State().area;
            CTableDoc* doc = nullptr;
            // Tried again and broken off again: the window of the last try,
            // untouched since, shows this try's lines instead of a new one.
            for (const auto& open : m_documents)
            {
                const auto earlier = m_partialCopies.find(open.get());
                if (earlier != m_partialCopies.end() && earlier->second.name == name &&
                    earlier->second.area == area && open->IsModified() &&
                    open->GetPathName().empty() && open->GetRevision() == earlier->second.revision)
                    doc = open.get();
            }
            if (doc)
            {
                doc->SwapContents(*part);
                doc->SetTitle(std::move(title));
                doc->SetModifiedFlag(true);
                doc->UpdateAllViews(nullptr);
                if (m_pWindows)
                {
                    m_pWindows->Retitle(*doc);
                    m_pWindows->Activate(*doc);
                }
            }
            else
            {
                part->SetTitle(std::move(title));
                // Closed unsaved, the lines that arrived would be gone.
                part->SetModifiedFlag(true);
                doc = Show(std::move(part));
                if (!doc)
                    return;
            }
            m_partialCopies[doc] = PartialCopy{name, area, doc->GetRevision()};
            m_offeredNames[doc] = wide;
            ShowFormattedMessage(Owner(), IDS_PARTIAL_OPENED, MB_OK | MB_ICONWARNING,
                                 {wide, fetched.partReason, fetched.lines, fetched.total});
            return;
        }
        // The file manager has said why a transfer failed; a name it does
        // not list it leaves to us.
        if (!fetched.cancelled && fetched.error.empty())
            ShowFormattedMessage(Owner(), IDS_NOT_IN_DIRECTORY, MB_OK | MB_ICONERROR, {wide});
        // Cancelled before anything arrived: no window, no box; the status
        // line says why nothing opened.
        if (fetched.cancelled && m_pWindows)
            m_pWindows->ShowStatus(ToQString(LoadString(IDS_CANCELLED_BY_USER)));
        return;
    }
    const StorageArea area = m_session.State().area;
    const auto [hash, size] = Fingerprint(fetched.cachePath);
    // Fetched again after a new listing: the same bytes are the table that
    // is open, and get its window.
    int sameName = 0;
    for (auto& [open, copy] : m_instrumentCopies)
    {
        if (copy.name != name || copy.area != area)
            continue;
        ++sameName;
        if (copy.hash == hash && copy.size == size)
        {
            copy.generation = m_session.State().cacheGeneration;
            if (m_pWindows)
                m_pWindows->Activate(*open);
            return;
        }
    }
    // Titled by the instrument's name; never a recently used file.
    std::u16string title = wide;
    if (sameName > 0)
        title += u" (" + ToU16(QString::number(sameName + 1)) + u")";
    auto copy = ReadCopy(fetched.cachePath, wide);
    if (!copy)
        return;
    copy->SetPathName(fetched.cachePath);
    copy->SetTitle(title);
    CTableDoc* doc = Show(std::move(copy));
    if (!doc)
        return;
    m_instrumentCopies[doc] = InstrumentCopy{m_session.State().cacheGeneration, name, area, hash, size};
    if (sameName > 0 && m_pWindows)
        m_pWindows->ShowStatus(ToQString(FormatString(IDS_COPY_DIFFERS, {wide})));
}

bool CDocManager::SaveDocument(CTableDoc& doc, bool saveAs)
{
    fs::path path = doc.GetPathName();
    // The cache is emptied at every directory read: a table of the
    // instrument is saved to a file of the user's choice.
    if (saveAs || path.empty() || IsInstrumentCopy(doc))
    {
        const auto partial = m_offeredNames.find(&doc);
        QString name = ToQString(partial != m_offeredNames.end() ? partial->second : doc.GetTitle());
        if (!name.contains(u'.'))
            name += DocString(IDR_TABLETYPE, kFilterExt);
        // The dialog starts in the table's own folder; a table with no file
        // of its own starts where the last one was saved, or else opened,
        // not wherever the last file dialog happened to be.
        const fs::path& folder = !m_lastSaveFolder.empty() ? m_lastSaveFolder : m_lastOpenFolder;
        if (!path.empty() && !IsInstrumentCopy(doc))
            name = FromFsPath(path);
        else if (!folder.empty())
            name = FromFsPath(folder / ToFsPath(name));
        QStringList files{name};
        // .txt goes on a bare name; the .dat tables are shown too.
        if (!Prompts().PromptForFileName(Owner(), false, AppString(IDS_SAVE_AS_TITLE),
                                         AppString(IDS_TABLE_FILTER),
                                         OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, files))
            return false;
        QString chosen = files.front();
        if (QFileInfo(chosen).suffix().isEmpty())
        {
            chosen += DocString(IDR_TABLETYPE, kFilterExt);
            // The dialog asked about the name without it, if at all.
            if (QFileInfo::exists(chosen) &&
                ShowFormattedMessage(Owner(), IDS_REPLACE_FILE,
                                     MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                                     {ToU16(chosen)}) != IDYES)
                return false;
        }
        path = ToFsPath(chosen);
        // Two tables on one file: whichever is saved last would silently
        // take the other's place.
        if (CTableDoc* other = FindDocument(path); other && other != &doc)
        {
            ShowFormattedMessage(Owner(), IDS_FILE_OPEN_ELSEWHERE, MB_OK | MB_ICONWARNING,
                                 {ToU16(chosen)});
            return false;
        }
        if (!WriteTableFile(doc, path, Owner()))
            return false;
        m_lastSaveFolder = Normal(path).parent_path();
        // From now on the table is that file.
        m_instrumentCopies.erase(&doc);
        m_offeredNames.erase(&doc);
        AddRecentFile(chosen);
        if (m_pWindows)
            m_pWindows->Retitle(doc);
        return true;
    }
    if (!WriteTableFile(doc, path, Owner()))
        return false;
    m_lastSaveFolder = Normal(path).parent_path();
    return true;
}

bool CDocManager::SaveModified(CTableDoc& doc)
{
    if (!doc.IsModified())
        return true;
    const int answer = ShowFormattedMessage(Owner(), IDS_ASK_TO_SAVE,
                                            MB_YESNOCANCEL | MB_ICONWARNING, {doc.GetTitle()});
    if (answer == IDCANCEL)
        return false;
    if (answer == IDYES)
        return SaveDocument(doc, false);
    return true;
}

bool CDocManager::SaveAllModified()
{
    std::vector<CTableDoc*> modified;
    for (CTableDoc* doc : Documents())
        if (doc->IsModified())
            modified.push_back(doc);
    if (modified.size() < 2)
        return modified.empty() || SaveModified(*modified.front());
    // Several: one question with the list, as office programs ask.
    QStringList titles;
    for (const CTableDoc* doc : modified)
        titles << ToQString(doc->GetTitle());
    std::vector<bool> chosen(modified.size(), true);
    const int answer = Prompts().ChooseTablesToSave(Owner(), titles, chosen);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDNO)
        return true;
    for (std::size_t i = 0; i < modified.size(); ++i)
        // A save cancelled or failed keeps the program open; what was saved stays saved.
        if (chosen[i] && !SaveDocument(*modified[i], false))
            return false;
    return true;
}

bool CDocManager::CloseDocument(CTableDoc& doc)
{
    if (!SaveModified(doc))
        return false;
    // Saved or declined: no more questions while its windows go.
    doc.SetModifiedFlag(false);
    if (m_pWindows && m_pWindows->Count(doc) > 0)
        m_pWindows->Close(doc, false);
    else
        RemoveDocument(doc);
    return true;
}

void CDocManager::CloseAllDocuments()
{
    for (CTableDoc* doc : Documents())
    {
        doc->SetModifiedFlag(false);
        if (m_pWindows && m_pWindows->Count(*doc) > 0)
            m_pWindows->Close(*doc, true);
        else
            RemoveDocument(*doc);
    }
}

bool CDocManager::CanCloseWindow(CTableDoc& doc)
{
    // The last window of a table closes the table.
    if (m_pWindows && m_pWindows->Count(doc) > 1)
        return true;
    return SaveModified(doc);
}

void CDocManager::OnWindowClosed(CTableDoc& doc)
{
    if (!m_pWindows || m_pWindows->Count(doc) == 0)
        RemoveDocument(doc);
    else
        m_pWindows->Retitle(doc);
}

void CDocManager::RemoveDocument(const CTableDoc& doc)
{
    m_instrumentCopies.erase(&doc);
    m_partialCopies.erase(&doc);
    m_offeredNames.erase(&doc);
    std::erase_if(m_documents, [&](const auto& d) { return d.get() == &doc; });
}

} // namespace marvex
