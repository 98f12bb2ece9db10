#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class WorkerPool;

// The work of drawing PDF pages and their thumbnails: a few worker threads
// run the jobs in order, each job filed under its document's identifier so
// that a closing reader drops what is still queued for its document. The
// application's one queue lives in the instance owner.
class PdfThumbnailQueue {
public:
    static constexpr size_t kWorkers = 2;

    PdfThumbnailQueue();
    ~PdfThumbnailQueue();
    PdfThumbnailQueue(const PdfThumbnailQueue&) = delete;
    PdfThumbnailQueue& operator=(const PdfThumbnailQueue&) = delete;

    static std::shared_ptr<PdfThumbnailQueue> sharedInstance();

    // The job learns through its argument whether its document's work was
    // cancelled meanwhile (checked before it runs, and by the job before it
    // hands its result over). False when the queue takes no more work.
    using Job = std::function<void(const std::function<bool()>& cancelled)>;
    bool addWorkForGUID(const std::string& guid, Job job);
    // Drops the queued work of the document; running work learns it is
    // cancelled.
    void cancelOperationsWithGUID(const std::string& guid);
    // Every job queued so far has ended (for tests).
    bool isIdle() const;
    // Takes no more work, drops what is queued and lets the threads end
    // without waiting for them (the end of the application).
    void stop();

private:
    uint64_t generationOf(const std::string& guid) const;

    mutable std::mutex mutex_;
    std::map<std::string, uint64_t> generations_;
    size_t pending_ = 0;
    std::unique_ptr<WorkerPool> pool_;
};

}  // namespace platform
