#pragma once

#include "CmdTarget.h"
#include "link/InstrumentLink.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace marvex
{

class CFileList;
class CFileManagerHost;
class CInstrumentSession;
struct BackupReport;

// The instrument commands of the menus and the toolbar: connect, refresh,
// storage area, download, upload, delete, back up all, link settings. Each asks its
// questions first, then runs as one job of the session, and says how it
// ended when the job is over.
class CInstrumentCommands final : public CCmdTarget
{
public:
    CInstrumentCommands(CInstrumentSession& session, CFileManagerHost& host, CFileList& fileList,
                        QWidget& mainWindow, std::function<void(StorageArea)> showArea);
    ~CInstrumentCommands() override;

    void OnLinkConnect();
    void OnLinkRefresh();
    void OnStorage(StorageArea area);
    void OnFileDownload();
    void OnFileUpload();
    void OnFileDelete();
    void OnLinkBackup();
    void OnLinkSettings();

private:
    // The backup has ended: the program's own view of the exchange again,
    // the box that says where the copy is, and the user's area listed.
    void AfterBackup(const BackupReport& report, StorageArea area);
    void OnUpdateLinkConnect(CCmdUI& cmdUI) const;
    void OnUpdateNeedsLink(CCmdUI& cmdUI) const;
    void OnUpdateNeedsSelection(CCmdUI& cmdUI) const;
    // After a job that listed the directory: a listing that failed is told,
    // never shown as an empty memory, and a device that is gone disconnects.
    void AfterListing(bool tellFailure);
    // The status line, and a box when asked, say why the list is not shown.
    void TellListingFailed(bool box);
    void Disconnect();
    std::u16string Decode(const std::string& name) const;

    CInstrumentSession& m_session;
    CFileManagerHost& m_host;
    CFileList& m_fileList;
    QWidget& m_mainWindow;
    std::function<void(StorageArea)> m_showArea;
};

} // namespace marvex
