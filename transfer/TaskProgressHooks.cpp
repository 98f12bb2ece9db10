#include "transfer/TaskProgressHooks.h"

#include "platform/services/InstanceOwner.h"
#include "transfer/CTaskObject.h"

namespace {
struct Installed {
    std::shared_ptr<TaskProgressScreen> screen;
};

std::shared_ptr<TaskProgressScreen>& installedScreen() { return platform::InstanceOwner::shared<Installed>()->screen; }
}  // namespace

void TaskProgressHooks::setProgressScreen(std::shared_ptr<TaskProgressScreen> screen) {
    installedScreen() = std::move(screen);
}

std::shared_ptr<TaskProgressScreen> TaskProgressHooks::progressScreen() { return installedScreen(); }

std::shared_ptr<TaskProgressRow> TaskProgressHooks::rowOfTask(const CTaskObject& task) {
    return task.taskCell().lock();
}
