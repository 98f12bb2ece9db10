#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CTaskObject;
class TaskRequestRecord;
namespace platform {
class OwnedFolder;
}

// Reads the saved task files of a folder at start-up. Reading and decoding a
// file takes tens of microseconds, so a queue of ten thousand tasks would hold
// the first screen back for most of a second on one thread: the files are
// read by a few threads at once, each result kept at its name's place.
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
    // not read (their entries stay empty). `accept` runs on the reading
    // threads, once for every task read, and must be safe to run there.
    static std::vector<Entry> readAll(int folderFd, const std::vector<std::string>& names,
                                      const std::function<bool(const std::shared_ptr<CTaskObject>&)>& accept);

    // Threads used for `count` files: one for a short list, at most four;
    // one where the process runs with one allocator arena.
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
    };
    // Reads the folder's task files (readAll) and keeps the tasks still to
    // do, in queue order: the hidden temporary file of a write cut short is
    // removed, a file that says finished is removed, a task that was running
    // comes back failed and stopped, a chain goes on at the part its part
    // record names (ChainPartRecord; a record without its chain's file is
    // removed), a task that `accept` refuses is passed over with a word on
    // standard error; the tasks of a request record (TaskRequestRecord)
    // whose files are missing are made again from it; last, the changes of
    // the queue's change log (QueueChangeLog) are applied. Any thread;
    // touches nothing but the folder.
    static SavedQueue readQueue(platform::OwnedFolder& folder,
                                const std::function<bool(const std::shared_ptr<CTaskObject>&)>& accept);
};
