#include "platform/driver/MainLoopInput.h"

#include "platform/services/RunLoop.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace platform {

struct MainLoopInput::Shared {
    std::mutex mutex;
    std::deque<std::string> chunks;
    bool ended = false;
};

MainLoopInput::MainLoopInput(int fileDescriptor, std::function<bool()> stopRequested)
    : shared_(std::make_shared<Shared>()), stopRequested_(std::move(stopRequested)) {
    // The reader may stay blocked in read() when the application ends on an
    // interrupt; it holds its own reference to the shared state, so it is
    // left to end with the process.
    std::thread([shared = shared_, fileDescriptor] {
        char buffer[4096];
        for (;;) {
            ssize_t count = ::read(fileDescriptor, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            {
                std::lock_guard lock(shared->mutex);
                if (count <= 0) {
                    shared->ended = true;
                } else {
                    shared->chunks.emplace_back(buffer, static_cast<size_t>(count));
                }
            }
            RunLoop::main().post([] {});  // wakes the loop
            if (count <= 0) return;
        }
    }).detach();
}

MainLoopInput::~MainLoopInput() = default;

MainLoopInput::int_type MainLoopInput::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    auto ready = [this] {
        std::lock_guard lock(shared_->mutex);
        return !shared_->chunks.empty() || shared_->ended;
    };
    auto done = [&] { return ready() || (stopRequested_ && stopRequested_()); };
    auto& loop = RunLoop::main();
    if (!idleAction_) {
        loop.runUntil(done, std::numeric_limits<double>::infinity());
    } else {
        // Idle until work has run and none is left: only then can the screen
        // have changed. Looking at the screen takes the main thread's time:
        // after a look, the next waits for kIdleCostFactor times what that
        // look took (at most kIdleGapSeconds), so that a flood of small
        // events (progress reports) is looked at in bounded time while a
        // single change (a drawn page) shows at once.
        for (;;) {
            const uint64_t seen = loop.eventsRunCount();
            auto workRanAndNoneLeft = [&] { return loop.eventsRunCount() != seen && loop.pendingTaskCount() == 0; };
            loop.runUntil([&] { return done() || workRanAndNoneLeft(); }, std::numeric_limits<double>::infinity());
            if (done()) break;
            const double gap = std::min(kIdleGapSeconds, kIdleCostFactor * lastIdleCost_);
            const double sinceLast = loop.now() - lastIdleAt_;
            if (lastIdleAt_ >= 0.0 && sinceLast < gap && loop.runUntil(done, gap - sinceLast)) break;
            const double start = loop.now();
            idleAction_();
            lastIdleAt_ = loop.now();
            lastIdleCost_ = lastIdleAt_ - start;
        }
    }
    if (stopRequested_ && stopRequested_()) return traits_type::eof();
    std::lock_guard lock(shared_->mutex);
    if (shared_->chunks.empty()) return traits_type::eof();
    current_ = std::move(shared_->chunks.front());
    shared_->chunks.pop_front();
    setg(current_.data(), current_.data(), current_.data() + current_.size());
    return traits_type::to_int_type(*gptr());
}

}  // namespace platform
