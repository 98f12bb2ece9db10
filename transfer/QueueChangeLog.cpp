/*
 * Keeps a log of task changes beside the saved task files, so that a change to many tasks becomes
 * durable with one flush. recordStates() and recordDeleted() append checksummed blocks and queue a
 * fold; foldNow() then writes or removes the tasks' own files and, once these are flushed and
 * nothing new has come, lets compactLocked() empty the log. At a start, read() and apply() lay the
 * log over the tasks, and adopt() takes over what was read. mutex_ guards the lists and the
 * descriptor; methods ending in Locked expect it held.
 */
#include "transfer/QueueChangeLog.h"

#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerPool.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CTaskObject.h"
#include "transfer/TaskLocalPlaces.h"
#include "transfer/TaskRequestRecord.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <string_view>
#include <unordered_set>

namespace {

using Task = CTaskObject;

constexpr uint32_t kLogMagic = 0x314C4351;  // "QCL1"
// An entry holds the GUID in bytes 0 to 35, the kind at 36, the status at 40, the mode bits at 48
// and the progress at 56. encode(), decodeBlocks() and decode() share these offsets and must
// change together.
constexpr size_t kLogGUIDLength = 36;
constexpr uint8_t kLogKindState = 1;
constexpr uint8_t kLogKindDeleted = 2;
// A log longer than this is not read; an append that would take the log
// past kLogRewriteFrom rewrites it with the last entry of each task, so that
// it stays within the length of the queue whatever the worker has written.
constexpr size_t kLogMaxBytes = 64u << 20;
constexpr size_t kLogRewriteFrom = 16u << 20;
constexpr uint64_t kLoggedModeBits = Task::kModeResume | Task::kModeReload;

// Each byte is mixed in by xor and a multiplication that wraps round in 64 bits, so the order of
// the bytes counts too. Changing either constant would make decodeBlocks() refuse the logs already
// on disk.
uint64_t logChecksumOf(const uint8_t* data, size_t size) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

template <class T>
void logPutAt(std::vector<uint8_t>& bytes, size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

template <class T>
T logGetAt(const uint8_t* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

bool logWriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write may take only part of the bytes, and the loop goes on from there. An interrupted
        // call is tried again; a result of 0 counts as failure, or the loop might never end.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The whole of an open regular file, up to kLogMaxBytes; empty otherwise.
std::optional<std::vector<uint8_t>> logReadAll(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (static_cast<uint64_t>(info.st_size) > kLogMaxBytes) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

bool logIsHeldBy(const std::vector<std::shared_ptr<TaskRequestRecord>>& requests, const Task& task) {
    return std::any_of(requests.begin(), requests.end(), [&task](const auto& record) { return record->holds(task); });
}

}  // namespace

QueueChangeLog::QueueChangeLog() : pool_(std::make_unique<platform::WorkerPool>("Task changes", 1, platform::WorkerPool::Idle::End)) {}

// A queued fold uses `this`, so the pool is shut down before the members go.
QueueChangeLog::~QueueChangeLog() { pool_->shutdown(); }

std::shared_ptr<QueueChangeLog> QueueChangeLog::shared() { return platform::InstanceOwner::shared<QueueChangeLog>(); }

std::shared_ptr<QueueChangeLog> QueueChangeLog::installed() {
    return platform::InstanceOwner::installed<QueueChangeLog>();
}

// ---- bytes -------------------------------------------------------------------

QueueChangeLog::Entry QueueChangeLog::entryOf(const CTaskObject& task, bool deleted) {
    Entry entry;
    entry.guid = task.taskGUUID().value_or("");
    entry.change.deleted = deleted;
    entry.change.status = task.taskStatu();
    entry.change.modeBits = task.taskMode() & kLoggedModeBits;
    entry.change.progress = task.taskProgress();
    return entry;
}

std::vector<uint8_t> QueueChangeLog::encode(const std::vector<Entry>& entries) {
    // The bytes start as zeros, so the gaps in an entry have a fixed value for the checksum.
    std::vector<uint8_t> bytes(kHeaderBytes + entries.size() * kEntryBytes, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const size_t at = kHeaderBytes + i * kEntryBytes;
        std::memcpy(bytes.data() + at, entry.guid.data(), std::min(entry.guid.size(), kLogGUIDLength));
        bytes[at + kLogGUIDLength] = entry.change.deleted ? kLogKindDeleted : kLogKindState;
        logPutAt<uint64_t>(bytes, at + 40, entry.change.status);
        logPutAt<uint64_t>(bytes, at + 48, entry.change.modeBits);
        // NaN stands for a task without a progress value, as entries have a fixed length; decode()
        // turns it back.
        logPutAt<double>(bytes, at + 56, entry.change.progress.value_or(std::numeric_limits<double>::quiet_NaN()));
    }
    logPutAt<uint32_t>(bytes, 0, kLogMagic);
    logPutAt<uint32_t>(bytes, 4, static_cast<uint32_t>(entries.size()));
    logPutAt<uint64_t>(bytes, 8, logChecksumOf(bytes.data() + kHeaderBytes, bytes.size() - kHeaderBytes));
    return bytes;
}

void QueueChangeLog::decodeBlocks(const std::vector<uint8_t>& bytes, size_t* validBytes,
                                  std::vector<const uint8_t*>* entries) {
    // The walk stops at the first block that fails a check: where a block starts is known only
    // from the length of the one before, so what follows is not searched. `at` is then the end of
    // the last good block. The pointers handed out lead into `bytes` and hold only while it is
    // unchanged.
    size_t at = 0;
    while (bytes.size() - at >= kHeaderBytes) {
        const uint8_t* header = bytes.data() + at;
        const auto count = logGetAt<uint32_t>(header + 4);
        // The count is bounded before a length is made from it, and the length is compared with
        // the bytes that remain, so a damaged header cannot lead outside the buffer. A block of 0
        // entries is refused.
        if (logGetAt<uint32_t>(header) != kLogMagic || count == 0 || count > kMostEntriesPerBlock) break;
        const size_t length = static_cast<size_t>(count) * kEntryBytes;
        if (bytes.size() - at - kHeaderBytes < length) break;
        const uint8_t* payload = header + kHeaderBytes;
        if (logChecksumOf(payload, length) != logGetAt<uint64_t>(header + 8)) break;
        // All entries are checked before the first is handed out, so a block counts as a whole or
        // not at all.
        bool whole = true;
        for (uint32_t i = 0; i < count && whole; ++i) {
            const uint8_t* raw = payload + static_cast<size_t>(i) * kEntryBytes;
            const uint8_t kind = raw[kLogGUIDLength];
            const double progress = logGetAt<double>(raw + 56);
            whole = Task::isValidTaskGUUID(std::string(reinterpret_cast<const char*>(raw), kLogGUIDLength)) &&
                    (kind == kLogKindState || kind == kLogKindDeleted) &&
                    (std::isnan(progress) || (progress >= 0.0 && progress <= 1.0));
        }
        if (!whole) break;
        if (entries) {
            for (uint32_t i = 0; i < count; ++i) entries->push_back(payload + static_cast<size_t>(i) * kEntryBytes);
        }
        at += kHeaderBytes + length;
    }
    if (validBytes) *validBytes = at;
}

std::vector<QueueChangeLog::Entry> QueueChangeLog::decode(const std::vector<uint8_t>& bytes, size_t* validBytes) {
    std::vector<const uint8_t*> raws;
    decodeBlocks(bytes, validBytes, &raws);
    std::vector<Entry> entries;
    entries.reserve(raws.size());
    for (const uint8_t* raw : raws) {
        Entry entry;
        entry.guid.assign(reinterpret_cast<const char*>(raw), kLogGUIDLength);
        entry.change.deleted = raw[kLogGUIDLength] == kLogKindDeleted;
        entry.change.status = logGetAt<uint64_t>(raw + 40);
        entry.change.modeBits = logGetAt<uint64_t>(raw + 48) & kLoggedModeBits;
        const double progress = logGetAt<double>(raw + 56);
        if (!std::isnan(progress)) entry.change.progress = progress;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// ---- reading -----------------------------------------------------------------

QueueChangeLog::Changes QueueChangeLog::read(platform::OwnedFolder& folder) {
    Changes changes;
    std::error_code error;
    // O_NONBLOCK keeps the open from waiting when a pipe stands at the name; logReadAll() then
    // refuses it. A missing log is normal, as compactLocked() removes the file, and is not
    // reported.
    auto fd = folder.openItem(kFileName, O_RDONLY | O_NONBLOCK, 0600, &error);
    if (!fd) {
        if (error != std::errc::no_such_file_or_directory)
            std::fprintf(stderr, "quillmere: the queue's change log cannot be opened: %s\n", error.message().c_str());
        return changes;
    }
    auto bytes = logReadAll(fd.get());
    if (!bytes) {
        std::fprintf(stderr, "quillmere: the queue's change log passed over: not a file of a size it can have\n");
        return changes;
    }
    size_t valid = 0;
    // Entries come in the order they were appended, so a later one for the same GUID overwrites
    // the earlier.
    for (auto& entry : decode(*bytes, &valid)) changes[entry.guid] = entry.change;
    if (valid < bytes->size()) {
        std::fprintf(stderr, "quillmere: the last %zu bytes of the queue's change log were cut short and are "
                             "passed over\n",
                     bytes->size() - valid);
    }
    return changes;
}

bool QueueChangeLog::apply(CTaskObject& task, const Change& change) {
    // False has this one meaning, that the task was deleted; a change passed over below still
    // answers true.
    if (change.deleted) return false;
    // Only the states a change or a save leaves a listed task in; any other
    // word leaves the task as its file has it.
    constexpr uint64_t kKnown = Task::kStatuWaiting | Task::kStatuRunning | Task::kStatuCancelRequested |
                                Task::kStatuFailed | Task::kStatuStopped;
    if ((change.status & ~kKnown) != 0 || !(change.status & (Task::kStatuWaiting | Task::kStatuRunning | Task::kStatuStopped)))
        return true;
    // A task refused for its local place as it was read stays refused.
    if (TaskLocalPlaces::isRefusal(task.errorCode())) return true;
    uint64_t status = change.status;
    // A run that was being stopped comes back stopped; one that ran on
    // comes back failed and stopped, as from its file.
    if (status & Task::kStatuRunning) {
        const uint64_t end = (status & Task::kStatuCancelRequested) ? Task::kStatuStopped
                                                                     : (Task::kStatuFailed | Task::kStatuStopped);
        // Waiting is cleared along with running, so a status of running plus waiting ends as
        // failed plus stopped and does not come back as a waiting task.
        status = (status & ~(Task::kStatuRunning | Task::kStatuCancelRequested | Task::kStatuWaiting)) | end;
    }
    task.setTaskStatu(status);
    // Bits missing in the entry are taken away and those present are added; the rest of the task's
    // mode is untouched.
    task.removeTaskMode(kLoggedModeBits & ~change.modeBits);
    if (change.modeBits) task.addTaskMode(change.modeBits);
    task.setTaskProgress(change.progress);
    return true;
}

// ---- writing -----------------------------------------------------------------

bool QueueChangeLog::openLocked() {
    auto folder = Task::taskCfgFolder();
    std::error_code error;
    // A hard link put at the name (to a file outside) is set aside, never
    // cut to the log's length nor written.
    fd_ = folder->openInPlace(kFileName, O_RDWR | O_CREAT | O_APPEND | O_NONBLOCK, 0644, &error);
    if (!fd_) {
        std::fprintf(stderr, "quillmere: the queue's change log cannot be opened: %s\n", error.message().c_str());
        return false;
    }
    // A block cut short at the end (a kill while it was written) is cut off,
    // so that the next one follows the last that reads.
    auto bytes = logReadAll(fd_.get());
    // `valid` stays 0 when the file cannot be read, so a regular file too long for read() is
    // emptied here.
    size_t valid = 0;
    if (bytes) decode(*bytes, &valid);
    // An empty log holds nothing of an earlier run that a start could still
    // have to read: it may be emptied again without waiting for adopt().
    if (valid == 0) adopted_ = true;
    if (!bytes || valid < bytes->size()) {
        struct stat info {};
        if (::fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode) || ::ftruncate(fd_.get(), static_cast<off_t>(valid)) != 0) {
            fd_.reset();
            return false;
        }
    }
    if (!folderSynced_) folderSynced_ = folder->sync();
    return true;
}

bool QueueChangeLog::rewriteLocked(const std::vector<Entry>& more) {
    auto bytes = logReadAll(fd_.get());
    if (!bytes) return false;
    size_t valid = 0;
    decodeBlocks(*bytes, &valid, nullptr);
    bytes->resize(valid);
    const auto added = encode(more);
    bytes->insert(bytes->end(), added.begin(), added.end());
    // The entries as they lie in the bytes (checked once), the last of each
    // GUID kept, in their order: no entry is decoded.
    std::vector<const uint8_t*> entries;
    decodeBlocks(*bytes, nullptr, &entries);
    // The keys are views into `bytes`, which must not change from here on.
    std::unordered_set<std::string_view> seen;
    seen.reserve(entries.size());
    std::vector<char> keep(entries.size(), 0);
    // Going from the end, the first sight of a GUID is its last entry: A1, B1, A2 keeps B1 and A2.
    for (size_t i = entries.size(); i-- > 0;)
        keep[i] = seen.insert(std::string_view(reinterpret_cast<const char*>(entries[i]), kLogGUIDLength)).second;
    std::vector<uint8_t> rewritten;
    rewritten.reserve(kHeaderBytes + seen.size() * kEntryBytes);
    size_t blockAt = 0;
    uint32_t inBlock = 0;
    // The header is filled in once the number of entries is known; its room is set aside when the
    // block begins. blockAt is an offset and not a pointer, because the vector may move as it
    // grows.
    auto closeBlock = [&] {
        if (inBlock == 0) return;
        logPutAt<uint32_t>(rewritten, blockAt, kLogMagic);
        logPutAt<uint32_t>(rewritten, blockAt + 4, inBlock);
        logPutAt<uint64_t>(rewritten, blockAt + 8,
                           logChecksumOf(rewritten.data() + blockAt + kHeaderBytes, inBlock * kEntryBytes));
        inBlock = 0;
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!keep[i]) continue;
        if (inBlock == 0) {
            blockAt = rewritten.size();
            rewritten.resize(rewritten.size() + kHeaderBytes);
        }
        rewritten.insert(rewritten.end(), entries[i], entries[i] + kEntryBytes);
        if (++inBlock == kMostEntriesPerBlock) closeBlock();
    }
    closeBlock();
    // logReadAll() would refuse a longer file. The old one is untouched at this point, and
    // appendLocked() goes on with a plain append.
    if (rewritten.size() > kLogMaxBytes) return false;
    if (!Task::taskCfgFolder()->writeAtomically(kFileName, rewritten, 0644, platform::FileManager::Flush::fileAndFolder))
        return false;
    // The descriptor may still belong to the file that was replaced, so the log is opened again by
    // its name.
    fd_.reset();
    return openLocked();
}

bool QueueChangeLog::appendLocked(const std::vector<Entry>& entries, bool flush) {
    if (entries.empty()) return true;
    if (!fd_ && !openLocked()) return false;
    // The old end of the file serves twice: for the size limit, and as the point to cut back to
    // when a block fails.
    const off_t before = ::lseek(fd_.get(), 0, SEEK_END);
    if (before >= 0 && static_cast<size_t>(before) + entries.size() * kEntryBytes > kLogRewriteFrom &&
        rewriteLocked(entries))
        return true;
    for (size_t from = 0; from < entries.size(); from += kMostEntriesPerBlock) {
        const size_t to = std::min(entries.size(), from + kMostEntriesPerBlock);
        const std::vector<Entry> part(entries.begin() + static_cast<ptrdiff_t>(from),
                                      entries.begin() + static_cast<ptrdiff_t>(to));
        // If cutting back fails as well, the descriptor is given up, so that the next append goes
        // through openLocked(), which cuts off the broken end.
        if (!logWriteAll(fd_.get(), encode(part))) {
            // What was written of the change goes: the next block must follow
            // the last whole one.
            if (before < 0 || ::ftruncate(fd_.get(), before) != 0) fd_.reset();
            return false;
        }
    }
    // fdatasync() also covers the new file length, without which the data could not be read back.
    return !flush || ::fdatasync(fd_.get()) == 0;
}

bool QueueChangeLog::recordStates(const TaskList& tasks) {
    // The stamps and lists are touched only after the append has worked, so on false the tasks are
    // as they were before the call.
    std::vector<Entry> entries;
    std::vector<uint64_t> stamps;
    entries.reserve(tasks.size());
    stamps.reserve(tasks.size());
    for (const auto& task : tasks) {
        if (!task || !task->taskGUUID()) continue;
        // The stamp before the state: a change made meanwhile is appended by
        // the save that writes it.
        stamps.push_back(task->lastChangeStamp());
        entries.push_back(entryOf(*task, false));
    }
    if (entries.empty()) return true;
    {
        std::lock_guard lock(mutex_);
        if (!appendLocked(entries, true)) return false;
        // Tells a fold already running that the log now holds something its files may lack, so
        // that it does not empty the log.
        ++changeBlocks_;
        size_t i = 0;
        for (const auto& task : tasks) {
            // The same test as in the first loop, so that stamps[i] belongs to this task.
            if (!task || !task->taskGUUID()) continue;
            task->setLoggedStamp(stamps[i++]);
            logged_.push_back(task);
            pending_.push_back(task);
        }
    }
    // foldSoon() locks mutex_ itself, so it must wait until the lock above has ended.
    foldSoon();
    return true;
}

bool QueueChangeLog::recordDeleted(const TaskList& tasks, bool removeFiles) {
    std::vector<Entry> entries;
    entries.reserve(tasks.size());
    for (const auto& task : tasks) {
        if (task && task->taskGUUID()) entries.push_back(entryOf(*task, true));
    }
    {
        std::lock_guard lock(mutex_);
        if (!appendLocked(entries, true)) return false;
        ++changeBlocks_;
        for (const auto& task : tasks) {
            if (!task) continue;
            deleted_.push_back(task);
            // The worker removes the file later; until then the logged entry makes apply() answer
            // false for the task after a restart.
            if (removeFiles) removals_.push_back(task);
        }
    }
    foldSoon();
    return true;
}

bool QueueChangeLog::holdsCurrent(const CTaskObject& task) {
    // 0 means the log holds nothing for the task; equal stamps mean no change was made after the
    // entry.
    const uint64_t logged = task.loggedStamp();
    return logged != 0 && logged == task.lastChangeStamp();
}

void QueueChangeLog::noteSaving(const CTaskObject& task, uint64_t stamp) {
    // A start lays the log over the files, so an older entry would undo a newer saved state. A
    // task with such an entry gets a fresh one as it is saved. This first look takes no lock; it
    // is repeated under mutex_, because compactLocked() may clear the stamp in between.
    const uint64_t logged = task.loggedStamp();
    if (logged == 0 || logged == stamp) return;
    auto log = installed();
    if (!log) return;
    std::lock_guard lock(log->mutex_);
    // Emptied meanwhile: the file alone holds the task again.
    if (task.loggedStamp() == 0) return;
    if (log->appendLocked({entryOf(task, false)}, false)) task.setLoggedStamp(stamp);
}

void QueueChangeLog::setRequests(std::vector<std::shared_ptr<TaskRequestRecord>> requests) {
    // Declared outside the lock's scope, so that records released here are destroyed after mutex_
    // is free.
    std::vector<std::shared_ptr<TaskRequestRecord>> old;
    bool recordGone = false;
    {
        std::lock_guard lock(mutex_);
        old.swap(requests_);
        requests_ = std::move(requests);
        recordGone = requests_.size() < old.size() && !deleted_.empty();
    }
    // A deletion the record held may leave the log now.
    if (recordGone) foldSoon();
}

void QueueChangeLog::foldSoon() {
    {
        std::lock_guard lock(mutex_);
        // One queued fold serves the changes made before it starts, as foldNow() clears the flag
        // under the same lock in which it takes the lists.
        if (foldQueued_) return;
        foldQueued_ = true;
    }
    // The log lives as long as its owner, which ends its worker first.
    if (!pool_->submit([this] { foldNow(); })) {
        std::lock_guard lock(mutex_);
        // Left set after a refused job, the flag would keep later changes from queueing a fold.
        foldQueued_ = false;
    }
}

void QueueChangeLog::adopt(const TaskList& changed, const TaskList& deleted) {
    {
        std::lock_guard lock(mutex_);
        for (const auto& task : changed) {
            // Marks the entry read from the log as current for the task, so that noteSaving() can
            // tell when a later change makes it old.
            task->setLoggedStamp(task->lastChangeStamp());
            logged_.push_back(task);
            pending_.push_back(task);
        }
        deleted_.insert(deleted_.end(), deleted.begin(), deleted.end());
        // Before this, foldNow() must not empty a log that may hold changes of an earlier run not
        // yet laid over the tasks.
        adopted_ = true;
    }
    foldSoon();
}

bool QueueChangeLog::foldNow() {
    TaskList pending;
    TaskList removals;
    uint64_t mark = 0;
    {
        // The lists are taken under the lock and worked through without it, so that changes can be
        // recorded meanwhile. `mark` remembers how far the log had come.
        std::lock_guard lock(mutex_);
        pending.swap(pending_);
        removals.swap(removals_);
        mark = changeBlocks_;
        foldQueued_ = false;
    }
    auto putBack = [this](const TaskList& tasks, size_t from, TaskList& into) {
        std::lock_guard lock(mutex_);
        into.insert(into.end(), tasks.begin() + static_cast<ptrdiff_t>(from), tasks.end());
    };
    const auto stopping = [] { return platform::WorkerThread::currentIsCancelled(); };
    for (size_t i = 0; i < removals.size(); ++i) {
        if (stopping()) {
            // What is not done goes back for a later fold. The log is not emptied on this path, so
            // it still holds these changes.
            putBack(removals, i, removals_);
            putBack(pending, 0, pending_);
            return false;
        }
        removals[i]->deleteSavedFile();
    }
    bool failed = false;
    std::unordered_set<const Task*> seen;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (stopping()) {
            putBack(pending, i, pending_);
            return false;
        }
        const auto& task = pending[i];
        // A task changed several times is listed several times; one save writes its present state.
        if (!seen.insert(task.get()).second) continue;
        if (task->saveToFileIfChanged(Task::Flush::none) == Task::SaveOutcome::kFailed) {
            // A full disk: the log keeps the change; the next change tries again.
            std::lock_guard lock(mutex_);
            pending_.push_back(task);
            failed = true;
        }
    }
    // One flush of the file system makes every file written here durable
    // (and the renames of the removals).
    if (!pending.empty() || !removals.empty()) {
        // The files must be on disk before the log is emptied, or a power cut could lose a change
        // from both. If the whole file system cannot be flushed, the folder is flushed instead.
        if (!platform::FileManager::syncFileSystem(Task::taskCfgFolderPath())) Task::syncTaskCfgFolder();
    }
    std::lock_guard lock(mutex_);
    // A failed save, a log not yet adopted or anything recorded since the lists were taken keeps
    // the log as it is. recordStates() and recordDeleted() queue another fold for what they add.
    if (failed || !adopted_ || changeBlocks_ != mark || !pending_.empty() || !removals_.empty()) return false;
    compactLocked();
    return true;
}

void QueueChangeLog::compactLocked() {
    // A deleted task a record still holds would be made again from it: its
    // entry stays until the record's writer has passed it.
    std::vector<Entry> kept;
    TaskList stillDeleted;
    for (const auto& task : deleted_) {
        if (!logIsHeldBy(requests_, *task)) continue;
        kept.push_back(entryOf(*task, true));
        stillDeleted.push_back(task);
    }
    auto folder = Task::taskCfgFolder();
    // Nothing was logged since the log was last emptied (a start without
    // changes): no file to look for.
    if (!fd_ && logged_.empty() && deleted_.empty() && !folder->attributesOfItem(kFileName)) return;
    // Closed first, because the descriptor would go on leading to the removed or replaced file.
    fd_.reset();
    std::error_code error;
    const bool emptied = kept.empty() ? (folder->removeItem(kFileName, &error) ||
                                         error == std::errc::no_such_file_or_directory)
                                      : folder->writeAtomically(kFileName, encode(kept), 0644,
                                                                platform::FileManager::Flush::fileAndFolder);
    // When the log could not be emptied the stamps stay, so that later saves still append to it
    // and old entries do not win at the next start.
    if (!emptied) return;
    if (kept.empty()) folder->sync();
    // With stamp 0 the task depends on its file alone: holdsCurrent() is false and noteSaving()
    // returns at once.
    for (const auto& task : logged_) task->setLoggedStamp(0);
    logged_.clear();
    deleted_ = std::move(stillDeleted);
}

void QueueChangeLog::stop() {
    // Does nothing when no log is installed. A fold looks for cancellation between two files and
    // puts the rest back.
    if (auto log = installed()) log->pool_->stop();
}
