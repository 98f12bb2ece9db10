/*
 * Keeps the queue order as a list of GUIDs in one property list and sorts tasks read back by it. A
 * save goes through writeIfChanged, which compares the new order with the remembered one and
 * writes only when it must; at start-up, read and sortIntoQueueOrder take the opposite way. The
 * remembered order, its count of additions and the number of the unflushed write change together
 * under one mutex.
 */
#include "transfer/TaskQueueOrder.h"

#include "platform/services/OwnedFolder.h"
#include "platform/services/Container.h"
#include "platform/services/ContainerRoot.h"
#include "platform/services/FileManager.h"
#include "platform/services/PropertyList.h"
#include "transfer/CTaskObject.h"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

namespace {
// Whether `part` is `whole` with some entries left out, in the same order.
bool isSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    // The search resumes after the last match, so [A, C] is found in [A, B, C] but [C, A] is not.
    // An empty part fits into any whole.
    auto at = whole.begin();
    for (const auto& guid : part) {
        at = std::find(at, whole.end(), guid);
        if (at == whole.end()) return false;
        ++at;
    }
    return true;
}
}  // namespace

std::string TaskQueueOrder::filePath() { return platform::Container::cachesPath() + "/" + kFileName; }

std::vector<std::string> TaskQueueOrder::guidsOf(const std::vector<std::shared_ptr<CTaskObject>>& tasksInOrder) {
    std::vector<std::string> guids;
    guids.reserve(tasksInOrder.size());
    for (const auto& task : tasksInOrder) {
        if (!task) continue;
        if (auto guid = task->taskGUUID()) guids.push_back(std::move(*guid));
    }
    return guids;
}

bool TaskQueueOrder::writeGUIDs(const std::vector<std::string>& guids, platform::FileManager::Flush flush) {
    platform::PlistValue::Array array;
    array.reserve(guids.size());
    for (const auto& guid : guids) array.emplace_back(guid);
    auto bytes = platform::PropertyList::toBinary(platform::PlistValue(std::move(array)));
    return bytes && platform::OwnedFolder::named("Library/Caches")->writeAtomically(kFileName, *bytes, 0644, flush);
}

bool TaskQueueOrder::write(const std::vector<std::shared_ptr<CTaskObject>>& tasksInOrder) {
    return writeGUIDs(guidsOf(tasksInOrder));
}

bool TaskQueueOrder::writeIfChanged(const std::vector<std::shared_ptr<CTaskObject>>& tasksInOrder, uint64_t additions,
                                    platform::FileManager::Flush flush, Removals removals) {
    std::lock_guard lock(mutex_);
    // A write of the lists as they were before one already made (handed to
    // a worker, say) would put the file back to an older order.
    if (savedAdditions_ && *savedAdditions_ > additions) return true;
    // Looked up at each call, so that a file deleted meanwhile is written again even when the
    // order is unchanged.
    const bool present = platform::ContainerRoot::attributesOfItem(filePath()).has_value();
    if (present && removals == Removals::kept && savedAdditions_ == additions) return true;
    std::vector<std::string> guids = guidsOf(tasksInOrder);
    const bool holds =
        present && saved_ && (removals == Removals::kept ? isSubsequence(guids, *saved_) : *saved_ == guids);
    if (!holds) {
        if (!writeGUIDs(guids, flush)) {
            // Forgetting both after a failure makes the next call write, whatever order or count
            // it brings.
            saved_.reset();
            savedAdditions_.reset();
            return false;
        }
        saved_ = std::move(guids);
        ++writesMade_;
        // A write that flushed itself sets 0, which also settles an earlier unflushed one, as its
        // file has been replaced.
        unflushedWrite_ = flush == platform::FileManager::Flush::none ? writesMade_ : 0;
    }
    // Set even when nothing was written, so that the next call with this count and kept removals
    // returns before comparing.
    savedAdditions_ = additions;
    return true;
}

bool TaskQueueOrder::flushUnflushed() {
    std::lock_guard lock(mutex_);
    if (unflushedWrite_ == 0) return false;
    platform::OwnedFolder::named("Library/Caches")->syncItem(kFileName);
    unflushedWrite_ = 0;
    return true;
}

uint64_t TaskQueueOrder::unflushedWrite() {
    std::lock_guard lock(mutex_);
    return unflushedWrite_;
}

void TaskQueueOrder::noteFlushed(uint64_t write) {
    std::lock_guard lock(mutex_);
    // A different number means that a newer write followed the flush, so that one stays marked as
    // unflushed.
    if (write != 0 && unflushedWrite_ == write) unflushedWrite_ = 0;
}

bool TaskQueueOrder::isWritten(uint64_t additions) {
    std::lock_guard lock(mutex_);
    return savedAdditions_ == additions && platform::ContainerRoot::attributesOfItem(filePath()).has_value();
}

void TaskQueueOrder::rememberOrder(std::vector<std::string> guids) {
    std::lock_guard lock(mutex_);
    saved_ = std::move(guids);
    // Without a count, the next writeIfChanged has to compare the orders instead of returning
    // early.
    savedAdditions_.reset();
}

std::vector<std::string> TaskQueueOrder::read() {
    std::vector<std::string> guids;
    // Read through the held folder, as it is written.
    auto bytes = platform::OwnedFolder::named("Library/Caches")->readFile(kFileName, platform::PropertyList::kMaxInputBytes);
    auto value = bytes ? platform::PropertyList::fromData(*bytes) : std::nullopt;
    if (!value || !value->arrayPtr()) return guids;
    for (const auto& entry : *value->arrayPtr()) {
        if (const std::string* guid = entry.stringPtr()) guids.push_back(*guid);
    }
    return guids;
}

void TaskQueueOrder::sortIntoQueueOrder(std::vector<std::shared_ptr<CTaskObject>>& tasks) {
    sortIntoQueueOrder(tasks, read());
}

void TaskQueueOrder::sortIntoQueueOrder(std::vector<std::shared_ptr<CTaskObject>>& tasks,
                                        const std::vector<std::string>& order) {
    std::map<std::string, size_t> position;
    // The size is taken before the insertion, and a repeated GUID keeps its first place: A, B, A,
    // C gives A 0, B 1 and C 2.
    for (const auto& guid : order) position.emplace(guid, position.size());

    using Key = std::tuple<size_t, double, std::string>;
    auto keyOf = [&position](const CTaskObject& task) {
        std::string guid = task.taskGUUID().value_or("");
        auto found = position.find(guid);
        // The largest value puts tasks the order doesn't name behind the named ones, where start
        // time and then GUID decide.
        size_t place = found == position.end() ? std::numeric_limits<size_t>::max() : found->second;
        double started = task.startTime() ? task.startTime()->timeIntervalSince1970() : 0.0;
        return Key(place, started, guid);
    };
    std::vector<std::pair<Key, std::shared_ptr<CTaskObject>>> keyed;
    keyed.reserve(tasks.size());
    // The key is complete before the pointer is moved from. A null task would be dereferenced
    // here, so the list must hold none.
    for (auto& task : tasks) keyed.emplace_back(keyOf(*task), std::move(task));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    tasks.clear();
    for (auto& entry : keyed) tasks.push_back(std::move(entry.second));
}
