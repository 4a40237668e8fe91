/*
 * Connects the file manager's requests to the main window's widgets: the file list, the status
 * line, the progress dialog and the message boxes. OnProgress is the hub. A Listing event sets
 * m_bShowListing, which decides whether list and message updates reach the widgets. A File event
 * stores the current file of a job that copies several. Begin opens or reuses the modeless dialog,
 * Position moves it, and End closes it once the session is no longer busy. OnJobEnded clears the
 * stored file and reopens the gate, so it has to run after each job for the next job's list to
 * show.
 */
#include "FileManagerHost.h"

#include "AppStrings.h"
#include "InstrumentSession.h"
#include "Prompts.h"
#include "Resource.h"
#include "ui/FileList.h"
#include "ui/FileProgressDlg.h"

#include <QLabel>
#include <QStatusBar>

namespace marvex
{

CFileManagerHost::CFileManagerHost(CInstrumentSession& session, QWidget& mainWindow,
                                   CFileList& fileList, CFileProgressDlg& progress,
                                   QStatusBar& statusBar, QLabel& restingText,
                                   char16_t decimalSeparator)
    : m_session(session), m_mainWindow(mainWindow), m_fileList(fileList), m_progress(progress),
      m_statusBar(statusBar), m_restingText(restingText), m_chDecimalSeparator(decimalSeparator)
{
    // The dialog formats numbers with the same separator the host hands out through
    // DecimalSeparator, set once here.
    m_progress.SetDecimalSeparator(decimalSeparator);
}

void CFileManagerHost::DeleteAllItems()
{
    // While a job lists an area other than the user's, list changes are dropped; the gate follows
    // the last Listing event.
    if (m_bShowListing)
        m_fileList.DeleteAllItems();
}

void CFileManagerHost::AddFileItem(const InstrumentDirEntry& entry)
{
    if (m_bShowListing)
        m_fileList.AddFileItem(entry);
}

void CFileManagerHost::SetMessageText(std::u16string_view text)
{
    // Same gate as the list, so the status line's summary always matches what the list shows.
    if (m_bShowListing)
        SetRestingText(ToQString(text));
}

void CFileManagerHost::SetRestingText(const QString& text)
{
    // Clearing the temporary message first lets the label underneath show; a menu prompt left in
    // place would hide it.
    m_statusBar.clearMessage();
    m_restingText.setText(text);
}

void CFileManagerHost::ShowDialog()
{
    // An open dialog is reused, so the second file of a job keeps the window the first one opened.
    if (!m_progress.isVisible())
        m_progress.CreateModeless(&m_mainWindow);
}

void CFileManagerHost::OnProgress(const JobProgress& event)
{
    switch (event.kind)
    {
    case JobProgress::Kind::Listing:
        // The list stays on the user's area while a job reads the other one.
        m_bShowListing = event.area == static_cast<int>(m_session.State().area);
        return;
    // A copy is kept; the following Begin and Position events read its title, name, before and
    // total.
    case JobProgress::Kind::File: m_file = event; return;
    case JobProgress::Kind::Begin: BeginTransfer(event); return;
    case JobProgress::Kind::Position:
        // With a file stored, the position counts from the lines of the files before it: before
        // 1200 and done 50 give 1250. Without one, it is just done.
        m_progress.SetPosition(
            static_cast<std::uint32_t>((m_file ? m_file->before : 0) + event.done));
        return;
    case JobProgress::Kind::End:
        // Several files in one job share the dialog; it goes when the job ends.
        if (!m_session.IsBusy())
            m_progress.DestroyWindow();
        return;
    }
}

void CFileManagerHost::BeginTransfer(const JobProgress& event)
{
    ShowDialog();
    // A file of several: the dialog counts the lines of them all.
    const JobProgress& shown = m_file ? *m_file : event;
    // For a file of several, the dialog gets the job's title, this file's name and the total over
    // all files, then jumps to the lines already done, so the bar keeps growing instead of
    // restarting for each file.
    m_progress.Start(shown.title, shown.name, static_cast<std::uint32_t>(shown.total));
    if (m_file)
        m_progress.SetPosition(static_cast<std::uint32_t>(m_file->before));
}

void CFileManagerHost::OnJobEnded()
{
    // Reset so a later single-file job is not offset by the previous job's before.
    m_file.reset();
    m_bShowListing = true;
}

void CFileManagerHost::ShowBusy(unsigned titleId)
{
    // A dialog already showing a transfer keeps its content; a busy job does not take it over.
    if (m_progress.isVisible())
        return;
    ShowDialog();
    m_progress.StartBusy(AppString(titleId));
}

void CFileManagerHost::EndBusy()
{
    if (m_progress.isVisible())
        m_progress.DestroyWindow();
}

bool CFileManagerHost::EditLinkSettings(LinkSettings& settings)
{
    CInstrumentSession& session = m_session;
    // The sheet gets a callback for link statistics that returns nothing while a job runs or while
    // there is no connection. The session is captured by reference through a local, so the
    // callback must not outlive the session.
    return Prompts().EditLinkSettings(&m_mainWindow, settings,
                                      [&session]() -> std::optional<LinkStatistics> {
                                          // Counters move only while a job runs.
                                          if (session.IsBusy() || !session.State().connected)
                                              return std::nullopt;
                                          LinkStatistics stats;
                                          session.FileManager().GetLink().GetStatistics(stats);
                                          return stats;
                                      });
}

void CFileManagerHost::ShowMessage(MessageKind kind, std::u16string_view text)
{
    Prompts().MessageBox(&m_mainWindow, ToQString(text),
                         MB_OK | (kind == MessageKind::Error ? MB_ICONERROR : MB_ICONWARNING));
}

bool CFileManagerHost::AskYesNo(unsigned questionId, std::span<const MessageArg> inserts,
                                bool defaultYes)
{
    const QString text = ToQString(FormatMessageText(ToU16(AppString(questionId)), inserts));
    // MB_DEFBUTTON2 makes No the default button when defaultYes is false.
    const unsigned style = MB_YESNO | MB_ICONQUESTION | (defaultYes ? 0u : MB_DEFBUTTON2);
    // Only IDYES gives true; any other result of the box counts as no.
    return Prompts().MessageBox(&m_mainWindow, text, style) == IDYES;
}

} // namespace marvex
