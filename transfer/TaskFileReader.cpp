#include "transfer/TaskFileReader.h"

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

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>
#include <cstring>
#include <cstdio>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {
// Below this many files the threads would cost more than they save.
constexpr size_t kFilesPerThread = 256;
constexpr size_t kMaxThreads = 4;
// Files whose bytes are read ahead of the decoding at most.
constexpr size_t kReadAhead = 256;
}  // namespace

size_t TaskFileReader::threadsFor(size_t count) {
    const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
    return std::clamp<size_t>(count / kFilesPerThread, 1, std::min(kMaxThreads, cores));
}

std::vector<TaskFileReader::Entry> TaskFileReader::readAll(
    int folderFd, const std::vector<std::string>& names,
    const std::function<bool(const std::shared_ptr<CTaskObject>&)>& accept, const std::function<bool()>& stopping) {
    std::vector<Entry> entries(names.size());
    // The bytes are read ahead by a few threads (a read is mostly the
    // system's work, with one allocation), each file's kept at its place and
    // marked read; this thread decodes them in order as they come.
    std::vector<std::optional<std::vector<uint8_t>>> bytes(names.size());
    std::unique_ptr<std::atomic<bool>[]> read(new std::atomic<bool>[names.size()]);
    for (size_t i = 0; i < names.size(); ++i) read[i].store(false, std::memory_order_relaxed);
    std::atomic<size_t> next{0};
    // Files decoded so far: the readers keep at most kReadAhead files ahead.
    std::atomic<size_t> decoded{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable readCv;
    std::condition_variable roomCv;
    auto readAt = [&](size_t i) {
        const std::string& name = names[i];
        if (!name.empty() && name.front() != '.')
            bytes[i] = platform::FileManager::readFileAt(folderFd, name, platform::PropertyList::kMaxInputBytes);
    };
    auto readBytes = [&] {
        for (size_t i = next++; i < names.size(); i = next++) {
            if (i >= decoded.load() + kReadAhead) {
                std::unique_lock lock(mutex);
                roomCv.wait(lock, [&] { return stop.load() || i < decoded.load() + kReadAhead; });
            }
            if (stop.load()) return;
            readAt(i);
            read[i].store(true, std::memory_order_release);
            {
                std::lock_guard lock(mutex);
            }
            readCv.notify_all();
        }
    };
    const size_t threads = threadsFor(names.size());
    std::vector<std::jthread> helpers;
    if (threads > 1) {
        for (size_t t = 0; t < threads; ++t) helpers.emplace_back(readBytes);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (stopping && stopping()) break;
        if (helpers.empty()) {
            readAt(i);
        } else if (!read[i].load(std::memory_order_acquire)) {
            std::unique_lock lock(mutex);
            readCv.wait(lock, [&] { return read[i].load(std::memory_order_acquire); });
        }
        Entry& entry = entries[i];
        if (bytes[i]) entry.task = CTaskObject::taskObjectWithData(*bytes[i]);
        bytes[i].reset();
        entry.accepted = entry.task && accept(entry.task);
        decoded.store(i + 1);
        if (!helpers.empty() && (i + 1) % (kReadAhead / 4) == 0) {
            {
                std::lock_guard lock(mutex);
            }
            roomCv.notify_all();
        }
    }
    {
        std::lock_guard lock(mutex);
        stop.store(true);
    }
    roomCv.notify_all();
    // Joined before the entries are handed back: a helper may still be
    // reading the last file it took.
    for (auto& helper : helpers) helper.join();
    return entries;
}

namespace {

// A task read from its file, as the queue keeps it: nothing for a file that
// does not read as a task, one of no single direction of its service (a mode
// with both direction bits, none, or another class's service bit), or one
// `accept` refused (said
// on standard error); a finished one's file is removed; a running one comes
// back failed; a chain goes on at the part its record names.
std::shared_ptr<CTaskObject> keptTask(int folderFd, const std::string& name, TaskFileReader::Entry& entry,
                                      std::unordered_set<std::string>& files) {
    using Task = CTaskObject;
    auto task = std::move(entry.task);
    if (!task) return nullptr;
    if (!task->transferDirection()) {
        std::fprintf(stderr, "quillmere: task file %s passed over: its mode names no single direction of its service\n",
                     platform::TextUtils::shownText(name).c_str());
        return nullptr;
    }
    if (!entry.accepted) {
        std::fprintf(stderr, "quillmere: task file %s passed over: its local folder lies outside the container\n",
                     platform::TextUtils::shownText(name).c_str());
        return nullptr;
    }
    // A file read without its GUID would be saved again under a new one,
    // leaving this file behind to load a second copy at every start.
    if (!task->taskGUUID() && Task::isValidTaskGUUID(name)) task->setTaskGUUID(name);
    if (task->checkTaskStatu(Task::kStatuFinished)) {
        // Finished before the application stopped: nothing left to do.
        platform::FileManager::removeItemAt(folderFd, name);
        files.erase(name);
        return nullptr;
    }
    // Running when the application stopped: it comes back failed.
    if (task->checkTaskStatu(Task::kStatuRunning)) task->didFailed();
    // A chain goes on at the part its record names: the parts before it
    // were done.
    auto chain = std::dynamic_pointer_cast<CFTPTask>(task);
    if (chain && chain->isHasSubTask()) {
        if (auto part = ChainPartRecord::read(folderFd, name)) chain->moveToPart(*part);
    }
    return task;
}

}  // namespace

bool TaskFileReader::holdsNothing(platform::OwnedFolder& folder) {
    auto fd = folder.descriptor();
    if (!fd) return true;  // no folder: a reading finds nothing either
    const int dirFd = ::openat(fd->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    bool nothing = true;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (name == QueueChangeLog::kFileName && ::fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_size == 0)
            continue;
        nothing = false;
        break;
    }
    ::closedir(dir);
    return nothing;
}

TaskFileReader::SavedQueue TaskFileReader::readQueue(platform::OwnedFolder& folder,
                                                     const std::function<bool(const std::shared_ptr<CTaskObject>&)>& accept,
                                                     const BatchReady& batchReady, const std::function<bool()>& stopping,
                                                     size_t mostRecordFiles) {
    using Task = CTaskObject;
    SavedQueue queue;
    // A reading stopped before it began (the way out came first) ends at
    // once and makes no removal worker: the next start deletes the leftovers.
    if (stopping && stopping()) {
        queue.complete = false;
        return queue;
    }
    TaskFileRemover::removeLeftovers();
    // Read and cleaned through the folder's descriptor: a link put in its
    // place is set aside, never followed.
    auto fd = folder.descriptor();
    if (!fd) return queue;
    auto names = platform::FileManager::contentsOfDirectoryAt(fd->get(), true);
    if (!names) return queue;

    std::vector<std::string> records;
    std::vector<std::string> counts;
    std::vector<std::string> partRecords;
    std::vector<std::string> taskNames;
    for (auto& name : *names) {
        if (TaskRequestRecord::isRecordName(name)) {
            records.push_back(std::move(name));
        } else if (TaskRequestRecord::isCoveredName(name)) {
            counts.push_back(std::move(name));
        } else if (name.front() == '.') {
            // Task files are named by their GUID. A hidden entry is the
            // temporary file of a write cut short between its flush and its
            // rename: it may hold a whole record, but never a task of its own.
            if (name.find(".tmp-") != std::string::npos) platform::FileManager::removeItemAt(fd->get(), name);
            else if (ChainPartRecord::chainOfName(name)) partRecords.push_back(std::move(name));
        } else {
            taskNames.push_back(std::move(name));
        }
    }
    names.reset();
    std::sort(records.begin(), records.end());
    queue.order = TaskQueueOrder::read();

    // The records first, each within its bound and all of them within the
    // start's: the tasks they hold are not handed over with the batches
    // (they must not start before the record holds them).
    std::vector<TaskRequestRecord::Opened> opened;
    std::unordered_set<std::string> held;
    size_t heldFiles = 0;
    for (const auto& name : records) {
        if (stopping && stopping()) {
            queue.complete = false;
            return queue;
        }
        auto record = TaskRequestRecord::open(folder, name);
        if (!record) continue;
        const size_t files = record->heldFiles();
        if (heldFiles + files > mostRecordFiles) {
            record.reset();
            TaskRequestRecord::setAside(
                folder, name,
                "with it this start would make the transfers of more than " +
                    std::to_string(mostRecordFiles) + " files from request records (" +
                    std::to_string(heldFiles) + " from those before it, " + std::to_string(files) + " from it)");
            continue;
        }
        heldFiles += files;
        const auto& units = record->decoded.units;
        for (size_t i = record->covered; i < units.size(); ++i) held.insert(units[i].front().guid);
        opened.push_back(std::move(*record));
    }

    // The files the order names, in its order, a batch at a time; then the
    // others.
    std::unordered_map<std::string_view, size_t> position;
    position.reserve(queue.order.size());
    for (const auto& guid : queue.order) position.emplace(guid, position.size());
    std::vector<std::pair<size_t, std::string>> ordered;
    std::vector<std::string> rest;
    std::unordered_set<std::string> files(taskNames.begin(), taskNames.end());
    for (auto& name : taskNames) {
        auto found = held.count(name) ? position.end() : position.find(name);
        if (found == position.end()) {
            rest.push_back(std::move(name));
        } else {
            ordered.emplace_back(found->second, std::move(name));
        }
    }
    taskNames.clear();
    taskNames.shrink_to_fit();
    std::sort(ordered.begin(), ordered.end());

    // The changes made since the files were written: a task stopped or
    // deleted before its file or its record's writer caught up. Applied to
    // each task before it is handed over.
    const auto changes = QueueChangeLog::read(folder);
    auto applyChanges = [&](TaskList& tasks) {
        if (changes.empty()) return;
        TaskList kept;
        kept.reserve(tasks.size());
        for (auto& task : tasks) {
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
        tasks = std::move(kept);
    };

    TaskList tail;
    auto readInto = [&](const std::vector<std::string>& batch, TaskList& into) {
        auto entries = readAll(fd->get(), batch, accept, stopping);
        if (stopping && stopping()) return false;
        for (size_t i = 0; i < batch.size(); ++i) {
            if (auto task = keptTask(fd->get(), batch[i], entries[i], files)) into.push_back(std::move(task));
        }
        return true;
    };
    size_t batchFiles = batchReady ? kFirstBatchFiles : ordered.size();
    for (size_t from = 0; from < ordered.size();) {
        const size_t to = std::min(ordered.size(), from + batchFiles);
        std::vector<std::string> batch;
        batch.reserve(to - from);
        for (size_t i = from; i < to; ++i) batch.push_back(std::move(ordered[i].second));
        TaskList tasks;
        if (!readInto(batch, batchReady ? tasks : tail)) {
            queue.complete = false;
            return queue;
        }
        applyChanges(tasks);
        if (batchReady && !tasks.empty()) batchReady(std::move(tasks));
        from = to;
        batchFiles = std::min(batchFiles * 2, kMostBatchFiles);
    }
    ordered.clear();
    ordered.shrink_to_fit();
    if (!readInto(rest, tail)) {
        queue.complete = false;
        return queue;
    }

    for (const auto& name : partRecords) {
        if (!files.count(*ChainPartRecord::chainOfName(name))) platform::FileManager::removeItemAt(fd->get(), name);
    }
    // A count whose record is gone is left from a removal cut short.
    for (const auto& name : counts) {
        const std::string record = name.substr(0, name.size() - std::strlen(TaskRequestRecord::kCoveredSuffix));
        if (std::find(records.begin(), records.end(), record) == records.end())
            folder.removeItem(name);
    }
    if (!opened.empty()) {
        std::unordered_map<std::string, std::shared_ptr<Task>> byGUID;
        for (const auto& task : tail) {
            if (auto guid = task->taskGUUID(); guid && held.count(*guid)) byGUID.emplace(*guid, task);
        }
        auto listed = [&byGUID](const std::string& guid) -> std::shared_ptr<Task> {
            auto found = byGUID.find(guid);
            return found == byGUID.end() ? nullptr : found->second;
        };
        for (auto& record : opened) {
            auto found = TaskRequestRecord::take(folder, std::move(record), listed, accept);
            if (!found) continue;
            tail.insert(tail.end(), found->made.begin(), found->made.end());
            queue.requests.push_back(std::move(found->record));
        }
    }
    applyChanges(tail);
    TaskQueueOrder::sortIntoQueueOrder(tail, queue.order);
    queue.tasks = std::move(tail);
    return queue;
}
