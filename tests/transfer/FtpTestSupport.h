#pragma once
// Shared pieces of the FTP client tests: a browser that records what the
// connector tells it, server records for the test servers, and waiting on
// the main loop.
#include "core/CFileObject.h"
#include "core/CHostObject.h"
#include "core/CoreHooks.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPTask.h"
#include "transfer/CFTPWrapper.h"
#include "transfer/CFTPWrapperDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ftptest {

using FileArray = std::vector<std::shared_ptr<CFileObject>>;

// One answer the browser received.
struct BrowseEvent {
    std::string kind;  // "list", "renamed", "deleted", "made", "error"
    std::shared_ptr<CFTPTask> task;
    uint64_t code = 0;
    std::string message;
    std::shared_ptr<FileArray> list;
    std::optional<std::string> remoteFileName;
    std::optional<std::string> remoteFilePath;
    bool onMainThread = false;
};

class RecordingBrowser : public CFTPWrapperDelegate {
public:
    void didTaskListArray(const std::shared_ptr<CFTPTask>& task, const std::shared_ptr<FileArray>& list) override {
        add("list", task).list = list;
    }
    void didTaskRenamed(const std::shared_ptr<CFTPTask>& task) override { add("renamed", task); }
    void didTaskDeleteFile(const std::shared_ptr<CFTPTask>& task) override { add("deleted", task); }
    void didTaskMakedDirectory(const std::shared_ptr<CFTPTask>& task) override { add("made", task); }
    void didTaskErrorMessage(const std::shared_ptr<CFTPTask>& task, const std::string& message) override {
        add("error", task).message = message;
    }

    std::vector<BrowseEvent> events;

private:
    BrowseEvent& add(const std::string& kind, const std::shared_ptr<CFTPTask>& task) {
        BrowseEvent e;
        e.kind = kind;
        e.task = task;
        e.code = task->errorCode();
        e.remoteFileName = task->remoteFileName();
        e.remoteFilePath = task->remoteFilePath();
        e.onMainThread = platform::RunLoop::isMainThread();
        events.push_back(std::move(e));
        return events.back();
    }
};

inline std::shared_ptr<CFTPHost> makeHost(const std::string& address, int port, const std::string& user,
                                          const std::string& password) {
    auto host = std::make_shared<CFTPHost>();
    host->setHostAddress(address);
    host->setHostPort(static_cast<uint64_t>(port));
    host->setUserName(user);
    host->setUserPassword(password);
    return host;
}

// Runs the main loop until the browser has `count` events (or 30 s passed).
inline bool waitForEvents(RecordingBrowser& browser, size_t count, double timeout = 30) {
    return platform::RunLoop::main().runUntil([&] { return browser.events.size() >= count; }, timeout);
}

// Runs the main loop until the task's worker has ended, then lets the posted
// results arrive.
inline bool waitForThread(const std::shared_ptr<platform::WorkerThread>& thread, double timeout = 30) {
    if (!thread) return true;
    bool done = platform::RunLoop::main().runUntil([&] { return thread->isFinished(); }, timeout);
    platform::RunLoop::main().runUntilIdle();
    return done;
}

inline const CFileObject* findEntry(const FileArray& list, const std::string& name) {
    for (const auto& f : list)
        if (f && f->stringFileName() == name) return f.get();
    return nullptr;
}

inline std::vector<std::string> names(const FileArray& list) {
    std::vector<std::string> out;
    for (const auto& f : list) out.push_back(f->stringFileName().value_or(""));
    return out;
}

// Restores the system look-up when the test ends.
struct ResolverGuard {
    explicit ResolverGuard(decltype(CoreHooks::resolveIPv4) r) {
        CoreHooks::change([&](CoreHooks& hooks) { hooks.resolveIPv4 = std::move(r); });
    }
    ~ResolverGuard() {
        CoreHooks::change([&](CoreHooks& hooks) { hooks.resolveIPv4 = nullptr; });
    }
};

}  // namespace ftptest
