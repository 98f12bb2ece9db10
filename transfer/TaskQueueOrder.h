#pragma once
#include "platform/services/FileManager.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CTaskObject;

// The order in which the listed tasks were queued, kept beside their task
// files (which the file system lists in no useful order) so that tasks read
// back at start-up take their old places. The file is Caches/
// "task_cfg_order.plist": a property-list array of task GUIDs, the upload
// list first, then the download list.
//
// An instance remembers the order it last wrote or read, so that a save with
// the same order leaves the file alone.
class TaskQueueOrder {
public:
    static constexpr const char* kFileName = "task_cfg_order.plist";

    static std::string filePath();
    // Writes the GUIDs of the tasks in the given order (atomically); tasks
    // without a GUID are left out. Answers whether the file was written.
    static bool write(const std::vector<std::shared_ptr<CTaskObject>>& tasksInOrder);
    // The GUIDs of the file in their order; empty when it is missing or does
    // not read as an array of texts.
    static std::vector<std::string> read();
    // Sorts tasks read back from their files into queue order: tasks named by
    // the order (the file's, when none is given) first, in its order; then
    // the others (task files written by an older version or by the conversion
    // of the older stores) by their start time, then by GUID. The sort is
    // stable for equal keys.
    static void sortIntoQueueOrder(std::vector<std::shared_ptr<CTaskObject>>& tasks);
    static void sortIntoQueueOrder(std::vector<std::shared_ptr<CTaskObject>>& tasks,
                                   const std::vector<std::string>& order);

    // Writes the order unless the file already holds it. `additions` counts
    // the tasks ever added to the lists the tasks come from. A task that left
    // the lists may stay named in the file (read back, it has no file to be
    // placed), so only an addition can put the file out of date: with
    // Removals::kept a count already written is not even compared, and an
    // order that only lost tasks leaves the file as it is, so a queue of many
    // short transfers does not rewrite it at every end. Removals::written
    // trims the tasks that left. Safe on any thread. Answers false only when
    // a needed write failed. With Flush::none the file is whole at once but
    // made durable by flushUnflushed later. A count below the one last
    // written writes nothing: those lists are older than the file.
    enum class Removals { written, kept };
    bool writeIfChanged(const std::vector<std::shared_ptr<CTaskObject>>& tasksInOrder, uint64_t additions,
                        platform::FileManager::Flush flush = platform::FileManager::Flush::fileAndFolder,
                        Removals removals = Removals::written);
    // Flushes the file of a write made with Flush::none; true when there was
    // one (its rename then waits for a flush of the folder).
    bool flushUnflushed();
    // As CTaskObject's: the number of the write left unflushed (0: none),
    // and a flush of the whole file system begun after it.
    uint64_t unflushedWrite();
    void noteFlushed(uint64_t write);
    // Whether the file is there and holds the listed tasks in their order as
    // of that count of additions.
    bool isWritten(uint64_t additions);
    // The order just read from the file; it names no count of additions.
    void rememberOrder(std::vector<std::string> guids);

private:
    static std::vector<std::string> guidsOf(const std::vector<std::shared_ptr<CTaskObject>>& tasksInOrder);
    static bool writeGUIDs(const std::vector<std::string>& guids,
                           platform::FileManager::Flush flush = platform::FileManager::Flush::fileAndFolder);

    std::mutex mutex_;
    std::optional<std::vector<std::string>> saved_;
    std::optional<uint64_t> savedAdditions_;
    uint64_t writesMade_ = 0;
    uint64_t unflushedWrite_ = 0;
};
