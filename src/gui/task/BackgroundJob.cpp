#include "BackgroundJob.h"

namespace marvex
{

void CJobControl::Report(const JobProgress& event) const
{
    CBackgroundJob& job = m_job;
    m_job.Queue(m_nRun, [&job, event] { emit job.progress(event); });
}

void CJobControl::Post(std::function<void()> call) const
{
    m_job.Queue(m_nRun, std::move(call));
}

CBackgroundJob::CBackgroundJob(QObject* parent) : QObject(parent) {}

CBackgroundJob::~CBackgroundJob()
{
    // Joined while this is still whole: the thread may be posting to it.
    CancelAndWait();
}

bool CBackgroundJob::Run(RunWork work, RunFinish finish)
{
    if (IsRunning() || m_thread.joinable())
        return false;
    m_control.m_cancel = false;
    m_nLive = ++m_nRuns;
    if (m_nLive == 0)
        m_nLive = m_nRuns = 1;
    m_control.m_nRun = m_nLive;
    m_finish = std::move(finish);
    m_thread = std::thread([this, work = std::move(work), run = m_nLive] {
        work(m_control);
        // Queued behind everything the work has reported.
        Queue(run, [this, run] { OnEnded(run); });
    });
    return true;
}

void CBackgroundJob::Queue(unsigned run, std::function<void()> call)
{
    QMetaObject::invokeMethod(
        this,
        [this, run, call = std::move(call)] {
        // A run put away by CancelAndWait says nothing more.
        if (run == m_nLive)
            call();
        },
        Qt::QueuedConnection);
}

void CBackgroundJob::Cancel()
{
    if (IsRunning())
        m_control.m_cancel = true;
}

void CBackgroundJob::CancelAndWait()
{
    m_nLive = 0;
    m_finish = nullptr;
    if (!m_thread.joinable())
        return;
    m_control.m_cancel = true;
    m_thread.join();
}

void CBackgroundJob::OnEnded(unsigned run)
{
    if (run != m_nLive)
        return;
    m_thread.join();
    m_nLive = 0;
    // done may start the next run, or delete this object.
    const RunFinish finish = std::exchange(m_finish, nullptr);
    finish(m_control.IsCancelled());
}

} // namespace marvex
