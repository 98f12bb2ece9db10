/*
 * Queues a record's task files and the queue order as jobs on two separate pools of the current
 * owner's shared instance, both ended by one stop.
 */
#include "transfer/TaskFileWriter.h"

#include "platform/services/InstanceOwner.h"
#include "platform/services/WorkerPool.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CTaskObject.h"
#include "transfer/TaskRequestRecord.h"

TaskFileWriter::TaskFileWriter()
    : pool_(std::make_unique<platform::WorkerPool>("Task files writing", 1)),
      orderPool_(std::make_unique<platform::WorkerPool>("Task queue order", 1)) {}

TaskFileWriter::~TaskFileWriter() = default;

bool TaskFileWriter::submit(std::shared_ptr<TaskRequestRecord> record, std::function<void(size_t from, size_t to)> batchCovered) {
    // Looked up on the submitting thread and captured with the record, so both stay alive until
    // the job has run.
    auto folder = CTaskObject::taskCfgFolder();
    return platform::InstanceOwner::shared<TaskFileWriter>()->pool_->submit(
        [record = std::move(record), batchCovered = std::move(batchCovered), folder] {
            // The check is passed as a callback because it must be asked on the worker, during the
            // writing.
            record->writeTaskFiles(*folder, [] { return platform::WorkerThread::currentIsCancelled(); },
                                   batchCovered);
        });
}

bool TaskFileWriter::submitOrder(std::function<void()> write) {
    return platform::InstanceOwner::shared<TaskFileWriter>()->orderPool_->submit(std::move(write));
}

void TaskFileWriter::stop() {
    // Without an installed instance there is no pool to end.
    if (auto writer = platform::InstanceOwner::installed<TaskFileWriter>()) {
        writer->pool_->stop();
        writer->orderPool_->stop();
    }
}
