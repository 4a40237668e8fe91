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
    m_progress.SetDecimalSeparator(decimalSeparator);
}

void CFileManagerHost::DeleteAllItems()
{
    m_fileList.DeleteAllItems();
}

void CFileManagerHost::AddFileItem(const InstrumentDirEntry& entry)
{
    m_fileList.AddFileItem(entry);
}

void CFileManagerHost::SetMessageText(std::u16string_view text)
{
    SetRestingText(ToQString(text));
}

void CFileManagerHost::SetRestingText(const QString& text)
{
    m_statusBar.clearMessage();
    m_restingText.setText(text);
}

void CFileManagerHost::ShowDialog()
{
    if (!m_progress.isVisible())
        m_progress.CreateModeless(&m_mainWindow);
}

void CFileManagerHost::BeginProgress(unsigned titleId, std::u16string_view name,
                                     std::uint32_t lineCount)
{
    ShowDialog();
    m_progress.Start(titleId, ToQString(name), lineCount);
}

void CFileManagerHost::SetPosition(std::uint32_t line)
{
    m_progress.SetPosition(line);
}

void CFileManagerHost::EndProgress()
{
    // Several files in one job share the dialog; it goes when the job ends.
    if (!m_session.IsBusy())
        m_progress.DestroyWindow();
}

void CFileManagerHost::ShowBusy(unsigned titleId)
{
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
    const unsigned style = MB_YESNO | MB_ICONQUESTION | (defaultYes ? 0u : MB_DEFBUTTON2);
    return Prompts().MessageBox(&m_mainWindow, text, style) == IDYES;
}

} // namespace marvex
