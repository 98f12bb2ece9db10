/*
 * Works out a task row's target and cache paths, and moves, deletes or measures the cache file.
 * Each path is joined from a folder and a name kept in separate fields; missing cache fields are
 * filled in on first use and then kept, so later calls lead to the same file.
 */
#include "core/CTaskItem.h"
#include "platform/services/ContainerRoot.h"

#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"

using platform::FileManager;
using platform::TextUtils;

void CTaskItem::setTargetPathWithoutName(const std::optional<std::string>& folder) {
    set(&CTaskItem::targetPath_, folder);
}

// For "/a/b.txt" only "/a" is stored; the name must be set through setTargetName.
void CTaskItem::setTargetPathWithName(const std::optional<std::string>& fullPath) {
    if (!fullPath) return;
    set(&CTaskItem::targetPath_, std::optional<std::string>(TextUtils::deletingLastPathComponent(*fullPath)));
}

std::optional<std::string> CTaskItem::targetPathWithName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!targetPath_) return std::nullopt;
    return TextUtils::pathByAppendingComponent(*targetPath_, targetName_.value_or(""));
}

std::string CTaskItem::cachesFilePath(bool replaceEmptyFolder) {
    // The mutex is not recursive, so the fields are used directly; calling an accessor such as
    // cachesName() here would lock it a second time.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!cachesPath_ || (replaceEmptyFolder && cachesPath_->empty())) {
        std::string folder = TextUtils::pathByAppendingComponent(platform::Container::cachesPath(), "LocalCaches");
        FileManager::createDirectory(folder);
        cachesPath_ = folder;
    }
    // The tag is stored once taken, so replacing the file item later does not change the cache
    // name. Without a file item the name stays empty and is tried again on the next call.
    if (!cachesName_ || cachesName_->empty()) cachesName_ = fileItem_ ? fileItem_->fileTag() : std::string();
    return TextUtils::pathByAppendingComponent(*cachesPath_, *cachesName_);
}

std::string CTaskItem::createCachesPathWithName() { return cachesFilePath(true); }

std::string CTaskItem::cachesPathWithName() { return cachesFilePath(false); }

bool CTaskItem::moveCachesFileToTargetPath() {
    auto target = targetPathWithName();
    if (!target) return false;
    std::string cache = cachesPathWithName();
    if (!platform::ContainerRoot::attributesOfItem(cache)) return false;
    return platform::ContainerRoot::moveItem(cache, *target);
}

bool CTaskItem::deleteCachesFile() {
    // Even a deletion fills in missing cache fields, and may create the folder, through this call.
    std::string cache = cachesPathWithName();
    if (platform::ContainerRoot::attributesOfItem(cache)) platform::ContainerRoot::removeItem(cache);
    return true;
}

int64_t CTaskItem::cashesFileSize() {
    auto attributes = platform::ContainerRoot::attributesOfItem(cachesPathWithName());
    // The -1 tells an unreadable file from an empty one, whose size is 0.
    if (!attributes) return -1;
    return static_cast<int64_t>(attributes->size);
}
