#pragma once
#include <functional>
#include <string>

namespace platform {

// The one place where a fatal failure runs a registered handler before the
// process ends: an uncaught C++ exception (std::terminate) or a fatal signal
// (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL).
//
// The handler runs once, on the failing thread, with a short reason text.
// A failure inside the handler, or a second failure on another thread while
// it runs, does not run it again: the process ends (the other thread waits
// for the first to end it). After the handler the process ends the way it
// would have without us: std::terminate aborts, a signal is raised again with
// its default action.
//
// Running code in a signal handler is best-effort: the handler should do
// little (write a file) and must not wait for other threads.
class UncaughtFailure {
public:
    using Handler = std::function<void(const std::string& reason)>;

    // Registers the handler (replacing any earlier one) and installs the
    // terminate and signal hooks on first use. An empty handler unregisters.
    static void setHandler(Handler handler);
    static bool hasHandler();
};

}  // namespace platform
