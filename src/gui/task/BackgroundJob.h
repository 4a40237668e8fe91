#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace marvex
{

// Where a job is, one typed event at a time. A backup says "file i of n"
// by the same path a single download says "line j of m", so the windows
// follow any job the same way.
struct JobProgress
{
    enum class Kind : std::uint8_t
    {
        // A directory is read: area says which storage area.
        Listing,
        // File index of count begins, shown as name under title; its lines
        // are counted on from before, of total for all the files.
        File,
        // A transfer begins, shown as name under title: total lines.
        Begin,
        // done of total: lines of the transfer, points of an export.
        Position,
        // The transfer has ended.
        End,
    };

    Kind kind = Kind::Position;
    unsigned title = 0; // a string id
    QString name;
    unsigned index = 0; // from 1
    unsigned count = 0;
    std::uint64_t before = 0;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    int area = 0;
};

class CBackgroundJob;

// What the work is given on its thread: the cancel flag, which waits (the
// link's, the connection check's) watch so that Cancel ends them, and the
// way to tell the windows where it is.
class CJobControl
{
public:
    bool IsCancelled() const { return m_cancel.load(); }
    // For a wait that watches the flag itself; it lives as long as the job.
    const std::atomic<bool>* CancelFlag() const { return &m_cancel; }
    // Delivered as the job's progress() on its thread, queued, in the order
    // reported and before the job's end.
    void Report(const JobProgress& event) const;
    // Any other call for the windows, in the same order as the reports.
    void Post(std::function<void()> call) const;

private:
    friend class CBackgroundJob;
    explicit CJobControl(CBackgroundJob& job) : m_job(job) {}

    CBackgroundJob& m_job;
    std::atomic<bool> m_cancel{false};
    // The run the calls belong to; set before its thread starts.
    unsigned m_nRun = 0;
};

// One piece of work on a thread of its own beside the windows. Start runs
// it; its reports reach the thread that owns the job (the GUI thread) as
// queued progress signals, and its result reaches done there after them.
// Cancel sets the flag the work and its waits watch. The owner's closing
// cancels and waits: CancelAndWait, or destroying the job, joins the thread,
// and nothing more of that run is delivered, done included. A job object
// runs one work at a time and may run the next once done has been called.
class CBackgroundJob final : public QObject
{
    Q_OBJECT

public:
    explicit CBackgroundJob(QObject* parent = nullptr);
    ~CBackgroundJob() override;

    // work(CJobControl&) runs on the job's thread. done runs on this
    // object's thread: done(result, cancelled), or done(cancelled) when work
    // gives nothing. False (and nothing run) while a run is under way.
    template <class Work, class Done> bool Start(Work work, Done done);

    // From Start until done has been called or the run was put away.
    bool IsRunning() const { return m_nLive != 0; }
    void Cancel();
    // Whether the run under way or last run was asked to stop.
    bool WasCancelled() const { return m_control.IsCancelled(); }
    // The flag that Cancel sets, for waits given it before any run.
    const std::atomic<bool>* CancelFlag() const { return m_control.CancelFlag(); }
    // The run's own control, for code on its thread that has no other way
    // to it (the file manager's user interface).
    const CJobControl& Control() const { return m_control; }
    // Cancels a run under way and waits for its thread; done is not called.
    void CancelAndWait();

signals:
    void progress(const marvex::JobProgress& event);

private:
    friend class CJobControl;
    using RunWork = std::function<void(CJobControl&)>;
    using RunFinish = std::function<void(bool cancelled)>;

    bool Run(RunWork work, RunFinish finish);
    void Queue(unsigned run, std::function<void()> call);
    void OnEnded(unsigned run);

    CJobControl m_control{*this};
    std::thread m_thread;
    RunFinish m_finish;
    unsigned m_nRuns = 0;
    // The run whose news is still wanted; 0: none.
    unsigned m_nLive = 0;
};

template <class Work, class Done> bool CBackgroundJob::Start(Work work, Done done)
{
    using Result = std::invoke_result_t<Work&, CJobControl&>;
    if constexpr (std::is_void_v<Result>)
    {
        return Run([work = std::move(work)](CJobControl& control) mutable { work(control); },
                   [done = std::move(done)](bool cancelled) mutable { done(cancelled); });
    }
    else
    {
        // Written by the thread, read here after it has been joined.
        auto result = std::make_shared<std::optional<Result>>();
        return Run([work = std::move(work),
                    result](CJobControl& control) mutable { result->emplace(work(control)); },
                   [done = std::move(done), result](bool cancelled) mutable {
            done(std::move(**result), cancelled);
        });
    }
}

} // namespace marvex
