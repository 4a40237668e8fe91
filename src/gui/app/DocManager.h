#pragma once

#include "table/TableDoc.h"

#include <QString>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

class QWidget;

namespace marvex
{

class CChildFrame;
class CFileManager;
class CMainFrame;
class CRecentFileList;

// Reads a table from its file; on failure tells the user why. The one place
// that knows how the core reports a failed read.
bool ReadTableFile(CTableDoc& doc, const std::filesystem::path& path, QWidget* owner);
// Writes a table to its file, telling the user when it cannot.
bool WriteTableFile(CTableDoc& doc, const std::filesystem::path& path, QWidget* owner);

// The open tables and their windows: new, open (disk files and instrument
// paths through the file manager's cache), save, close, the recently used
// files. One document type, the data table.
class CDocManager
{
public:
    CDocManager(CFileManager& fileManager, CRecentFileList& recentFiles,
                char16_t decimalSeparator);
    ~CDocManager();
    CDocManager(const CDocManager&) = delete;
    CDocManager& operator=(const CDocManager&) = delete;

    void SetMainFrame(CMainFrame* frame) { m_pMainFrame = frame; }

    // A new empty table titled "Таблица" and the next number.
    CTableDoc* OpenNewDocument();
    // A table file, or an instrument path (fetched into the cache first). A
    // table already open gets its window activated. Null when nothing opened.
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
    CTableDoc* OpenInstrumentFile(const std::string& name);
    void RemoveDocument(const CTableDoc& doc);
    QWidget* Owner() const;

    CFileManager& m_fileManager;
    CRecentFileList& m_recentFiles;
    CMainFrame* m_pMainFrame = nullptr;
    std::vector<std::unique_ptr<CTableDoc>> m_documents;
    std::vector<CChildFrame*> m_frames;
    unsigned m_nUntitledCount = 0;
    // Tables opened from the instrument, with the cache generation their
    // copy was taken in.
    std::map<const CTableDoc*, unsigned> m_instrumentCopies;
    char16_t m_chDecimal;
};

} // namespace marvex
