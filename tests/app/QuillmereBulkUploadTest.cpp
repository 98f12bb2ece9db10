// Console sessions of the real executable that upload a folder of many
// empty files to a real server on loopback: the request's tasks are listed
// at once, their files written by a worker from the request's record; the
// way out writes no file of a task that did not change, and after a restart,
// an exit or a kill at the answer, every file is queued once.
#include "ServerConsoleFixture.h"

#include "transfer/CTaskObject.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using quilltest::ConsoleSession;
using quilltest::waitWhileReading;
using Service = quilltest::TransferService;

class QuillmereBulkUpload : public quilltest::ServerConsoleFixture {
protected:
    // Twenty thousand files and their task files, created and deleted:
    // cheap in memory.
    QuillmereBulkUpload() { keepContainerInMemory(); }

    // The files of the folder uploaded.
    size_t files_ = 20000;
    // Ceiling against a hang only: a sanitizer build on a loaded machine
    // takes many times what a quiet one does.
    static constexpr int kCeilingMs = 600000;

    void writeEmptyFiles() {
        const std::string folder = documents() + "/F";
        std::filesystem::create_directories(folder);
        for (size_t i = 0; i < files_; ++i) {
            const int fd = ::open((folder + "/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    std::string taskFolder() const { return caches() + "/task_cfg_files"; }
    // Each task file's inode and change time: a file written again is
    // another inode (written whole, then renamed into place). Hidden names
    // (a request's record and its count) are not task files.
    std::map<std::string, std::pair<ino_t, long long>> taskFiles() const {
        std::map<std::string, std::pair<ino_t, long long>> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(taskFolder(), error)) {
            const std::string name = entry.path().filename();
            struct stat st {};
            if (name.front() == '.' || ::lstat(entry.path().c_str(), &st) != 0) continue;
            files[name] = {st.st_ino, st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
        }
        return files;
    }
    // The task files (names) whose task has failed: a run against the held
    // server ends with its time-out, and the way out stops the two running.
    // Only the files written again since `unchangedSince` are read, when given.
    std::set<std::string> failedTasks(const std::map<std::string, std::pair<ino_t, long long>>* unchangedSince = nullptr,
                                      std::set<std::string> failed = {}) const {
        for (const auto& [name, state] : taskFiles()) {
            if (unchangedSince) {
                auto before = unchangedSince->find(name);
                if (before != unchangedSince->end() && before->second == state) continue;
            }
            auto task = CTaskObject::taskObjectWithFile(taskFolder() + "/" + name);
            if (task && task->checkTaskStatu(CTaskObject::kStatuFailed)) failed.insert(name);
        }
        return failed;
    }
    // The largest count of queued transfers a session's home screen showed
    // ("label: R of N transfers running"); 0 when none showed yet.
    static size_t largestQueueShown(const std::string& output) {
        static const std::regex label("label: [0-9]+ of ([0-9]+) transfers running");
        size_t largest = 0;
        for (std::sregex_iterator it(output.begin(), output.end(), label), end; it != end; ++it)
            largest = std::max<size_t>(largest, std::stoul((*it)[1].str()));
        return largest;
    }
    size_t requestRecords() const {
        size_t count = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(taskFolder(), error))
            count += entry.path().filename().string().rfind(".request-", 0) == 0;
        return count;
    }
    // Every file has its own task file, and no request record is left.
    bool everyFileHasItsTaskFile() const { return taskFiles().size() == files_ && requestRecords() == 0; }

    // The server, and the folder F of empty files in Documents.
    void serveAndPlant() {
        startServer(Service::ftp);
        if (!HasFailure()) writeEmptyFiles();
    }

    // Files → (edit) → mark F → Upload → FTP Servers → the server →
    // "incoming" → Upload, with the server holding new sessions: the first
    // two uploads wait for its greeting, the others for their turn.
    void queueTheFolder(ConsoleSession& session) {
        ASSERT_TRUE(session.waitFor("row 3: Files")) << session.output();
        ASSERT_TRUE(session.step("tap Files", "F |")) << session.output();
        ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
        ASSERT_TRUE(markRow(session, "F")) << session.output();
        ASSERT_TRUE(session.step("tap Upload", "title: Upload To", kCeilingMs)) << session.output();
        ASSERT_TRUE(session.step("tap FTP Servers", "row 0: Box")) << session.output();
        ASSERT_TRUE(session.step("row 0", "incoming |")) << session.output() << serverLog();
        ASSERT_TRUE(tapRow(session, "incoming", "old.txt |")) << session.output();
        ftp->holdNewSessions(true);
        ASSERT_TRUE(session.step("tap Upload", "alert button: OK", kCeilingMs)) << session.output();
    }
};

// 20,000 empty files queued as one request; once the worker has written
// every task file, the end of the input stops the two running and writes
// their files, and no other (a run's look-up on the server record they all
// share had made every one of them count as changed); the next start lists
// all of them again. A run against the held server may end with its time-out
// meanwhile on a slow machine: such a task is failed, and listed no more.
TEST_F(QuillmereBulkUpload, AFolderOfManyFilesIsQueuedWholeAndTheWayOutWritesOnlyWhatChanged) {
    serveAndPlant();
    if (HasFailure()) return;
    std::set<std::string> failedAtExit;
    std::map<std::string, std::pair<ino_t, long long>> atExit;
    {
        ConsoleSession session(containerRoot());
        queueTheFolder(session);
        if (HasFailure()) return;
        ASSERT_TRUE(session.step("alert OK", "title: Files", kCeilingMs)) << session.output();
        ASSERT_TRUE(waitWhileReading(session, [&] { return everyFileHasItsTaskFile(); }, kCeilingMs))
            << taskFiles().size();
        const auto queued = taskFiles();
        ASSERT_EQ(session.finish(kCeilingMs), 0) << session.output();
        const auto after = taskFiles();
        EXPECT_EQ(after.size(), files_) << "every file is still queued";
        atExit = after;
        failedAtExit = failedTasks();
        EXPECT_GE(failedAtExit.size(), 2u) << "the two running are stopped and failed";
        std::vector<std::string> unchangedButWritten;
        for (const auto& [name, state] : after) {
            auto before = queued.find(name);
            const bool written = before == queued.end() || before->second != state;
            if (written && !failedAtExit.count(name)) unchangedButWritten.push_back(name);
        }
        EXPECT_TRUE(unchangedButWritten.empty()) << "the way out wrote the files of " << unchangedButWritten.size()
                                                 << " tasks that did not change, " << unchangedButWritten.front();
    }
    ConsoleSession restarted(containerRoot());
    ASSERT_TRUE(waitWhileReading(restarted, [&] { return largestQueueShown(restarted.output()) > 0; }, kCeilingMs))
        << restarted.output();
    EXPECT_EQ(restarted.finish(kCeilingMs), 0);
    // Every task not failed at the exit is listed again; those failed since
    // then (timed out, or stopped by this way out) are the only ones missing.
    const size_t shown = largestQueueShown(restarted.output());
    EXPECT_LE(shown, files_ - failedAtExit.size());
    EXPECT_GE(shown, files_ - failedTasks(&atExit, failedAtExit).size());
}

// The session ends at the console's answer to the tap on Upload, while the
// worker is still writing the request's task files: by the end of its input
// (the way out) or by SIGKILL. The next start makes the tasks whose files
// were not written again from the request's record and writes their files:
// each of the 8,000 files is queued once, none lost, none twice.
class QuillmereBulkUploadEnd : public QuillmereBulkUpload, public ::testing::WithParamInterface<bool> {
protected:
    // Enough that the worker is still writing at the answer (it writes some
    // thousands of files a second), few enough to keep the test cheap.
    QuillmereBulkUploadEnd() { files_ = 8000; }
};

TEST_P(QuillmereBulkUploadEnd, EveryFileIsQueuedOnceAfterTheNextStart) {
    const bool killed = GetParam();
    serveAndPlant();
    if (HasFailure()) return;
    {
        ConsoleSession session(containerRoot());
        queueTheFolder(session);
        if (HasFailure()) return;
        if (killed) {
            ASSERT_EQ(::kill(session.pid(), SIGKILL), 0);
        }
        EXPECT_EQ(session.finish(kCeilingMs), killed ? 128 + SIGKILL : 0) << session.output();
    }
    ConsoleSession restarted(containerRoot());
    EXPECT_TRUE(restarted.waitFor("transfers running", kCeilingMs)) << restarted.output();
    EXPECT_TRUE(waitWhileReading(restarted, [&] { return everyFileHasItsTaskFile(); }, kCeilingMs))
        << taskFiles().size() << " task files, " << requestRecords() << " request records";
    EXPECT_EQ(restarted.finish(kCeilingMs), 0);
    EXPECT_EQ(taskFiles().size(), files_);
}

// Stop all uploads and a delete of the last row, answered while the worker
// still writes the request's task files, then the end of the input or a
// kill: the next start shows the queue as the console did, every upload
// paused (none starts by itself) and the deleted one gone.
class QuillmereBulkUploadChanged : public QuillmereBulkUpload, public ::testing::WithParamInterface<bool> {};

TEST_P(QuillmereBulkUploadChanged, StopAllAndADeleteAreKeptAcrossTheEnd) {
    const bool killed = GetParam();
    // A kill keeps nothing the way out would have written; the way out is
    // given a request long enough that its worker still writes at the
    // answers (it writes some thousands of files a second).
    files_ = killed ? 8000 : 20000;
    serveAndPlant();
    if (HasFailure()) return;
    std::string deleted;
    {
        ConsoleSession session(containerRoot());
        queueTheFolder(session);
        if (HasFailure()) return;
        ASSERT_TRUE(session.step("alert OK", "title: Files", kCeilingMs)) << session.output();
        ASSERT_TRUE(session.step("tap Done", "bar button: (edit)")) << session.output();
        ASSERT_TRUE(session.step("back", "row 3: Files")) << session.output();
        ASSERT_TRUE(session.step("tap (progress)", "title: Transfers", kCeilingMs)) << session.output();
        ASSERT_TRUE(session.step("tap More", "Stop all uploads")) << session.output();
        ASSERT_TRUE(session.step("tap Stop all uploads", "Stop all uploads (checked)")) << session.output();
        ASSERT_TRUE(session.step("tap Done", "title: Transfers", kCeilingMs)) << session.output();
        const std::string row = "row " + std::to_string(files_ - 1) + ": ";
        ASSERT_TRUE(session.step("swipe " + std::to_string(files_ - 1), "button: Delete")) << session.output();
        const std::string screen = quilltest::screenShownLast(session.output());
        const size_t at = screen.find(row);
        ASSERT_NE(at, std::string::npos) << screen;
        deleted = screen.substr(at + row.size(), screen.find(" | ", at) - at - row.size());
        ASSERT_TRUE(session.step("tap Delete", "Yes")) << session.output();
        ASSERT_TRUE(session.step("alert Yes", "title: Transfers", kCeilingMs)) << session.output();
        if (killed) {
            ASSERT_EQ(::kill(session.pid(), SIGKILL), 0);
        }
        EXPECT_EQ(session.finish(kCeilingMs), killed ? 128 + SIGKILL : 0) << session.output();
    }
    ASSERT_FALSE(deleted.empty());
    ConsoleSession restarted(containerRoot());
    // Once the restart has written every task's file as the queue stands.
    const auto changeLog = taskFolder() + "/.queue-changes";
    EXPECT_TRUE(waitWhileReading(
        restarted,
        [&] {
            return taskFiles().size() == files_ - 1 && requestRecords() == 0 && !std::filesystem::exists(changeLog);
        },
        kCeilingMs))
        << taskFiles().size() << " task files, " << requestRecords() << " request records";
    EXPECT_EQ(restarted.finish(kCeilingMs), 0);
    size_t notPaused = 0;
    std::string example;
    for (const auto& [name, state] : taskFiles()) {
        auto task = CTaskObject::taskObjectWithFile(taskFolder() + "/" + name);
        ASSERT_TRUE(task) << name;
        EXPECT_NE(task->localFileName(), deleted) << "the deleted upload is queued again";
        if (!task->checkTaskStatu(CTaskObject::kStatuStopped) || task->checkTaskStatu(CTaskObject::kStatuWaiting)) {
            ++notPaused;
            example = task->localFileName().value_or("");
        }
    }
    EXPECT_EQ(notPaused, 0u) << "uploads no longer paused after the restart, such as " << example;
    EXPECT_EQ(taskFiles().size(), files_ - 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, QuillmereBulkUploadChanged, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Killed") : std::string("InputEnded"); });

INSTANTIATE_TEST_SUITE_P(Ends, QuillmereBulkUploadEnd, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Killed") : std::string("InputEnded"); });

}  // namespace
