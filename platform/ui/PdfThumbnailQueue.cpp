/*
 * Runs drawing jobs on a worker pool and cancels a document's jobs without touching the pool's own
 * queue. Each guid has a generation number; a job remembers the one it was filed under and counts
 * as cancelled once the two differ. One mutex guards the numbers and the count of pending jobs.
 */
#include "platform/ui/PdfThumbnailQueue.h"

#include "platform/services/InstanceOwner.h"
#include "platform/services/WorkerPool.h"

namespace platform {

PdfThumbnailQueue::PdfThumbnailQueue()
    : pool_(std::make_unique<WorkerPool>("PdfPages", kWorkers)) {}

PdfThumbnailQueue::~PdfThumbnailQueue() { pool_->shutdown(); }

std::shared_ptr<PdfThumbnailQueue> PdfThumbnailQueue::sharedInstance() {
    return InstanceOwner::shared<PdfThumbnailQueue>();
}

uint64_t PdfThumbnailQueue::generationOf(const std::string& guid) const {
    auto it = generations_.find(guid);
    return it == generations_.end() ? 0 : it->second;
}

bool PdfThumbnailQueue::addWorkForGUID(const std::string& guid, Job job) {
    if (!job) return false;
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = generationOf(guid);
        // Counted before submit, since a worker could finish the job first and take the unsigned
        // count below zero.
        ++pending_;
    }
    auto cancelled = [this, guid, generation] {
        std::lock_guard lock(mutex_);
        return generationOf(guid) != generation;
    };
    const bool queued = pool_->submit([this, job = std::move(job), cancelled] {
        // The job runs without the lock, because cancelled takes the same non-recursive mutex.
        if (!cancelled()) job(cancelled);
        std::lock_guard lock(mutex_);
        --pending_;
    });
    if (!queued) {
        std::lock_guard lock(mutex_);
        --pending_;
    }
    return queued;
}

void PdfThumbnailQueue::cancelOperationsWithGUID(const std::string& guid) {
    std::lock_guard lock(mutex_);
    ++generations_[guid];
}

void PdfThumbnailQueue::stop() { pool_->stop(); }

bool PdfThumbnailQueue::isIdle() const {
    std::lock_guard lock(mutex_);
    return pending_ == 0;
}

}  // namespace platform
