#pragma once
#include <functional>
#include <memory>
#include <streambuf>
#include <string>

namespace platform {

// Console input that keeps the main run loop going while it waits: a reader
// thread reads the file descriptor, and whoever reads this stream on the main
// thread runs the loop (timers, connector reports, posted work) until a line
// has arrived, the input has ended or `stopRequested` answers true; the last
// two end the stream.
class MainLoopInput : public std::streambuf {
public:
    MainLoopInput(int fileDescriptor, std::function<bool()> stopRequested);
    ~MainLoopInput() override;
    MainLoopInput(const MainLoopInput&) = delete;
    MainLoopInput& operator=(const MainLoopInput&) = delete;
    // Called while the reader waits for input, each time the main loop has
    // run work (which may have changed the screen) and has none left, so that
    // what arrived shows at once; not at all while nothing runs. After each
    // call the next waits kIdleCostFactor times as long as that one took,
    // and never longer than kIdleGapSeconds: the action takes at most about
    // a tenth of the main thread however fast work arrives.
    void setIdleAction(std::function<void()> action) { idleAction_ = std::move(action); }
    static constexpr double kIdleGapSeconds = 0.02;
    static constexpr double kIdleCostFactor = 10.0;

protected:
    int_type underflow() override;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::function<bool()> stopRequested_;
    std::function<void()> idleAction_;
    std::string current_;
    // When the last call ended, and how long it took (on the loop's clock).
    double lastIdleAt_ = -1.0;
    double lastIdleCost_ = 0.0;
};

}  // namespace platform
