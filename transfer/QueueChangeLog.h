#pragma once
#include "platform/services/OwnedHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class CTaskObject;
class TaskRequestRecord;
namespace platform {
class OwnedFolder;
class WorkerPool;
}

// Keeps the changes a person makes to the queue (stop, start, reload,
// delete, for one row or for all) across any end of the process, whatever
// the length of the queue. Writing one task file costs milliseconds, so a
// whole-queue change of 100,000 tasks cannot be written file by file before
// the console answers, nor on the way out; and a task a request record still
// holds has no file of its own to change. Instead each change is appended to
// one file beside the task files, ".queue-changes", as one block per change
// and flushed before the change counts as made; a worker then writes the
// changed tasks' own files, flushes them and empties the log.
//
// A block: a header of 16 bytes (magic "QCL1", the number of entries, an
// FNV-1a checksum of the entries), then 64 bytes per task: its GUID (36),
// the kind (1: its state; 2: deleted), three bytes of padding, its status
// word, its resume and reload mode bits, and its progress (NaN for none),
// numbers in the machine's byte order. Reading stops at the first block
// that is short or does not check, so a block cut short by a kill is
// ignored; a later entry of a GUID replaces an earlier one. An append that
// would take the log past 16 MB writes it again with the last entry of each
// task, so that it stays within 64 bytes per task of the queue (a log of
// more than 64 MB is not read).
//
// At start-up the log is applied to the tasks read from their files and
// made again from request records: a deleted task is dropped and its file
// removed, the others take the state the log holds. A task in the log has
// each later save of its file preceded by an entry of the state it writes
// (see noteSaving), so the log never holds an older state than its file.
// Deleted tasks that a request record still holds keep their entry until
// the record's writer has passed them.
class QueueChangeLog {
public:
    static constexpr const char* kFileName = ".queue-changes";
    static constexpr size_t kEntryBytes = 64;
    static constexpr size_t kHeaderBytes = 16;
    // A block holds at most this many entries; a longer change is several.
    static constexpr size_t kMostEntriesPerBlock = 1u << 20;

    using TaskList = std::vector<std::shared_ptr<CTaskObject>>;
    struct Change {
        bool deleted = false;
        uint64_t status = 0;
        uint64_t modeBits = 0;
        std::optional<double> progress;
    };
    using Changes = std::unordered_map<std::string, Change>;

    QueueChangeLog();
    ~QueueChangeLog();
    QueueChangeLog(const QueueChangeLog&) = delete;
    QueueChangeLog& operator=(const QueueChangeLog&) = delete;

    // The log of the current owner, made on first use; installed() answers
    // null while none was made.
    static std::shared_ptr<QueueChangeLog> shared();
    static std::shared_ptr<QueueChangeLog> installed();

    // Appends the tasks' states as they stand, flushed; then a worker
    // writes their files. False when the log could not be written (the
    // tasks are then saved the ordinary way, by the next save of the lists).
    bool recordStates(const TaskList& tasks);
    // Appends the tasks' deletion, flushed. `removeFiles`: the worker also
    // removes their task files (already discarded: no save writes them).
    bool recordDeleted(const TaskList& tasks, bool removeFiles);
    // Whether the log holds the task as it stands: a save of the lists
    // leaves its file to the worker.
    static bool holdsCurrent(const CTaskObject& task);
    // Called by a task's save, under its save lock, before its file is
    // written with the state of `stamp`: a task in the log has that state
    // appended first (unflushed, as the file is written).
    static void noteSaving(const CTaskObject& task, uint64_t stamp);
    // The requests whose records still hold tasks (main thread, at each
    // change): a deletion they hold keeps its entry.
    void setRequests(std::vector<std::shared_ptr<TaskRequestRecord>> requests);
    // Queues the writing of the changed tasks' files on the worker, unless
    // it is queued already. The log is emptied only after adopt() ran.
    void foldSoon();
    // Start-up: the tasks whose state came from the log (their files are
    // to be written) and the deleted ones that were found; from now on the
    // log may be emptied.
    void adopt(const TaskList& changed, const TaskList& deleted);
    // The way out: the worker stops after the file it writes; what it has
    // not written stays in the log.
    static void stop();

    // Writes the pending files and empties the log now, on the calling
    // thread; false when something is left (for tests and the worker).
    bool foldNow();

    // ---- reading ----
    // The changes of the folder's log, the last of each GUID. A log that
    // does not read is passed over with a word on standard error.
    static Changes read(platform::OwnedFolder& folder);
    // Gives the task the state of its change; false when the change deletes
    // it. A status word no change leaves (finished, unknown bits) is passed
    // over, and so is every state for a task refused for its local place
    // (TaskLocalPlaces) as it was read.
    static bool apply(CTaskObject& task, const Change& change);
    // The bytes of one block, and the entries of a whole log (the length
    // that reads is set in `validBytes`).
    struct Entry {
        std::string guid;
        Change change;
    };
    static std::vector<uint8_t> encode(const std::vector<Entry>& entries);
    static std::vector<Entry> decode(const std::vector<uint8_t>& bytes, size_t* validBytes = nullptr);
    static Entry entryOf(const CTaskObject& task, bool deleted);

private:
    bool appendLocked(const std::vector<Entry>& entries, bool flush);
    // The log and `more` written again with the last entry of each task,
    // whole at once and flushed; false when it could not be.
    bool rewriteLocked(const std::vector<Entry>& more);
    // Walks the whole blocks of the bytes: the length they take, and where
    // each of their entries lies.
    static void decodeBlocks(const std::vector<uint8_t>& bytes, size_t* validBytes,
                             std::vector<const uint8_t*>* entries);
    bool openLocked();
    void compactLocked();

    std::mutex mutex_;
    platform::UniqueFd fd_;
    bool folderSynced_ = false;
    // Tasks whose files are still to be written from the log, and files of
    // deleted tasks still to be removed.
    TaskList pending_;
    TaskList removals_;
    // Every task given an entry since the log was last emptied, and the
    // deleted ones among them (kept while a record holds them).
    TaskList logged_;
    TaskList deleted_;
    std::vector<std::shared_ptr<TaskRequestRecord>> requests_;
    // Blocks appended by changes (not by saves); a fold empties the log only
    // when none came while it wrote.
    uint64_t changeBlocks_ = 0;
    bool adopted_ = false;
    bool foldQueued_ = false;
    std::unique_ptr<platform::WorkerPool> pool_;
};
