#include "platform/imaging/DecodeBudget.h"

#include <chrono>

#include "platform/services/WorkerThread.h"

namespace platform {
namespace {

// Process-wide: the budget bounds the decoded pixels of the whole process,
// and a detached worker (the reader's page preload) may start a decode after
// its owner ended, when there is no owner to hold a budget.
struct BudgetState {
    std::mutex mutex;
    std::condition_variable freed;
    uint64_t used = 0;
};

BudgetState& state() {
    static BudgetState s;
    return s;
}

// The innermost cancellation of a job running on this thread.
thread_local DecodeBudget::Cancellation* tCancellation = nullptr;

}  // namespace

DecodeBudget::Lease::~Lease() {
    if (bytes_) DecodeBudget::release(bytes_);
}

bool DecodeBudget::Lease::tryGrow(uint64_t more) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (more > kBudgetBytes || s.used + more > kBudgetBytes) return false;
    s.used += more;
    bytes_ += more;
    return true;
}

DecodeBudget::Cancellation::Cancellation(const std::atomic<bool>& flag) : flag_(flag), outer_(tCancellation) {
    tCancellation = this;
}

DecodeBudget::Cancellation::~Cancellation() { tCancellation = outer_; }

std::optional<DecodeBudget::Lease> DecodeBudget::acquire(uint64_t bytes) {
    if (bytes > kBudgetBytes) return std::nullopt;
    auto& s = state();
    std::unique_lock lock(s.mutex);
    // A cancelled worker is woken by nothing: it looks again now and then.
    while (s.used + bytes > kBudgetBytes) {
        if (cancelled()) return std::nullopt;
        s.freed.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (cancelled()) return std::nullopt;
    s.used += bytes;
    return Lease(bytes);
}

std::optional<DecodeBudget::Lease> DecodeBudget::tryAcquire(uint64_t bytes) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (bytes > kBudgetBytes || s.used + bytes > kBudgetBytes) return std::nullopt;
    s.used += bytes;
    return Lease(bytes);
}

uint64_t DecodeBudget::inUse() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.used;
}

bool DecodeBudget::cancelled() {
    if (WorkerThread::currentIsCancelled()) return true;
    if (!tCancellation || !tCancellation->flag_.load()) return false;
    tCancellation->stopped_ = true;
    return true;
}

void DecodeBudget::release(uint64_t bytes) {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.used -= bytes;
    }
    s.freed.notify_all();
}

}  // namespace platform
