#include "InstrumentSession.h"

#include <QApplication>
#include <QThread>

namespace marvex
{

// What the file manager says goes to the windows: at once when said on the
// GUI thread, queued when said by a job. A job never waits for the windows,
// so that closing can always wait for the job: its messages are kept for
// when it has ended, and it asks nothing (questions come before a job).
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
        Forward([titleId, name = std::u16string(name), lineCount](IFileManagerUi& ui) {
            ui.BeginProgress(titleId, name, lineCount);
        });
    }
    bool IsCancelled() override { return m_session.m_cancel.load(); }
    void SetPosition(std::uint32_t line) override
    {
        Forward([line](IFileManagerUi& ui) { ui.SetPosition(line); });
    }
    void EndProgress() override
    {
        Forward([](IFileManagerUi& ui) { ui.EndProgress(); });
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
            m_session.Post(std::move(call));
        else if (m_session.m_pGuiUi)
            call(*m_session.m_pGuiUi);
    }

    CInstrumentSession& m_session;
};

CInstrumentSession::CInstrumentSession(QObject* parent)
    : QObject(parent), m_pSessionUi(std::make_unique<CSessionUi>(*this))
{
    m_fileManager.SetUi(m_pSessionUi.get());
    m_fileManager.GetLink().SetCancelFlag(&m_cancel);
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

void CInstrumentSession::SetUi(IFileManagerUi* ui)
{
    m_pGuiUi = ui;
}

CFileManager& CInstrumentSession::FileManager()
{
    Q_ASSERT(!m_worker.joinable());
    return m_fileManager;
}

void CInstrumentSession::Post(std::function<void(IFileManagerUi&)> call)
{
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call)] {
            if (m_pGuiUi)
                call(*m_pGuiUi);
        },
        Qt::QueuedConnection);
}

bool CInstrumentSession::Start(unsigned titleId, Job job, Done done)
{
    if (m_state.busy || m_worker.joinable())
        return false;
    m_cancel = false;
    {
        const std::lock_guard lock(m_messagesLock);
        m_messages.clear();
    }
    m_state.busy = true;
    m_done = std::move(done);
    m_nTitleId = titleId;
    m_busyTimer.start();
    emit busyChanged(true);
    m_worker = std::thread([this, job = std::move(job)] {
        job(m_fileManager);
        // Queued behind everything the job has posted.
        QMetaObject::invokeMethod(this, &CInstrumentSession::OnJobDone, Qt::QueuedConnection);
    });
    return true;
}

void CInstrumentSession::Cancel()
{
    if (m_state.busy)
        m_cancel = true;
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
    // when it has just ended and its end is still being handled.
    m_done = nullptr;
    if (!m_worker.joinable())
    {
        TakeMessages();
        return;
    }
    m_cancel = true;
    m_worker.join();
    TakeMessages();
    m_busyTimer.stop();
    m_state.busy = false;
    RefreshState();
    emit busyChanged(false);
}

void CInstrumentSession::OnJobDone()
{
    // Already put away by CancelAndWait.
    if (!m_worker.joinable())
        return;
    m_worker.join();
    m_busyTimer.stop();
    m_state.busy = false;
    RefreshState();
    // Kept apart before done runs: done may start the next job.
    {
        const std::lock_guard lock(m_messagesLock);
        m_endedMessages = std::exchange(m_messages, {});
    }
    emit busyChanged(false);
    if (Done done = std::exchange(m_done, nullptr))
        done();
    for (const auto& [kind, text] : std::exchange(m_endedMessages, {}))
        if (m_pGuiUi)
            m_pGuiUi->ShowMessage(kind, text);
    emit finished();
}

void CInstrumentSession::RefreshState()
{
    if (m_worker.joinable())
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
