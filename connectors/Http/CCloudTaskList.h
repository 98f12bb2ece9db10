#pragma once
#include "transfer/CWrapperObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CTaskObject;

// The transfers a cloud connector has started and not yet ended (in start
// order), and the one way their runs end. Main thread only.
class CCloudTaskList {
public:
    void add(const std::shared_ptr<CTaskObject>& task) { tasks_.push_back(task); }
    bool empty() const { return tasks_.empty(); }
    const std::vector<std::shared_ptr<CTaskObject>>& tasks() const { return tasks_; }
    // Removes the first task with the same GUID; the removed task or nothing.
    std::shared_ptr<CTaskObject> take(const std::shared_ptr<CTaskObject>& task);

    // Ends the task's run with the report, once: a run that has ended already
    // (a reply and a cancellation crossing) is left alone. The task leaves the
    // list and takes the ending transition; a download that cannot be put in
    // its folder has not finished: its bytes stay in the cache and it fails
    // (with moveFailureCode as its error code when one is given).
    void endRun(CWrapperObject& connector, const std::shared_ptr<CTaskObject>& task,
                CWrapperObject::TaskReport report, std::optional<uint64_t> moveFailureCode = std::nullopt);

private:
    std::vector<std::shared_ptr<CTaskObject>> tasks_;
};
