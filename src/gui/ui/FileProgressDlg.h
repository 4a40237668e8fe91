#pragma once

#include "instrument/SizeText.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace marvex
{

class CTransferAnimation;

// The small window of a running exchange with the instrument: the file, the
// lines done, a percentage bar, the speed and time left, a looping clip and
// Cancel. Cancel and Escape only ask for the end (cancelRequested); whoever
// runs the exchange closes the dialog when it has ended. The main window is
// disabled while it is up.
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
    // An exchange with no lines to count (connecting, listing): a running bar.
    void StartBusy(const QString& title);
    // The user's decimal separator for the speed.
    void SetDecimalSeparator(char16_t separator) { m_chDecimal = separator; }
    // Records only; the timer shows it.
    bool SetPosition(std::uint32_t line);
    bool IsCancelled() const { return m_bCancelled; }
    // Enables the main window again, also after a cancel, and hides the dialog.
    void DestroyWindow();

    // The timer's work: shows the recorded position.
    void UpdateProgress();

    QString NameText() const;
    QString LineText() const;
    QString RateText() const;
    int ProgressValue() const;
    QPushButton* CancelButton() const { return m_pCancel; }
    CTransferAnimation* Animation() const { return m_pAnimation; }
    bool IsUpdateTimerActive() const { return m_timer.isActive(); }

signals:
    void cancelRequested();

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
    QLabel* m_pRate = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QPushButton* m_pCancel = nullptr;
    QTimer m_timer;
    QPointer<QWidget> m_pMainWindow;
    // Where the focus was in the main window before it was disabled.
    QPointer<QWidget> m_pFocusBefore;
    TransferProgress m_progress;
    CTransferRate m_rate;
    QElapsedTimer m_clock;
    bool m_bCancelled = false;
    bool m_bBusy = false;
    char16_t m_chDecimal = u'.';
};

} // namespace marvex
