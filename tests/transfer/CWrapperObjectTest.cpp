#include "transfer/CWrapperObject.h"
#include "transfer/TaskErrorCode.h"

#include "core/CTaskItem.h"
#include "platform/services/RunLoop.h"
#include "support/TestContainer.h"
#include "transfer/CFTPConnector.h"
#include "transfer/CFTPTask.h"
#include "transfer/CFTPWrapperInterface.h"
#include "transfer/CTaskObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using T = CTaskObject;

// Records every report with whether it came on the main thread.
class RecordingDelegate : public CWrapperObjectDelegate {
public:
    void taskDidStarted(const std::shared_ptr<CTaskObject>& task) override { note("started", task); }
    void taskDidUpdateProgress(const std::shared_ptr<CTaskObject>& task) override { note("progress", task); }
    void taskDidFinished(const std::shared_ptr<CTaskObject>& task) override { note("finished", task); }
    void taskDidFailed(const std::shared_ptr<CTaskObject>& task) override { note("failed", task); }
    void taskDidCanceled(const std::shared_ptr<CTaskObject>& task) override { note("canceled", task); }

    std::vector<std::string> reports;
    std::vector<std::shared_ptr<CTaskObject>> tasks;
    bool allOnMainThread = true;

private:
    void note(const char* what, const std::shared_ptr<CTaskObject>& task) {
        reports.push_back(what);
        tasks.push_back(task);
        allOnMainThread = allOnMainThread && platform::RunLoop::isMainThread();
    }
};

// Implements only the end reports.
class EndsOnlyDelegate : public CWrapperObjectDelegate {
public:
    void taskDidStarted(const std::shared_ptr<CTaskObject>&) override { reports.push_back("started"); }
    void taskDidFinished(const std::shared_ptr<CTaskObject>&) override { reports.push_back("finished"); }
    std::vector<std::string> reports;
};

// The smallest connector on the shared connector template: its transfer
// body is driven directly, without a server.
class ScriptedConnector : public CFTPConnector<ScriptedConnector, CFTPTask, CFTPWrapperInterface> {
public:
    using Connector = CFTPConnector<ScriptedConnector, CFTPTask, CFTPWrapperInterface>;
    using Connector::transferBody;
    static std::string hostPartOfAddress(const std::string& address) { return address; }
    static std::string stringErrorCode(uint64_t) { return ""; }
    static constexpr uint64_t kBrowseModeBits = 0;
    static constexpr const char* kBrowseThreadName = "scripted";
    static std::string browseFailureKey(const CFTPConfig&) { return {}; }
};

class CWrapperObjectTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        platform::RunLoop::main().bindToCurrentThread();
        connector = std::make_shared<CWrapperObject>();
        delegate = std::make_shared<RecordingDelegate>();
        connector->setDelegate(delegate);
        task = std::make_shared<CTaskObject>();
        task->setTaskMode(T::kModeDownload | T::kModeFTP);
    }
    void TearDown() override {
        TestContainer::TearDown();
    }
    // Runs a worker body while the main loop turns, then drains the loop.
    void runWorker(const std::function<void()>& body) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            body();
            done.store(true);
        });
        platform::RunLoop::main().runUntil([&] { return done.load(); }, 10);
        worker.join();
        platform::RunLoop::main().runUntilIdle();
    }

    std::shared_ptr<CWrapperObject> connector;
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<CTaskObject> task;
};

TEST_F(CWrapperObjectTest, ErrorInfoIsEmptyForTheBrowseAndTransferCodesOnly) {
    for (uint64_t n : {2, 3, 4, 5, 501, 502}) EXPECT_EQ(connector->errorInfoWithErrorNumber(n), "") << n;
    for (uint64_t n : {0, 1, 6, 13, 503}) EXPECT_FALSE(connector->errorInfoWithErrorNumber(n)) << n;
}

// A row of the older store keeps the connector that runs it (not stored).
TEST_F(CWrapperObjectTest, AnOlderStoreRowHoldsTheConnectorThatRunsIt) {
    CTaskItem row;
    EXPECT_EQ(row.wrapper(), nullptr);
    row.setWrapper(connector);
    EXPECT_EQ(row.wrapper(), connector);
}

TEST_F(CWrapperObjectTest, AWorkersRunReachesTheMainThreadInOrderWithOneEnd) {
    runWorker([&] {
        CWrapperObject::TaskRun run(connector, task);
        EXPECT_FALSE(run.progress());  // before the start: dropped
        EXPECT_TRUE(run.started());
        EXPECT_FALSE(run.started());
        for (int i = 1; i <= 3; ++i) {
            task->setCurrentSize(i * 10);
            EXPECT_TRUE(run.progress());
        }
        task->didFailed();
        EXPECT_TRUE(run.failed());
        EXPECT_FALSE(run.finished());
        EXPECT_FALSE(run.canceled());
        EXPECT_FALSE(run.progress());
        EXPECT_TRUE(run.ended());
    });
    // The three progress reports may reach the main thread as fewer.
    auto reports = delegate->reports;
    reports.erase(std::unique(reports.begin(), reports.end()), reports.end());
    EXPECT_EQ(reports, (std::vector<std::string>{"started", "progress", "failed"}));
    EXPECT_TRUE(delegate->allOnMainThread);
    for (const auto& t : delegate->tasks) EXPECT_EQ(t, task);
}

// Records the size each progress report shows.
class SizeDelegate : public CWrapperObjectDelegate {
public:
    void taskDidUpdateProgress(const std::shared_ptr<CTaskObject>& t) override {
        seen.push_back("progress " + std::to_string(t->currentSize()));
    }
    void taskDidFinished(const std::shared_ptr<CTaskObject>&) override { seen.push_back("finished"); }
    std::vector<std::string> seen;
};

// A worker never waits for its progress: while the main loop does not turn,
// one delivery is queued, it shows the newest values, and it comes before
// the end report.
TEST_F(CWrapperObjectTest, ProgressKeepsOnlyTheNewestValueAndDeliversItBeforeTheEnd) {
    auto sizes = std::make_shared<SizeDelegate>();
    connector->setDelegate(sizes);
    for (const bool throughConnector : {false, true}) {
        SCOPED_TRACE(throughConnector ? "connector records" : "task run");
        sizes->seen.clear();
        auto ftpTask = std::make_shared<CFTPTask>();
        ftpTask->setTaskMode(T::kModeDownload | T::kModeFTP);
        auto scripted = std::make_shared<ScriptedConnector>();
        scripted->setDelegate(sizes);
        std::thread worker([&] {
            if (throughConnector) {
                auto run = scripted->beginTaskRun(ftpTask);
                scripted->postInterface(std::make_shared<CFTPWrapperInterface>(CFTPWrapperInterface::kTransferStarted, ftpTask));
                for (uint64_t i = 1; i <= 100; ++i) {
                    ftpTask->setCurrentSize(i);
                    scripted->postInterface(
                        std::make_shared<CFTPWrapperInterface>(CFTPWrapperInterface::kTransferProgress, ftpTask), true);
                }
                ftpTask->didFinished();
                scripted->postInterface(std::make_shared<CFTPWrapperInterface>(CFTPWrapperInterface::kTransferFinished, ftpTask));
                scripted->endTaskRun(run);
            } else {
                CWrapperObject::TaskRun run(connector, task);
                run.started();
                for (uint64_t i = 1; i <= 100; ++i) {
                    task->setCurrentSize(i);
                    EXPECT_TRUE(run.progress());
                }
                task->didFinished();
                run.finished();
            }
        });
        worker.join();  // it never waited for the loop
        platform::RunLoop::main().runUntilIdle();
        EXPECT_EQ(sizes->seen, (std::vector<std::string>{"progress 100", "finished"}));
    }
}

// Values set after a delivery was taken queue the next one, so the main
// thread's last view is the worker's last value, and it never goes back.
TEST_F(CWrapperObjectTest, ProgressSeenWhileTheLoopTurnsNeverGoesBackAndEndsWithTheLastValue) {
    auto sizes = std::make_shared<SizeDelegate>();
    connector->setDelegate(sizes);
    runWorker([&] {
        CWrapperObject::TaskRun run(connector, task);
        run.started();
        for (uint64_t i = 1; i <= 20000; ++i) {
            task->setCurrentSize(i);
            run.progress();
        }
        task->didFinished();
        run.finished();
    });
    ASSERT_GE(sizes->seen.size(), 2u);
    EXPECT_EQ(sizes->seen.back(), "finished");
    EXPECT_EQ(sizes->seen[sizes->seen.size() - 2], "progress 20000");
    uint64_t last = 0;
    for (size_t i = 0; i + 1 < sizes->seen.size(); ++i) {
        const uint64_t value = std::stoull(sizes->seen[i].substr(9));
        EXPECT_GE(value, last);
        last = value;
    }
}

// Progress deliveries come at most kProgressInterval apart, so a fast
// transfer does not wake the main thread once a block. One asked for sooner
// waits for its time and then shows the newest values; one still waiting
// when the run ends is delivered before the end report, and never after it.
TEST_F(CWrapperObjectTest, ProgressDeliveriesAreSpacedAndAHeldOneComesBeforeTheEnd) {
    auto& loop = platform::RunLoop::main();
    loop.useDrivenClock();
    auto sizes = std::make_shared<SizeDelegate>();
    connector->setDelegate(sizes);
    CWrapperObject::TaskRun run(connector, task);
    // Each step runs on a worker thread: on the main thread progress is
    // delivered at once.
    auto onWorker = [](const std::function<void()>& step) { std::thread(step).join(); };
    auto report = [&](uint64_t size) {
        task->setCurrentSize(size);
        run.progress();
    };
    onWorker([&] {
        run.started();
        report(1);
    });
    loop.runUntilIdle();
    EXPECT_EQ(sizes->seen, (std::vector<std::string>{"progress 1"}));

    onWorker([&] {
        report(2);
        report(3);
    });
    loop.runUntilIdle();
    EXPECT_EQ(sizes->seen.size(), 1u) << "a delivery sooner than the interval waits";
    loop.advanceBy(CWrapperObject::TaskRun::kProgressInterval);
    EXPECT_EQ(sizes->seen, (std::vector<std::string>{"progress 1", "progress 3"}));

    onWorker([&] {
        report(4);
        task->didFinished();
        run.finished();
    });
    loop.runUntilIdle();
    loop.advanceBy(1);
    EXPECT_EQ(sizes->seen, (std::vector<std::string>{"progress 1", "progress 3", "progress 4", "finished"}));
    loop.useRealClock();
}

// A connector that carries its own records admits a progress record and
// then hands it to the run's slot; an end report admitted on another thread
// between the two steps comes first, and the progress, held or sent at once,
// must not follow it.
TEST_F(CWrapperObjectTest, AnEndReportAdmittedWhileProgressIsHandedOverIsNotOvertaken) {
    auto& loop = platform::RunLoop::main();
    loop.useDrivenClock();
    auto onWorker = [](const std::function<void()>& step) { std::thread(step).join(); };
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held for its time" : "sent at once");
        delegate->reports.clear();
        CWrapperObject::TaskRun run(connector, task);
        onWorker([&] {
            run.started();
            run.progress();
        });
        loop.runUntilIdle();
        // Within the interval the next delivery is held; after it, sent at once.
        if (!held) loop.advanceBy(1);
        onWorker([&] { EXPECT_TRUE(run.admit(CWrapperObject::TaskReport::progress)); });
        onWorker([&] { EXPECT_TRUE(run.finished()); });
        onWorker([&] {
            run.postProgress([&] { delegate->taskDidUpdateProgress(task); });
        });
        loop.advanceBy(1);
        EXPECT_EQ(delegate->reports, (std::vector<std::string>{"started", "progress", "finished"}));
    }
    loop.useRealClock();
}

// A progress report and an end report sent at the same moment from two
// threads: whichever is admitted first, no progress delivery reaches the
// main thread after the end report. The end report's thread waits a little
// before it, a wait steered each round towards the moment the progress
// report is admitted, where the two meet.
TEST_F(CWrapperObjectTest, AProgressReportRacingTheEndReportIsNeverDeliveredAfterIt) {
    auto& loop = platform::RunLoop::main();
    loop.useDrivenClock();
    CWrapperObject::TaskRun run(connector, task);
    constexpr int kRounds = 1000;
    std::atomic<int> step{0};  // 2r-1: start round r's part; 2r: race
    std::atomic<int> prepared{0}, raced{0}, arrived{0}, delay{0};
    std::atomic<bool> admitted{false};
    auto waitForStep = [&](int wanted) {
        for (int seen = step.load(); seen < wanted; seen = step.load()) step.wait(seen);
    };
    auto meet = [&](int round) {
        arrived.fetch_add(1);
        for (int spins = 0; arrived.load() < 2 * round; ++spins) {
            if (spins > 1000) std::this_thread::yield();
        }
    };
    auto done = [&](std::atomic<int>& counter) {
        counter.fetch_add(1);
        loop.post([] {});  // wakes the main loop to look
    };
    std::thread progressThread([&] {
        for (int round = 1; round <= kRounds; ++round) {
            waitForStep(2 * round - 1);
            run.started();
            run.progress();  // sent at once: it sets the time of the last delivery
            done(prepared);
            waitForStep(2 * round);
            meet(round);
            admitted = run.progress();  // held for its time, if admitted
            done(raced);
        }
    });
    std::thread endThread([&] {
        for (int round = 1; round <= kRounds; ++round) {
            waitForStep(2 * round);
            meet(round);
            for (int i = delay.load(); i > 0; --i) std::atomic_signal_fence(std::memory_order_seq_cst);
            run.finished();
            done(raced);
        }
    });
    auto next = [&](int value) {
        step = value;
        step.notify_all();
    };
    std::vector<int> late;
    for (int round = 1; round <= kRounds; ++round) {
        delegate->reports.clear();
        next(2 * round - 1);
        loop.runUntil([&] { return prepared.load() == round; }, 60);
        loop.runUntilIdle();
        next(2 * round);
        loop.runUntil([&] { return raced.load() == 2 * round; }, 60);
        loop.advanceBy(1);
        if (delegate->reports.empty() || delegate->reports.back() != "finished") late.push_back(round);
        delay = admitted ? std::max(0, delay - 5) : delay + 5;
    }
    progressThread.join();
    endThread.join();
    EXPECT_TRUE(late.empty()) << late.size() << " rounds delivered progress after the end report, the first "
                              << late.front();
    loop.useRealClock();
}

TEST_F(CWrapperObjectTest, ChainedPartsStartAgainAfterEachFinish) {
    runWorker([&] {
        CWrapperObject::TaskRun run(connector, task);
        for (int part = 0; part < 3; ++part) {
            EXPECT_TRUE(run.started());
            EXPECT_TRUE(run.finished(part < 2));
        }
    });
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"started", "finished", "started", "finished", "started",
                                                           "finished"}));
}

TEST_F(CWrapperObjectTest, AFailureBeforeTheStartGivesOneFailureAndNoStart) {
    task->startTask();
    connector->failTaskBeforeStart(task, TaskErrorCode::kNameLookup);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate->reports, std::vector<std::string>{"failed"});
    EXPECT_EQ(task->errorCode(), 13u);
    EXPECT_EQ(task->taskStatu(), T::kStatuFailed | T::kStatuStopped);

    // A run may end only by failure before it starts.
    CWrapperObject::TaskRun run(connector, task);
    EXPECT_FALSE(run.finished());
    EXPECT_FALSE(run.canceled());
    EXPECT_TRUE(run.failed());
}

TEST_F(CWrapperObjectTest, ReportsWithoutADelegateOrWithoutAnOperation) {
    auto ends = std::make_shared<EndsOnlyDelegate>();
    connector->setDelegate(ends);
    runWorker([&] {
        CWrapperObject::TaskRun run(connector, task);
        run.started();
        run.progress();
        run.finished();
    });
    EXPECT_EQ(ends->reports, (std::vector<std::string>{"started", "finished"}));

    // The delegate is held weakly: once gone, reports are dropped.
    connector->setDelegate(delegate);
    delegate.reset();
    CWrapperObject::TaskRun run(connector, task);
    run.started();
    platform::RunLoop::main().runUntilIdle();
}

TEST_F(CWrapperObjectTest, ATransferWorkerThatReportsTwiceDeliversOneStartAndOneEnd) {
    auto scripted = std::make_shared<ScriptedConnector>();
    scripted->setDelegate(delegate);
    auto ftpTask = std::make_shared<CFTPTask>();
    ftpTask->setTaskMode(T::kModeDownload | T::kModeFTP);
    using R = CFTPWrapperInterface;
    // The transfer itself ends the run with a failure, then tries a late
    // progress report and a second end; then the body reports its own end.
    runWorker([&] {
        scripted->transferBody(
            ftpTask,
            [&] {
                scripted->postInterface(std::make_shared<R>(R::kTransferProgress, ftpTask), true);
                ftpTask->didFailed();
                scripted->postInterface(std::make_shared<R>(R::kTransferFailed, ftpTask));
                scripted->postInterface(std::make_shared<R>(R::kTransferProgress, ftpTask), true);
                scripted->postInterface(std::make_shared<R>(R::kTransferCanceled, ftpTask));
                return TransferOutcome::done;
            },
            501, 0);
    });
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"started", "progress", "failed"}));

    // Once the worker is done, its task has no run: a stray record is dropped.
    scripted->postInterface(std::make_shared<R>(R::kTransferFinished, ftpTask));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate->reports.size(), 3u);
}

TEST_F(CWrapperObjectTest, ConnectorsAreFoundByTheirServiceBit) {
    EXPECT_FALSE(CWrapperObject::installedConnector(T::kModeBox));
    CWrapperObject::installConnector(T::kModeBox, connector);
    EXPECT_EQ(CWrapperObject::installedConnector(T::kModeBox), connector);
    EXPECT_FALSE(CWrapperObject::installedConnector(T::kModeDropbox));
    CWrapperObject::removeConnector(T::kModeBox);
    EXPECT_FALSE(CWrapperObject::installedConnector(T::kModeBox));
}

}  // namespace
