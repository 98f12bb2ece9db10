#include "transfer/TaskFileRemover.h"

#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerPool.h"
#include "platform/services/WorkerThread.h"

#include <cerrno>

TaskFileRemover::TaskFileRemover() : pool_(std::make_unique<platform::WorkerPool>("Task files removal", 1, platform::WorkerPool::Idle::End)) {}

TaskFileRemover::~TaskFileRemover() = default;

std::string TaskFileRemover::folderPath() {
    return platform::TextUtils::pathByAppendingComponent(platform::Container::cachesPath(), kFolderName);
}

std::shared_ptr<platform::OwnedFolder> TaskFileRemover::folder() {
    return platform::OwnedFolder::named(std::string("Library/Caches/") + kFolderName);
}

bool TaskFileRemover::remove(platform::OwnedFolder& from, const std::string& name) {
    auto removed = folder();
    std::error_code error;
    const auto retired = from.moveItemToUniqueName(name, *removed, &error);
    if (!retired) {
        if (error.value() == ENOENT) return false;
        // Not movable there (the folder cannot be made): deleted in place.
        return from.removeItem(name);
    }
    // A pool that no longer takes jobs (the way out) leaves the file for the
    // next start.
    platform::InstanceOwner::shared<TaskFileRemover>()->pool_->submit(
        [removed, retired = *retired] { removed->removeItem(retired); });
    return true;
}

void TaskFileRemover::removeLeftovers() {
    // Hundreds of thousands of files left by many short transfers take
    // seconds to delete: the worker deletes them, the first screen does not
    // wait, and the way out stops it between two files.
    auto removed = folder();
    platform::InstanceOwner::shared<TaskFileRemover>()->pool_->submit([removed] {
        for (const auto& name : removed->contents().value_or(std::vector<std::string>{})) {
            if (platform::WorkerThread::currentIsCancelled()) return;
            removed->removeItem(name);
        }
    });
}

void TaskFileRemover::stop() {
    if (auto remover = platform::InstanceOwner::installed<TaskFileRemover>()) remover->pool_->stop();
}
