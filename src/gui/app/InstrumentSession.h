#pragma once

#include "instrument/FileManager.h"
#include "task/BackgroundJob.h"

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace marvex
{

// What the windows know of the instrument, read on the GUI thread only;
// brought up to date when a job ends.
struct SessionState
{
    bool connected = false;
    bool busy = false;
    StorageArea area = StorageArea::InternalMemory;
    ListingResult listing = ListingResult::NotRead;
    unsigned cacheGeneration = 0;
    std::filesystem::path cacheDir;
};

// The windows' side of the session: the file manager's user interface, and
// where a job is, as typed events on the GUI thread in the order the job
// said them (a transfer's lines, a backup's files and listings alike).
class ISessionUi : public IFileManagerUi
{
public:
    virtual void OnProgress(const JobProgress& event) = 0;
    // The job has ended or was put away: what it said of where it was is
    // over, before the windows hear that it has ended.
    virtual void OnJobEnded() {}
};

// The one owner of the file manager and of the job that talks to the
// instrument. One job at a time runs beside the windows, so that a silent
// line never stops them; its progress and messages reach the windows as
// queued calls, and Cancel ends it within a few tens of milliseconds (the
// link's waits watch the job's cancel flag).
class CInstrumentSession final : public QObject
{
    Q_OBJECT

public:
    using Job = std::function<void(CFileManager&)>;
    // A job that says where it is beyond what the file manager says.
    using ReportingJob = std::function<void(CFileManager&, const CJobControl&)>;
    using Done = std::function<void()>;

    explicit CInstrumentSession(QObject* parent = nullptr);
    // Cancels a running job and waits for it.
    ~CInstrumentSession() override;

    // The windows' side; null while there are no windows. Calls made by a
    // job are passed on queued.
    void SetUi(ISessionUi* ui);
    void SetDecimalSeparator(char16_t separator) { m_chDecimal = separator; }

    // For use while no job runs (the settings, the listing, questions asked
    // before a job); a job owns it while it runs.
    CFileManager& FileManager();
    const CFileManager& FileManager() const { return m_fileManager; }
    const SessionState& State() const { return m_state; }
    bool IsBusy() const { return m_state.busy; }

    // Runs job on the worker. titleId names it in the progress dialog that
    // shows when it takes longer than kBusyDialogDelay; done runs on this
    // thread after it, then the messages the job left are shown. False when
    // another job runs.
    bool Start(unsigned titleId, Job job, Done done = {});
    bool Start(unsigned titleId, ReportingJob job, Done done = {});
    void Cancel();
    // Whether the job running or last run was cancelled.
    bool WasCancelled() const { return m_job.WasCancelled(); }
    // Messages of the job that has just ended; taken, they are not shown.
    std::vector<std::pair<MessageKind, std::u16string>> TakeMessages();
    // For a job: what it has said so far is not for the user (it will say
    // it better when it ends).
    void DropJobMessages();
    // Cancels a running job and waits until it has ended (for closing).
    void CancelAndWait();
    // The storage area whose files are listed now.
    void SetArea(StorageArea area) { m_state.area = area; }
    // Reads the state again after the file manager was used directly.
    void RefreshState();
    // The cache path of an instrument file of the current listing.
    std::filesystem::path CachePath(std::string_view name) const;

    static constexpr int kBusyDialogDelay = 500; // ms

signals:
    // A job started or ended; the windows update their commands.
    void busyChanged(bool busy);
    // A job has ended and what followed it is done.
    void finished();
    // The job is still running after kBusyDialogDelay.
    void showBusy(unsigned titleId);

private:
    class CSessionUi;
    void OnJobDone();
    // The job is over: the windows' view of it ends.
    void EndJob();

    CFileManager m_fileManager;
    std::unique_ptr<CSessionUi> m_pSessionUi;
    ISessionUi* m_pGuiUi = nullptr;
    CBackgroundJob m_job;
    std::mutex m_messagesLock;
    std::vector<std::pair<MessageKind, std::u16string>> m_messages;
    // Those of the job that has just ended, shown after its done.
    std::vector<std::pair<MessageKind, std::u16string>> m_endedMessages;
    SessionState m_state;
    unsigned m_nTitleId = 0;
    // What the running job does on this thread when it ends.
    Done m_done;
    QTimer m_busyTimer;
    char16_t m_chDecimal = u'.';
};

} // namespace marvex
