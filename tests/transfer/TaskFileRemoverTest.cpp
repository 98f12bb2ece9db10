// Task files leave their names at once and are deleted by a worker; what a
// quit leaves behind goes at the next start.
#include "TestContainer.h"

#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"
#include "transfer/CFTPTask.h"
#include "transfer/CTaskObject.h"
#include "transfer/TaskFileReader.h"
#include "transfer/TaskFileRemover.h"

#include <gtest/gtest.h>

namespace quilltest {
namespace {

using platform::FileManager;

class TaskFileRemoverTest : public TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        platform::RunLoop::main().bindToCurrentThread();
        ASSERT_TRUE(FileManager::createDirectory(CTaskObject::taskCfgFolderPath(), true));
    }
    static std::vector<std::string> retired() {
        return FileManager::contentsOfDirectory(TaskFileRemover::folderPath()).value_or(std::vector<std::string>{});
    }
    // Waits for the worker to have deleted everything it was handed.
    static bool retiredEmptied() {
        return platform::RunLoop::main().runUntil([] { return retired().empty(); }, 30);
    }
};

TEST_F(TaskFileRemoverTest, ASavedTaskFileLeavesItsNameAtOnceAndIsDeletedAfterwards) {
    auto task = std::make_shared<CFTPTask>();
    task->setTaskMode(CTaskObject::kModeFTP | CTaskObject::kModeUpload);
    task->setLocalFileName("a.txt");
    task->setLocalFilePath(documents());
    ASSERT_TRUE(task->coverSaveToFile());
    const std::string path = CTaskObject::taskCfgFolderPath() + "/" + task->taskGUUID().value_or("");
    ASSERT_TRUE(FileManager::fileExistsAtPath(path));

    EXPECT_TRUE(task->deleteSavedFile());
    EXPECT_FALSE(FileManager::fileExistsAtPath(path));
    // Saved and deleted again before the worker came to the first copy:
    // both copies go.
    ASSERT_TRUE(task->coverSaveToFile());
    EXPECT_TRUE(task->deleteSavedFile());
    EXPECT_TRUE(retiredEmptied());
    EXPECT_FALSE(task->deleteSavedFile()) << "nothing left to delete";
    EXPECT_EQ(FileManager::contentsOfDirectory(CTaskObject::taskCfgFolderPath()).value_or(std::vector<std::string>{}),
              std::vector<std::string>{});
}

TEST_F(TaskFileRemoverTest, APlainFileInPlaceOfItsFolderIsSetAsideAndKept) {
    ASSERT_TRUE(FileManager::writeAtomically(TaskFileRemover::folderPath(), std::string_view("in the way")));
    const std::string path = CTaskObject::taskCfgFolderPath() + "/some-task";
    ASSERT_TRUE(FileManager::writeAtomically(path, std::string_view("x")));
    EXPECT_TRUE(TaskFileRemover::remove(*CTaskObject::taskCfgFolder(), "some-task"));
    EXPECT_FALSE(FileManager::fileExistsAtPath(path));
    EXPECT_FALSE(TaskFileRemover::remove(*CTaskObject::taskCfgFolder(), "some-task"));
    EXPECT_TRUE(retiredEmptied());
    EXPECT_EQ(FileManager::readTextFile(TaskFileRemover::folderPath() + ".set-aside-1"), "in the way");
}

// The reading hands them to the worker and does not wait for it (many
// thousands took seconds before the first screen).
TEST_F(TaskFileRemoverTest, FilesLeftByAQuitAreDeletedByTheWorkerOnceTheTasksAreRead) {
    ASSERT_TRUE(FileManager::createDirectory(TaskFileRemover::folderPath(), true));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(FileManager::writeAtomically(TaskFileRemover::folderPath() + "/7-" + std::to_string(i) + "-left",
                                                 std::string_view("x")));
    TaskFileReader::readQueue(*CTaskObject::taskCfgFolder(), [](const auto&) { return true; });
    EXPECT_TRUE(retiredEmptied());
}

// The start-up read, which the first screen waits for, hands the leftovers
// to the worker and deletes none itself: with the worker stopped (as by the
// way out) the tasks are read and every leftover is still there. Reading
// deleted 200,000 of them before the first screen (3 s).
TEST_F(TaskFileRemoverTest, TheStartUpReadDeletesNoLeftoverItself) {
    constexpr int kLeftovers = 500;
    ASSERT_TRUE(FileManager::createDirectory(TaskFileRemover::folderPath(), true));
    for (int i = 0; i < kLeftovers; ++i)
        ASSERT_TRUE(FileManager::writeAtomically(TaskFileRemover::folderPath() + "/7-" + std::to_string(i) + "-left",
                                                 std::string_view("x")));
    auto task = std::make_shared<CFTPTask>();
    task->setTaskMode(CTaskObject::kModeFTP | CTaskObject::kModeUpload);
    task->setLocalFileName(std::string("a.txt"));
    ASSERT_TRUE(task->coverSaveToFile());
    // Made first, so that the stop reaches it: a worker made by the read
    // itself would run.
    platform::InstanceOwner::shared<TaskFileRemover>();
    TaskFileRemover::stop();
    auto queue = TaskFileReader::readQueue(*CTaskObject::taskCfgFolder(), [](const auto&) { return true; });
    ASSERT_EQ(queue.tasks.size(), 1u);
    EXPECT_EQ(retired().size(), static_cast<size_t>(kLeftovers));
}

}  // namespace
}  // namespace quilltest
