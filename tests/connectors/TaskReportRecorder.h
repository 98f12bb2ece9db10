/*
 * Acts as a connector's delegate and keeps what it is told. Starts and endings go into one list in
 * arrival order; progress only raises a counter and overwrites the last value, so that list reads
 * the same however often progress comes.
 */
#pragma once
#include "transfer/CTaskObject.h"
#include "transfer/CWrapperObject.h"

#include <memory>
#include <string>
#include <vector>

namespace quilltest {

// The task reports a connector sends, in order ("started", "progress",
// "finished", "failed", "canceled").
class ReportRecorder : public CWrapperObjectDelegate {
public:
    void taskDidStarted(const std::shared_ptr<CTaskObject>&) override { reports.push_back("started"); }
    void taskDidUpdateProgress(const std::shared_ptr<CTaskObject>& task) override {
        ++progressCount;
        // A task with no progress value is kept as -1.
        lastProgress = task->taskProgress().value_or(-1);
    }
    void taskDidFinished(const std::shared_ptr<CTaskObject>&) override { reports.push_back("finished"); }
    void taskDidFailed(const std::shared_ptr<CTaskObject>&) override { reports.push_back("failed"); }
    void taskDidCanceled(const std::shared_ptr<CTaskObject>&) override { reports.push_back("canceled"); }
    std::vector<std::string> reports;
    int progressCount = 0;
    double lastProgress = 0;
};

}  // namespace quilltest
