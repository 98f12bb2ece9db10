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

}  // namespace

DecodeBudget::Lease::~Lease() {
    if (bytes_) DecodeBudget::release(bytes_);
}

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

bool DecodeBudget::cancelled() { return WorkerThread::currentIsCancelled(); }

void DecodeBudget::release(uint64_t bytes) {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.used -= bytes;
    }
    s.freed.notify_all();
}

}  // namespace platform
