#include "platform/driver/MainLoopInput.h"

#include "platform/services/RunLoop.h"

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
        // have changed. A flood of small events (progress reports) is looked
        // at once per gap, not once per event.
        for (;;) {
            const uint64_t seen = loop.eventsRunCount();
            auto workRanAndNoneLeft = [&] { return loop.eventsRunCount() != seen && loop.pendingTaskCount() == 0; };
            loop.runUntil([&] { return done() || workRanAndNoneLeft(); }, std::numeric_limits<double>::infinity());
            if (done()) break;
            const double sinceLast = loop.now() - lastIdleAt_;
            if (lastIdleAt_ >= 0.0 && sinceLast < kIdleGapSeconds && loop.runUntil(done, kIdleGapSeconds - sinceLast))
                break;
            lastIdleAt_ = loop.now();
            idleAction_();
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
