#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/ExportTask.h"
#include "media/IMAssetExporter.h"

// What the screens that start exports hear from the coordinator, on the
// main thread.
class ExportCommunicationDelegate {
public:
    virtual ~ExportCommunicationDelegate() = default;
    // Once per batch, when every task has ended, in the order of the items.
    // The list is emptied when the call returns: read it during the call.
    virtual void ExportCommunicationExportedFiles(const std::vector<std::shared_ptr<ExportTask>>& /*tasks*/) {}
    virtual void ExportCommunicationExportFailedWithAsset(const ExportObject& /*item*/) {}
    virtual void ExportCommunicationExportAtProgress(float /*progress*/) {}
};

// Turns library songs, pictures and videos into files of the export pool,
// one exporter at a time. A batch begins with the first items given while
// no batch runs; items given meanwhile join it. When every task of the batch
// has ended, the list of tasks goes to the delegate in one call on the main
// thread, while the reporting thread waits with no lock held.
//
// Exporters that fail at once (no space, nothing to export, no target, a
// file in the way) report on the thread that started them; those reports
// are taken up after the start has returned and the next task is started
// in a loop, so thousands of them at once do not nest calls.
class IMAssetExportCommunication : public IMExportAssetDelegate,
                                   public std::enable_shared_from_this<IMAssetExportCommunication> {
public:
    // The one coordinator, kept by the current instance owner (made once,
    // also when two threads ask first at the same time).
    static std::shared_ptr<IMAssetExportCommunication> sharedExportCommunication();

    std::shared_ptr<ExportCommunicationDelegate> delegate() const;
    void setDelegate(std::weak_ptr<ExportCommunicationDelegate> delegate);

    // Queues one task per item and starts the first export when no batch
    // runs. Called on a background thread; the result comes through the
    // delegate.
    void exportFilesWithAssetArr(const std::vector<ExportObject>& items);

    int64_t communicatingCount() const;
    bool isWorking() const;

    // Deletes an exported copy with its GUID folder; nothing outside the pool
    // and never the pool itself (paths compared by whole components).
    static void deleteFileInExportedPool(const std::string& path);
    // Deletes every entry of the pool (each through
    // IMAssetExporter::deleteFileWithPath); the pool folder stays.
    static void removeAllExportedFile();
    // A batch cannot be cancelled, and an upload's copy is deleted by the
    // task centre's sweep of the pool: both do nothing.
    void cancelExportFileWithAsset(const ExportObject& /*item*/) {}
    void deleteUploadedFileInExportedPool(const std::string& /*path*/) {}

    // The duration's whole seconds as "%2d:%2d:%02d" of hours, minutes and
    // seconds, without the hours part when there are none (" 1:15" for 75
    // seconds). A duration that is no number or below 0 counts as 0.
    static std::string stringWithVedioAssetDuration(float seconds);

    // IMExportAssetDelegate
    void ExporterExportAssetToURL(IMAssetExporter& exporter, const std::string& url) override;
    void ExporterExportErrorCode(IMAssetExporter& exporter, int32_t code) override;

private:
    struct Report {
        bool success = false;
        std::string url;
        int32_t code = 0;
    };
    void report(IMAssetExporter& exporter, Report report);
    // Starts tasks from this one on until one runs on its own or none is left.
    void drive(std::shared_ptr<ExportTask> task);
    // Starts one task; answers the report of an exporter that ended at once
    // (or of a task without a target), none when the export runs on.
    std::optional<std::pair<std::shared_ptr<IMAssetExporter>, Report>> startExportTask(
        const std::shared_ptr<ExportTask>& task);
    // Records the end of the exporter's task (none: a task that had no
    // target), then answers the next task to start, delivering the batch
    // when all have ended.
    std::shared_ptr<ExportTask> endTask(const std::shared_ptr<IMAssetExporter>& exporter, const Report& report);
    // The next waiting task, marked running (task lock held); none, with
    // allEnded telling whether every task has ended.
    std::shared_ptr<ExportTask> exportOtherIfAvaiableInTask(bool& allEnded);
    void exportFinishedWithResult(const std::vector<std::shared_ptr<ExportTask>>& tasks);

    // Task-list lock (taskArr, the tasks' fields, isWorking), taken before
    // the exporter-list lock (communicatingArr, communicatingCount).
    mutable std::recursive_mutex taskLock_;
    mutable std::recursive_mutex exporterLock_;
    std::vector<std::shared_ptr<ExportTask>> taskArr_;
    // Bookkeeping that keeps a batch of thousands linear: the ended tasks,
    // the index below which (from the back) a waiting task may still lie,
    // and the task of the exporter that runs.
    size_t endedCount_ = 0;
    std::ptrdiff_t scanFrom_ = -1;
    std::shared_ptr<ExportTask> runningTask_;
    const IMAssetExporter* runningExporter_ = nullptr;
    std::vector<std::shared_ptr<IMAssetExporter>> communicatingArr_;
    int64_t communicatingCount_ = 0;
    // The exporter this thread is starting, and the report it made before
    // its start returned. Per thread and on the starting call's stack, so
    // nothing here is shared between threads.
    struct Starting {
        const IMAssetExporter* exporter = nullptr;
        std::optional<Report> report;
    };
    static thread_local Starting* startingOnThisThread_;
    bool isWorking_ = false;
    mutable std::mutex delegateMutex_;
    std::weak_ptr<ExportCommunicationDelegate> delegate_;
};
