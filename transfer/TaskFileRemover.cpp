#include "transfer/TaskFileRemover.h"

#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerThread.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

namespace {

struct Pending {
    std::mutex mutex;
    std::deque<std::string> paths;
    bool draining = false;  // a worker is deleting them
};

Pending& pending() {
    static Pending* p = new Pending;  // outlives static destruction: a worker may still hold it
    return *p;
}

std::atomic<uint64_t> gRetired{0};

void drain() {
    Pending& p = pending();
    for (;;) {
        std::string path;
        {
            std::lock_guard lock(p.mutex);
            if (p.paths.empty()) {
                p.draining = false;
                return;
            }
            path = std::move(p.paths.front());
            p.paths.pop_front();
        }
        platform::FileManager::removeItem(path);
    }
}

}  // namespace

std::string TaskFileRemover::folderPath() {
    return platform::TextUtils::pathByAppendingComponent(platform::Container::cachesPath(), kFolderName);
}

bool TaskFileRemover::remove(const std::string& path) {
    const std::string folder = folderPath();
    if (!platform::FileManager::isDirectory(folder)) platform::FileManager::createDirectory(folder, true);
    // A name of its own in the folder: the same task's file may be retired
    // again before the worker has deleted the first one.
    const std::string retired = platform::TextUtils::pathByAppendingComponent(
        folder, std::to_string(gRetired.fetch_add(1)) + "-" + platform::TextUtils::lastPathComponent(path));
    if (std::rename(path.c_str(), retired.c_str()) != 0) {
        // Not movable there (the folder cannot be made): deleted in place;
        // a file that is not there answers false, as removeItem does.
        return platform::FileManager::removeItem(path);
    }
    Pending& p = pending();
    bool start = false;
    {
        std::lock_guard lock(p.mutex);
        p.paths.push_back(retired);
        start = !p.draining;
        p.draining = true;
    }
    // Without a worker (none could start) the deletion is this thread's.
    if (start && !platform::WorkerThread::create("Task files removal", drain)->start()) drain();
    return true;
}

void TaskFileRemover::removeLeftovers() {
    const std::string folder = folderPath();
    if (!platform::FileManager::isDirectory(folder)) return;
    for (const auto& name : platform::FileManager::contentsOfDirectory(folder).value_or(std::vector<std::string>{}))
        platform::FileManager::removeItem(platform::TextUtils::pathByAppendingComponent(folder, name));
}
