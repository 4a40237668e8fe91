/*
 * Wires the instrument menu and toolbar commands to jobs on the session. Each handler asks its
 * questions first, then calls m_session.Start with a title, a work lambda that gets the file
 * manager, and a completion lambda. Results pass from the work to the completion through shared
 * pointers captured by both lambdas. Completions report through AfterListing and
 * TellListingFailed, which write the status line and, when asked, show a box. Update handlers
 * enable a command only while no job is running, and for most of them only while the link is up.
 */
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

// The status text for a job the user cancelled.
QString CancelledText()
{
    return ToQString(LoadString(IDS_CANCELLED_BY_USER));
}

// Lines of a backup's box beyond these are counted, not shown.
constexpr std::size_t kBackupBoxLines = 15;

// Where a backup is, told by the job like any other progress: the area being
// listed (the list stays on the user's), and file i of n with the lines of
// all files before it. Lives on the job's thread.
class CBackupReporter final : public IBackupProgress
{
public:
    // Holds the job control by reference, so it must not outlive the job that passes it in.
    CBackupReporter(const CJobControl& job, char16_t decimalSeparator)
        : m_job(job), m_chDecimal(decimalSeparator)
    {
    }

    void OnListing(StorageArea area) override
    {
        // A Listing event lets the host keep the list on the user's area while the backup reads
        // another one.
        JobProgress event;
        event.kind = JobProgress::Kind::Listing;
        event.area = static_cast<int>(area);
        m_job.Report(event);
    }
    void OnFile(const BackupFileProgress& file) override
    {
        // A File event carries the lines before and the total, so the dialog counts across all of
        // the backup's files.
        JobProgress event;
        event.kind = JobProgress::Kind::File;
        event.title = IDS_BACKUP_TITLE;
        event.name = ToQString(BackupProgressName(file, m_chDecimal));
        event.index = file.index;
        event.count = file.count;
        event.before = file.linesBefore;
        event.total = file.linesTotal;
        m_job.Report(event);
    }
    // The job's cancel, which the link hears too.
    bool IsCancelled() override { return m_job.IsCancelled(); }

private:
    const CJobControl& m_job;
    char16_t m_chDecimal;
};

} // namespace

CInstrumentCommands::CInstrumentCommands(CInstrumentSession& session, CFileManagerHost& host,
                                         CFileList& fileList, QWidget& mainWindow,
                                         std::function<void(StorageArea)> showArea)
    : m_session(session), m_host(host), m_fileList(fileList), m_mainWindow(mainWindow),
      m_showArea(std::move(showArea))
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
    // Settings only need no job running, so they can be edited while disconnected.
    OnUpdate(ID_LINK_SETTINGS, [this](CCmdUI& ui) { ui.Enable(!m_session.IsBusy()); });
    // These need the link up and no job running.
    for (const unsigned id :
         {ID_LINK_REFRESH, ID_STORAGE_MEMORY, ID_STORAGE_CARD, ID_FILE_UPLOAD, ID_LINK_BACKUP})
        OnUpdate(id, [this](CCmdUI& ui) { OnUpdateNeedsLink(ui); });
    // Download and delete also need at least one file selected in the list.
    for (const unsigned id : {ID_FILE_DOWNLOAD, ID_FILE_DELETE})
        OnUpdate(id, [this](CCmdUI& ui) { OnUpdateNeedsSelection(ui); });
}

CInstrumentCommands::~CInstrumentCommands() = default;

std::u16string CInstrumentCommands::Decode(const std::string& name) const
{
    // Instrument file names are bytes; they are decoded with the file manager's text locale.
    return m_session.FileManager().GetTextLocale().Decode(name);
}

void CInstrumentCommands::Disconnect()
{
    // The order matters: clear and disable the list, close the link, refresh the state so
    // connected reads false, then put up the idle text.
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
    // The same command both opens and closes the link.
    if (m_session.State().connected)
    {
        Disconnect();
        return;
    }
    CFileManager& fm = m_session.FileManager();
    LinkSettings settings;
    fm.GetLink().GetSettings(settings);
    // With no port set, the settings sheet opens first; a port still empty after it ends the
    // command with an error box.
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
    // The work sets this flag and the completion reads it; the shared pointer keeps it alive for
    // both lambdas.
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
                // An empty reason gives the plain message; otherwise the message and the reason
                // are formatted together.
                QString text = reason.empty()
                                   ? AppString(IDS_CANNOT_OPEN_LINK)
                                   : FormatAppString(IDS_LINK_REASON,
                                                     {LoadString(IDS_CANNOT_OPEN_LINK), reason});
                // The port line is added only when the link's error failed and names an object.
                if (!error.Ok() && !error.object.empty())
                    text += u'\n' + FormatAppString(IDS_PORT_LINE, {FromUtf8(error.object)});
                ShowErrorMessage(&m_mainWindow, text, error);
                return;
            }
            // On success the user's area is internal memory, matching the storage the work
            // selected.
            m_session.SetArea(StorageArea::InternalMemory);
            m_showArea(StorageArea::InternalMemory);
            m_fileList.EnableList(true);
            // True: a listing that failed after the connection gets a box as well as the status
            // line.
            AfterListing(true);
        });
}

void CInstrumentCommands::AfterListing(bool tellFailure)
{
    const SessionState& state = m_session.State();
    // Without a link nothing is said; Disconnect has already set its own text.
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

// The status line always gets the failure; a box follows only when box is true.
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
    // Reads the directory again and reports the result, with a box on failure.
    m_session.Start(IDS_LISTING_TITLE, [](CFileManager& fm) { fm.ReadDirectory(); },
                    [this] { AfterListing(true); });
}

void CInstrumentCommands::OnStorage(StorageArea area)
{
    // Shared between the work, which sets it, and the completion, which reads it.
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
    // When the job does not start, the area shown is reset to the session's.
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
    // One file gets a save-as dialog with its decoded name; several get a folder, and each file
    // keeps its own name in it.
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
            // An existing file is replaced only on Yes, with No as the default; any other answer
            // skips that file.
            if (QFileInfo::exists(target) &&
                ShowFormattedMessage(&m_mainWindow, IDS_REPLACE_FILE,
                                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                                     {ToU16(QDir::toNativeSeparators(target))}) != IDYES)
                continue;
            downloads.push_back({name, ToFsPath(target)});
        }
    }
    // If every file was declined, no job starts.
    if (downloads.empty())
        return;
    m_session.Start(
        IDS_DOWNLOAD_TITLE,
        [downloads](CFileManager& fm) {
        for (const Download& download : downloads)
        {
            // Each file is fetched to its target, and the handle is released at once.
            CFileHandle handle = fm.FetchFile(download.name, &download.target, nullptr);
            fm.ReleaseFile(handle);
            // Cancel stops the whole download, not just this file.
            if (fm.GetLastTransferResult() == TransferResult::Cancelled)
                break;
        }
        },
        [this] {
        // A cancel before anything arrived has no box; the status line
        // tells it from a download that went through.
        if (m_session.FileManager().GetLastTransferResult() == TransferResult::Cancelled)
            m_host.SetRestingText(CancelledText());
    });
}

void CInstrumentCommands::OnFileUpload()
{
    if (m_session.IsBusy())
        return;
    QStringList files;
    if (!Prompts().PromptForFileName(
            &m_mainWindow, true, AppString(IDS_UPLOAD_FILES_TITLE), AppString(IDS_TABLE_FILTER),
            OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, files))
        return;
    // The file manager asks here, before anything is sent, whether to
    // replace a file or send one the block protocol cannot carry whole.
    std::vector<UploadPlan> plans;
    // A file whose plan returns false is left out of the upload.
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
    // With one file the question names it; with several a general question is asked. No is the
    // default either way.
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
                // A cancel request stops the loop; files removed before it are not put back.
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
    // The user's area is taken now, so it can be restored after the backup.
    const StorageArea area = m_session.State().area;
    BackupRequest request;
    request.parent = ToFsPath(folder);
    request.userArea = area;
    // The work fills the report and the completion reads it; both hold the shared pointer.
    auto report = std::make_shared<BackupReport>();
    // A raw pointer to the session is captured by value; the session must outlive the job.
    CInstrumentSession* session = &m_session;
    const char16_t decimal = m_host.DecimalSeparator();
    auto backup = [request, report, session, decimal](CFileManager& fm, const CJobControl& job) {
        // The reporter lives on the work's stack for the whole backup.
        CBackupReporter reporter(job, decimal);
        *report = BackupInstrument(fm, request, &reporter);
        // The report says it all again, file by file, in one box.
        session->DropJobMessages();
    };
    m_session.Start(IDS_BACKUP_TITLE, std::move(backup),
                    [this, report, area] { AfterBackup(*report, area); });
}

void CInstrumentCommands::AfterBackup(const BackupReport& report, StorageArea area)
{
    // The user's area is set in the session and in the view before the box is shown.
    m_session.SetArea(area);
    m_showArea(area);
    QString text = ToQString(report.Summary());
    // Failures come first, then notes.
    std::vector<std::u16string> lines = report.failures;
    lines.insert(lines.end(), report.notes.begin(), report.notes.end());
    if (!lines.empty())
        text += u'\n';
    // At most kBackupBoxLines lines go in the box: with 20, the first 15 are shown and a last line
    // counts the other 5.
    for (std::size_t i = 0; i < lines.size() && i < kBackupBoxLines; ++i)
        text += u'\n' + ToQString(lines[i]);
    if (lines.size() > kBackupBoxLines)
        text += u'\n' + FormatAppString(IDS_BACKUP_MORE_LINES,
                                         {static_cast<unsigned long long>(lines.size() -
                                                                          kBackupBoxLines)});
    // No folder gives the error icon, success with no notes gives information, and anything else
    // gives a warning.
    const unsigned icon = report.folder.empty()                          ? MB_ICONERROR
                          : report.Succeeded() && report.notes.empty() ? MB_ICONINFORMATION
                                                                        : MB_ICONWARNING;
    Prompts().MessageBox(&m_mainWindow, text, MB_OK | icon);
    // If the area was restored or the link is gone, only the listing result is reported, without a
    // box.
    if (report.areaRestored || !m_session.State().connected)
    {
        AfterListing(false);
        return;
    }
    // Cut short, the backup left the instrument on whichever area it was
    // reading: the user's area is selected and listed anew.
    m_fileList.DeleteAllItems();
    // Otherwise the user's area is selected and listed again through OnStorage, which reports
    // failures itself.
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
    // The check mark shows that the link is up, and the command is disabled while a job runs.
    cmdUI.SetCheck(m_session.State().connected);
}

void CInstrumentCommands::OnUpdateNeedsLink(CCmdUI& cmdUI) const
{
    cmdUI.Enable(m_session.State().connected && !m_session.IsBusy());
}

void CInstrumentCommands::OnUpdateNeedsSelection(CCmdUI& cmdUI) const
{
    // Needs the link up, no job running and at least one file selected.
    cmdUI.Enable(m_session.State().connected && !m_session.IsBusy() &&
                 m_fileList.GetSelectedCount() > 0);
}

} // namespace marvex
