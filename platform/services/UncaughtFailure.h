#pragma once
#include <functional>
#include <string>

namespace platform {

// The one place where a fatal failure ends the process in order.
//
// An uncaught C++ exception (std::terminate) runs the registered handler once,
// on the failing thread, with a short reason text, under an alarm of
// kAlarmSeconds: a handler that waits for a lock the failing thread (or
// another) holds cannot keep the process from ending. A failure inside the
// handler, or a second failure on another thread while it runs, does not run
// it again: the process ends (the other thread waits for the first to end
// it). Then the process aborts, as it would have without us.
//
// A fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) does not run the
// handler: the signal may have come while its thread held any lock, so the
// signal path only arms the alarm, writes "fatal signal NAME" to standard
// error and raises the signal again with its default action. Whatever must
// survive a crash must be on disk before it (the task centre writes each
// task's file at every change of state).
class UncaughtFailure {
public:
    using Handler = std::function<void(const std::string& reason)>;
    static constexpr unsigned kAlarmSeconds = 5;

    // Registers the handler (replacing any earlier one) and installs the
    // terminate and signal hooks on first use. An empty handler unregisters.
    static void setHandler(Handler handler);
    static bool hasHandler();
    // Gives the calling thread a spare stack of its own for the fatal-signal
    // path, so a stack overflow on it still prints its line; the stack is
    // given back when the thread ends. Every worker thread calls it at its start.
    static void useSpareSignalStack();
};

}  // namespace platform
