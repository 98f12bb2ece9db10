#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CTaskObject;

// What the task centre needs of the progress screen: a row per listed task.
// The owner installs it at start-up (TransferHooks); until then no rows exist
// and every call does nothing.
class TaskProgressScreen {
public:
    virtual ~TaskProgressScreen() = default;
    // Makes the task's row (and sets its taskCell); a task without a
    // direction bit gets none.
    virtual void addTaskCell(const std::shared_ptr<CTaskObject>& task) { (void)task; }
    // The rows of many tasks listed at once (the saved queue, read while the
    // screen may already show): a screen shows them all when it is told.
    virtual void addTaskCells(const std::vector<std::shared_ptr<CTaskObject>>& tasks) {
        for (const auto& task : tasks) addTaskCell(task);
    }
    // Drops the task's row.
    virtual void deleteTaskCell(const std::shared_ptr<CTaskObject>& task) { (void)task; }
};

// What a progress row does for the task centre: a task's taskCell is its row
// on the progress screen (a table cell that implements this), and the task
// centre tells it how the task's run goes.
class CTaskProgressCellDelegate {
public:
    virtual ~CTaskProgressCellDelegate() = default;
    // A new file name for the row, or nothing to redraw the row's state.
    virtual void didChangeCell(const std::optional<std::string>& fileName) { (void)fileName; }
    virtual void didChangeProgressCell(std::optional<double> progress) { (void)progress; }
    virtual void didFailedProgressCell() {}
    virtual void didCaneledProgressCell() {}
};

// The progress screen of the installed TransferHooks. Main thread only.
class TaskProgressHooks {
public:
    static std::shared_ptr<TaskProgressScreen> progressScreen();
    // The task's row, while it exists.
    static std::shared_ptr<CTaskProgressCellDelegate> rowOfTask(const CTaskObject& task);
};
