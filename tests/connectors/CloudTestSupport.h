#pragma once
#include "FakeHttpService.h"
#include "connectors/Http/CCloudListingGuard.h"
#include "platform/services/HttpCall.h"
#include "platform/services/HttpClient.h"
#include "platform/services/RunLoop.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quilltest {

// What a cloud browser is told; each service's recorder fills it from its
// own delegate operations (Files: the service's list of file records).
template <class Task, class Files>
struct CloudBrowserLog {
    struct Listing {
        std::shared_ptr<Files> list;
        std::shared_ptr<Task> task;
    };
    void logDeleted(const std::shared_ptr<Task>& task, const std::shared_ptr<Files>& undeleted) {
        deleted.push_back(task);
        undeletedLists.push_back(undeleted);
    }
    std::vector<Listing> listings;
    std::vector<std::shared_ptr<Task>> renamed;
    std::vector<std::shared_ptr<Task>> made;
    std::vector<std::shared_ptr<Task>> deleted;
    std::vector<std::shared_ptr<Files>> undeletedLists;
};


// A JSON value of arrays nested `depth` deep: a small answer that a reader
// walking it recursively would not survive.
inline std::string nestedArrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A hostile service's answers to a listing, page after page: each must end
// the listing with the listing error, nothing listed, the process alive.
struct HostileListing {
    const char* what;
    std::function<std::string(int page)> body;
    // The pages asked for until the listing ends, under kHostileListingLimits.
    int pages;
};
inline constexpr CCloudListingGuard::Limits kHostileListingLimits{5, 7};
// `page(entries, next)` makes one listing page of the service: the entries
// (JSON objects joined by commas) and the next page's cursor or link (none
// when empty); `entry` is one entry of its kind.
inline std::vector<HostileListing> hostileListings(
    const std::string& entry, std::function<std::string(const std::string& entries, const std::string& next)> page) {
    const std::string deep = R"({"deep":)" + nestedArrays(70000) + "}";
    return {
        {"an entry nested 70,000 deep", [=](int) { return page(deep, ""); }, 1},
        {"the same next page again", [=](int) { return page(entry, "again"); }, 2},
        {"a new next page for ever", [=](int n) { return page("", "p" + std::to_string(n)); }, 5},
        {"more entries than the bound", [=](int n) { return page(entry + "," + entry, "p" + std::to_string(n)); }, 4},
    };
}

// The HTTP layer trusts the fake service's test certificate authority.
inline void trustFakeService(const FakeHttpService& http) {
    platform::HttpClient::Settings settings;
    settings.caFile = http.caFile();
    platform::HttpClient::setSettings(settings);
}

// Shows whether an answer's reading leaves the main loop free: the reading
// calls whileReading(), which waits until the main loop has run a task
// posted after the reading began. Read off the main thread, it returns true
// as soon as the loop turns; read on the main thread, it could only give up
// after its bound, and says false.
class MainLoopWitness {
public:
    // From the reading.
    bool whileReading(std::chrono::seconds bound = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        reading_ = true;
        return turned_.wait_for(lock, bound, [this] { return mainLoopRan_; });
    }
    // On the main thread, once the call has started: runs the main loop until
    // the reading began, posts the task that frees it and runs on until `done`.
    bool runMainLoopUntil(const std::function<bool()>& done) {
        auto& loop = platform::RunLoop::main();
        if (!loop.runUntil([this] { return began(); }, 60)) return false;
        loop.post([this] {
            std::lock_guard lock(mutex_);
            mainLoopRan_ = true;
            turned_.notify_all();
        });
        return loop.runUntil(done, 60);
    }

private:
    bool began() {
        std::lock_guard lock(mutex_);
        return reading_;
    }
    std::mutex mutex_;
    std::condition_variable turned_;
    bool reading_ = false;
    bool mainLoopRan_ = false;
};

// Every request ends (stalls released) and its reply is delivered before the
// fake goes away.
inline void endEveryCall(FakeHttpService& http) {
    http.releaseStalls();
    platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
    platform::RunLoop::main().runUntilIdle();
}

}  // namespace quilltest
