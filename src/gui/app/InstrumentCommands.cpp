#include "InstrumentCommands.h"

#include "AppStrings.h"
#include "FileManagerHost.h"
#include "InstrumentSession.h"
#include "Prompts.h"
#include "Resource.h"
#include "base/TextCodec.h"
#include "instrument/InstrumentBackup.h"
#include "res/ErrorText.h"
#include "text/QtPath.h"
#include "ui/FileList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <memory>

namespace marvex
{
namespace fs = std::filesystem;

namespace
{

QString CancelledText()
{
    return ToQString(LoadString(IDS_CANCELLED_BY_USER));
}

// Lines of a backup's box beyond these are counted, not shown.
constexpr std::size_t kBackupBoxLines = 15;

} // namespace

// The windows' side of the exchange while a backup runs, in the host's place:
// one progress for the whole copy (file i of n, the lines of all files), and
// the file list left on the user's area while the other one is read. The
// backup tells it where it is from the worker; that news reaches the GUI
// thread queued, in order with what the file manager says.
class CInstrumentCommands::CBackupUi final : public IFileManagerUi, public IBackupProgress
{
public:
    CBackupUi(CInstrumentSession& session, CFileManagerHost& host, QWidget& mainWindow)
        : m_session(session), m_host(host), m_mainWindow(mainWindow)
    {
    }

    void Begin(StorageArea userArea)
    {
        m_userArea = userArea;
        m_bShowListing = true;
        m_file = {};
        m_name.clear();
    }

    // The worker's side.
    void OnListing(StorageArea area) override
    {
        Queue([this, area] { m_bShowListing = area == m_userArea; });
    }
    void OnFile(const BackupFileProgress& file) override
    {
        Queue([this, file] {
            m_file = file;
            m_name = BackupProgressName(file, m_host.DecimalSeparator());
        });
    }
    // Both sides: the session's cancel, which the link hears too.
    bool IsCancelled() override { return m_session.WasCancelled(); }

    // The GUI thread's side.
    void DeleteAllItems() override
    {
        if (m_bShowListing)
            m_host.DeleteAllItems();
    }
    void AddFileItem(const InstrumentDirEntry& entry) override
    {
        if (m_bShowListing)
            m_host.AddFileItem(entry);
    }
    void SetMessageText(std::u16string_view text) override
    {
        if (m_bShowListing)
            m_host.SetMessageText(text);
    }
    void BeginProgress(unsigned, std::u16string_view, std::uint32_t) override
    {
        m_host.BeginProgress(IDS_BACKUP_TITLE, m_name, m_file.linesTotal);
        m_host.SetPosition(m_file.linesBefore);
    }
    void SetPosition(std::uint32_t line) override { m_host.SetPosition(m_file.linesBefore + line); }
    // The dialog stays up until the job has ended.
    void EndProgress() override {}
    bool EditLinkSettings(LinkSettings& settings) override { return m_host.EditLinkSettings(settings); }
    void ShowMessage(MessageKind kind, std::u16string_view text) override
    {
        m_host.ShowMessage(kind, text);
    }
    bool AskYesNo(unsigned questionId, std::span<const MessageArg> inserts, bool defaultYes) override
    {
        return m_host.AskYesNo(questionId, inserts, defaultYes);
    }
    char16_t DecimalSeparator() override { return m_host.DecimalSeparator(); }

private:
    void Queue(std::function<void()> call)
    {
        QMetaObject::invokeMethod(&m_mainWindow, std::move(call), Qt::QueuedConnection);
    }

    CInstrumentSession& m_session;
    CFileManagerHost& m_host;
    QWidget& m_mainWindow;
    StorageArea m_userArea = StorageArea::InternalMemory;
    bool m_bShowListing = true;
    BackupFileProgress m_file;
    std::u16string m_name;
};

CInstrumentCommands::CInstrumentCommands(CInstrumentSession& session, CFileManagerHost& host,
                                         CFileList& fileList, QWidget& mainWindow,
                                         std::function<void(StorageArea)> showArea)
    : m_session(session), m_host(host), m_fileList(fileList), m_mainWindow(mainWindow),
      m_showArea(std::move(showArea)),
      m_pBackupUi(std::make_unique<CBackupUi>(session, host, mainWindow))
{
    OnCommand(ID_LINK_CONNECT, [this] { OnLinkConnect(); });
    OnCommand(ID_LINK_REFRESH, [this] { OnLinkRefresh(); });
    OnCommand(ID_STORAGE_MEMORY, [this] { OnStorage(StorageArea::InternalMemory); });
    OnCommand(ID_STORAGE_CARD, [this] { OnStorage(StorageArea::MemoryCard); });
    OnCommand(ID_FILE_DOWNLOAD, [this] { OnFileDownload(); });
    OnCommand(ID_FILE_UPLOAD, [this] { OnFileUpload(); });
    OnCommand(ID_FILE_DELETE, [this] { OnFileDelete(); });
    OnCommand(ID_LINK_BACKUP, [this] { OnLinkBackup(); });
    OnCommand(ID_LINK_SETTINGS, [this] { OnLinkSettings(); });
    OnUpdate(ID_LINK_CONNECT, [this](CCmdUI& ui) { OnUpdateLinkConnect(ui); });
    OnUpdate(ID_LINK_SETTINGS, [this](CCmdUI& ui) { ui.Enable(!m_session.IsBusy()); });
    for (const unsigned id :
         {ID_LINK_REFRESH, ID_STORAGE_MEMORY, ID_STORAGE_CARD, ID_FILE_UPLOAD, ID_LINK_BACKUP})
        OnUpdate(id, [this](CCmdUI& ui) { OnUpdateNeedsLink(ui); });
    for (const unsigned id : {ID_FILE_DOWNLOAD, ID_FILE_DELETE})
        OnUpdate(id, [this](CCmdUI& ui) { OnUpdateNeedsSelection(ui); });
}

CInstrumentCommands::~CInstrumentCommands() = default;

std::u16string CInstrumentCommands::Decode(const std::string& name) const
{
    return m_session.FileManager().GetTextLocale().Decode(name);
}

void CInstrumentCommands::Disconnect()
{
    m_fileList.DeleteAllItems();
    m_fileList.EnableList(false);
    m_session.FileManager().Disconnect();
    m_session.RefreshState();
    m_host.SetRestingText(AppString(IDS_IDLE_MESSAGE));
}

void CInstrumentCommands::OnLinkConnect()
{
    if (m_session.IsBusy())
        return;
    if (m_session.State().connected)
    {
        Disconnect();
        return;
    }
    CFileManager& fm = m_session.FileManager();
    LinkSettings settings;
    fm.GetLink().GetSettings(settings);
    if (settings.portName.empty())
    {
        // The sheet first; closed without a port, there is nothing to open.
        fm.EditLinkSettings();
        fm.GetLink().GetSettings(settings);
        if (settings.portName.empty())
        {
            Prompts().MessageBox(&m_mainWindow, ToQString(LoadString(IDS_NO_PORT_CHOSEN)),
                                 MB_OK | MB_ICONERROR);
            return;
        }
    }
    m_host.SetRestingText(AppString(IDS_OPENING_LINK));
    auto opened = std::make_shared<bool>(false);
    m_session.Start(
        IDS_CONNECT_TITLE,
        [opened](CFileManager& fm) {
            *opened = fm.Connect() && fm.SelectStorage(StorageArea::InternalMemory);
            if (*opened)
                fm.ReadDirectory();
        },
        [this, opened] {
            CFileManager& fm = m_session.FileManager();
            if (!*opened)
            {
                // Why it failed goes with the message, so the user knows what
                // to mend; the system's details go under "details".
                const std::u16string reason = fm.GetLastErrorText();
                const Error error = fm.GetLink().GetLastError();
                Disconnect();
                if (m_session.WasCancelled())
                {
                    m_host.SetRestingText(CancelledText());
                    return;
                }
                QString text = reason.empty()
                                   ? AppString(IDS_CANNOT_OPEN_LINK)
                                   : FormatAppString(IDS_LINK_REASON,
                                                     {LoadString(IDS_CANNOT_OPEN_LINK), reason});
                if (!error.Ok() && !error.object.empty())
                    text += u'\n' + FormatAppString(IDS_PORT_LINE, {FromUtf8(error.object)});
                ShowErrorMessage(&m_mainWindow, text, error);
                return;
            }
            m_session.SetArea(StorageArea::InternalMemory);
            m_showArea(StorageArea::InternalMemory);
            m_fileList.EnableList(true);
            AfterListing(true);
        });
}

void CInstrumentCommands::AfterListing(bool tellFailure)
{
    const SessionState& state = m_session.State();
    if (!state.connected)
        return;
    if (state.listing == ListingResult::Cancelled)
    {
        m_host.SetRestingText(CancelledText());
        return;
    }
    if (state.listing == ListingResult::Failed)
        TellListingFailed(tellFailure);
}

void CInstrumentCommands::TellListingFailed(bool box)
{
    const Error error = m_session.FileManager().GetLink().GetLastError();
    const QString text = ToQString(FormatString(IDS_LISTING_FAILED, {ErrorReason(error)}));
    // A port that is gone will not answer again: the link is down, and the
    // toolbar says so.
    if (IsFatal(error.status))
        Disconnect();
    m_host.SetRestingText(text);
    if (box)
        ShowErrorMessage(&m_mainWindow, text, error);
}

void CInstrumentCommands::OnLinkRefresh()
{
    m_session.Start(IDS_LISTING_TITLE, [](CFileManager& fm) { fm.ReadDirectory(); },
                    [this] { AfterListing(true); });
}

void CInstrumentCommands::OnStorage(StorageArea area)
{
    auto selected = std::make_shared<bool>(false);
    const bool started = m_session.Start(
        IDS_SELECT_STORAGE_TITLE,
        [area, selected](CFileManager& fm) {
            *selected = fm.SelectStorage(area);
            if (*selected)
                fm.ReadDirectory();
        },
        [this, area, selected] {
            if (*selected)
            {
                m_session.SetArea(area);
                m_showArea(area);
                AfterListing(true);
                return;
            }
            // The list in hand may be of either area now: none is shown.
            m_showArea(m_session.State().area);
            m_fileList.DeleteAllItems();
            if (m_session.WasCancelled())
            {
                m_host.SetRestingText(CancelledText());
                return;
            }
            TellListingFailed(true);
        });
    if (!started)
        m_showArea(m_session.State().area);
}

void CInstrumentCommands::OnFileDownload()
{
    const std::vector<std::string> names = m_fileList.GetSelectedNames();
    if (names.empty() || m_session.IsBusy())
        return;
    struct Download
    {
        std::string name;
        fs::path target;
    };
    // Every question before the transfer starts.
    std::vector<Download> downloads;
    if (names.size() == 1)
    {
        QStringList files{ToQString(Decode(names.front()))};
        if (!Prompts().PromptForFileName(&m_mainWindow, false, AppString(IDS_SAVE_AS_TITLE),
                                         AppString(IDS_TABLE_FILTER),
                                         OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, files))
            return;
        downloads.push_back({names.front(), ToFsPath(files.front())});
    }
    else
    {
        QString folder;
        if (!Prompts().BrowseForFolder(&m_mainWindow, PromptText(ID_FILE_DOWNLOAD), folder))
            return;
        for (const std::string& name : names)
        {
            const QString target = QDir(folder).filePath(ToQString(Decode(name)));
            if (QFileInfo::exists(target) &&
                ShowFormattedMessage(&m_mainWindow, IDS_REPLACE_FILE,
                                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                                     {ToU16(QDir::toNativeSeparators(target))}) != IDYES)
                continue;
            downloads.push_back({name, ToFsPath(target)});
        }
    }
    if (downloads.empty())
        return;
    m_session.Start(IDS_DOWNLOAD_TITLE, [downloads](CFileManager& fm) {
        for (const Download& download : downloads)
        {
            CFileHandle handle = fm.FetchFile(download.name, &download.target, nullptr);
            fm.ReleaseFile(handle);
            // Cancel stops the whole download, not just this file.
            if (fm.GetLastTransferResult() == TransferResult::Cancelled)
                break;
        }
    });
}

void CInstrumentCommands::OnFileUpload()
{
    if (m_session.IsBusy())
        return;
    QStringList files;
    if (!Prompts().PromptForFileName(&m_mainWindow, true, AppString(IDS_OPEN_TITLE),
                                     AppString(IDS_TABLE_FILTER),
                                     OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
                                     files))
        return;
    // The file manager asks here, before anything is sent, whether to
    // replace a file or send one the block protocol cannot carry whole.
    std::vector<UploadPlan> plans;
    for (const QString& file : files)
    {
        UploadPlan plan;
        if (m_session.FileManager().PlanUpload(ToU16(QFileInfo(file).fileName()), ToFsPath(file),
                                               plan))
            plans.push_back(std::move(plan));
    }
    if (plans.empty())
        return;
    m_session.Start(
        IDS_UPLOAD_TITLE,
        [plans](CFileManager& fm) {
            for (const UploadPlan& plan : plans)
            {
                fm.RunUpload(plan);
                if (fm.GetLastTransferResult() == TransferResult::Cancelled)
                    break;
            }
        },
        [this] {
            // Cut short, the upload did not read the list back: read it now,
            // so the user sees what the instrument kept.
            if (m_session.WasCancelled() && m_session.State().connected)
            {
                OnLinkRefresh();
                return;
            }
            // The upload has said what went wrong with the list it reads back.
            AfterListing(false);
        });
}

void CInstrumentCommands::OnFileDelete()
{
    const std::vector<std::string> names = m_fileList.GetSelectedNames();
    if (names.empty() || m_session.IsBusy())
        return;
    const unsigned style = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
    const int answer =
        names.size() == 1
            ? ShowFormattedMessage(&m_mainWindow, IDS_DELETE_FILE, style, {Decode(names.front())})
            : ShowFormattedMessage(&m_mainWindow, IDS_DELETE_FILES, style);
    if (answer != IDYES)
        return;
    m_session.Start(
        IDS_DELETE_TITLE,
        [names](CFileManager& fm) {
            for (const std::string& name : names)
            {
                fm.RemoveFile(name);
                if (fm.GetLink().CancelRequested())
                    break;
            }
        },
        [this] { AfterListing(true); });
}

void CInstrumentCommands::OnLinkBackup()
{
    if (m_session.IsBusy() || !m_session.State().connected)
        return;
    QString folder;
    if (!Prompts().BrowseForFolder(&m_mainWindow, AppString(IDS_BACKUP_FOLDER_TITLE), folder))
        return;
    const StorageArea area = m_session.State().area;
    BackupRequest request;
    request.parent = ToFsPath(folder);
    request.userArea = area;
    auto report = std::make_shared<BackupReport>();
    CBackupUi* ui = m_pBackupUi.get();
    CInstrumentSession* session = &m_session;
    ui->Begin(area);
    m_session.SetUi(ui);
    const bool started = m_session.Start(
        IDS_BACKUP_TITLE,
        [request, report, ui, session](CFileManager& fm) {
            *report = BackupInstrument(fm, request, ui);
            // The report says it all again, file by file, in one box.
            session->DropJobMessages();
        },
        [this, report, area] { AfterBackup(*report, area); });
    if (!started)
        m_session.SetUi(&m_host);
}

void CInstrumentCommands::AfterBackup(const BackupReport& report, StorageArea area)
{
    m_session.SetUi(&m_host);
    m_session.SetArea(area);
    m_showArea(area);
    QString text = ToQString(report.Summary());
    std::vector<std::u16string> lines = report.failures;
    lines.insert(lines.end(), report.notes.begin(), report.notes.end());
    if (!lines.empty())
        text += u'\n';
    for (std::size_t i = 0; i < lines.size() && i < kBackupBoxLines; ++i)
        text += u'\n' + ToQString(lines[i]);
    if (lines.size() > kBackupBoxLines)
        text += u'\n' + FormatAppString(IDS_BACKUP_MORE_LINES,
                                         {static_cast<unsigned long long>(lines.size() -
                                                                          kBackupBoxLines)});
    const unsigned icon = report.folder.empty()                          ? MB_ICONERROR
                          : report.Succeeded() && report.notes.empty() ? MB_ICONINFORMATION
                                                                        : MB_ICONWARNING;
    Prompts().MessageBox(&m_mainWindow, text, MB_OK | icon);
    if (report.areaRestored || !m_session.State().connected)
    {
        AfterListing(false);
        return;
    }
    // Cut short, the backup left the instrument on whichever area it was
    // reading: the user's area is selected and listed anew.
    m_fileList.DeleteAllItems();
    OnStorage(area);
}

void CInstrumentCommands::OnLinkSettings()
{
    if (!m_session.IsBusy())
        m_session.FileManager().EditLinkSettings();
}

void CInstrumentCommands::OnUpdateLinkConnect(CCmdUI& cmdUI) const
{
    cmdUI.Enable(!m_session.IsBusy());
    cmdUI.SetCheck(m_session.State().connected);
}

void CInstrumentCommands::OnUpdateNeedsLink(CCmdUI& cmdUI) const
{
    cmdUI.Enable(m_session.State().connected && !m_session.IsBusy());
}

void CInstrumentCommands::OnUpdateNeedsSelection(CCmdUI& cmdUI) const
{
    cmdUI.Enable(m_session.State().connected && !m_session.IsBusy() &&
                 m_fileList.GetSelectedCount() > 0);
}

} // namespace marvex
