#pragma once

#include "InstrumentSession.h"

#include <QString>

#include <optional>

class QLabel;
class QStatusBar;
class QWidget;

namespace marvex
{

class CFileList;
class CFileProgressDlg;

// What the file manager asks of the desktop, answered on the GUI thread by
// the main frame's panes: the file list, the status line, the progress
// dialog, the settings sheet and the message boxes.
class CFileManagerHost final : public ISessionUi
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

    // One dialog for any job: a transfer's lines, or a backup's files with
    // the lines of them all; a listing of an area not shown stays out of
    // the list.
    void OnProgress(const JobProgress& event) override;
    void OnJobEnded() override;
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
    void BeginTransfer(const JobProgress& event);

    CInstrumentSession& m_session;
    QWidget& m_mainWindow;
    CFileList& m_fileList;
    CFileProgressDlg& m_progress;
    QStatusBar& m_statusBar;
    QLabel& m_restingText;
    char16_t m_chDecimalSeparator = u'.';
    // The job's file under way, when it copies several as one.
    std::optional<JobProgress> m_file;
    bool m_bShowListing = true;
};

} // namespace marvex
