#include "InstrumentSession.h"

#include "text/QtText.h"

#include <QThread>

namespace marvex
{

// What the file manager says goes to the windows: at once when said on the
// GUI thread, queued through the job when said by a job. A job never waits
// for the windows, so that closing can always wait for the job: its
// messages are kept for when it has ended, and it asks nothing (questions
// come before a job). Transfers become the job's typed progress.
class CInstrumentSession::CSessionUi final : public IFileManagerUi
{
public:
    explicit CSessionUi(CInstrumentSession& session) : m_session(session) {}

    void DeleteAllItems() override
    {
        Forward([](IFileManagerUi& ui) { ui.DeleteAllItems(); });
    }
    void AddFileItem(const InstrumentDirEntry& entry) override
    {
        Forward([entry](IFileManagerUi& ui) { ui.AddFileItem(entry); });
    }
    void SetMessageText(std::u16string_view text) override
    {
        Forward([text = std::u16string(text)](IFileManagerUi& ui) { ui.SetMessageText(text); });
    }
    void BeginProgress(unsigned titleId, std::u16string_view name, std::uint32_t lineCount) override
    {
        // Kept for the positions: the file manager tells the count once.
        m_nLineCount = lineCount;
        JobProgress event;
        event.kind = JobProgress::Kind::Begin;
        event.title = titleId;
        event.name = ToQString(name);
        event.total = lineCount;
        Report(event);
    }
    bool IsCancelled() override { return m_session.m_job.WasCancelled(); }
    void SetPosition(std::uint32_t line) override
    {
        JobProgress event;
        event.kind = JobProgress::Kind::Position;
        event.done = line;
        event.total = m_nLineCount;
        Report(event);
    }
    void EndProgress() override
    {
        JobProgress event;
        event.kind = JobProgress::Kind::End;
        Report(event);
    }
    bool EditLinkSettings(LinkSettings& settings) override
    {
        IFileManagerUi* gui = OnGuiThread() ? m_session.m_pGuiUi : nullptr;
        return gui && gui->EditLinkSettings(settings);
    }
    void ShowMessage(MessageKind kind, std::u16string_view text) override
    {
        if (OnGuiThread())
        {
            if (m_session.m_pGuiUi)
                m_session.m_pGuiUi->ShowMessage(kind, text);
            return;
        }
        const std::lock_guard lock(m_session.m_messagesLock);
        m_session.m_messages.emplace_back(kind, std::u16string(text));
    }
    bool AskYesNo(unsigned questionId, std::span<const MessageArg> inserts, bool defaultYes) override
    {
        // A job is never asked anything; were it, the safe answer is no.
        IFileManagerUi* gui = OnGuiThread() ? m_session.m_pGuiUi : nullptr;
        return gui && gui->AskYesNo(questionId, inserts, defaultYes);
    }
    char16_t DecimalSeparator() override { return m_session.m_chDecimal; }

private:
    bool OnGuiThread() const { return QThread::currentThread() == m_session.thread(); }
    void Forward(std::function<void(IFileManagerUi&)> call)
    {
        if (!OnGuiThread())
        {
            CInstrumentSession& session = m_session;
            session.m_job.Control().Post([&session, call = std::move(call)] {
                if (session.m_pGuiUi)
                    call(*session.m_pGuiUi);
            });
        }
        else if (m_session.m_pGuiUi)
            call(*m_session.m_pGuiUi);
    }
    void Report(const JobProgress& event)
    {
        if (!OnGuiThread())
            m_session.m_job.Control().Report(event);
        else if (m_session.m_pGuiUi)
            m_session.m_pGuiUi->OnProgress(event);
    }

    CInstrumentSession& m_session;
    // Touched only by whoever holds the file manager: a job, or the GUI
    // thread while none runs.
    std::uint32_t m_nLineCount = 0;
};

CInstrumentSession::CInstrumentSession(QObject* parent)
    : QObject(parent), m_pSessionUi(std::make_unique<CSessionUi>(*this))
{
    m_fileManager.SetUi(m_pSessionUi.get());
    m_fileManager.GetLink().SetCancelFlag(m_job.CancelFlag());
    connect(&m_job, &CBackgroundJob::progress, this, [this](const JobProgress& event) {
        if (m_pGuiUi)
            m_pGuiUi->OnProgress(event);
    });
    m_busyTimer.setSingleShot(true);
    m_busyTimer.setInterval(kBusyDialogDelay);
    connect(&m_busyTimer, &QTimer::timeout, this, [this] {
        if (m_state.busy)
            emit showBusy(m_nTitleId);
    });
}

CInstrumentSession::~CInstrumentSession()
{
    CancelAndWait();
    m_fileManager.GetLink().SetCancelFlag(nullptr);
    m_fileManager.SetUi(nullptr);
}

void CInstrumentSession::SetUi(ISessionUi* ui)
{
    m_pGuiUi = ui;
}

CFileManager& CInstrumentSession::FileManager()
{
    Q_ASSERT(!m_job.IsRunning());
    return m_fileManager;
}

bool CInstrumentSession::Start(unsigned titleId, Job job, Done done)
{
    return Start(
        titleId, [job = std::move(job)](CFileManager& fm, const CJobControl&) { job(fm); },
        std::move(done));
}

bool CInstrumentSession::Start(unsigned titleId, ReportingJob job, Done done)
{
    if (m_state.busy || m_job.IsRunning())
        return false;
    {
        const std::lock_guard lock(m_messagesLock);
        m_messages.clear();
    }
    m_state.busy = true;
    m_nTitleId = titleId;
    m_done = std::move(done);
    const bool started = m_job.Start(
        [this, job = std::move(job)](CJobControl& control) { job(m_fileManager, control); },
        [this](bool) { OnJobDone(); });
    Q_ASSERT(started);
    m_busyTimer.start();
    emit busyChanged(true);
    return started;
}

void CInstrumentSession::Cancel()
{
    if (m_state.busy)
        m_job.Cancel();
}

std::vector<std::pair<MessageKind, std::u16string>> CInstrumentSession::TakeMessages()
{
    std::vector<std::pair<MessageKind, std::u16string>> messages = std::exchange(m_endedMessages, {});
    const std::lock_guard lock(m_messagesLock);
    messages.insert(messages.end(), m_messages.begin(), m_messages.end());
    m_messages.clear();
    return messages;
}

void CInstrumentSession::DropJobMessages()
{
    const std::lock_guard lock(m_messagesLock);
    m_messages.clear();
}

void CInstrumentSession::CancelAndWait()
{
    // What a job would have done next is for windows that are closing, also
    // when it has just ended and its end is still being handled: the job
    // drops its done with the rest of its news.
    const bool running = m_job.IsRunning();
    m_job.CancelAndWait();
    m_done = nullptr;
    TakeMessages();
    if (!running)
        return;
    EndJob();
    emit busyChanged(false);
}

void CInstrumentSession::EndJob()
{
    m_busyTimer.stop();
    m_state.busy = false;
    RefreshState();
    if (m_pGuiUi)
        m_pGuiUi->OnJobEnded();
}

void CInstrumentSession::OnJobDone()
{
    EndJob();
    // Kept apart before done runs: done may start the next job.
    {
        const std::lock_guard lock(m_messagesLock);
        m_endedMessages = std::exchange(m_messages, {});
    }
    emit busyChanged(false);
    // Taken only now: a window that closes on busyChanged drops it with
    // CancelAndWait, and done may start the next job.
    if (const Done done = std::exchange(m_done, nullptr))
        done();
    for (const auto& [kind, text] : std::exchange(m_endedMessages, {}))
        if (m_pGuiUi)
            m_pGuiUi->ShowMessage(kind, text);
    emit finished();
}

void CInstrumentSession::RefreshState()
{
    if (m_job.IsRunning())
        return;
    m_state.connected = m_fileManager.IsConnected();
    m_state.listing = m_fileManager.GetListingResult();
    m_state.cacheGeneration = m_fileManager.GetCacheGeneration();
    m_state.cacheDir = m_fileManager.GetCacheDir();
}

std::filesystem::path CInstrumentSession::CachePath(std::string_view name) const
{
    return m_state.cacheDir / ToUtf8(m_fileManager.GetTextLocale().Decode(name));
}

} // namespace marvex
