#pragma once

#include "instrument/FileManagerUi.h"

#include <QPointer>

#include <functional>

class QStatusBar;
class QWidget;

namespace marvex
{

class CFileList;
class CFileProgressDlg;
class CFileManager;

// What the file manager asks of the desktop, answered by the main frame's
// panes: the file list, the status bar, the progress dialog, the settings
// sheet and the message boxes.
class CFileManagerHost final : public IFileManagerUi
{
public:
    CFileManagerHost(CFileManager& fileManager, QWidget& mainWindow, CFileList& fileList,
                     CFileProgressDlg& progress, QStatusBar& statusBar, char16_t decimalSeparator,
                     std::function<bool()> pump);

    void DeleteAllItems() override;
    void AddFileItem(const InstrumentDirEntry& entry) override;
    void SetMessageText(std::u16string_view text) override;

    void BeginProgress(unsigned titleId, std::u16string_view name,
                       std::uint32_t lineCount) override;
    bool IsCancelled() override;
    void SetPosition(std::uint32_t line) override;
    void EndProgress() override;
    void PumpWaitingMessages() override;

    bool EditLinkSettings(LinkSettings& settings) override;
    void ShowMessage(MessageKind kind, std::u16string_view text) override;
    bool AskYesNo(unsigned questionId, std::span<const MessageArg> inserts,
                  bool defaultYes) override;
    char16_t DecimalSeparator() override { return m_chDecimalSeparator; }

    // A transfer is running: the progress dialog is up.
    bool IsTransferring() const { return m_bTransferring; }

private:
    CFileManager& m_fileManager;
    QWidget& m_mainWindow;
    CFileList& m_fileList;
    CFileProgressDlg& m_progress;
    QStatusBar& m_statusBar;
    char16_t m_chDecimalSeparator = u'.';
    std::function<bool()> m_pump;
    bool m_bTransferring = false;
};

} // namespace marvex
