/*
 * Turns SIGINT and SIGTERM into one flag that stays set once raised; install() must run before
 * requested() can report either signal.
 */
#include "QuitSignals.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace {
// Process-wide, as signals are: set by the signal handler.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the quit flag is set from a signal handler");

extern "C" void onQuitSignal(int) { interrupted.store(true); }
}  // namespace

void QuitSignals::install() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // A blocking read resumes after the handler instead of failing with EINTR, so callers learn of
    // the signal only from the flag.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool QuitSignals::requested() { return interrupted.load(); }
