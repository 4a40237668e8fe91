#include "task/BackgroundJob.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace marvex;

namespace
{

// As the link waits on a silent line: until the flag is set, or long after
// any test would have given up.
bool WaitForCancel(const std::atomic<bool>* cancel)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!cancel->load())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

JobProgress Position(std::uint64_t done, std::uint64_t total)
{
    JobProgress event;
    event.kind = JobProgress::Kind::Position;
    event.done = done;
    event.total = total;
    return event;
}

} // namespace

class CBackgroundJobTest : public QObject
{
    Q_OBJECT

private slots:
    // The work runs on a thread of its own; its reports come queued, in
    // order, on the job's thread, then its result. The job takes the next
    // work once done is called, also from done itself.
    void reportsThenResultOnTheOwnersThread()
    {
        CBackgroundJob job;
        std::atomic<bool> reported{false};
        std::atomic<bool> release{false};
        std::thread::id workThread;
        std::vector<std::uint64_t> seen;
        std::vector<QThread*> seenOn;
        connect(&job, &CBackgroundJob::progress, this, [&](const JobProgress& event) {
            seen.push_back(event.done);
            seenOn.push_back(QThread::currentThread());
        });
        std::optional<int> result;
        std::size_t seenAtDone = 0;
        QThread* doneOn = nullptr;
        bool nextDone = false;
        const auto work = [&](CJobControl& control) {
            workThread = std::this_thread::get_id();
            for (std::uint64_t i = 0; i < 100; ++i)
                control.Report(Position(i, 100));
            reported = true;
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 42;
        };
        const auto done = [&](int value, bool cancelled) {
            QVERIFY(!cancelled);
            result = value;
            seenAtDone = seen.size();
            doneOn = QThread::currentThread();
            QVERIFY(!job.IsRunning());
            QVERIFY(job.Start([](CJobControl&) {}, [&](bool) { nextDone = true; }));
        };
        QVERIFY(job.Start(work, done));
        QVERIFY(job.IsRunning());
        QVERIFY(!job.Start([](CJobControl&) {}, [](bool) { QFAIL("a second work ran"); }));

        // Reported, but nothing arrives until this thread takes its events.
        while (!reported.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QVERIFY(seen.empty());
        QTRY_COMPARE(seen.size(), std::size_t(100));
        QVERIFY(!result.has_value());
        release = true;
        QTRY_VERIFY(result.has_value());

        QCOMPARE(*result, 42);
        QVERIFY(workThread != std::this_thread::get_id());
        for (std::uint64_t i = 0; i < seen.size(); ++i)
            QCOMPARE(seen[i], i);
        for (QThread* thread : seenOn)
            QCOMPARE(thread, QThread::currentThread());
        QCOMPARE(doneOn, QThread::currentThread());
        QCOMPARE(seenAtDone, std::size_t(100));
        QTRY_VERIFY(nextDone);
        QVERIFY(!job.WasCancelled());
    }

    // Cancel reaches the work where it waits. Cancelled, the work ends and
    // done hears so; put away (closing) or destroyed, the thread is joined
    // at once and nothing more of the run is delivered, done included.
    void cancelReachesTheWait_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("doneCalled");
        QTest::newRow("cancel") << QStringLiteral("cancel") << true;
        QTest::newRow("cancel and wait") << QStringLiteral("cancel and wait") << false;
        QTest::newRow("destroy") << QStringLiteral("destroy") << false;
    }
    void cancelReachesTheWait()
    {
        QFETCH(QString, how);
        QFETCH(bool, doneCalled);
        auto job = std::make_unique<CBackgroundJob>();
        std::atomic<bool> waiting{false};
        std::atomic<bool> sawCancel{false};
        std::atomic<bool> ended{false};
        int progressAfterCancel = 0;
        std::optional<bool> done;
        connect(job.get(), &CBackgroundJob::progress, this, [&](const JobProgress& event) {
            if (event.done == 1)
                ++progressAfterCancel;
        });
        // The flag handed out before the run, as the link holds it.
        const std::atomic<bool>* flag = job->CancelFlag();
        const auto work = [&](CJobControl& control) {
            control.Report(Position(0, 1));
            waiting = true;
            sawCancel = WaitForCancel(flag);
            control.Report(Position(1, 1));
            ended = true;
            return sawCancel.load();
        };
        QVERIFY(job->Start(work, [&](bool, bool cancelled) { done = cancelled; }));
        while (!waiting.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

        if (how == QStringLiteral("cancel"))
        {
            job->Cancel();
            QTRY_VERIFY(done.has_value());
            QVERIFY(*done);
            QVERIFY(job->WasCancelled());
        }
        else
        {
            if (how == QStringLiteral("destroy"))
                job.reset();
            else
                job->CancelAndWait();
            // Joined before returning.
            QVERIFY(ended.load());
            QVERIFY(!job || !job->IsRunning());
            QCoreApplication::processEvents();
            QTest::qWait(20);
        }
        QVERIFY(sawCancel.load());
        QCOMPARE(done.has_value(), doneCalled);
        QCOMPARE(progressAfterCancel, doneCalled ? 1 : 0);

        // A job put away takes the next work; the last run's news stays away.
        if (job && !doneCalled)
        {
            bool nextDone = false;
            QVERIFY(job->Start([](CJobControl& control) { return control.IsCancelled(); },
                               [&](bool wasCancelled, bool cancelled) {
                QVERIFY(!wasCancelled);
                QVERIFY(!cancelled);
                nextDone = true;
            }));
            QTRY_VERIFY(nextDone);
            QVERIFY(!done.has_value());
        }
    }
};

QTEST_GUILESS_MAIN(CBackgroundJobTest)
#include "BackgroundJobTest.moc"
