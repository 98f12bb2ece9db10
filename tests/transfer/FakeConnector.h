#pragma once
#include "transfer/CTaskObject.h"
#include "transfer/TaskErrorCode.h"
#include "transfer/CWrapperObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quilltest {

// A scripted connector for task-centre tests. Installed for one or more
// service bits through the task records' hand-over table, it takes every task
// it is given (or refuses them, for a cloud service that is not signed in),
// makes the shared task centre its delegate, and reports a run's life only
// when the test says so. Reports go through the connector base, so they reach
// the task centre on the main loop as a real connector's would; the test runs
// the loop (settle()) to deliver them.
class FakeConnector : public CWrapperObject {
public:
    // Makes a connector and installs it for each service bit.
    static std::shared_ptr<FakeConnector> install(const std::vector<uint64_t>& serviceBits);
    // Removes it from the table again, putting back what it replaced.
    void uninstall();

    bool startTask(const std::shared_ptr<CTaskObject>& task) override;
    bool cancelTask(const std::shared_ptr<CTaskObject>& task) override;

    // Cues. Each applies the record change a connector makes before the report.
    void reportStarted(const std::shared_ptr<CTaskObject>& task);
    void reportProgress(const std::shared_ptr<CTaskObject>& task, double fraction);
    void reportFinished(const std::shared_ptr<CTaskObject>& task);
    void reportFailed(const std::shared_ptr<CTaskObject>& task, uint64_t errorCode = TaskErrorCode::kOther);
    void reportCanceled(const std::shared_ptr<CTaskObject>& task);
    // A failure found before the transfer began: no start report.
    void reportFailedBeforeStart(const std::shared_ptr<CTaskObject>& task, uint64_t errorCode);
    // A chained FTP part finished and the next part starts on the same record:
    // the finished report, then the record takes the next part's fields, then
    // the start report.
    void reportChainPartFinishedAndNextStarted(const std::shared_ptr<CTaskObject>& head);

    // Delivers the posted reports.
    static void settle();

    // Tasks handed over, in order; cancel requests received.
    const std::vector<std::shared_ptr<CTaskObject>>& startedTasks() const { return started_; }
    const std::vector<std::shared_ptr<CTaskObject>>& cancelRequests() const { return cancels_; }
    // Answer of startTask (true: taken).
    void setTakesTasks(bool takes) { takesTasks_ = takes; }
    // When set, a cancel request ends the run with a cancelled report at once.
    void setCancelsAtOnce(bool atOnce) { cancelsAtOnce_ = atOnce; }

private:
    std::vector<uint64_t> serviceBits_;
    // What was installed for each service bit before, in the same order.
    std::vector<std::shared_ptr<CWrapperObject>> replaced_;
    std::vector<std::shared_ptr<CTaskObject>> started_;
    std::vector<std::shared_ptr<CTaskObject>> cancels_;
    bool takesTasks_ = true;
    bool cancelsAtOnce_ = false;
};

}  // namespace quilltest
