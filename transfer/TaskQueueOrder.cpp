#include "transfer/TaskQueueOrder.h"

#include "platform/services/Container.h"
#include "platform/services/PropertyList.h"
#include "transfer/CTaskObject.h"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

std::string TaskQueueOrder::filePath() { return platform::Container::cachesPath() + "/" + kFileName; }

bool TaskQueueOrder::write(const std::vector<std::shared_ptr<CTaskObject>>& tasksInOrder) {
    platform::PlistValue::Array guids;
    guids.reserve(tasksInOrder.size());
    for (const auto& task : tasksInOrder) {
        if (!task) continue;
        if (auto guid = task->taskGUUID()) guids.emplace_back(*guid);
    }
    return platform::PropertyList::writeFile(platform::PlistValue(std::move(guids)), filePath());
}

std::vector<std::string> TaskQueueOrder::read() {
    std::vector<std::string> guids;
    auto value = platform::PropertyList::readFile(filePath());
    if (!value || !value->arrayPtr()) return guids;
    for (const auto& entry : *value->arrayPtr()) {
        if (const std::string* guid = entry.stringPtr()) guids.push_back(*guid);
    }
    return guids;
}

void TaskQueueOrder::sortIntoQueueOrder(std::vector<std::shared_ptr<CTaskObject>>& tasks) {
    std::map<std::string, size_t> position;
    for (const auto& guid : read()) position.emplace(guid, position.size());

    using Key = std::tuple<size_t, double, std::string>;
    auto keyOf = [&position](const CTaskObject& task) {
        std::string guid = task.taskGUUID().value_or("");
        auto found = position.find(guid);
        size_t place = found == position.end() ? std::numeric_limits<size_t>::max() : found->second;
        double started = task.startTime() ? task.startTime()->timeIntervalSince1970() : 0.0;
        return Key(place, started, guid);
    };
    std::vector<std::pair<Key, std::shared_ptr<CTaskObject>>> keyed;
    keyed.reserve(tasks.size());
    for (auto& task : tasks) keyed.emplace_back(keyOf(*task), std::move(task));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    tasks.clear();
    for (auto& entry : keyed) tasks.push_back(std::move(entry.second));
}
