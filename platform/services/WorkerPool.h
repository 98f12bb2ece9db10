#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class WorkerThread;

// A small fixed set of worker threads that run queued jobs in order. Threads
// start as jobs arrive, never more than the maximum, and stay for later jobs;
// a pool made with Idle::End lets a thread end once no job is queued, so a
// pool used now and then keeps no thread between its uses.
// Each runs as a WorkerThread, so a job's cancellation points and
// WorkerThread::exitCurrent() work there: exitCurrent() ends the job (not the
// thread), and shutdown() cancels the threads so that running jobs stop at
// their next point.
class WorkerPool {
public:
    enum class Idle { Stay, End };
    WorkerPool(std::string name, size_t maxThreads, Idle idle = Idle::Stay);
    ~WorkerPool();  // shutdown()
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a job; false once the pool is shut down (the job is dropped).
    bool submit(std::function<void()> job);
    // Stops taking jobs, drops the queued ones and cancels the running ones;
    // the threads end by themselves (idle ones at once) without being waited
    // for, so the caller's loop keeps turning while they end.
    void stop();
    // stop(), then joins every thread.
    void shutdown();

    size_t maxThreads() const { return maxThreads_; }
    // Threads the pool holds: those running or idle, and those on their way
    // out not yet let go.
    size_t threadCount() const;
    // Threads waiting for a job while none is queued (0 while one is).
    size_t idleThreadCount() const;

private:
    void runWorker();

    const std::string name_;
    const size_t maxThreads_;
    const Idle idleMode_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::shared_ptr<WorkerThread>> threads_;
    size_t idle_ = 0;
    size_t running_ = 0;  // threads not yet on their way out
    bool stopping_ = false;
};

}  // namespace platform
