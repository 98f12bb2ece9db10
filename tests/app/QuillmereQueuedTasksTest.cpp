// Queued transfers survive the executable being killed: every task has its
// file from the moment it is listed, not only once it starts.
#include "QuillmereChild.h"
#include "TestContainer.h"
#include "support/ServerProcess.h"
#include "support/VsftpdServer.h"

#include "platform/services/FileManager.h"
#include "platform/services/Container.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPTask.h"
#include "transfer/CTaskObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using QueueClock = std::chrono::steady_clock;
using platform::FileManager;
using quilltest::VsftpdServer;

constexpr int kQueuedFiles = 52;
// Slow enough that the first two downloads still run when the test kills
// the application, whatever the speed of the machine.
constexpr long kQueueRate = 16 * 1024;
constexpr size_t kQueueFileSize = 512 * 1024;

std::string queuedName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "file-%02d.bin", i);
    return name;
}

class QuillmereQueuedTasks : public quilltest::TestContainer {
protected:
    void TearDown() override {
        if (child_.pid > 0) quilltest::waitForExit(child_.pid, 1);
        server_.reset();
        TestContainer::TearDown();
    }

    void spawn() {
        output_.clear();
        child_ = quilltest::spawnQuillmere(containerRoot());
        ASSERT_GT(child_.pid, 0);
    }
    void send(const std::string& commands) {
        ASSERT_EQ(write(child_.in, commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
    }
    // Reads the child's output while waiting for the condition.
    bool waitUntil(const std::function<bool()>& condition, double seconds) {
        const auto deadline = QueueClock::now() + std::chrono::duration<double>(seconds);
        while (QueueClock::now() < deadline) {
            if (condition()) return true;
            output_ += quilltest::readUntil(child_.out, "", 50);
        }
        return condition();
    }

    // Asks for the screen every half second until it shows the text.
    bool showUntil(const std::string& text, double seconds) {
        const size_t from = output_.size();
        auto lastShow = QueueClock::now();
        return waitUntil(
            [&] {
                if (QueueClock::now() - lastShow >= std::chrono::milliseconds(500)) {
                    send("show\n");
                    lastShow = QueueClock::now();
                }
                return output_.find(text, from) != std::string::npos;
            },
            seconds);
    }

    // The task files in the container, read back.
    static std::vector<std::shared_ptr<CTaskObject>> savedTasks() {
        std::vector<std::shared_ptr<CTaskObject>> tasks;
        const std::string folder = CTaskObject::taskCfgFolderPath();
        for (const auto& name : FileManager::contentsOfDirectory(folder).value_or(std::vector<std::string>{})) {
            if (!CTaskObject::isValidTaskGUUID(name)) continue;
            if (auto task = CTaskObject::taskObjectWithFile(folder + "/" + name)) tasks.push_back(task);
        }
        return tasks;
    }
    // Downloads whose task file says running and whose partial file has
    // received bytes. The worker writes bytes before the main loop has taken
    // its start report and saved the task as running: a kill in between
    // brings the task back waiting, not failed.
    static int downloadsUnderWay() {
        int count = 0;
        for (const auto& task : savedTasks()) {
            auto size = FileManager::fileSize(task->stringTaskCachePath());
            if (size && *size > 0 && task->checkTaskStatu(CTaskObject::kStatuRunning)) ++count;
        }
        return count;
    }

    std::unique_ptr<VsftpdServer> server_;
    quilltest::QuillmereChild child_;
    std::string output_;
};

TEST_F(QuillmereQueuedTasks, FiftyQueuedDownloadsBehindTwoRunningSurviveAKill) {
    VsftpdServer::Options options;
    for (int i = 0; i < kQueuedFiles; ++i) options.homeFiles["queue/" + queuedName(i)] = quilltest::randomBytes(kQueueFileSize, i);
    options.maxRate = kQueueRate;
    server_ = std::make_unique<VsftpdServer>(options);
    QUILL_START_SERVER(*server_);
    auto host = std::make_shared<CFTPHost>();
    host->setHostName(std::string("Queue Test"));
    host->setHostType(CHostObject::kHostTypeFTP);
    host->setHostAddress(server_->host());
    host->setHostPort(static_cast<uint64_t>(server_->port()));
    host->setUserName(server_->user());
    host->setUserPassword(server_->password());
    host->setDefaultRemotePath(std::string("/queue"));
    ASSERT_TRUE(host->coverSaveToFile());

    // FTP Servers, the saved server, every file marked and downloaded.
    spawn();
    send("row 6\nrow 0\n");
    ASSERT_TRUE(showUntil(" of " + std::to_string(kQueuedFiles) + "\n", 60.0)) << output_;
    send("tap (edit)\ntap Select All\ntap Download\nalert OK\n");
    ASSERT_TRUE(waitUntil([] { return savedTasks().size() == kQueuedFiles && downloadsUnderWay() == 2; }, 60.0))
        << savedTasks().size() << " task files, " << downloadsUnderWay() << " under way\n" << output_;

    kill(child_.pid, SIGKILL);
    EXPECT_EQ(quilltest::waitForExit(child_.pid, 10000), 128 + SIGKILL);
    child_.pid = -1;
    close(child_.in);
    close(child_.out);

    // All 52 are back on the progress screen: the two that ran come back
    // failed and stopped, the fifty others waiting (two of them start).
    spawn();
    send("tap (progress)\ntap Download\n");
    EXPECT_TRUE(showUntil(queuedName(0), 30.0)) << output_;
    send("row " + std::to_string(kQueuedFiles - 1) + "\n");
    EXPECT_TRUE(showUntil(queuedName(kQueuedFiles - 1), 30.0)) << output_;
    close(child_.in);
    EXPECT_EQ(quilltest::waitForExit(child_.pid, 30000), 0) << output_;
    child_.pid = -1;
    close(child_.out);
    std::set<std::string> names;
    std::set<std::string> failed;
    for (const auto& task : savedTasks()) {
        names.insert(task->localFileName().value_or(""));
        if (task->checkTaskStatu(CTaskObject::kStatuFailed)) failed.insert(task->localFileName().value_or(""));
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(kQueuedFiles));
    EXPECT_EQ(*names.begin(), queuedName(0));
    EXPECT_EQ(*names.rbegin(), queuedName(kQueuedFiles - 1));
    EXPECT_TRUE(failed.count(queuedName(0)) && failed.count(queuedName(1))) << failed.size();
}

// Tasks that fail as they start write their files unflushed, to be made
// durable on the way out: a kill before that keeps every ending.
TEST_F(QuillmereQueuedTasks, FailedStartsSurviveAKillBeforeTheWayOut) {
    constexpr int kTasks = 40;
    auto host = std::make_shared<CFTPHost>();
    host->setHostAddress(std::string("127.0.0.1"));
    // Nothing listens there: every start fails at its connection.
    host->setHostPort(static_cast<uint64_t>(quilltest::ServerProcess::freeLoopbackPort()));
    host->setUserName(std::string("nobody"));
    const std::string documents = platform::Container::documentsPath();
    for (int i = 0; i < kTasks; ++i) {
        auto task = std::make_shared<CFTPTask>();
        task->setTaskMode(CTaskObject::kModeFTP |
                          (i % 2 == 0 ? CTaskObject::kModeDownload : CTaskObject::kModeUpload));
        task->setHostObject(host);
        task->setLocalFileName(queuedName(i));
        task->setLocalFilePath(documents);
        task->setRemoteFileName(queuedName(i));
        task->setRemoteFilePath(std::string("/incoming"));
        task->setTotalSize(1000);
        ASSERT_TRUE(task->coverSaveToFile());
    }
    auto failedCount = [] {
        int failed = 0;
        for (const auto& task : savedTasks())
            if (task->checkTaskStatu(CTaskObject::kStatuFailed) && task->checkTaskStatu(CTaskObject::kStatuStopped))
                ++failed;
        return failed;
    };

    spawn();
    ASSERT_TRUE(waitUntil([&] { return failedCount() == kTasks; }, 60.0)) << failedCount() << " failed\n" << output_;
    kill(child_.pid, SIGKILL);
    EXPECT_EQ(quilltest::waitForExit(child_.pid, 10000), 128 + SIGKILL);
    child_.pid = -1;
    close(child_.in);
    close(child_.out);

    // Every file is whole and reads back as the failed task it was, none
    // left behind as a temporary file.
    const auto tasks = savedTasks();
    ASSERT_EQ(tasks.size(), static_cast<size_t>(kTasks));
    std::set<std::string> names;
    for (const auto& task : tasks) {
        names.insert(task->localFileName().value_or(""));
        EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuFailed)) << task->localFileName().value_or("");
        EXPECT_FALSE(task->checkTaskStatu(CTaskObject::kStatuWaiting | CTaskObject::kStatuRunning));
        EXPECT_NE(task->errorCode(), 0u);
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(kTasks));
    for (const auto& name : FileManager::contentsOfDirectory(CTaskObject::taskCfgFolderPath()).value_or(
             std::vector<std::string>{}))
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;

    // Started again, the application loads them all as they were and starts
    // none of them.
    spawn();
    close(child_.in);
    EXPECT_EQ(quilltest::waitForExit(child_.pid, 30000), 0);
    child_.pid = -1;
    close(child_.out);
    EXPECT_EQ(failedCount(), kTasks);
}

}  // namespace
