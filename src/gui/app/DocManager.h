#pragma once

#include "link/InstrumentLink.h"
#include "table/TableDoc.h"
#include "ui/PointsDlg.h"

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

class CChildFrame;
class CInstrumentSession;
class CMainFrame;
class CRecentFileList;

// Reads a table from its file; on failure tells the user why. The one place
// that knows how the core reports a failed read.
// shownAs names the table in what is said, when the file's own name is not
// the one the user knows (a part kept of a download).
bool ReadTableFile(CTableDoc& doc, const std::filesystem::path& path, QWidget* owner,
                   const std::filesystem::path& shownAs = {});
// Writes a table to its file, telling the user when it cannot.
bool WriteTableFile(CTableDoc& doc, const std::filesystem::path& path, QWidget* owner);

// The open tables and their windows: new, open (disk files and instrument
// paths through the file manager's cache), save, close, the recently used
// files. One document type, the data table.
class CDocManager
{
public:
    CDocManager(CInstrumentSession& session, CRecentFileList& recentFiles,
                char16_t decimalSeparator);
    ~CDocManager();
    CDocManager(const CDocManager&) = delete;
    CDocManager& operator=(const CDocManager&) = delete;

    void SetMainFrame(CMainFrame* frame) { m_pMainFrame = frame; }

    // A new empty table titled "Таблица" and the next number.
    CTableDoc* OpenNewDocument();
    // A table made elsewhere (points imported) in a window of its own: it
    // counts as changed, and its first save offers offeredName. Null when no
    // window could be made.
    CTableDoc* AdoptDocument(std::unique_ptr<CTableDoc> doc, std::u16string title,
                             std::u16string offeredName);
    // What the last export or import of points chose, offered again.
    PointsChoice& LastPointsChoice(bool import) { return import ? m_lastImport : m_lastExport; }
    // A table file, or an instrument path (fetched into the cache first, by
    // a job of the session: its window comes when the job has ended, and null
    // is returned). A table already open gets its window activated. Null
    // when nothing opened.
    CTableDoc* OpenDocumentFile(const QString& path, bool addToRecent = true);
    // The table already open for a path: a disk path as it stands, an
    // instrument path by the path of its cached copy. Null when none is.
    CTableDoc* MatchDocType(const QString& path) const;
    // Saves to the table's file, or asks for one when it has none or lives
    // in the instrument cache.
    bool SaveDocument(CTableDoc& doc, bool saveAs);
    // Asks whether to save a modified table; false when the user cancels.
    bool SaveModified(CTableDoc& doc);
    bool SaveAllModified();
    // Closes the table's windows, asking first when it is modified.
    bool CloseDocument(CTableDoc& doc);
    void CloseAllDocuments();
    // Another window on the same table.
    CChildFrame* CreateNewWindow(CTableDoc& doc);

    // Called by the frames.
    bool CanCloseFrame(CChildFrame& frame);
    void OnFrameDestroyed(CChildFrame& frame);

    std::vector<CTableDoc*> Documents() const;
    std::vector<CChildFrame*> FramesOf(const CTableDoc& doc) const;
    // Whether the table lives in the instrument cache (opened from the instrument).
    bool IsInstrumentCopy(const CTableDoc& doc) const;
    void UpdateFrameTitles(const CTableDoc& doc);

private:
    CChildFrame* CreateFrame(CTableDoc& doc);
    // The table of a disk file (tables of the instrument are not).
    CTableDoc* FindDocument(const std::filesystem::path& path) const;
    void Activate(const CTableDoc& doc);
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
    CTableDoc* OpenCopy(const std::filesystem::path& path, const std::u16string& title,
                        const std::u16string& name);
    void RemoveDocument(const CTableDoc& doc);
    QWidget* Owner() const;

    CInstrumentSession& m_session;
    CRecentFileList& m_recentFiles;
    CMainFrame* m_pMainFrame = nullptr;
    std::vector<std::unique_ptr<CTableDoc>> m_documents;
    std::vector<CChildFrame*> m_frames;
    unsigned m_nUntitledCount = 0;
    // Tables opened from the instrument.
    std::map<const CTableDoc*, InstrumentCopy> m_instrumentCopies;
    // Tables whose title is not the name to offer when they are first saved
    // (what arrived of a download that broke off, points imported).
    std::map<const CTableDoc*, std::u16string> m_offeredNames;
    // Instrument files asked for together are fetched one after another.
    std::deque<std::string> m_pendingFetches;
    bool m_bFetching = false;
    char16_t m_chDecimal;
    PointsChoice m_lastExport;
    PointsChoice m_lastImport;
};

} // namespace marvex
