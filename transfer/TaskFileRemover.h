#pragma once
#include <memory>
#include <string>

namespace platform {
class OwnedFolder;
class WorkerPool;
}

// Removes task files without waiting for the disk. A file system that hands
// freed blocks back to the device at once (mounted with discard, without a
// journal) makes the deletion of even a small file wait behind every write
// queued before it: with a gigabyte being written back, a transfer's end or
// the main thread would stand still for most of a second. The file leaves
// its name at once instead, renamed into Caches/"task_cfg_removed" (a rename
// frees no block) under a name no other file there has, and a worker of the
// current owner deletes it from there; what a quit leaves in that folder is
// deleted at the next start. Both folders are worked through their
// descriptors (OwnedFolder): a link put in the place of either is set aside,
// never followed.
class TaskFileRemover {
public:
    static constexpr const char* kFolderName = "task_cfg_removed";

    TaskFileRemover();
    ~TaskFileRemover();

    static std::string folderPath();
    static std::shared_ptr<platform::OwnedFolder> folder();
    // Takes the file `name` of the folder away from its name; true when it
    // was there and is gone from it (as FileManager::removeItem answers for a
    // file). Safe from any thread.
    static bool remove(platform::OwnedFolder& from, const std::string& name);
    // Hands what an earlier run left in the folder to the worker, which
    // deletes it; files retired meanwhile may go in the same turn.
    static void removeLeftovers();
    // The way out: deletions not yet made are left for the next start, and
    // the worker ends.
    static void stop();

private:
    std::unique_ptr<platform::WorkerPool> pool_;
};
