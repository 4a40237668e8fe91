#include "FileManagerHost.h"

#include "AppStrings.h"
#include "Prompts.h"
#include "Resource.h"
#include "instrument/FileManager.h"
#include "ui/FileList.h"
#include "ui/FileProgressDlg.h"

#include <QStatusBar>

namespace marvex
{

CFileManagerHost::CFileManagerHost(CFileManager& fileManager, QWidget& mainWindow,
                                   CFileList& fileList, CFileProgressDlg& progress,
                                   QStatusBar& statusBar, char16_t decimalSeparator,
                                   std::function<bool()> pump)
    : m_fileManager(fileManager), m_mainWindow(mainWindow), m_fileList(fileList),
      m_progress(progress), m_statusBar(statusBar), m_chDecimalSeparator(decimalSeparator),
      m_pump(std::move(pump))
{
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
    m_statusBar.showMessage(ToQString(text));
    // A long listing or transfer keeps the loop busy; show it now.
    m_statusBar.repaint();
}

void CFileManagerHost::BeginProgress(unsigned titleId, std::u16string_view name,
                                     std::uint32_t lineCount)
{
    m_bTransferring = true;
    m_progress.CreateModeless(&m_mainWindow);
    m_progress.Start(titleId, ToQString(name), lineCount);
}

bool CFileManagerHost::IsCancelled()
{
    // A cancel belongs to the transfer it stopped; a directory listing asks
    // too, and must not see an old one.
    return m_bTransferring && m_progress.IsCancelled();
}

void CFileManagerHost::SetPosition(std::uint32_t line)
{
    m_progress.SetPosition(line);
}

void CFileManagerHost::EndProgress()
{
    m_progress.DestroyWindow();
    m_bTransferring = false;
}

void CFileManagerHost::PumpWaitingMessages()
{
    if (m_pump)
        m_pump();
}

bool CFileManagerHost::EditLinkSettings(LinkSettings& settings)
{
    CFileManager& fm = m_fileManager;
    return Prompts().EditLinkSettings(&m_mainWindow, settings,
                                      [&fm]() -> std::optional<LinkStatistics> {
                                          if (!fm.IsConnected())
                                              return std::nullopt;
                                          LinkStatistics stats;
                                          fm.GetLink().GetStatistics(stats);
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
