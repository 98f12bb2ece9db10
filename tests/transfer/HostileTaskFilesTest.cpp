// Task files from a damaged or hostile source (a restored backup, a synced
// folder): each is passed over at start-up, the others load and the task
// centre goes on working.
#include "TaskCenterFixture.h"
#include "TestEnvironment.h"

#include "platform/services/FileManager.h"
#include "transfer/CFTPTask.h"
#include "transfer/CTaskObject.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quilltest {
namespace {

using Task = CTaskObject;
using platform::FileManager;

class HostileTaskFilesTest : public TaskCenterFixture {
protected:
    using Names = std::vector<std::string>;
    static constexpr uint64_t kFTPDownload = Task::kModeFTP | Task::kModeDownload;
    static constexpr uint64_t kFTPUpload = Task::kModeFTP | Task::kModeUpload;

    // A task GUID of one repeated hexadecimal digit; the digits order the files.
    static std::string guid(char digit) {
        std::string text = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
        std::replace(text.begin(), text.end(), 'x', digit);
        return text;
    }
    static std::string taskFile(const std::string& guid) { return Task::taskCfgFolderPath() + "/" + guid; }
    void saveStoppedTask(char digit, const std::string& name) {
        auto task = std::make_shared<CFTPTask>();
        task->setTaskGUUID(guid(digit));
        task->setTaskMode(kFTPDownload);
        task->setTaskStatu(Task::kStatuStopped);
        task->setLocalFileName(name);
        task->setLocalFilePath(documents());
        ASSERT_TRUE(task->coverSaveToFile());
    }
};

// Texts holding U+0000 stop the property-list library with an assertion (in
// both forms); texts that are not UTF-8 would read back changed.
TEST_F(HostileTaskFilesTest, StartUpPassesOverTaskFilesWithUnreadableTextsAndLoadsTheOthers) {
    saveStoppedTask('a', "good1");
    saveStoppedTask('f', "good2");
    const std::pair<char, const char*> planted[] = {
        {'b', "utf16-text-with-nul.archive"},
        {'c', "xml-text-with-nul-byte.plist"},
        {'d', "utf16-key-with-nul.plist"},
        {'e', "ascii-text-not-utf8.plist"},
    };
    for (const auto& [digit, fixture] : planted) {
        auto bytes = FileManager::readFile(dataPath(std::string("archives/") + fixture));
        ASSERT_TRUE(bytes) << fixture;
        ASSERT_TRUE(FileManager::writeAtomically(taskFile(guid(digit)), *bytes));
    }

    center()->loadTaskArrayFromCfgFiles();
    EXPECT_EQ(namesOf(center()->downloadArray()), (Names{"good1", "good2"}));
    for (const auto& [digit, fixture] : planted)
        EXPECT_TRUE(FileManager::fileExistsAtPath(taskFile(guid(digit)))) << fixture << " is left as it was";

    // The centre goes on: a new request queues and starts.
    requestMany(kFTPUpload, 1, "after");
    EXPECT_EQ(startedNames(), (Names{"after1"}));
}

// A local name that is not UTF-8 (Linux allows Latin-1 names) used to be cut at
// its first such byte when saved: "r\xe9sum\xe9.txt" read back as "r".
TEST_F(HostileTaskFilesTest, TaskWhoseNameIsNotUTF8IsNotSavedUnderAnotherName) {
    auto task = std::make_shared<CFTPTask>();
    task->setTaskGUUID(guid('a'));
    task->setTaskMode(kFTPUpload);
    task->setTaskStatu(Task::kStatuStopped);
    task->setLocalFileName(std::string("r\xe9sum\xe9.txt"));
    task->setLocalFilePath(documents());
    EXPECT_FALSE(task->coverSaveToFile());
    EXPECT_FALSE(FileManager::fileExistsAtPath(taskFile(guid('a'))));
    EXPECT_EQ(FileManager::contentsOfDirectory(Task::taskCfgFolderPath()).value_or(Names{}), Names{})
        << "no temporary file is left behind";
}

}  // namespace
}  // namespace quilltest
