#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// Thrown by WorkerThread::exitCurrent() and caught at the worker's entry. It
// is the one exception that crosses frames on purpose, to end a worker at
// once while running the destructors of everything on its stack. Code that
// catches everything on a worker must let it pass:
//     catch (const platform::ThreadExit&) { throw; } catch (...) { ... }
// It derives from nothing, so catch (const std::exception&) never takes it.
class ThreadExit final {};

// A named worker thread with a cooperative cancel flag.
//
// Life time: the running thread holds its own WorkerThread, so the object
// lives until the body has returned and every other holder has let go; the
// caller may drop its pointer at any time (detached use). The last holder
// joins the finished thread, or detaches it when that is the worker itself.
class WorkerThread : public std::enable_shared_from_this<WorkerThread> {
public:
    // Makes a thread that is not yet started. The name is kept whole; the
    // system's thread name takes its first 15 bytes (cut at a character
    // boundary).
    static std::shared_ptr<WorkerThread> create(std::string name, std::function<void()> body);
    // Makes and starts a thread.
    static std::shared_ptr<WorkerThread> detachNewThread(std::string name, std::function<void()> body);

    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the body; a second call does nothing. Answers false when the
    // thread could not be started.
    bool start();
    // Waits until the body has ended. Does nothing on the worker itself or
    // when the thread was never started.
    void join();

    // Asks the body to stop; it checks isCancelled() at its own points.
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const { return executing_.load(); }
    bool isFinished() const { return finished_.load(); }
    const std::string& name() const { return name_; }

    // The application's end no longer waits for this worker: liveCount()
    // leaves it out from now on. For a worker its owner gave up on, stuck in
    // a call nothing can interrupt (a read of a file that never answers).
    void leaveBehind();

    // The WorkerThread running the calling code, or nullptr on any other
    // thread (the main thread included).
    static WorkerThread* current();
    // The number of workers started whose body has not yet ended, whatever
    // their holders. The application waits for it to reach 0 before it ends,
    // so no worker runs into the destruction of static objects.
    static size_t liveCount();
    // How many pieces of work were handed to workers so far, process-wide:
    // each worker started and each job queued for a pool (noteWorkBegun).
    // What a command set going shows later; the console tells such a
    // command from one that did nothing by it.
    static uint64_t workBegunCount();
    static void noteWorkBegun();
    // True when called on a worker that has been cancelled.
    static bool currentIsCancelled();
    // Ends the calling worker at once: throws ThreadExit, which unwinds the
    // worker's stack (destructors run) up to its entry, where the thread ends
    // normally. Called on a thread that is not a WorkerThread it is a
    // programming fault: the process ends with a diagnostic.
    [[noreturn]] static void exitCurrent();

private:
    struct Private {
        explicit Private() = default;
    };

public:
    WorkerThread(Private, std::string name, std::function<void()> body);

private:
    void entry(std::shared_ptr<WorkerThread> self);
    // One fewer among liveCount().
    static void noteEnded();

    const std::string name_;
    std::function<void()> body_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> counted_{false};  // among liveCount()
    std::mutex mutex_;  // guards thread_ and started_
    bool started_ = false;
    std::thread thread_;
};

}  // namespace platform
