#pragma once

#include "link/ConnectionDoctor.h"
#include "link/InstrumentLink.h"
#include "link/PortDiscovery.h"
#include "task/BackgroundJob.h"

#include <QAbstractSpinBox>
#include <QDialog>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace marvex
{

// A line edit with up-down arrows over a number range. Unlike a spin box it
// lets any text be typed, so that the sheet can say what is wrong with it;
// the arrows step from the number shown and stop at the ends.
class CUpDownEdit : public QAbstractSpinBox
{
    Q_OBJECT

public:
    CUpDownEdit(int minimum, int maximum, QWidget* parent = nullptr);

    QLineEdit* Edit() const { return lineEdit(); }
    void SetValue(int value);
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private:
    // The position the arrows step from: the number shown, brought into the
    // range, or the last position when the text is no number.
    int Position() const;

    int m_nMinimum = 0;
    int m_nMaximum = 0;
    int m_nPos = 0;
};

// The link settings: port, speed and retries on "Общие", with "Проверить"
// to find out what stands in the way of a connection; the link's live
// counters on "Статистика". OK and Cancel.
class CLinkSettingsSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr unsigned kMaxRetries = 20;
    static constexpr int kStatisticsInterval = 500; // ms
    static constexpr int kStatisticsCount = 6;

    // Gives nullopt while the link is down.
    using StatisticsSource = std::function<std::optional<LinkStatistics>()>;
    // Shows a validation message over the sheet: the creator's way of
    // asking the user, which tests answer.
    using ShowMessage = std::function<void(QWidget* sheet, const QString& text)>;
    // Runs the checks; called on a thread of its own, never the GUI's.
    using DoctorRunner = std::function<DoctorResult(const DoctorRequest& request)>;

    CLinkSettingsSheet(const LinkSettings& settings, std::vector<PortInfo> ports,
                       StatisticsSource statistics, ShowMessage showMessage,
                       QWidget* parent = nullptr);
    ~CLinkSettingsSheet() override;

    // The values the sheet was closed with by OK; the given ones until then.
    LinkSettings Settings() const { return m_settings; }

    // nullptr: the real checks of the port chosen in the sheet.
    static void SetDoctorRunner(DoctorRunner runner);

    QTabWidget* Tabs() const { return m_pTabs; }
    QComboBox* PortCombo() const { return m_pPortCombo; }
    QComboBox* SpeedCombo() const { return m_pSpeedCombo; }
    CUpDownEdit* RetriesEdit() const { return m_pRetries; }
    QPushButton* CheckButton() const { return m_pCheckButton; }
    QPlainTextEdit* FindingsView() const { return m_pFindings; }
    QLabel* StatisticsValue(int index) const { return m_statValues.at(index); }
    bool IsStatisticsTimerActive() const { return m_statTimer.isActive(); }
    // The timer's work: shows the counters, or keeps the last ones.
    void UpdateStatistics();

    // The extra text of a port in the drop-down: what it is and whether it
    // can be opened now.
    static QString PortDetails(const PortInfo& port);

public slots:
    void accept() override;
    void done(int result) override;

private:
    struct Invalid
    {
        QString message;
        QWidget* field = nullptr;
    };

    QWidget* CreateSetupPage(const LinkSettings& settings, const std::vector<PortInfo>& ports);
    QWidget* CreateStatisticsPage();
    void FillPorts(const std::vector<PortInfo>& ports);
    void SelectPort(const std::string& name);
    // Reads the setup page into settings, or says what is wrong.
    std::optional<Invalid> ReadSetupPage(LinkSettings& settings) const;
    void Reject(const Invalid& invalid);
    void OnTabChanged(int index);
    void ShowStatistics(const LinkStatistics& stats);
    // "Проверить": the checks run beside the window, which stays usable.
    void OnCheck();
    void ShowFindings(const DoctorResult& result);

    LinkSettings m_settings;
    StatisticsSource m_statistics;
    ShowMessage m_showMessage;
    QTabWidget* m_pTabs = nullptr;
    QComboBox* m_pPortCombo = nullptr;
    QComboBox* m_pSpeedCombo = nullptr;
    CUpDownEdit* m_pRetries = nullptr;
    QPushButton* m_pCheckButton = nullptr;
    QPlainTextEdit* m_pFindings = nullptr;
    // Its waits watch the job's cancel flag: closing the sheet ends it soon.
    CBackgroundJob m_doctor;
    std::array<QLabel*, kStatisticsCount> m_statValues{};
    QTimer m_statTimer;
    int m_nCurrentPage = 0;
};

} // namespace marvex
