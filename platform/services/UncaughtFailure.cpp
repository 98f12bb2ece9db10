#include "platform/services/UncaughtFailure.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Process-wide, as the signals it answers are: the registered handler and
// whether it runs, read from a signal handler or a failing thread without
// locks, so never owned by an owner that could end before them.
struct FailureState {
    std::mutex mutex;
    UncaughtFailure::Handler* handler = nullptr;  // replaced under mutex, never freed while it may run
    std::vector<std::unique_ptr<UncaughtFailure::Handler>> allHandlers;  // keeps replaced handlers alive
    std::atomic<bool> installed{false};
    std::atomic<bool> running{false};
    std::atomic<pthread_t> runningThread{};
    // The installing thread's spare signal stack.
    std::vector<char> altStack;
};
FailureState gFailure;

// Runs the handler once per process. Answers only to the thread that ran it
// (or when there is none); another thread that fails meanwhile waits for the
// first one to end the process.
void runHandlerOnce(const std::string& reason) {
    bool expected = false;
    if (!gFailure.running.compare_exchange_strong(expected, true)) {
        if (pthread_equal(gFailure.runningThread.load(), pthread_self())) return;  // a failure inside the handler
        for (;;) pause();
    }
    gFailure.runningThread.store(pthread_self());
    // No lock here: the failing thread may hold gFailure.mutex (a failure inside
    // setHandler); handlers are never freed, so reading the pointer is safe.
    UncaughtFailure::Handler* handler = __atomic_load_n(&gFailure.handler, __ATOMIC_ACQUIRE);
    if (handler && *handler) (*handler)(reason);
}

void endWithSignal(int signo) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signo, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signo);
    _exit(128 + signo);  // not reached for signals whose default ends the process
}

// Async-signal-safe from here to the end: a fatal signal may come while the
// failing thread holds any lock (the allocator's, a task's), so the handler
// neither allocates nor locks nor runs the registered handler. It arms an
// alarm, so that nothing can keep the process from ending, writes a line
// prepared in advance and ends the process with the signal.
void onSignal(int signo) {
    alarm(UncaughtFailure::kAlarmSeconds);
    const char* line = "fatal signal\n";
    switch (signo) {
        case SIGSEGV: line = "fatal signal SIGSEGV\n"; break;
        case SIGABRT: line = "fatal signal SIGABRT\n"; break;
        case SIGBUS: line = "fatal signal SIGBUS\n"; break;
        case SIGFPE: line = "fatal signal SIGFPE\n"; break;
        case SIGILL: line = "fatal signal SIGILL\n"; break;
        default: break;
    }
    ssize_t written = write(STDERR_FILENO, line, strlen(line));
    (void)written;
    endWithSignal(signo);
}

void onTerminate() {
    std::string reason = "uncaught failure";
    if (std::exception_ptr failure = std::current_exception()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            reason = std::string("uncaught exception: ") + e.what();
        } catch (...) {
            reason = "uncaught exception of unknown type";
        }
    }
    // The handler may wait for a lock that a failing thread holds: the alarm
    // ends the process then.
    alarm(UncaughtFailure::kAlarmSeconds);
    runHandlerOnce(reason);
    endWithSignal(SIGABRT);
}

constexpr size_t kSpareStackSize = 1 << 16;

// A thread's spare signal stack; switched off before its memory goes.
struct SpareStack {
    std::vector<char> memory;
    SpareStack() : memory(kSpareStackSize) {
        stack_t stack{};
        stack.ss_sp = memory.data();
        stack.ss_size = memory.size();
        sigaltstack(&stack, nullptr);
    }
    ~SpareStack() {
        stack_t stack{};
        stack.ss_flags = SS_DISABLE;
        sigaltstack(&stack, nullptr);
    }
    SpareStack(const SpareStack&) = delete;
    SpareStack& operator=(const SpareStack&) = delete;
};

void install() {
    if (gFailure.installed.exchange(true)) return;
    std::set_terminate(onTerminate);
    // An alternate stack lets the handler run after a stack overflow on the
    // installing thread (usually the main thread); workers get their own.
    gFailure.altStack.resize(kSpareStackSize);
    stack_t stack{};
    stack.ss_sp = gFailure.altStack.data();
    stack.ss_size = gFailure.altStack.size();
    sigaltstack(&stack, nullptr);
    for (int signo : kSignals) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK;
        sigaction(signo, &action, nullptr);
    }
}

}  // namespace

void UncaughtFailure::setHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(gFailure.mutex);
    // Earlier handlers are kept: a failing thread may be running one while
    // another thread replaces it.
    Handler* fresh = nullptr;
    if (handler) {
        gFailure.allHandlers.push_back(std::make_unique<Handler>(std::move(handler)));
        fresh = gFailure.allHandlers.back().get();
    }
    __atomic_store_n(&gFailure.handler, fresh, __ATOMIC_RELEASE);
    if (fresh) install();
}

void UncaughtFailure::useSpareSignalStack() {
    // Per thread, as signal stacks are.
    thread_local std::unique_ptr<SpareStack> spare;
    if (!spare) spare = std::make_unique<SpareStack>();
}

bool UncaughtFailure::hasHandler() {
    return __atomic_load_n(&gFailure.handler, __ATOMIC_ACQUIRE) != nullptr;
}

}  // namespace platform
