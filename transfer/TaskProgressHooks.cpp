/*
 * Looks up the progress screen and a task's row afresh at each call, keeping neither of them here.
 */
#include "transfer/TaskProgressHooks.h"

#include "transfer/CTaskObject.h"
#include "transfer/TransferHooks.h"

std::shared_ptr<TaskProgressScreen> TaskProgressHooks::progressScreen() {
    return TransferHooks::installed()->progressScreen;
}

std::shared_ptr<CTaskProgressCellDelegate> TaskProgressHooks::rowOfTask(const CTaskObject& task) {
    return task.taskCell().lock();
}
