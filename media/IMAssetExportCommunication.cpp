/*
 * Runs export tasks one at a time and hands the whole batch to the delegate when all have ended.
 * exportFilesWithAssetArr adds tasks and, when idle, enters drive, which starts a task and lets
 * endTask record its result and choose the next. An exporter that reports later enters the same
 * loop again through report. taskLock_ guards the task list, its counters and the running task,
 * exporterLock_ the list of live exporters; where both are held, taskLock_ is taken first.
 */
#include "media/IMAssetExportCommunication.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/services/FileManager.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/LockedField.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "transfer/ExportPool.h"

// Points to the record of the start in progress on this thread and is null outside one, so a
// report from another thread is never taken for an immediate answer.
thread_local IMAssetExportCommunication::Starting* IMAssetExportCommunication::startingOnThisThread_ = nullptr;

std::shared_ptr<IMAssetExportCommunication> IMAssetExportCommunication::sharedExportCommunication() {
    return platform::InstanceOwner::shared<IMAssetExportCommunication>();
}

std::shared_ptr<ExportCommunicationDelegate> IMAssetExportCommunication::delegate() const {
    std::lock_guard lock(delegateMutex_);
    // The caller gets a strong pointer, so the delegate lives through the call made on it and the
    // mutex is free by then.
    return delegate_.lock();
}

void IMAssetExportCommunication::setDelegate(std::weak_ptr<ExportCommunicationDelegate> delegate) {
    platform::LockedField::replace(delegateMutex_, delegate_, std::move(delegate));
}

int64_t IMAssetExportCommunication::communicatingCount() const {
    return platform::LockedField::read(exporterLock_, communicatingCount_);
}

bool IMAssetExportCommunication::isWorking() const { return platform::LockedField::read(taskLock_, isWorking_); }

void IMAssetExportCommunication::exportFilesWithAssetArr(const std::vector<ExportObject>& items) {
    std::shared_ptr<ExportTask> first;
    {
        std::lock_guard lock(taskLock_);
        for (const auto& item : items) {
            auto task = std::make_shared<ExportTask>();
            task->setExportObj(item);
            task->generateTargetPath();
            taskArr_.push_back(std::move(task));
        }
        // New tasks lie above the point the scan has reached, so it is moved back to the end.
        // Otherwise they would stay waiting, the ended count would not reach the list's size and
        // the batch would not be delivered.
        scanFrom_ = std::ptrdiff_t(taskArr_.size()) - 1;
        // A running batch takes the new tasks up by itself.
        if (taskArr_.empty() || isWorking_) return;
        // Set under the same lock as the check above, so two callers can't both start a run. The
        // front task goes first and the others are taken from the back: four tasks run in the
        // order 0, 3, 2, 1.
        isWorking_ = true;
        first = taskArr_.front();
        first->setExportState(ExportTask::kStateRunning);
    }
    drive(std::move(first));
}

void IMAssetExportCommunication::drive(std::shared_ptr<ExportTask> task) {
    // Tasks that end during their own start are handled by this loop and not by nested calls, so a
    // long list of them doesn't deepen the stack.
    while (task) {
        auto ended = startExportTask(task);
        if (!ended) return;  // the export runs on and reports later
        task = endTask(ended->first, ended->second);
    }
}

std::optional<std::pair<std::shared_ptr<IMAssetExporter>, IMAssetExportCommunication::Report>>
IMAssetExportCommunication::startExportTask(const std::shared_ptr<ExportTask>& task) {
    std::shared_ptr<IMAssetExporter> exporter;
    ExportObject item;
    {
        std::lock_guard taskLock(taskLock_);
        // A task without a path is ended and counted here. The null exporter returned tells
        // endTask to skip its own recording, which would count the task twice.
        if (!task->exportedPath()) {
            task->setExportState(ExportTask::kStateEnded);
            task->setExportError(true);
            ++endedCount_;
            return std::make_pair(nullptr, Report{});
        }
        exporter = std::make_shared<IMAssetExporter>();
        exporter->setDelegate(weak_from_this());
        exporter->setResultUrl(task->exportedPath());
        exporter->setOriginalImageFormat(task->originalImageFormat());
        exporter->setCurImageFormat(task->curImageFormat());
        task->setExportState(ExportTask::kStateRunning);
        item = task->exportObj();
        // Tying the task to its exporter lets endTask find it without a search, and tells apart
        // two tasks for the same item.
        runningTask_ = task;
        runningExporter_ = exporter.get();
        std::lock_guard exporterLock(exporterLock_);
        // The exporter must be listed before it starts, since reports from unlisted exporters are
        // dropped. The list also keeps it alive while it works.
        communicatingArr_.push_back(exporter);
        communicatingCount_ = int64_t(communicatingArr_.size());
    }
    // No lock is held while the exporter starts: a report from another
    // thread may come at once, and one on this thread is only recorded.
    Starting starting{exporter.get(), std::nullopt};
    // The previous record is put back after the call, so a start nested in another on this thread
    // doesn't cut off the outer one.
    Starting* outer = std::exchange(startingOnThisThread_, &starting);
    exporter->exportAssetAsSourceFormat(item);
    startingOnThisThread_ = outer;
    // Without a report recorded here, another thread may already have ended this task, so the
    // caller must leave it alone.
    if (!starting.report) return std::nullopt;
    return std::make_pair(exporter, std::move(*starting.report));
}

void IMAssetExportCommunication::ExporterExportAssetToURL(IMAssetExporter& exporter, const std::string& url) {
    report(exporter, Report{true, url, 0});
}

void IMAssetExportCommunication::ExporterExportErrorCode(IMAssetExporter& exporter, int32_t code) {
    report(exporter, Report{false, {}, code});
}

void IMAssetExportCommunication::report(IMAssetExporter& exporter, Report report) {
    // A report on the thread that is starting this exporter is recorded for
    // that start to answer.
    if (Starting* starting = startingOnThisThread_; starting && starting->exporter == &exporter) {
        // The first report wins; a second one during the same start is ignored.
        if (!starting->report) starting->report = std::move(report);
        return;
    }
    // Keeps the exporter alive while endTask takes it off the list and goes on reading its item
    // and result path.
    std::shared_ptr<IMAssetExporter> held;
    {
        std::lock_guard lock(exporterLock_);
        auto it = std::find_if(communicatingArr_.begin(), communicatingArr_.end(),
                               [&](const auto& e) { return e.get() == &exporter; });
        if (it == communicatingArr_.end()) return;  // not one of ours, or it reported before
        held = *it;
    }
    // The run goes on in the reporting thread, which also starts the next exporter.
    drive(endTask(held, report));
}

// The caller must hold taskLock_. A returned task is already marked as running, so it can't be
// chosen twice. Null with allEnded false means that a task has still to end; null with allEnded
// true means that the batch can be delivered.
std::shared_ptr<ExportTask> IMAssetExportCommunication::exportOtherIfAvaiableInTask(bool& allEnded) {
    // From the last task towards the first: the first waiting one found is
    // next. The delivered list keeps the items' order whatever the order of
    // the exports. Tasks above scanFrom_ are known not to wait.
    for (std::ptrdiff_t i = std::min(scanFrom_, std::ptrdiff_t(taskArr_.size()) - 1); i >= 0; --i) {
        const auto& task = taskArr_[size_t(i)];
        if (task->exportState() == ExportTask::kStateWaiting) {
            task->setExportState(ExportTask::kStateRunning);
            scanFrom_ = i - 1;
            allEnded = false;
            return task;
        }
    }
    // Nothing waits any more, so later scans stop at once until new tasks move the start again.
    scanFrom_ = -1;
    allEnded = !taskArr_.empty() && endedCount_ == taskArr_.size();
    return nullptr;
}

std::shared_ptr<ExportTask> IMAssetExportCommunication::endTask(const std::shared_ptr<IMAssetExporter>& exporter,
                                                                const Report& report) {
    std::vector<std::shared_ptr<ExportTask>> batch;
    {
        std::lock_guard taskLock(taskLock_);
        if (exporter) {
            {
                std::lock_guard exporterLock(exporterLock_);
                auto it = std::find(communicatingArr_.begin(), communicatingArr_.end(), exporter);
                // Two threads can both find the same exporter in report. Only the one that removes
                // it here goes on; the other stops, so the task is counted once.
                if (it == communicatingArr_.end()) return nullptr;
                communicatingArr_.erase(it);
                communicatingCount_ = int64_t(communicatingArr_.size());
            }
            auto matches = [&](const std::shared_ptr<ExportTask>& task) {
                return task && task->exportState() == ExportTask::kStateRunning &&
                       task->exportObj() == exporter->exportSourceAsset();
            };
            std::shared_ptr<ExportTask> task = runningExporter_ == exporter.get() ? runningTask_ : nullptr;
            if (!matches(task)) {
                // The fallback takes the first running task whose item is the same object as the
                // exporter's.
                auto it = std::find_if(taskArr_.begin(), taskArr_.end(), matches);
                task = it == taskArr_.end() ? nullptr : *it;
            }
            if (runningExporter_ == exporter.get()) {
                runningTask_.reset();
                runningExporter_ = nullptr;
            }
            if (task) {
                task->setExportError(!report.success);
                if (report.success) {
                    task->setExportedPath(report.url);
                } else {
                    task->setErrorCode(report.code);
                    // The path is kept on failure too, because readDelivery takes the name of a
                    // failed file from it.
                    task->setExportedPath(exporter->resultUrl());
                }
                task->setExportState(ExportTask::kStateEnded);
                ++endedCount_;
            }
        }
        bool allEnded = false;
        if (auto next = exportOtherIfAvaiableInTask(allEnded)) return next;
        if (!allEnded) return nullptr;
        // A copy is delivered because tasks may be added to the list meanwhile; its size then
        // tells how many to remove from the front. isWorking_ stays true until then, so those
        // additions don't start a second run.
        batch = taskArr_;
    }
    // No lock may be held here: the delegate may call exportFilesWithAssetArr, which takes
    // taskLock_, and this thread may be waiting for the main one.
    exportFinishedWithResult(batch);
    std::lock_guard taskLock(taskLock_);
    // Tasks given while the batch was delivered wait behind it: they begin
    // the next batch instead of being dropped with this one.
    taskArr_.erase(taskArr_.begin(), taskArr_.begin() + std::ptrdiff_t(batch.size()));
    // With a batch of 3 and 2 tasks added during delivery, 2 tasks remain, the ended count goes
    // from 3 to 0 and the scan starts at 1.
    endedCount_ -= batch.size();
    scanFrom_ = std::ptrdiff_t(taskArr_.size()) - 1;
    if (taskArr_.empty()) {
        isWorking_ = false;
        std::lock_guard exporterLock(exporterLock_);
        communicatingArr_.clear();
        communicatingCount_ = 0;
        return nullptr;
    }
    taskArr_.front()->setExportState(ExportTask::kStateRunning);
    return taskArr_.front();
}

void IMAssetExportCommunication::exportFinishedWithResult(const std::vector<std::shared_ptr<ExportTask>>& tasks) {
    auto deliver = [this, &tasks] {
        // The delegate is looked up at delivery. If it is gone, no one receives the batch, but
        // endTask still clears it.
        if (auto d = delegate()) d->ExportCommunicationExportedFiles(tasks);
    };
    // The main thread calls directly, as it would wait forever for a block posted to itself. Other
    // threads wait for the block to finish, which keeps the captured references valid.
    if (platform::RunLoop::isMainThread())
        deliver();
    else
        platform::RunLoop::main().postAndWait(deliver);
}

void IMAssetExportCommunication::deleteFileInExportedPool(const std::string& path) {
    ExportPool::deleteFileInExportedPool(path);
}

void IMAssetExportCommunication::removeAllExportedFile() {
    const std::string pool = ExportPool::poolPath();
    const auto entries = ExportPool::pool()->contents(true);
    // A pool that can't be listed is left as it is.
    if (!entries) return;
    for (const auto& entry : *entries)
        IMAssetExporter::deleteFileWithPath(platform::TextUtils::pathByAppendingComponent(pool, entry));
}

std::string IMAssetExportCommunication::stringWithVedioAssetDuration(float seconds) {
    // Whole seconds; a duration beyond about 68 years is held there.
    const double whole = std::isfinite(seconds) && seconds > 0 ? std::min(double(seconds), 2147483647.0) : 0.0;
    const int d = static_cast<int>(whole);
    // 3725 seconds give 1, 2 and 5, printed as " 1: 2:05". 65 seconds print as " 0: 1:05", of
    // which the part after the first colon, " 1:05", is returned.
    const int h = d / 3600, m = (d - 3600 * h) / 60, s = d % 60;
    char text[48];
    std::snprintf(text, sizeof text, "%2d:%2d:%02d", h, m, s);
    if (h != 0) return text;
    const char* colon = std::strchr(text, ':');
    return colon + 1;
}
