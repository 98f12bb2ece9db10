#include "SFTPTestSupport.h"

#include "core/NSStringExtension.h"
#include "platform/services/NotificationCenter.h"
#include "transfer/CSFTPProgressConfig.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

namespace sftptest {
namespace {

using quilltest::SshdServer;

class CSFTPProgressConfigTest : public SFTPTest {
protected:
    std::shared_ptr<CSFTPTask> makeTask(const std::shared_ptr<CSFTPHost>& host, uint64_t mode,
                                        const std::string& remoteFolder, const std::string& name) {
        auto task = std::make_shared<CSFTPTask>();
        task->setHostObject(host);
        task->setTaskMode(CTaskObject::kModeSFTP | mode);
        task->setRemoteFilePath(remoteFolder);
        task->setRemoteFileName(name);
        task->setLocalFilePath(documents());
        task->setLocalFileName(name);
        return task;
    }

    // Runs the task's transfer on a worker thread of its own, as the
    // connector does once the address is known.
    void start(const std::shared_ptr<CSFTPTask>& task) {
        // The task centre holds a transfer's task; here the test does.
        tasks.push_back(task);
        task->setTaskStatu(CTaskObject::kStatuRunning);
        auto op = CSFTPConfig::create<CSFTPProgressConfig>();
        op->setSftpTask(task);
        op->setSftpWrapper(wrapper);
        op->setHostIPAddress("127.0.0.1");
        const uint64_t mode = task->taskMode();
        const bool resume = (mode & CTaskObject::kModeResume) != 0;
        auto connector = wrapper;
        auto thread = platform::WorkerThread::create(NSStringExtension::stringWithGUUID(), [op, connector, mode,
                                                                                             resume] {
            if (mode & CTaskObject::kModeDownload) {
                resume ? connector->resumeDownloadThread(op) : connector->downloadThread(op);
            } else {
                resume ? connector->resumeUploadThread(op) : connector->uploadThread(op);
            }
        });
        task->setTaskThread(thread);
        threads.push_back(thread);
        ASSERT_TRUE(thread->start());
    }

    // Runs until `count` runs have ended; answers the last end report.
    const Event* awaitEnd(size_t count = 1, double seconds = 60.0) {
        EXPECT_TRUE(runUntil([&] { return recorder->ends() >= count; }, seconds));
        for (auto it = recorder->events.rbegin(); it != recorder->events.rend(); ++it)
            if (it->kind == "finished" || it->kind == "failed" || it->kind == "canceled") return &*it;
        return nullptr;
    }

    std::vector<std::shared_ptr<CSFTPTask>> tasks;
};

struct SizeCase {
    size_t size;
};

// The progress the main thread saw: sizes that never go back, the last one
// the whole file, delivered before the end report.
void expectProgressEndsWhole(const std::vector<Event>& events, uint64_t size) {
    uint64_t last = 0;
    bool seen = false;
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        if (events[i].kind != "progress") continue;
        EXPECT_GE(events[i].currentSize, last);
        last = events[i].currentSize;
        seen = true;
    }
    ASSERT_TRUE(seen);
    EXPECT_EQ(events[events.size() - 2].kind, "progress");
    EXPECT_EQ(last, size);
}

class CSFTPProgressSizeTest : public CSFTPProgressConfigTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(CSFTPProgressSizeTest, DownloadsByteForByte) {
    const auto c = GetParam();
    SshdServer server;
    QUILL_START_SERVER(server);
    const std::string bytes = testBytes(c.size, 3);
    ASSERT_TRUE(server.writeFile("get.bin", bytes));
    auto task = makeTask(hostFor(server), CTaskObject::kModeDownload, server.sftpPath(), "get.bin");
    start(task);
    const Event* end = awaitEnd();
    ASSERT_TRUE(end);
    ASSERT_EQ(end->kind, "finished") << end->code;
    EXPECT_EQ(end->code, 0u);
    EXPECT_EQ(recorder->events.front().kind, "started");
    expectProgressEndsWhole(recorder->events, c.size);
    EXPECT_EQ(readLocal(documents() + "/get.bin"), bytes);
    EXPECT_FALSE(std::filesystem::exists(task->stringTaskCachePath()));
    EXPECT_EQ(task->currentSize(), c.size);
    EXPECT_EQ(task->totalSize(), c.size);
    EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuFinished));
}

TEST_P(CSFTPProgressSizeTest, UploadsByteForByteOverALongerFile) {
    const auto c = GetParam();
    SshdServer server;
    QUILL_START_SERVER(server);
    const std::string bytes = testBytes(c.size, 4);
    writeLocal(documents() + "/put.bin", bytes);
    ASSERT_TRUE(server.writeFile("put.bin", testBytes(c.size + 5000, 9)));
    start(makeTask(hostFor(server), CTaskObject::kModeUpload, server.sftpPath(), "put.bin"));
    const Event* end = awaitEnd();
    ASSERT_TRUE(end);
    ASSERT_EQ(end->kind, "finished") << end->code;
    EXPECT_EQ(server.readFile("put.bin"), bytes);
    expectProgressEndsWhole(recorder->events, c.size);
}

// What an upload tops its data in flight up to.
constexpr size_t kUploadTopUp = CSFTPProgressConfig::kWriteInFlight + CSFTPProgressConfig::kWriteTopUp;

// Around the read size and the upload's first top-up, and over several moves
// of its buffer.
INSTANTIATE_TEST_SUITE_P(Sizes, CSFTPProgressSizeTest,
                         ::testing::Values(SizeCase{0}, SizeCase{CSFTPProgressConfig::kReadSize - 1},
                                           SizeCase{CSFTPProgressConfig::kReadSize},
                                           SizeCase{kUploadTopUp - 1}, SizeCase{kUploadTopUp},
                                           SizeCase{kUploadTopUp + 1}, SizeCase{3 * kUploadTopUp + 30001}),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param.size); });

// Several top-ups of an upload and several reads.
constexpr size_t kResumeSize = 2 * kUploadTopUp + CSFTPProgressConfig::kReadSize + 12345;

struct ResumeCase {
    const char* name;
    size_t already;  // bytes in the cache file (download) or on the server (upload)
    bool present;
    friend void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }
};

class CSFTPResumeTest : public CSFTPProgressConfigTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(CSFTPResumeTest, ResumedDownloadGoesOnFromTheCacheFile) {
    const auto& c = GetParam();
    SshdServer server;
    QUILL_START_SERVER(server);
    const std::string bytes = testBytes(kResumeSize, 5);
    ASSERT_TRUE(server.writeFile("r.bin", bytes));
    auto task = makeTask(hostFor(server), CTaskObject::kModeDownload | CTaskObject::kModeResume, server.sftpPath(),
                         "r.bin");
    if (c.present) writeLocal(task->stringTaskCachePath(), bytes.substr(0, c.already));
    start(task);
    const Event* end = awaitEnd();
    ASSERT_TRUE(end);
    ASSERT_EQ(end->kind, "finished") << end->code;
    EXPECT_EQ(readLocal(documents() + "/r.bin"), bytes);
    ASSERT_GE(recorder->count("progress"), 1u);
}

TEST_P(CSFTPResumeTest, ResumedUploadGoesOnFromTheRemoteFile) {
    const auto& c = GetParam();
    SshdServer server;
    QUILL_START_SERVER(server);
    const std::string bytes = testBytes(kResumeSize, 6);
    writeLocal(documents() + "/u.bin", bytes);
    if (c.present) {
        ASSERT_TRUE(server.writeFile("u.bin", bytes.substr(0, c.already)));
    }
    start(makeTask(hostFor(server), CTaskObject::kModeUpload | CTaskObject::kModeResume, server.sftpPath(), "u.bin"));
    const Event* end = awaitEnd();
    ASSERT_TRUE(end);
    // A file not there is made, and the upload starts from 0.
    ASSERT_EQ(end->kind, "finished") << end->code;
    EXPECT_EQ(server.readFile("u.bin"), bytes);
}

INSTANTIATE_TEST_SUITE_P(Resumes, CSFTPResumeTest,
                         ::testing::Values(ResumeCase{"Part", kResumeSize / 2 + 1, true}, ResumeCase{"Whole", kResumeSize, true},
                                           ResumeCase{"Empty", 0, true}, ResumeCase{"Missing", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CSFTPProgressConfigTest, CancelStopsTheDownloadAndKeepsThePart) {
    SshdServer server;
    QUILL_START_SERVER(server);
    // Held after a part, so the cancel comes first however fast the machine.
    StallingRelay relay(server.port());
    relay.holdAfter(false, 2 * 1024 * 1024);
    const std::string bytes = testBytes(8 * 1024 * 1024, 7);
    ASSERT_TRUE(server.writeFile("c.bin", bytes));
    auto task = makeTask(hostFor(server, SFTPLoginType::Password, relay.port()), CTaskObject::kModeDownload,
                         server.sftpPath(), "c.bin");
    recorder->onProgress = [](const std::shared_ptr<CTaskObject>& t) {
        std::static_pointer_cast<CSFTPTask>(t)->taskThread()->cancel();
    };
    start(task);
    const Event* end = awaitEnd();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, "canceled");
    EXPECT_EQ(end->code, 503u);
    EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuStopped));
    const std::string part = readLocal(task->stringTaskCachePath());
    EXPECT_GT(part.size(), 0u);
    EXPECT_LT(part.size(), bytes.size());
    EXPECT_EQ(part, bytes.substr(0, part.size()));
    EXPECT_FALSE(std::filesystem::exists(documents() + "/c.bin"));
}

TEST_F(CSFTPProgressConfigTest, CancelStopsTheUpload) {
    SshdServer server;
    QUILL_START_SERVER(server);
    StallingRelay relay(server.port());
    relay.holdAfter(true, 2 * 1024 * 1024);
    writeLocal(documents() + "/cu.bin", testBytes(8 * 1024 * 1024, 8));
    recorder->onProgress = [](const std::shared_ptr<CTaskObject>& t) {
        std::static_pointer_cast<CSFTPTask>(t)->taskThread()->cancel();
    };
    start(makeTask(hostFor(server, SFTPLoginType::Password, relay.port()), CTaskObject::kModeUpload, server.sftpPath(),
                   "cu.bin"));
    const Event* end = awaitEnd();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, "canceled");
    EXPECT_EQ(end->code, 503u);
}

TEST_F(CSFTPProgressConfigTest, TwoDownloadsAtOnceEachWithItsOwnThread) {
    SshdServer server;
    QUILL_START_SERVER(server);
    const std::string one = testBytes(1024 * 1024, 11);
    const std::string two = testBytes(1024 * 1024 + 17, 12);
    ASSERT_TRUE(server.writeFile("one.bin", one));
    ASSERT_TRUE(server.writeFile("two.bin", two));
    auto host = hostFor(server);
    auto first = makeTask(host, CTaskObject::kModeDownload, server.sftpPath(), "one.bin");
    auto second = makeTask(host, CTaskObject::kModeDownload, server.sftpPath(), "two.bin");
    start(first);
    start(second);
    awaitEnd(2);
    EXPECT_EQ(recorder->count("finished"), 2u);
    EXPECT_EQ(readLocal(documents() + "/one.bin"), one);
    EXPECT_EQ(readLocal(documents() + "/two.bin"), two);
    EXPECT_NE(first->taskThread()->name(), second->taskThread()->name());
}

struct KillCase {
    const char* name;
    bool download;
    uint64_t code;
    friend void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }
};

class CSFTPKillTest : public CSFTPProgressConfigTest, public ::testing::WithParamInterface<KillCase> {};

// The server dies in the middle: the run fails within the time-out, what
// has arrived is a true beginning of the file (the cache file of a download,
// the remote file of an upload), and a resume against the server back on its
// feet completes the file.
TEST_P(CSFTPKillTest, ServerKilledMidTransferFailsAndTheResumeCompletes) {
    const auto& c = GetParam();
    // The killed server's end reaches the client at once; time-outs far
    // beyond the run's wait make sure that is what ends it, however slow the
    // machine is before the kill.
    CSFTPConfig::setTimeouts({300.0, 300.0});
    SshdServer server;
    QUILL_START_SERVER(server);
    // The relay passes a part of the file and then holds it: the transfer is
    // still under way when the first progress report arrives, whenever that
    // is, and the server is killed then.
    StallingRelay relay(server.port());
    relay.holdAfter(!c.download, 2 * 1024 * 1024);
    const std::string bytes = testBytes(8 * 1024 * 1024, 13);
    const uint64_t direction = c.download ? CTaskObject::kModeDownload : CTaskObject::kModeUpload;
    if (c.download) ASSERT_TRUE(server.writeFile("k.bin", bytes));
    else writeLocal(documents() + "/k.bin", bytes);
    auto task = makeTask(hostFor(server, SFTPLoginType::Password, relay.port()), direction, server.sftpPath(), "k.bin");
    bool killed = false;
    recorder->onProgress = [&](const std::shared_ptr<CTaskObject>&) {
        if (!killed) server.stop();
        killed = true;
    };
    start(task);
    const Event* end = awaitEnd(1, 240.0);
    ASSERT_TRUE(end);
    ASSERT_TRUE(killed) << "the transfer ended before its first progress report: " << end->kind;
    ASSERT_EQ(end->kind, "failed") << "the transfer ended before the server was killed";
    EXPECT_EQ(end->code, c.code);
    const std::string part = c.download ? readLocal(task->stringTaskCachePath()) : server.readFile("k.bin");
    ASSERT_GT(part.size(), 0u);
    ASSERT_LT(part.size(), bytes.size());
    EXPECT_EQ(part, bytes.substr(0, part.size()));

    recorder->onProgress = nullptr;
    ASSERT_TRUE(server.restart()) << server.error();
    task->setHostObject(hostFor(server));
    task->setTaskMode(CTaskObject::kModeSFTP | direction | CTaskObject::kModeResume);
    start(task);
    const Event* resumed = awaitEnd(2);
    ASSERT_TRUE(resumed);
    ASSERT_EQ(resumed->kind, "finished") << resumed->code;
    EXPECT_EQ(c.download ? readLocal(documents() + "/k.bin") : server.readFile("k.bin"), bytes);
}

INSTANTIATE_TEST_SUITE_P(Kills, CSFTPKillTest,
                         ::testing::Values(KillCase{"Download", true, 501}, KillCase{"Upload", false, 502}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StallCase {
    const char* name;
    bool download;
    bool cancel;  // cancel while stalled instead of waiting for the time-out
    const char* kind;
    uint64_t code;
    friend void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }
};

class CSFTPStallTest : public CSFTPProgressConfigTest, public ::testing::WithParamInterface<StallCase> {};

// A server that stops answering mid-transfer: the run ends by its time-out,
// or at once when cancelled while it waits.
TEST_P(CSFTPStallTest, EndsTheRun) {
    const auto& c = GetParam();
    // When cancelling, the reply time-out is far beyond the cancel, so a slow
    // main loop under load cannot let the time-out win the race.
    CSFTPConfig::setTimeouts({3.0, c.cancel ? 20.0 : 1.5});
    SshdServer server;
    QUILL_START_SERVER(server);
    // The relay goes silent after a part of the file, whatever the speed of
    // the machine: the run is under way and waits on it.
    StallingRelay relay(server.port());
    relay.holdAfter(!c.download, 2 * 1024 * 1024);
    auto host = hostFor(server, SFTPLoginType::Password, relay.port());
    const std::string bytes = testBytes(8 * 1024 * 1024, 14);
    std::shared_ptr<CSFTPTask> task;
    if (c.download) {
        ASSERT_TRUE(server.writeFile("s.bin", bytes));
        task = makeTask(host, CTaskObject::kModeDownload, server.sftpPath(), "s.bin");
    } else {
        writeLocal(documents() + "/s.bin", bytes);
        task = makeTask(host, CTaskObject::kModeUpload, server.sftpPath(), "s.bin");
    }
    bool frozen = false;
    recorder->onProgress = [&](const std::shared_ptr<CTaskObject>& t) {
        if (frozen) return;
        frozen = true;
        if (c.cancel) {
            // Cancel shortly after, while the worker waits on the silent socket.
            platform::RunLoop::main().performAfterDelay(nullptr, 0.3, [t] {
                std::static_pointer_cast<CSFTPTask>(t)->taskThread()->cancel();
            });
        }
    };
    start(task);
    const auto began = std::chrono::steady_clock::now();
    const Event* end = awaitEnd(1, 30.0);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, c.kind);
    EXPECT_EQ(end->code, c.code);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(15));
}

INSTANTIATE_TEST_SUITE_P(Stalls, CSFTPStallTest,
                         ::testing::Values(StallCase{"DownloadTimesOut", true, false, "failed", 501},
                                           StallCase{"UploadTimesOut", false, false, "failed", 502},
                                           StallCase{"DownloadCancelledWhileWaiting", true, true, "canceled", 503}),
                         [](const auto& info) { return std::string(info.param.name); });

// The application's time runs out while two downloads wait on servers that
// stopped answering: the close on the main thread does not wait for them (a
// graceful close would wait up to 5 s for each, and the reply time-out is a
// minute), and both runs end failed, keeping their partial files to resume.
TEST_F(CSFTPProgressConfigTest, ExitNotificationEndsStalledDownloadsWithoutWaitingForThem) {
    CSFTPConfig::setTimeouts({15.0, 60.0});
    SshdServer server;
    QUILL_START_SERVER(server);
    const std::string bytes = testBytes(8 * 1024 * 1024, 21);
    ASSERT_TRUE(server.writeFile("a.bin", bytes));
    ASSERT_TRUE(server.writeFile("b.bin", bytes));
    // Each relay holds its download after a part, whatever the machine's speed.
    StallingRelay relayA(server.port());
    StallingRelay relayB(server.port());
    relayA.holdAfter(false, 2 * 1024 * 1024);
    relayB.holdAfter(false, 2 * 1024 * 1024);
    auto taskA = makeTask(hostFor(server, SFTPLoginType::Password, relayA.port()), CTaskObject::kModeDownload,
                          server.sftpPath(), "a.bin");
    auto taskB = makeTask(hostFor(server, SFTPLoginType::Password, relayB.port()), CTaskObject::kModeDownload,
                          server.sftpPath(), "b.bin");
    bool frozenA = false;
    bool frozenB = false;
    recorder->onProgress = [&](const std::shared_ptr<CTaskObject>& t) { (t == taskA ? frozenA : frozenB) = true; };
    start(taskA);
    start(taskB);
    ASSERT_TRUE(runUntil([&] { return frozenA && frozenB; }, 60.0));

    const auto began = std::chrono::steady_clock::now();
    platform::NotificationCenter::defaultCenter().postNotificationName(CSFTPConfig::kExitNotificationName);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));

    ASSERT_TRUE(runUntil([&] { return recorder->ends() >= 2; }, 30.0));
    for (const auto& task : {taskA, taskB}) {
        const Event* end = nullptr;
        for (const auto& e : recorder->events)
            if (e.task == task && e.kind != "started" && e.kind != "progress") end = &e;
        ASSERT_TRUE(end);
        EXPECT_EQ(end->kind, "failed");
        EXPECT_EQ(end->code, 501u);
        const std::string cache = task->stringTaskCachePath();
        ASSERT_TRUE(std::filesystem::exists(cache));
        EXPECT_EQ(std::filesystem::file_size(cache), task->currentSize());
        EXPECT_GT(task->currentSize(), 0u);
        EXPECT_LT(task->currentSize(), bytes.size());
    }
}

// An upload's name is its path below the chosen folders: the folders on the
// way are made when missing and kept when present; a name that leaves the
// folder, or a folder that cannot be made, fails the task and writes nothing.
// A link put in an upload's place after it was queued, leading out of the
// container, fails the upload; nothing of the outside file is sent.
TEST_F(CSFTPProgressConfigTest, AnUploadOfALinkOutOfTheContainerFails) {
    SshdServer server;
    QUILL_START_SERVER(server);
    ASSERT_TRUE(server.writeFile("up/.keep", ""));
    const std::string outside = quilltest::makeTempFolder("quill-outside");
    writeLocal(outside + "/secret", "outside bytes");
    ASSERT_EQ(::symlink((outside + "/secret").c_str(), (documents() + "/linked.bin").c_str()), 0);
    start(makeTask(hostFor(server), CTaskObject::kModeUpload, server.sftpFilePath("up"), "linked.bin"));
    const Event* end = awaitEnd(1);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, "failed");
    EXPECT_FALSE(std::filesystem::exists(server.sftpFilePath("up/linked.bin")));
    quilltest::removeTree(outside);
}

TEST_F(CSFTPProgressConfigTest, AnUploadInSubFoldersMakesTheMissingOnesAndStaysInside) {
    SshdServer server;
    QUILL_START_SERVER(server);
    ASSERT_TRUE(server.writeFile("up/F/old.txt", "old"));
    ASSERT_TRUE(server.writeFile("up/blocker", "a file"));
    ASSERT_TRUE(server.writeFile("x", "outside"));
    const std::string bytes = testBytes(80 * 1024, 4);
    for (const char* local : {"G/new/d.txt", "F/c.txt", "blocker/x.txt"}) {
        std::filesystem::create_directories(std::filesystem::path(documents() + "/" + local).parent_path());
        writeLocal(documents() + "/" + local, bytes);
    }
    writeLocal(documents() + "/x", "local outside");

    struct Case {
        const char* name;
        bool done;
        const char* landsAt;  // on the server, below its folder
    };
    const Case cases[] = {
        {"G/new/d.txt", true, "up/G/new/d.txt"},
        {"F/c.txt", true, "up/F/c.txt"},
        {"../x", false, nullptr},
        {"blocker/x.txt", false, nullptr},
    };
    size_t ended = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(makeTask(hostFor(server), CTaskObject::kModeUpload, server.sftpFilePath("up"), c.name));
        const Event* end = awaitEnd(++ended);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->kind, c.done ? "finished" : "failed") << end->code;
        if (c.landsAt) {
            EXPECT_TRUE(server.readFile(c.landsAt) == bytes);
        }
    }
    EXPECT_EQ(server.readFile("up/F/old.txt"), "old");
    EXPECT_EQ(server.readFile("up/blocker"), "a file");
    EXPECT_EQ(server.readFile("x"), "outside");
    EXPECT_FALSE(std::filesystem::exists(server.sftpFilePath("up/x")));
}

TEST_F(CSFTPProgressConfigTest, MissingRemoteFileFailsTheDownloadWithoutACompleteFile) {
    SshdServer server;
    QUILL_START_SERVER(server);
    start(makeTask(hostFor(server), CTaskObject::kModeDownload, server.sftpPath(), "absent.bin"));
    const Event* end = awaitEnd();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, "failed");
    EXPECT_EQ(end->code, 501u);
    EXPECT_EQ(recorder->events.front().kind, "started");
    EXPECT_FALSE(std::filesystem::exists(documents() + "/absent.bin"));
}

}  // namespace
}  // namespace sftptest
