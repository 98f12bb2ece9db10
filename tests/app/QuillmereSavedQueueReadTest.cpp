// Console sessions of the real executable on a container with a long saved
// queue: the first screen comes while the saved transfers are still read and
// says so, the queue fills in as they are read; the way out during the
// reading keeps every task file as it was; an operation on the whole queue
// given during the reading acts on all of it.
//
// The reading is held after its first batch (QUILLMERE_HOLD_SAVED_TASKS_READ
// names a file it waits for), so what each session sees while the queue is
// being read does not depend on the machine's speed.
#include "QuillmereChild.h"
#include "TestContainer.h"

#include "platform/services/FileManager.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPTask.h"
#include "transfer/CTaskObject.h"
#include "transfer/TaskFileReader.h"
#include "transfer/TaskQueueOrder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using quilltest::ConsoleSession;
using Task = CTaskObject;

// Three batches: the first (TaskFileReader::kFirstBatchFiles) is listed
// before the hold, the others after it.
constexpr size_t kSavedTasks = 2000;

class QuillmereSavedQueueRead : public quilltest::TestContainer {
protected:
    QuillmereSavedQueueRead() { keepContainerInMemory(); }

    void SetUp() override {
        TestContainer::SetUp();
        release_ = containerRoot() + "/release-the-reading";
        setenv("QUILLMERE_HOLD_SAVED_TASKS_READ", release_.c_str(), 1);
        plantQueue();
    }
    void TearDown() override {
        unsetenv("QUILLMERE_HOLD_SAVED_TASKS_READ");
        TestContainer::TearDown();
    }

    // kSavedTasks stopped FTP uploads (nothing starts by itself), with the
    // queue order the application writes beside them.
    void plantQueue() {
        auto host = std::make_shared<CFTPHost>();
        host->setHostAddress(std::string("127.0.0.1"));
        host->setHostPort(1);
        host->setUserName(std::string("nobody"));
        std::vector<std::shared_ptr<Task>> tasks;
        for (size_t i = 0; i < kSavedTasks; ++i) {
            auto task = std::make_shared<CFTPTask>();
            task->setTaskMode(Task::kModeFTP | Task::kModeUpload);
            task->setHostObject(host);
            task->setLocalFileName("saved-" + std::to_string(i) + ".bin");
            task->setLocalFilePath(documents());
            task->setRemoteFilePath(std::string("/incoming"));
            task->setTotalSize(1000);
            task->setStartTime(platform::Date::now());
            task->setTaskStatu(Task::kStatuStopped);
            ASSERT_TRUE(task->coverSaveToFile());
            tasks.push_back(task);
        }
        ASSERT_TRUE(TaskQueueOrder::write(tasks));
    }

    void releaseTheReading() { ASSERT_TRUE(platform::FileManager::writeAtomically(release_, std::string_view("go"))); }

    // Waits for the progress area's line while the reading holds after its
    // first batch.
    static bool waitForTheHeldReading(ConsoleSession& session) {
        return session.waitFor("label: Reading saved transfers… " +
                               std::to_string(TaskFileReader::kFirstBatchFiles) + " listed so far\n");
    }
    // The progress screen's count of the uploads listed.
    static std::string rowsOf(size_t count) { return "label: Uploading\nlabel: " + std::to_string(count) + "\n"; }
    static bool showTheWholeQueue(ConsoleSession& session) {
        return session.step("tap (progress)", "title: Transfers") && session.waitFor(rowsOf(kSavedTasks));
    }

    // Every task file's bytes by name, and the queue-order file's.
    std::map<std::string, std::string> savedFiles() const {
        std::map<std::string, std::string> files;
        const std::string folder = Task::taskCfgFolderPath();
        for (const auto& name : platform::FileManager::contentsOfDirectory(folder).value_or(std::vector<std::string>{}))
            files[name] = platform::FileManager::readTextFile(folder + "/" + name).value_or("(unreadable)");
        files["(order)"] = platform::FileManager::readTextFile(TaskQueueOrder::filePath()).value_or("(none)");
        return files;
    }

    std::string release_;
};

// The first screen says that the saved transfers are being read, before any
// is listed; the home menu's line counts them as they come, and the progress
// screen lists them; once the reading goes on, it lists the whole queue, and
// the line is gone.
TEST_F(QuillmereSavedQueueRead, TheFirstScreenComesBeforeTheReadingEndsAndTheQueueFillsIn) {
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("\n---\n")) << session.output();
    const std::string first = session.output().substr(0, session.output().find("\n---\n"));
    EXPECT_NE(first.find("label: Reading saved transfers… 0 listed so far"), std::string::npos) << first;
    ASSERT_TRUE(waitForTheHeldReading(session)) << session.output();
    ASSERT_TRUE(session.step("tap (progress)", rowsOf(TaskFileReader::kFirstBatchFiles))) << session.output();
    releaseTheReading();
    ASSERT_TRUE(session.waitFor(rowsOf(kSavedTasks))) << session.output();
    ASSERT_TRUE(session.step("tap Close", "label: No transfers")) << session.output();
    EXPECT_EQ(session.sinceLastCommand().find("Reading saved transfers"), std::string::npos) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
}

// The way out while the reading holds: the reading stops, the application
// ends without waiting for it, and every task file and the queue order are
// as they were; the next start lists the whole queue.
TEST_F(QuillmereSavedQueueRead, TheWayOutDuringTheReadingKeepsEveryTaskFile) {
    const auto before = savedFiles();
    ASSERT_EQ(before.size(), kSavedTasks + 1);
    {
        ConsoleSession session(containerRoot());
        ASSERT_TRUE(waitForTheHeldReading(session)) << session.output();
        EXPECT_EQ(session.finish(), 0) << session.output();
        EXPECT_EQ(session.output().find("still running"), std::string::npos) << session.output();
    }
    EXPECT_EQ(savedFiles(), before);
    releaseTheReading();
    ConsoleSession again(containerRoot());
    ASSERT_TRUE(showTheWholeQueue(again)) << again.output();
    EXPECT_EQ(again.finish(), 0) << again.output();
}

// Clear during the reading is answered once the whole queue is read, and
// clears all of it: the transfers read after it too. The next start finds
// no saved transfer.
TEST_F(QuillmereSavedQueueRead, ClearDuringTheReadingActsOnTheWholeQueue) {
    {
        ConsoleSession session(containerRoot());
        ASSERT_TRUE(waitForTheHeldReading(session)) << session.output();
        ASSERT_TRUE(session.step("tap (progress)", "title: Transfers")) << session.output();
        ASSERT_TRUE(session.step("tap More", "Clear uploads not running")) << session.output();
        ASSERT_TRUE(session.step("tap Clear uploads not running", "Clear uploads not running (checked)"))
            << session.output();
        session.send("tap Done");
        releaseTheReading();
        ASSERT_TRUE(session.waitFor("row 0: No uploads")) << session.output();
        EXPECT_EQ(session.finish(), 0) << session.output();
    }
    // Read whole (the line saying so is gone), the queue is empty.
    ConsoleSession again(containerRoot());
    ASSERT_TRUE(again.waitFor("label: No transfers\n")) << again.output();
    ASSERT_TRUE(again.step("tap (progress)", "title: Transfers")) << again.output();
    ASSERT_TRUE(again.waitFor(rowsOf(0))) << again.output();
    EXPECT_EQ(again.finish(), 0) << again.output();
}

}  // namespace

namespace {

class QuillmereEmptySavedQueue : public quilltest::TestContainer {
protected:
    QuillmereEmptySavedQueue() { keepContainerInMemory(); }
};

// With no saved transfer, neither the start nor a return to the foreground
// says that saved transfers are being read: the home menu shows its line
// for an empty queue at once, and no later screen follows by itself.
TEST_F(QuillmereEmptySavedQueue, NoScreenSaysSavedTransfersAreReadWhenThereAreNone) {
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("\n---\n")) << session.output();
    ASSERT_TRUE(session.step("show", "label: No transfers")) << session.output();
    for (int trip = 0; trip < 3; ++trip) {
        ASSERT_TRUE(session.step("background", "\n---\n")) << session.output();
        ASSERT_TRUE(session.step("foreground", "label: No transfers")) << session.output();
    }
    ASSERT_TRUE(session.step("show", "label: No transfers")) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
    EXPECT_EQ(session.output().find("Reading saved transfers"), std::string::npos) << session.output();
}

}  // namespace
