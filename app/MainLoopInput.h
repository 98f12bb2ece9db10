#pragma once
#include <functional>
#include <memory>
#include <streambuf>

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
    // Called while the reader waits for input and the main loop has nothing
    // to do (a few times a second at most), so that what arrived meanwhile
    // can be shown.
    void setIdleAction(std::function<void()> action) { idleAction_ = std::move(action); }

protected:
    int_type underflow() override;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::function<bool()> stopRequested_;
    std::function<void()> idleAction_;
    std::string current_;
};
