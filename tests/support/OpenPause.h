#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace quilltest {

// Holds the first open of a file by another thread until `meanwhile` has
// run, then lets it go on: what happens "between" two steps of the code
// under test (the folder checked, then the file opened) happens there, on
// every machine alike. Uses fanotify's permission events (root and a kernel
// with them): available() says whether it could be set up; a test skips
// without it.
class OpenPause {
public:
    OpenPause(const std::string& file, std::function<void()> meanwhile);
    ~OpenPause();
    OpenPause(const OpenPause&) = delete;
    OpenPause& operator=(const OpenPause&) = delete;

    bool available() const { return group_ >= 0; }
    // Whether `meanwhile` ran (the file was opened). Once true, what
    // `meanwhile` wrote may be read.
    bool ran() const { return ran_.load(std::memory_order_acquire); }

private:
    void listen();

    int group_ = -1;
    int stop_[2] = {-1, -1};
    std::function<void()> meanwhile_;
    bool started_ = false;          // the listening thread's own
    std::atomic<bool> ran_{false};  // set by the listening thread after `meanwhile`
    std::thread listener_;
};

}  // namespace quilltest
