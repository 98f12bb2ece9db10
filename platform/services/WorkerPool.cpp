#include "platform/services/WorkerPool.h"

#include <algorithm>

#include "platform/services/WorkerThread.h"

namespace platform {

WorkerPool::WorkerPool(std::string name, size_t maxThreads, Idle idle)
    : name_(std::move(name)), maxThreads_(std::max<size_t>(1, maxThreads)), idleMode_(idle) {}

WorkerPool::~WorkerPool() { shutdown(); }

bool WorkerPool::submit(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
    WorkerThread::noteWorkBegun();
    // Started under the lock, so that shutdown() joins every thread that
    // ever runs. A thread that cannot be had leaves the job to those that run.
    if (jobs_.size() > idle_ && running_ < maxThreads_) {
        // Threads that ended by themselves are let go; one on its way out is
        // kept, for shutdown() to join.
        threads_.erase(std::remove_if(threads_.begin(), threads_.end(),
                                      [](const auto& thread) { return thread->isFinished(); }),
                       threads_.end());
        auto thread = WorkerThread::create(name_, [this] { runWorker(); });
        if (thread->start()) {
            threads_.push_back(std::move(thread));
            ++running_;
        }
    }
    // Woken under the lock: a submitter from another thread is done with the
    // pool once the lock is released, so the pool may end right after.
    wake_.notify_one();
    return true;
}

void WorkerPool::stop() {
    std::vector<std::shared_ptr<WorkerThread>> threads;
    // The jobs dropped end after the lock: what they captured may use the
    // pool as it ends.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
        threads = threads_;
    }
    for (auto& thread : threads) thread->cancel();
    wake_.notify_all();
}

void WorkerPool::shutdown() {
    stop();
    std::vector<std::shared_ptr<WorkerThread>> threads;
    {
        std::lock_guard lock(mutex_);
        threads = threads_;
    }
    for (auto& thread : threads) thread->join();
}

size_t WorkerPool::threadCount() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

size_t WorkerPool::idleThreadCount() const {
    std::lock_guard lock(mutex_);
    return jobs_.empty() ? idle_ : 0;
}

void WorkerPool::runWorker() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            if (idleMode_ == Idle::End && jobs_.empty() && !stopping_) {
                --running_;
                return;
            }
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (stopping_) {
                --running_;
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job();
        } catch (const ThreadExit&) {
            // The job ended itself at a cancellation point; the thread goes on
            // unless the pool is stopping.
        }
        if (WorkerThread::currentIsCancelled()) {
            std::lock_guard lock(mutex_);
            --running_;
            return;
        }
    }
}

}  // namespace platform
