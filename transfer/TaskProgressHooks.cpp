#include "transfer/TaskProgressHooks.h"

#include "transfer/CTaskObject.h"

namespace {
std::shared_ptr<TaskProgressScreen>& installedScreen() {
    static std::shared_ptr<TaskProgressScreen> screen;
    return screen;
}
}  // namespace

void TaskProgressHooks::setProgressScreen(std::shared_ptr<TaskProgressScreen> screen) {
    installedScreen() = std::move(screen);
}

std::shared_ptr<TaskProgressScreen> TaskProgressHooks::progressScreen() { return installedScreen(); }

std::shared_ptr<TaskProgressRow> TaskProgressHooks::rowOfTask(const CTaskObject& task) {
    return task.taskCell().lock();
}
