#pragma once
#include <cstddef>
#include <functional>
#include <memory>

class TaskRequestRecord;
namespace platform {
class WorkerPool;
}

// Writes the task files of long requests off the main thread, one record
// after another, on a worker of the current owner (see TaskRequestRecord).
// The way out stops it between two files; what it has not written stays in
// the records for the next start.
class TaskFileWriter {
public:
    TaskFileWriter();
    ~TaskFileWriter();

    // Queues the record's task files; `batchCovered` runs on the worker after
    // each batch of units whose files were written. False once stopped.
    static bool submit(std::shared_ptr<TaskRequestRecord> record, std::function<void(size_t from, size_t to)> batchCovered);
    // Runs a write of the queue order on a worker of its own, so that it
    // waits behind no record. False once stopped.
    static bool submitOrder(std::function<void()> write);
    // The way out: the workers end after the file they write.
    static void stop();

private:
    std::unique_ptr<platform::WorkerPool> pool_;
    std::unique_ptr<platform::WorkerPool> orderPool_;
};
