#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CTaskObject;
class TaskRequestRecord;

// The task lists as a save on any thread reads them. Only the main thread
// publishes a new copy; a replaced copy is freed as soon as no reader can
// still hold it, and kept until then.
class TaskListSnapshot {
public:
    using TaskList = std::vector<std::shared_ptr<CTaskObject>>;
    struct Lists {
        TaskList uploads;
        TaskList downloads;
        // The tasks ever added to the lists (see TaskQueueOrder).
        uint64_t additions = 0;
        // Requests whose tasks' files are still being written from their
        // records: a save leaves the tasks they hold to them.
        std::vector<std::shared_ptr<TaskRequestRecord>> requests;
    };

    TaskListSnapshot() = default;
    ~TaskListSnapshot();
    TaskListSnapshot(const TaskListSnapshot&) = delete;
    TaskListSnapshot& operator=(const TaskListSnapshot&) = delete;

    // Main thread only.
    void publish(Lists lists);
    // Any thread: runs body with the latest published lists; not at all
    // when nothing was published yet.
    void read(const std::function<void(const Lists&)>& body) const;

private:
    std::atomic<Lists*> current_{nullptr};
    mutable std::atomic<int> readers_{0};
    // Replaced copies a reader may still hold (main thread only).
    std::vector<Lists*> retired_;
};
