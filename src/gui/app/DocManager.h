#pragma once

#include "RecentFileList.h"
#include "link/InstrumentLink.h"
#include "table/TableDoc.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

class QWidget;

namespace marvex
{

class CAppSettings;
class CInstrumentSession;

// Reads a table from its file; on failure tells the user why. The one place
// that knows how the core reports a failed read.
// shownAs names the table in what is said, when the file's own name is not
// the one the user knows (a part kept of a download).
bool ReadTableFile(CTableDoc& doc, const std::filesystem::path& path, QWidget* owner,
                   const std::filesystem::path& shownAs = {});
// Writes a table to its file, telling the user when it cannot.
bool WriteTableFile(CTableDoc& doc, const std::filesystem::path& path, QWidget* owner);

// The windows tables are shown in, as the tables' owner sees them. Each
// table has one window or more; a window closed by the user asks the owner
// first (CanCloseWindow) and tells it when it has gone (OnWindowClosed).
class ITableWindows
{
public:
    virtual ~ITableWindows() = default;

    // A new window on the table, made current; false when none could be made.
    virtual bool Open(CTableDoc& doc) = 0;
    // Makes the table's first window the current one.
    virtual void Activate(const CTableDoc& doc) = 0;
    // The table's title (or a document's state) has changed.
    virtual void Retitle(const CTableDoc& doc) = 0;
    // Closes the table's windows without a question: at the next turn of
    // the event loop (a command of the window itself may be running), or
    // now, at the end of the run.
    virtual void Close(const CTableDoc& doc, bool now) = 0;
    virtual int Count(const CTableDoc& doc) const = 0;
    // The window that messages about tables belong to.
    virtual QWidget* Owner() const = 0;
    // A line in the status bar.
    virtual void ShowStatus(const QString& text) = 0;
};

// The open tables: new, open (disk files and instrument paths through the
// file manager's cache), adopt, save, close, the recently used files and the
// copies of instrument files. One document type, the data table. It knows
// the windows only through ITableWindows.
class CDocManager
{
public:
    CDocManager(CInstrumentSession& session, CAppSettings& settings);
    ~CDocManager();
    CDocManager(const CDocManager&) = delete;
    CDocManager& operator=(const CDocManager&) = delete;

    // The windows come after the tables and go before them; null while
    // there are none (no table can then be shown).
    void SetWindows(ITableWindows* windows) { m_pWindows = windows; }

    // A new empty table titled "Таблица" and the next number.
    CTableDoc* OpenNewDocument();
    // A table made elsewhere (points imported) in a window of its own: it
    // counts as changed, and its first save offers offeredName. Null when no
    // window could be made.
    CTableDoc* AdoptDocument(std::unique_ptr<CTableDoc> doc, std::u16string title,
                             std::u16string offeredName);
    // A table file, or an instrument path (fetched into the cache first, by
    // a job of the session: its window comes when the job has ended, and null
    // is returned). A table already open gets its window activated. Null
    // when nothing opened.
    CTableDoc* OpenDocumentFile(const QString& path, bool addToRecent = true);
    // The recently used file at index; one that cannot be opened leaves the list.
    CTableDoc* OpenRecentFile(int index);
    const CRecentFileList& RecentFiles() const { return m_recentFiles; }
    // The table already open for a path: a disk path as it stands, an
    // instrument path by the path of its cached copy. Null when none is.
    CTableDoc* MatchDocType(const QString& path) const;
    // Saves to the table's file, or asks for one when it has none or lives
    // in the instrument cache.
    bool SaveDocument(CTableDoc& doc, bool saveAs);
    // Asks whether to save a modified table; false when the user cancels.
    bool SaveModified(CTableDoc& doc);
    // Before the program ends: one changed table is asked about as on its
    // own close; several in one question that lists them. False when the
    // user cancels or a save did not happen.
    bool SaveAllModified();
    // Closes the table's windows, asking first when it is modified.
    bool CloseDocument(CTableDoc& doc);
    // Every table goes, without a question (the questions were asked).
    void CloseAllDocuments();

    // Called by the windows: whether this window of the table may close (the
    // last one closes the table), and that it has gone.
    bool CanCloseWindow(CTableDoc& doc);
    void OnWindowClosed(CTableDoc& doc);

    std::vector<CTableDoc*> Documents() const;
    // Whether the table lives in the instrument cache (opened from the instrument).
    bool IsInstrumentCopy(const CTableDoc& doc) const;

private:
    // Takes the table in and shows it; when no window can be made, says so
    // and drops it. Null then.
    CTableDoc* Show(std::unique_ptr<CTableDoc> doc);
    void AddRecentFile(const QString& path);
    // The table of a disk file (tables of the instrument are not).
    CTableDoc* FindDocument(const std::filesystem::path& path) const;
    // What a job fetched of an instrument file to be opened.
    struct FetchedCopy
    {
        std::filesystem::path cachePath;
        bool complete = false;
        bool cancelled = false;
        std::u16string error;
        std::filesystem::path partPath;
        std::uint32_t lines = 0;
        std::uint32_t total = 0;
        std::u16string partReason;
    };
    // Where a table of the instrument came from: the listing, the file and
    // what its copy held, so that a copy fetched again can be told apart.
    struct InstrumentCopy
    {
        unsigned generation = 0;
        std::string name;
        StorageArea area = StorageArea::InternalMemory;
        std::size_t hash = 0;
        std::uintmax_t size = 0;
    };
    void OpenInstrumentFile(const std::string& name);
    void FetchNextInstrumentFile();
    void OnInstrumentFileFetched(const std::string& name, const FetchedCopy& fetched);
    std::unique_ptr<CTableDoc> ReadCopy(const std::filesystem::path& path,
                                        const std::u16string& name);
    void RemoveDocument(const CTableDoc& doc);
    QWidget* Owner() const;

    CInstrumentSession& m_session;
    CAppSettings& m_settings;
    ITableWindows* m_pWindows = nullptr;
    CRecentFileList m_recentFiles;
    std::vector<std::unique_ptr<CTableDoc>> m_documents;
    unsigned m_nUntitledCount = 0;
    // Where a table was last saved and last opened from disk in this run:
    // where Save As starts for a table without a file of its own.
    std::filesystem::path m_lastSaveFolder;
    std::filesystem::path m_lastOpenFolder;
    // Tables opened from the instrument.
    std::map<const CTableDoc*, InstrumentCopy> m_instrumentCopies;
    // Tables of what arrived of a download that broke off, and the revision
    // they had when it arrived.
    struct PartialCopy
    {
        std::string name;
        StorageArea area = StorageArea::InternalMemory;
        std::uint64_t revision = 0;
    };
    std::map<const CTableDoc*, PartialCopy> m_partialCopies;
    // Tables whose title is not the name to offer when they are first saved
    // (what arrived of a download that broke off, points imported).
    std::map<const CTableDoc*, std::u16string> m_offeredNames;
    // Instrument files asked for together are fetched one after another.
    std::deque<std::string> m_pendingFetches;
    bool m_bFetching = false;
};

} // namespace marvex
