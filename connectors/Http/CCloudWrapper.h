#pragma once
#include "connectors/Http/CCloudTaskList.h"
#include "transfer/CWrapperObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CTaskObject;
namespace platform {
class CancellableCall;
}

// What every web service connector (Dropbox, Box, Google Drive, OneDrive, the
// website downloads) does alike with the transfers of the task centre: the
// tasks it has started, the reports of a run in their order and exactly one
// end of it, the delayed end of a cancelled run, and the steps it runs later
// on the main loop. Main thread.
class CCloudWrapper : public CWrapperObject {
public:
    // True while a transfer runs here or the task centre holds any task of
    // the service.
    bool hasTransferTask() const;
    // No web service transfer continues where it stopped: a stopped one
    // starts over.
    static bool isSupportResume() { return false; }
    bool resumeTask(const std::shared_ptr<CTaskObject>& task) {
        (void)task;
        return false;
    }

protected:
    // moveFailureCode: the error code of a finished download that cannot be
    // put in its folder (none keeps the task's own code).
    explicit CCloudWrapper(uint64_t serviceBit, std::optional<uint64_t> moveFailureCode = std::nullopt)
        : serviceBit_(serviceBit), moveFailureCode_(moveFailureCode) {}

    // A run of the task begins: the task centre hears of it unless another
    // delegate is set.
    std::shared_ptr<TaskRun> beginCloudRun(const std::shared_ptr<CTaskObject>& task);
    // Begins a run of the task and sends its request: a request not sent
    // ends the run unreported (false); a sent one keeps the task running here
    // and reports it begun.
    bool runSentRequest(const std::shared_ptr<CTaskObject>& task, const std::function<bool()>& send);
    // An upload's worker refused its file as it opened it: a link leading out
    // of the container had taken the file's place. An alert names the file
    // and the task takes the upload's error code; the caller ends the run.
    void reportUploadLeadingOutside(const std::shared_ptr<CTaskObject>& task);
    // An upload's source opened at the start of its run through the one
    // place that opens a person's file for a transfer (TaskLocalPlaces), and
    // held by the task until the run ends; its client reads it by `name`,
    // the descriptor's own ("/proc/self/fd/N"), never by its path.
    struct UploadSource {
        std::string name;
        uint64_t size = 0;
    };
    // Absent for a file that cannot be sent. One refused (a link, a pipe or
    // a device, a private place) takes the refusal as the task's code, the
    // reason on its row (a link leading out of the container is also named
    // in an alert), and its run ends failed after `delay`, `refused` set;
    // for one that is gone or a folder the caller ends the run as the
    // service does.
    std::optional<UploadSource> openUploadSource(const std::shared_ptr<CTaskObject>& task, double delay,
                                                 bool* refused);
    // Runs the step on the main loop after the delay, unless this connector
    // is gone by then.
    void later(double seconds, std::function<void()> step);

    // The reports of a run. Each end step acts only for a run still going,
    // so a run takes exactly one ending transition and one end report even
    // when a reply and a cancellation cross.
    void threadMainDidBegin(const std::shared_ptr<CTaskObject>& task);
    void threadMainDidProgress(const std::shared_ptr<CTaskObject>& task);
    void threadMainDidFinish(const std::shared_ptr<CTaskObject>& task);
    void threadMainDidStop(const std::shared_ptr<CTaskObject>& task);
    void threadMainDidCancel(const std::shared_ptr<CTaskObject>& task);
    // Just before a run still going ends with the report.
    virtual void runWillEnd(const std::shared_ptr<CTaskObject>& task, TaskReport report) {
        (void)task;
        (void)report;
    }

    // Asks the call in flight (if any) to end and reports the run cancelled
    // after the delay; the call's own late reply changes nothing.
    void cancelCallThenReport(const std::shared_ptr<CTaskObject>& task,
                              const std::shared_ptr<platform::CancellableCall>& call, double delay = 0.2);
    // The cancel of a transfer: the call of its direction as above; false
    // for a task that is neither a download nor an upload.
    bool cancelTransfer(const std::shared_ptr<CTaskObject>& task,
                        const std::shared_ptr<platform::CancellableCall>& downloadCall,
                        const std::shared_ptr<platform::CancellableCall>& uploadCall);

    const std::vector<std::shared_ptr<CTaskObject>>& runningTasks() const { return taskArr_.tasks(); }
    void addRunningTask(const std::shared_ptr<CTaskObject>& task) { taskArr_.add(task); }

private:
    void endRun(const std::shared_ptr<CTaskObject>& task, TaskReport report);

    uint64_t serviceBit_;
    std::optional<uint64_t> moveFailureCode_;
    CCloudTaskList taskArr_;
};
