#include "platform/services/WorkerThread.h"

#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"

#include "platform/services/UncaughtFailure.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

// Per thread: the worker this thread runs, if any.
thread_local WorkerThread* tCurrent = nullptr;
// Process-wide: workers are threads of the process and may outlive the owner
// that started them; trivially destructible, so a worker may still lower it
// while the process ends.
std::atomic<size_t> gLiveCount{0};
// Process-wide for the same reason: the pieces of work handed to workers.
std::atomic<uint64_t> gWorkBegun{0};

// The system keeps 15 bytes of a thread name; cut there without splitting a
// UTF-8 character.
std::string systemThreadName(const std::string& name) { return TextUtils::utf8Prefix(name, 15); }

}  // namespace

WorkerThread::WorkerThread(Private, std::string name, std::function<void()> body)
    : name_(std::move(name)), body_(std::move(body)) {}

std::shared_ptr<WorkerThread> WorkerThread::create(std::string name, std::function<void()> body) {
    return std::make_shared<WorkerThread>(Private{}, std::move(name), std::move(body));
}

std::shared_ptr<WorkerThread> WorkerThread::detachNewThread(std::string name, std::function<void()> body) {
    auto thread = create(std::move(name), std::move(body));
    thread->start();
    return thread;
}

WorkerThread::~WorkerThread() {
    // The worker held itself while its body ran, so the body has ended here.
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // the last holder is the worker itself, on its way out
    } else {
        thread_.join();
    }
}

bool WorkerThread::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_) return true;
    try {
        executing_.store(true);
        gLiveCount.fetch_add(1);
        gWorkBegun.fetch_add(1);
        counted_.store(true);
        thread_ = std::thread(&WorkerThread::entry, this, shared_from_this());
    } catch (const std::exception& e) {  // resource exhaustion (std::system_error)
        if (counted_.exchange(false)) gLiveCount.fetch_sub(1);
        executing_.store(false);
        std::fprintf(stderr, "WorkerThread %s: cannot start: %s\n", name_.c_str(), e.what());
        return false;
    }
    started_ = true;
    return true;
}

void WorkerThread::join() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    thread_.join();
}

void WorkerThread::entry(std::shared_ptr<WorkerThread> self) {
    tCurrent = this;
    // A stack overflow on this thread still reaches the fatal-signal line.
    UncaughtFailure::useSpareSignalStack();
    pthread_setname_np(pthread_self(), systemThreadName(name_).c_str());
    try {
        body_();
    } catch (const ThreadExit&) {
        // exitCurrent(): the stack has unwound; the thread ends normally.
    }
    // Anything else escapes and ends the process through std::terminate, as
    // for any thread, which runs the uncaught-failure hook.
    body_ = nullptr;  // release what the body captured on the worker
    tCurrent = nullptr;
    executing_.store(false);
    finished_.store(true);
    // A finished thread nobody joins keeps its stack for as long as this
    // object lives (tasks keep their worker after the run), so let the
    // system take the thread back now, unless someone is joining it.
    {
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (lock.owns_lock() && thread_.joinable()) thread_.detach();
    }
    const bool counted = counted_.exchange(false);
    self.reset();  // may destroy this object; nothing touches it afterwards
    if (counted) noteEnded();
}

void WorkerThread::leaveBehind() {
    if (counted_.exchange(false)) noteEnded();
}

void WorkerThread::noteEnded() {
    // The application's end waits on the main loop for the last worker: it
    // is woken as that one ends, not at its next look.
    if (gLiveCount.fetch_sub(1) == 1) RunLoop::main().wakeUp();
}

size_t WorkerThread::liveCount() { return gLiveCount.load(); }

void WorkerThread::noteWorkBegun() { gWorkBegun.fetch_add(1); }

uint64_t WorkerThread::workBegunCount() { return gWorkBegun.load(); }

WorkerThread* WorkerThread::current() { return tCurrent; }

bool WorkerThread::currentIsCancelled() { return tCurrent && tCurrent->isCancelled(); }

void WorkerThread::exitCurrent() {
    if (!tCurrent) {
        std::fprintf(stderr, "WorkerThread::exitCurrent called off a worker thread\n");
        std::abort();
    }
    throw ThreadExit{};
}

}  // namespace platform
