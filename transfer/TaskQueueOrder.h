#pragma once
#include <memory>
#include <string>
#include <vector>

class CTaskObject;

// The order in which the listed tasks were queued, kept beside their task
// files (which the file system lists in no useful order) so that tasks read
// back at start-up take their old places. The file is Caches/
// "task_cfg_order.plist": a property-list array of task GUIDs, the upload
// list first, then the download list.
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
    // the order file first, in its order; then the others (task files written
    // by an older version or by the conversion of the older stores) by their
    // start time, then by GUID. The sort is stable for equal keys.
    static void sortIntoQueueOrder(std::vector<std::shared_ptr<CTaskObject>>& tasks);
};
