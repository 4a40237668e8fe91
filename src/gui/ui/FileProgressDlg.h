#pragma once

#include "instrument/SizeText.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace marvex
{

class CTransferAnimation;

// The small window of a running transfer: the file, the lines done, a
// percentage bar, a looping clip and Cancel. The transfer loop polls
// IsCancelled between blocks; the main window is disabled while it exists.
class CFileProgressDlg : public QDialog
{
    Q_OBJECT

public:
    // How often the shown position catches up with SetPosition.
    static constexpr int kUpdateInterval = 250; // ms

    explicit CFileProgressDlg(QWidget* parent = nullptr);
    ~CFileProgressDlg() override;

    // Disables mainWindow (the dialog stays usable) and shows the dialog
    // centred over it.
    void CreateModeless(QWidget* mainWindow);
    // titleId: IDS_DOWNLOAD_TITLE or IDS_UPLOAD_TITLE.
    void Start(unsigned titleId, const QString& name, std::uint32_t lineCount);
    // Records only; the timer shows it.
    bool SetPosition(std::uint32_t line);
    bool IsCancelled() const { return m_bCancelled; }
    // Enables the main window again, also after a cancel, and hides the dialog.
    void DestroyWindow();

    // The timer's work: shows the recorded position.
    void UpdateProgress();

    QString NameText() const;
    QString LineText() const;
    int ProgressValue() const;
    QPushButton* CancelButton() const { return m_pCancel; }
    CTransferAnimation* Animation() const { return m_pAnimation; }
    bool IsUpdateTimerActive() const { return m_timer.isActive(); }

public slots:
    // Escape and the Cancel button: only the flag; the transfer closes us.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static QString FormatName(const QString& name);
    void OnCancel();

    CTransferAnimation* m_pAnimation = nullptr;
    QLabel* m_pName = nullptr;
    QLabel* m_pLine = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QPushButton* m_pCancel = nullptr;
    QTimer m_timer;
    QPointer<QWidget> m_pMainWindow;
    TransferProgress m_progress;
    bool m_bCancelled = false;
};

} // namespace marvex
