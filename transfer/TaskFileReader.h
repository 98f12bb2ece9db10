#pragma once
#include "transfer/TaskRequestRecord.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CTaskObject;
namespace platform {
class OwnedFolder;
}

// Reads the saved task files of a folder at start-up, off the main thread.
// Reading and decoding a file takes tens of microseconds: the files' bytes
// are read by a few threads at once (one allocation per file), and decoded
// into tasks on the calling thread, which makes nearly all of the small
// allocations; under one allocator arena several decoders would take turns
// at its lock.
class TaskFileReader {
public:
    struct Entry {
        // Empty when the file did not read as a task.
        std::shared_ptr<CTaskObject> task;
        // What `accept` answered for the task (false for an empty one).
        bool accepted = false;
    };

    // One entry per name of the open folder, in the same order (a link is
    // not read). Names starting with a dot are
    // not read (their entries stay empty). `accept` runs on the calling
    // thread, once for every task read. Once `stopping` answers true the
    // entries left are left empty.
    static std::vector<Entry> readAll(int folderFd, const std::vector<std::string>& names,
                                      const std::function<bool(const std::shared_ptr<CTaskObject>&)>& accept,
                                      const std::function<bool()>& stopping = {});

    // Threads that read the bytes of `count` files: one for a short list,
    // at most four.
    static size_t threadsFor(size_t count);

    // The saved queue of a task-file folder, as start-up lists it.
    struct SavedQueue {
        std::vector<std::shared_ptr<CTaskObject>> tasks;
        // The queue-order file's GUIDs, as read.
        std::vector<std::string> order;
        // Requests whose tasks' files were not all written: their tasks
        // without a file were made again from the record (and are in
        // `tasks`), to be written on.
        std::vector<std::shared_ptr<TaskRequestRecord>> requests;
        // Tasks that took their state from the queue's change log (their
        // files are to be written again), and the tasks it deleted (their
        // files discarded; not in `tasks`).
        std::vector<std::shared_ptr<CTaskObject>> changed;
        std::vector<std::shared_ptr<CTaskObject>> deleted;
        // False when `stopping` cut the reading short: nothing of the rest
        // was read or changed.
        bool complete = true;
    };
    // Tasks handed over while the rest is still read (readQueue), on the
    // reading thread.
    using TaskList = std::vector<std::shared_ptr<CTaskObject>>;
    using BatchReady = std::function<void(TaskList tasks)>;
    // The first batch's files; each next batch is twice as long up to
    // kMostBatchFiles.
    static constexpr size_t kFirstBatchFiles = 512;
    static constexpr size_t kMostBatchFiles = 16384;

    // Whether the folder holds nothing to read (no entry but an empty change
    // log), found from its first entries: then a reading ends at once, and
    // needs no worker nor a "reading" state on the screens.
    static bool holdsNothing(platform::OwnedFolder& folder);

    // Reads the folder's task files (readAll) and keeps the tasks still to
    // do, in queue order: the hidden temporary file of a write cut short is
    // removed, a file that says finished is removed, a task that was running
    // comes back failed and stopped, a chain goes on at the part its part
    // record names (ChainPartRecord; a record without its chain's file is
    // removed), a task that `accept` refuses is passed over with a word on
    // standard error; the tasks of a request record (TaskRequestRecord)
    // whose files are missing are made again from it (the records are read
    // first, within their bounds); the changes of the queue's change log
    // (QueueChangeLog) are applied to each task before it is handed over.
    // Any thread; touches nothing but the folder.
    //
    // With `batchReady`, the tasks that the queue-order file places and no
    // record holds are handed to it a batch at a time, in queue order, as
    // they are read; the queue answered holds the rest (tasks the order does
    // not name, those a record holds and those made again), in queue order
    // among themselves, to follow them, and the tasks the log changed or
    // deleted in any batch. `stopping` is asked between files: once it
    // answers true the reading ends at once (complete false). The records
    // together make at most `mostRecordFiles` files' tasks.
    static SavedQueue readQueue(platform::OwnedFolder& folder,
                                const std::function<bool(const std::shared_ptr<CTaskObject>&)>& accept,
                                const BatchReady& batchReady = {}, const std::function<bool()>& stopping = {},
                                size_t mostRecordFiles = TaskRequestRecord::kMostFilesAtStart);
};
