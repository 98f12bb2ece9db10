#include "transfer/TaskFileReader.h"

#include "platform/services/AllocatorArenas.h"
#include "platform/services/FileManager.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/PropertyList.h"
#include "platform/services/TextUtils.h"
#include "transfer/CFTPTask.h"
#include "transfer/CTaskObject.h"
#include "transfer/ChainPartRecord.h"
#include "transfer/QueueChangeLog.h"
#include "transfer/TaskFileRemover.h"
#include "transfer/TaskQueueOrder.h"
#include "transfer/TaskRequestRecord.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdio>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {
// Below this many files the threads would cost more than they save.
constexpr size_t kFilesPerThread = 256;
constexpr size_t kMaxThreads = 4;
}  // namespace

size_t TaskFileReader::threadsFor(size_t count) {
    // Under one allocator arena the readers would take turns at its lock:
    // 10,000 task files took 1.8 s on four threads, 0.56 s on one.
    if (platform::AllocatorArenas::limited()) return 1;
    const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
    return std::clamp<size_t>(count / kFilesPerThread, 1, std::min(kMaxThreads, cores));
}

std::vector<TaskFileReader::Entry> TaskFileReader::readAll(
    int folderFd, const std::vector<std::string>& names,
    const std::function<bool(const std::shared_ptr<CTaskObject>&)>& accept) {
    std::vector<Entry> entries(names.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < names.size(); i = next++) {
            const std::string& name = names[i];
            if (name.empty() || name.front() == '.') continue;
            Entry& entry = entries[i];
            auto bytes = platform::FileManager::readFileAt(folderFd, name, platform::PropertyList::kMaxInputBytes);
            if (bytes) entry.task = CTaskObject::taskObjectWithData(*bytes);
            entry.accepted = entry.task && accept(entry.task);
        }
    };
    std::vector<std::jthread> helpers;
    const size_t threads = threadsFor(names.size());
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    // Joined before the entries are handed back: a helper may still be
    // writing the last entry it took.
    for (auto& helper : helpers) helper.join();
    return entries;
}

TaskFileReader::SavedQueue TaskFileReader::readQueue(
    platform::OwnedFolder& folder, const std::function<bool(const std::shared_ptr<CTaskObject>&)>& accept) {
    using Task = CTaskObject;
    SavedQueue queue;
    TaskFileRemover::removeLeftovers();
    // Read and cleaned through the folder's descriptor: a link put in its
    // place is set aside, never followed.
    auto fd = folder.descriptor();
    if (!fd) return queue;
    auto names = platform::FileManager::contentsOfDirectoryAt(fd->get(), true);
    if (!names) return queue;

    auto entries = readAll(fd->get(), *names, accept);
    std::vector<std::string> records;
    std::vector<std::string> counts;
    // The task files still there once the finished ones are gone: a chain's
    // part record stays only beside its chain's file.
    std::unordered_set<std::string> files;
    std::vector<std::string> partRecords;
    for (size_t i = 0; i < names->size(); ++i) {
        const std::string& name = (*names)[i];
        if (TaskRequestRecord::isRecordName(name)) {
            records.push_back(name);
            continue;
        }
        if (TaskRequestRecord::isCoveredName(name)) {
            counts.push_back(name);
            continue;
        }
        if (name.front() == '.') {
            // Task files are named by their GUID. A hidden entry is the
            // temporary file of a write cut short between its flush and its
            // rename: it may hold a whole record, but never a task of its own.
            if (name.find(".tmp-") != std::string::npos) platform::FileManager::removeItemAt(fd->get(), name);
            else if (ChainPartRecord::chainOfName(name)) partRecords.push_back(name);
            continue;
        }
        files.insert(name);
        auto task = std::move(entries[i].task);
        if (!task || !task->checkTaskMode(Task::kModeDirectionMask)) continue;
        if (!entries[i].accepted) {
            std::fprintf(stderr, "quillmere: task file %s passed over: its local folder lies outside the container\n",
                         platform::TextUtils::shownText(name).c_str());
            continue;
        }
        // A file read without its GUID would be saved again under a new one,
        // leaving this file behind to load a second copy at every start.
        if (!task->taskGUUID() && Task::isValidTaskGUUID(name)) task->setTaskGUUID(name);
        if (task->checkTaskStatu(Task::kStatuFinished)) {
            // Finished before the application stopped: nothing left to do.
            platform::FileManager::removeItemAt(fd->get(), name);
            files.erase(name);
            continue;
        }
        // Running when the application stopped: it comes back failed.
        if (task->checkTaskStatu(Task::kStatuRunning)) task->didFailed();
        // A chain goes on at the part its record names: the parts before it
        // were done.
        auto chain = std::dynamic_pointer_cast<CFTPTask>(task);
        if (chain && chain->isHasSubTask()) {
            if (auto part = ChainPartRecord::read(fd->get(), name)) chain->moveToPart(*part);
        }
        queue.tasks.push_back(std::move(task));
    }
    for (const auto& name : partRecords) {
        if (!files.count(*ChainPartRecord::chainOfName(name))) platform::FileManager::removeItemAt(fd->get(), name);
    }
    // A count whose record is gone is left from a removal cut short.
    for (const auto& name : counts) {
        const std::string record = name.substr(0, name.size() - std::strlen(TaskRequestRecord::kCoveredSuffix));
        if (std::find(records.begin(), records.end(), record) == records.end()) folder.removeItem(name);
    }
    if (!records.empty()) {
        std::unordered_map<std::string, std::shared_ptr<Task>> byGUID;
        for (const auto& task : queue.tasks) {
            if (auto guid = task->taskGUUID()) byGUID.emplace(*guid, task);
        }
        auto listed = [&byGUID](const std::string& guid) -> std::shared_ptr<Task> {
            auto found = byGUID.find(guid);
            return found == byGUID.end() ? nullptr : found->second;
        };
        for (const auto& name : records) {
            auto found = TaskRequestRecord::read(folder, name, listed, accept);
            if (!found) continue;
            queue.tasks.insert(queue.tasks.end(), found->made.begin(), found->made.end());
            queue.requests.push_back(std::move(found->record));
        }
    }
    // The changes made since the files were written, last: a task stopped
    // or deleted before its file or its record's writer caught up.
    if (auto changes = QueueChangeLog::read(folder); !changes.empty()) {
        std::vector<std::shared_ptr<Task>> kept;
        kept.reserve(queue.tasks.size());
        for (auto& task : queue.tasks) {
            auto guid = task->taskGUUID();
            auto change = guid ? changes.find(*guid) : changes.end();
            if (change == changes.end()) {
                kept.push_back(std::move(task));
            } else if (QueueChangeLog::apply(*task, change->second)) {
                queue.changed.push_back(task);
                kept.push_back(std::move(task));
            } else {
                task->discardSavedFile();
                queue.deleted.push_back(std::move(task));
            }
        }
        queue.tasks = std::move(kept);
    }
    queue.order = TaskQueueOrder::read();
    TaskQueueOrder::sortIntoQueueOrder(queue.tasks, queue.order);
    return queue;
}
