#include "transfer/TaskFileRemover.h"

#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerPool.h"

#include <atomic>
#include <cstdio>

namespace {
// Numbers the retired files: the same task's file may be retired again
// before the worker has deleted the first one.
std::atomic<uint64_t> gRetired{0};
}  // namespace

TaskFileRemover::TaskFileRemover() : pool_(std::make_unique<platform::WorkerPool>("Task files removal", 1)) {}

TaskFileRemover::~TaskFileRemover() = default;

std::string TaskFileRemover::folderPath() {
    return platform::TextUtils::pathByAppendingComponent(platform::Container::cachesPath(), kFolderName);
}

bool TaskFileRemover::remove(const std::string& path) {
    const std::string folder = folderPath();
    if (!platform::FileManager::isDirectory(folder)) platform::FileManager::createDirectory(folder, true);
    const std::string retired = platform::TextUtils::pathByAppendingComponent(
        folder, std::to_string(gRetired.fetch_add(1)) + "-" + platform::TextUtils::lastPathComponent(path));
    // Not movable there (the folder cannot be made): deleted in place; a
    // file that is not there answers false, as removeItem does.
    if (std::rename(path.c_str(), retired.c_str()) != 0) return platform::FileManager::removeItem(path);
    // A pool that no longer takes jobs (the way out) leaves the file for the
    // next start.
    platform::InstanceOwner::shared<TaskFileRemover>()->pool_->submit(
        [retired] { platform::FileManager::removeItem(retired); });
    return true;
}

void TaskFileRemover::removeLeftovers() {
    const std::string folder = folderPath();
    if (!platform::FileManager::isDirectory(folder)) return;
    for (const auto& name : platform::FileManager::contentsOfDirectory(folder).value_or(std::vector<std::string>{}))
        platform::FileManager::removeItem(platform::TextUtils::pathByAppendingComponent(folder, name));
}

void TaskFileRemover::stop() {
    if (auto remover = platform::InstanceOwner::installed<TaskFileRemover>()) remover->pool_->stop();
}
