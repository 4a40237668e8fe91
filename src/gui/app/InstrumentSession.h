#pragma once

#include "instrument/FileManager.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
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

// The one owner of the file manager and of the thread that talks to the
// instrument. One job at a time runs on that thread, so that a silent line
// never stops the windows; its progress and messages reach the windows as
// queued calls, and Cancel ends it within a few tens of milliseconds.
class CInstrumentSession final : public QObject
{
    Q_OBJECT

public:
    using Job = std::function<void(CFileManager&)>;
    using Done = std::function<void()>;

    explicit CInstrumentSession(QObject* parent = nullptr);
    // Cancels a running job and waits for it.
    ~CInstrumentSession() override;

    // The windows' side of the file manager's user interface; null while
    // there are no windows. Calls made on the worker are passed on queued.
    void SetUi(IFileManagerUi* ui);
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
    void Cancel();
    // Whether the job running or last run was cancelled.
    bool WasCancelled() const { return m_cancel.load(); }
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
    void Post(std::function<void(IFileManagerUi&)> call);

    CFileManager m_fileManager;
    std::unique_ptr<CSessionUi> m_pSessionUi;
    IFileManagerUi* m_pGuiUi = nullptr;
    std::atomic<bool> m_cancel{false};
    std::thread m_worker;
    std::mutex m_messagesLock;
    std::vector<std::pair<MessageKind, std::u16string>> m_messages;
    // Those of the job that has just ended, shown after its done.
    std::vector<std::pair<MessageKind, std::u16string>> m_endedMessages;
    SessionState m_state;
    Done m_done;
    unsigned m_nTitleId = 0;
    QTimer m_busyTimer;
    char16_t m_chDecimal = u'.';
};

} // namespace marvex
