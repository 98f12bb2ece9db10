#pragma once
#include "FakeHttpService.h"
#include "platform/services/HttpCall.h"
#include "platform/services/HttpClient.h"
#include "platform/services/RunLoop.h"

#include <memory>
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

// The HTTP layer trusts the fake service's test certificate authority.
inline void trustFakeService(const FakeHttpService& http) {
    platform::HttpClient::Settings settings;
    settings.caFile = http.caFile();
    platform::HttpClient::setSettings(settings);
}

// Every request ends (stalls released) and its reply is delivered before the
// fake goes away.
inline void endEveryCall(FakeHttpService& http) {
    http.releaseStalls();
    platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
    platform::RunLoop::main().runUntilIdle();
}

}  // namespace quilltest
