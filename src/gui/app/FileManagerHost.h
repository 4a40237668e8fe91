#pragma once

#include "instrument/FileManagerUi.h"

#include <QString>

class QLabel;
class QStatusBar;
class QWidget;

namespace marvex
{

class CFileList;
class CFileProgressDlg;
class CInstrumentSession;

// What the file manager asks of the desktop, answered on the GUI thread by
// the main frame's panes: the file list, the status line, the progress
// dialog, the settings sheet and the message boxes.
class CFileManagerHost final : public IFileManagerUi
{
public:
    CFileManagerHost(CInstrumentSession& session, QWidget& mainWindow, CFileList& fileList,
                     CFileProgressDlg& progress, QStatusBar& statusBar, QLabel& restingText,
                     char16_t decimalSeparator);

    void DeleteAllItems() override;
    void AddFileItem(const InstrumentDirEntry& entry) override;
    // What the list shows (the summary, or why there is none) stays in the
    // status line until the next one; a menu's prompt only covers it.
    void SetMessageText(std::u16string_view text) override;
    void SetRestingText(const QString& text);

    void BeginProgress(unsigned titleId, std::u16string_view name,
                       std::uint32_t lineCount) override;
    void SetPosition(std::uint32_t line) override;
    void EndProgress() override;
    // A job with no lines to count that takes long: the dialog, with Cancel.
    void ShowBusy(unsigned titleId);
    // The job has ended: no dialog stays up.
    void EndBusy();

    bool EditLinkSettings(LinkSettings& settings) override;
    void ShowMessage(MessageKind kind, std::u16string_view text) override;
    bool AskYesNo(unsigned questionId, std::span<const MessageArg> inserts,
                  bool defaultYes) override;
    char16_t DecimalSeparator() override { return m_chDecimalSeparator; }

private:
    void ShowDialog();

    CInstrumentSession& m_session;
    QWidget& m_mainWindow;
    CFileList& m_fileList;
    CFileProgressDlg& m_progress;
    QStatusBar& m_statusBar;
    QLabel& m_restingText;
    char16_t m_chDecimalSeparator = u'.';
};

} // namespace marvex
