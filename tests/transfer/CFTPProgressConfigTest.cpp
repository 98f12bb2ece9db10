/*
 * Moves files over FTP, singly and in chains, against a real vsftpd or a scripted server, and
 * compares the bytes at both ends. run() starts a task, makes the recorder the connector's
 * delegate and turns the main loop until a report ends the run; the test then reads milestones,
 * codes and files. A second run needs a fresh recorder, since old reports would end its wait at
 * once. Some tests call the transfer operation directly on their own thread to read its outcome,
 * and the last ones go through the task centre. The quit request outlives a test, so it is cleared
 * before a resume and in TearDown.
 */
#include "FtpTestSupport.h"
#include "support/FakeFtpServer.h"
#include "support/ServerProcess.h"
#include "support/TestContainer.h"
#include "support/VsftpdServer.h"

#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"
#include "TaskCenterFixture.h"
#include "transfer/CFTPProgressConfig.h"
#include "transfer/TaskErrorCode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <map>
#include <random>

namespace {

using namespace ftptest;
using namespace std::chrono_literals;

std::string ftpRandomBytes(size_t n, unsigned seed = 7) { return quilltest::randomBytes(n, seed); }

// A file that cannot be read gives the same empty string as an empty one. Tests that need a file
// to be absent therefore ask fileExistsAtPath instead of comparing with this result.
std::string readFile(const std::string& path) {
    auto text = platform::FileManager::readFile(path);
    return text ? std::string(text->begin(), text->end()) : std::string();
}

// One report the task centre would have received.
struct Report {
    // The values are copied when the report arrives because a chain reuses its head task for file
    // after file: read later, the same task would show another name, code and progress. hasNext
    // tells whether files were still to come at that moment.
    std::string kind;
    uint64_t code;
    std::string remoteName;
    std::optional<double> progress;
    bool hasNext;
};

// Stands in for the task centre: records the reports, and can ask for a
// cancel once enough bytes have gone by.
class RecordingCentre : public CWrapperObjectDelegate, public std::enable_shared_from_this<RecordingCentre> {
public:
    // The recorder must be owned by a shared_ptr, as weak_from_this() would otherwise give an
    // empty pointer and the reports after a cancel would be lost.
    void taskDidStarted(const std::shared_ptr<CTaskObject>& t) override { add("started", t); }
    void taskDidUpdateProgress(const std::shared_ptr<CTaskObject>& t) override {
        add("progress", t);
        if (cancelAfter && t->currentSize() >= *cancelAfter && !cancelAsked) {
            // Set before cancelTask, so a progress report that comes in during or after that call
            // does not ask for a second cancel.
            cancelAsked = true;
            t->cancelTask();
            // The connector makes the task centre its delegate again.
            CFTPWrapper::shareFTPWrapper()->setDelegate(weak_from_this());
        }
        // The quit request is itself the flag that keeps this from being repeated. It is not tied
        // to a task, so it must be cleared before anything is resumed.
        if (quitAfter && t->currentSize() >= *quitAfter && !CFTPConfig::quitRequested()) CFTPConfig::requestQuit();
    }
    void taskDidFinished(const std::shared_ptr<CTaskObject>& t) override { add("finished", t); }
    void taskDidFailed(const std::shared_ptr<CTaskObject>& t) override { add("failed", t); }
    void taskDidCanceled(const std::shared_ptr<CTaskObject>& t) override { add("canceled", t); }

    // The reports other than progress, in order.
    std::vector<std::string> milestones() const {
        // Progress reports vary in number with timing and block sizes. Leaving them out gives a
        // sequence that can be compared exactly.
        std::vector<std::string> out;
        for (const auto& r : reports)
            if (r.kind != "progress") out.push_back(r.kind);
        return out;
    }
    bool ended() const {
        // A finished report ends the run only when no file follows. In a chain of three, the first
        // two finished reports carry hasNext and the wait goes on; a failure or cancel ends it at
        // any file.
        for (const auto& r : reports)
            if (r.kind == "failed" || r.kind == "canceled" || (r.kind == "finished" && !r.hasNext)) return true;
        return false;
    }

    std::vector<Report> reports;
    std::optional<uint64_t> cancelAfter;
    bool cancelAsked = false;
    // Asks every FTP operation to end (the application quitting) once this
    // many bytes have gone by.
    std::optional<uint64_t> quitAfter;

private:
    void add(const std::string& kind, const std::shared_ptr<CTaskObject>& t) {
        // For a task that is not an FTP task the cast gives null; the report then has an empty
        // name and no next file, and so counts as the end of a run.
        auto ftp = std::dynamic_pointer_cast<CFTPTask>(t);
        reports.push_back({kind, t->errorCode(), ftp ? ftp->remoteFileName().value_or("") : "", t->taskProgress(),
                           ftp && ftp->nextTask() != nullptr});
    }
};

class CFTPProgressConfigTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        // The base goes first because documents() is used further down to build the target folder.
        TestContainer::SetUp();
        wrapper_ = CFTPWrapper::shareFTPWrapper();
        // Another test of this process may have left its own FTP connector.
        CWrapperObject::installConnector(CTaskObject::kModeFTP, wrapper_);
        target_ = platform::TextUtils::pathByAppendingComponent(documents(), "in");
        platform::FileManager::createDirectory(target_);
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT may leave the quit request set, and the next test's
        // transfers would then be told to end as well.
        CFTPConfig::clearQuitRequest();
        TestContainer::TearDown();
    }

    std::shared_ptr<CFTPTask> makeTask(uint64_t direction, std::shared_ptr<CFTPHost> host, const std::string& remotePath,
                                       const std::string& remoteName, const std::string& localPath,
                                       const std::string& localName) {
        auto t = std::make_shared<CFTPTask>();
        // The direction may carry further mode bits, such as the resume or chain-part flag; they
        // are kept and the FTP bit is added.
        t->setTaskMode(direction | CTaskObject::kModeFTP);
        t->setHostObject(std::move(host));
        t->setRemoteFilePath(remotePath);
        t->setRemoteFileName(remoteName);
        t->setLocalFilePath(localPath);
        t->setLocalFileName(localName);
        return t;
    }
    // Starts (or resumes) the task as the task centre would and runs the
    // main loop until its run has ended.
    bool run(const std::shared_ptr<CFTPTask>& task, bool resume = false) {
        // resumeTask goes before startTask, on the same task object that was stopped or failed. A
        // task whose mode already holds the resume bit is started without this step.
        if (resume) {
            EXPECT_TRUE(task->resumeTask());
        }
        EXPECT_TRUE(task->startTask());
        // Installed after startTask so that the recorder has the last word over any delegate set
        // during the start. The connector holds it weakly, and centre_ keeps it alive.
        wrapper_->setDelegate(centre_);
        bool ended = platform::RunLoop::main().runUntil([&] { return centre_->ended(); }, 120);
        // The ending report can arrive while the worker thread is still finishing. Waiting for the
        // thread lets the caller read the task and its files without racing it.
        waitForThread(task->taskThread());
        return ended;
    }
    std::shared_ptr<CFTPHost> vsftpdHost() {
        return makeHost(server_->host(), server_->port(), server_->user(), server_->password());
    }
    std::shared_ptr<CFTPHost> fakeHost() { return makeHost(fake_.host(), fake_.port(), "someone", "secret"); }
    // Needed between two runs of one test: ended() looks at all reports so far, so with the old
    // recorder the second run would return before it had moved anything.
    void freshCentre() { centre_ = std::make_shared<RecordingCentre>(); }

    std::shared_ptr<CFTPWrapper> wrapper_;
    std::shared_ptr<RecordingCentre> centre_ = std::make_shared<RecordingCentre>();
    std::unique_ptr<quilltest::VsftpdServer> server_;
    quilltest::FakeFtpServer fake_;
    std::string target_;
};

TEST_F(CFTPProgressConfigTest, DownloadAndUploadByteForByte) {
    const std::string bytes = ftpRandomBytes(600 * 1024);
    quilltest::VsftpdServer::Options options;
    // The space and the # check that a name is carried through unchanged. The .keep file is there
    // so that the up folder exists on the server before the upload.
    options.homeFiles = {{"dir/a b#1.bin", bytes}, {"up/.keep", ""}};
    server_ = std::make_unique<quilltest::VsftpdServer>(options);
    QUILL_START_SERVER(*server_);

    auto down = makeTask(CTaskObject::kModeDownload, vsftpdHost(), "/dir", "a b#1.bin", target_, "a b#1.bin");
    ASSERT_TRUE(run(down));
    ASSERT_EQ(centre_->milestones(), (std::vector<std::string>{"started", "finished"})) << server_->log();
    EXPECT_EQ(readFile(target_ + "/a b#1.bin"), bytes);
    // The bytes are collected in a cache file and moved to the target at the end, so after a
    // success nothing may remain at the cache path.
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(down->stringTaskCachePath()));
    EXPECT_EQ(down->totalSize(), bytes.size()) << "the size comes from the server's SIZE reply";
    size_t progressCount = 0;
    for (const auto& r : centre_->reports) {
        if (r.kind != "progress") continue;
        ++progressCount;
        ASSERT_TRUE(r.progress.has_value());
        // A fraction worked out from a total of 0 would be infinite or not a number, so each
        // report is checked and not just the last.
        EXPECT_TRUE(std::isfinite(*r.progress));
    }
    EXPECT_GT(progressCount, 0u);
    EXPECT_DOUBLE_EQ(*down->taskProgress(), 1.0);

    freshCentre();
    const std::string upBytes = ftpRandomBytes(500 * 1024, 11);
    platform::FileManager::writeAtomically(target_ + "/up load#2.bin", upBytes);
    auto up = makeTask(CTaskObject::kModeUpload, vsftpdHost(), "/up", "up load#2.bin", target_, "up load#2.bin");
    ASSERT_TRUE(run(up));
    ASSERT_EQ(centre_->milestones(), (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(server_->readHomeFile("up/up load#2.bin"), upBytes);
    EXPECT_EQ(up->totalSize(), upBytes.size());
}

// A link put in an upload's place after it was queued, leading out of the
// container, fails the upload; nothing of the outside file is sent.
TEST_F(CFTPProgressConfigTest, AnUploadOfALinkOutOfTheContainerFails) {
    quilltest::VsftpdServer::Options options;
    options.homeFiles = {{"up/.keep", ""}};
    server_ = std::make_unique<quilltest::VsftpdServer>(options);
    QUILL_START_SERVER(*server_);
    const std::string outside = quilltest::makeTempFolder("quill-outside");
    platform::FileManager::writeAtomically(outside + "/secret", std::string_view("outside bytes"));
    // The link itself lies inside the target folder, so a check of its path alone would let it
    // pass; what counts is where it leads.
    ASSERT_EQ(::symlink((outside + "/secret").c_str(), (target_ + "/linked.bin").c_str()), 0);
    auto up = makeTask(CTaskObject::kModeUpload, vsftpdHost(), "/up", "linked.bin", target_, "linked.bin");
    // The return value is not needed here, as the milestones below show whether and how the run
    // ended.
    run(up);
    EXPECT_EQ(centre_->milestones(), (std::vector<std::string>{"started", "failed"}));
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(server_->homeFilePath("up/linked.bin")));
    quilltest::removeTree(outside);
}

// A transfer ended midway, by its cancel or by the application quitting,
// keeps what was moved, and a resume completes it.
struct MidwayEnd {
    // One way of ending a transfer early. A cancel is reported as canceled with code 0 in both
    // directions, while a quit is reported as a failure with the code of its direction.
    const char* name;
    bool quit;
    const char* milestone;
    uint64_t downloadCode;
    uint64_t uploadCode;
};
void PrintTo(const MidwayEnd& e, std::ostream* os) { *os << e.name; }

class CFTPMidwayEndTest : public CFTPProgressConfigTest, public ::testing::WithParamInterface<MidwayEnd> {
protected:
    void endAfter(uint64_t bytes) {
        // Sets one of the recorder's two triggers, so it has to be called on the recorder that the
        // next run will use, after any freshCentre().
        if (GetParam().quit) centre_->quitAfter = bytes;
        else centre_->cancelAfter = bytes;
    }
    void expectEnded(uint64_t code) {
        // A failed ASSERT here leaves this helper and not the test. The code is read before the
        // recorder is replaced, and the quit request is cleared so that the resume which follows
        // is not ended too.
        ASSERT_EQ(centre_->milestones(), (std::vector<std::string>{"started", GetParam().milestone}));
        EXPECT_EQ(centre_->reports.back().code, code);
        CFTPConfig::clearQuitRequest();
        freshCentre();
    }
};

TEST_P(CFTPMidwayEndTest, BothDirectionsKeepThePartAndResume) {
    // The server moves about 1 s worth of data per direction, so the end
    // lands long before the transfer would.
    const std::string bytes = ftpRandomBytes(4 * 1024 * 1024, 3);
    quilltest::VsftpdServer::Options options;
    options.homeFiles = {{"f.bin", bytes}, {"up/.keep", ""}};
    // 4 MiB at 4 MiB a second takes about one second, and the end is asked for after 200 KiB,
    // roughly a twentieth of the way.
    options.maxRate = 4 * 1024 * 1024;
    server_ = std::make_unique<quilltest::VsftpdServer>(options);
    QUILL_START_SERVER(*server_);

    auto down = makeTask(CTaskObject::kModeDownload, vsftpdHost(), "/", "f.bin", target_, "f.bin");
    endAfter(200 * 1024);
    ASSERT_TRUE(run(down));
    expectEnded(GetParam().downloadCode);
    const auto partial = platform::FileManager::attributesOfItem(down->stringTaskCachePath());
    ASSERT_TRUE(partial);
    EXPECT_GT(partial->size, 0u);
    EXPECT_LT(partial->size, bytes.size());
    // The part must be an exact prefix of the file. A gap or a repeated block would spoil the
    // resume, which takes the part's size as its offset.
    EXPECT_EQ(readFile(down->stringTaskCachePath()), bytes.substr(0, partial->size));
    // The final name must not exist yet, so that a half download cannot be mistaken for a whole
    // one.
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(target_ + "/f.bin"));

    ASSERT_TRUE(run(down, true));
    ASSERT_EQ(centre_->milestones(), (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(readFile(target_ + "/f.bin"), bytes);
    // The offset still equals the size measured before the resume, so the second run asked for the
    // rest and did not start again from 0.
    EXPECT_EQ(down->resumeOffsetSize(), partial->size) << "REST answered 350 keeps the offset";

    freshCentre();
    platform::FileManager::writeAtomically(target_ + "/u.bin", bytes);
    auto up = makeTask(CTaskObject::kModeUpload, vsftpdHost(), "/up", "u.bin", target_, "u.bin");
    endAfter(200 * 1024);
    ASSERT_TRUE(run(up));
    expectEnded(GetParam().uploadCode);
    // A quit drops the connections without a word: the server may still be
    // storing what it received.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return server_->log().find("UPLOAD: Client") != std::string::npos; }, 30))
        << server_->log();
    // Read only after the server has logged the end of the upload; earlier, the file could still
    // grow between this read and the resume.
    const std::string sent = server_->readHomeFile("up/u.bin");
    EXPECT_LT(sent.size(), bytes.size());
    EXPECT_EQ(sent, bytes.substr(0, sent.size()));

    ASSERT_TRUE(run(up, true));
    ASSERT_EQ(centre_->milestones(), (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(server_->readHomeFile("up/u.bin"), bytes) << "appended from the remote size, nothing doubled";
}

INSTANTIATE_TEST_SUITE_P(Ends, CFTPMidwayEndTest,
                         ::testing::Values(MidwayEnd{"Cancel", false, "canceled", 0, 0},
                                           MidwayEnd{"Quit", true, "failed", TaskErrorCode::kDownloadFailed,
                                                     TaskErrorCode::kUploadFailed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CFTPProgressConfigTest, ADroppedConnectionKeepsThePartAndAResumeCompletesIt) {
    const std::string bytes = ftpRandomBytes(300 * 1024, 5);
    fake_.setFile("f.bin", bytes);
    // The connection breaks after 100 KiB, which is 102400 bytes of 307200. That same number must
    // come back as the cached size and in the REST command of the resume.
    fake_.setDataPlan({.splitAt = std::nullopt, .dropAfter = 100 * 1024, .dropControl = true});
    QUILL_START_SERVER(fake_);

    auto down = makeTask(CTaskObject::kModeDownload, fakeHost(), "/", "f.bin", target_, "f.bin");
    ASSERT_TRUE(run(down));
    ASSERT_EQ(centre_->milestones(), (std::vector<std::string>{"started", "failed"}));
    EXPECT_EQ(centre_->reports.back().code, 501u);
    EXPECT_EQ(readFile(down->stringTaskCachePath()), bytes.substr(0, 100 * 1024));

    // An empty plan takes the drop away; with it still in place the resumed transfer would be cut
    // as well.
    fake_.setDataPlan({});
    freshCentre();
    ASSERT_TRUE(run(down, true));
    ASSERT_EQ(centre_->milestones(), (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(readFile(target_ + "/f.bin"), bytes);
    EXPECT_TRUE(fake_.received("REST 102400"));
}

TEST_F(CFTPProgressConfigTest, ARefusedSizeFailsAResumeButNotAPlainDownload) {
    const std::string bytes = ftpRandomBytes(40 * 1024, 9);
    fake_.setFile("f.bin", bytes);
    // FEAT still lists SIZE, but the command is refused.
    fake_.setReply("SIZE", "502 Command not implemented.");
    QUILL_START_SERVER(fake_);

    // No size from the listing and none from the server: the fraction is
    // still a finite number.
    auto plain = makeTask(CTaskObject::kModeDownload, fakeHost(), "/", "f.bin", target_, "f.bin");
    ASSERT_TRUE(run(plain));
    ASSERT_EQ(centre_->milestones(), (std::vector<std::string>{"started", "finished"}))
        << ::testing::PrintToString(fake_.commands());
    EXPECT_EQ(readFile(target_ + "/f.bin"), bytes);
    for (const auto& r : centre_->reports)
        if (r.progress) {
            EXPECT_TRUE(std::isfinite(*r.progress));
        }

    freshCentre();
    // The resume bit is in the mode from the start, so run() is called without its resume
    // argument. The other local name keeps this case apart from the g-less file that the first
    // download left in the folder.
    auto resumed = makeTask(CTaskObject::kModeDownload | CTaskObject::kModeResume, fakeHost(), "/", "f.bin", target_,
                            "g.bin");
    ASSERT_TRUE(run(resumed));
    ASSERT_EQ(centre_->milestones(), (std::vector<std::string>{"started", "failed"}));
    // Without a size the offset cannot be checked against the server's file, so the resume ends
    // with 501 and puts nothing under the final name.
    EXPECT_EQ(centre_->reports.back().code, 501u);
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(target_ + "/g.bin"));
}

// A server that takes so many sessions per address refuses a log-in with 421
// while a session that has just ended still counts: the log-in is tried
// again, and goes through once the server takes it. A refused password is
// final at once.
TEST_F(CFTPProgressConfigTest, ALogInRefusedForNowIsTriedAgainARefusedPasswordIsNot) {
    struct Case {
        const char* what;
        const char* command;
        const char* reply;
        int times;
        const char* ending;
        int connections;
    };
    // The first row refuses USER twice: connections one and two fail and the third goes through,
    // hence 3. In the second row the refused password ends the task on its only connection, hence
    // 1.
    for (const Case& c : {Case{"421 twice", "USER", "421 There are too many connections from your internet address.", 2,
                               "finished", 3},
                          Case{"530", "PASS", "530 Login incorrect.", -1, "failed", 1}}) {
        SCOPED_TRACE(c.what);
        // Each case has its own server, so connectionCount() starts from nothing and no scripted
        // reply is left over from the case before.
        quilltest::FakeFtpServer fake;
        const std::string bytes = ftpRandomBytes(20 * 1024, 3);
        fake.setFile("f.bin", bytes);
        fake.setReply(c.command, c.reply, c.times);
        QUILL_START_SERVER(fake);
        freshCentre();
        auto task = makeTask(CTaskObject::kModeDownload, makeHost(fake.host(), fake.port(), "someone", "secret"), "/",
                             "f.bin", target_, std::string("f-") + c.ending + ".bin");
        ASSERT_TRUE(run(task));
        EXPECT_EQ(centre_->milestones().back(), c.ending) << ::testing::PrintToString(fake.commands());
        EXPECT_EQ(fake.connectionCount(), c.connections) << ::testing::PrintToString(fake.commands());
        if (std::string(c.ending) == "finished") {
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole binary
            // content, as EXPECT_EQ would.
            EXPECT_TRUE(readFile(target_ + "/f-finished.bin") == bytes);
        }
    }
}

TEST_F(CFTPProgressConfigTest, AStalledTransferFailsWithTheTimeOutCode) {
    // The server pauses for 6 seconds after 16 of 64 KiB. With a limit of 2 seconds the stall is
    // noticed well before the data would go on.
    CFTPProgressConfig::setStallSeconds(2);
    fake_.setFile("f.bin", ftpRandomBytes(64 * 1024));
    fake_.setDataPlan({.splitAt = 16 * 1024, .dropAfter = std::nullopt, .dropControl = false});
    fake_.setPause(6000ms);
    QUILL_START_SERVER(fake_);

    // The operation alone, on this thread, to see its own code.
    auto task = makeTask(CTaskObject::kModeDownload, fakeHost(), "/", "f.bin", target_, "f.bin");
    // Calling the operation directly skips the connector's start, so the test does by hand what
    // the operation needs: the running state, the task and an address already resolved.
    task->setTaskStatu(CTaskObject::kStatuRunning);
    auto op = std::make_shared<CFTPProgressConfig>();
    op->setFtpTask(task);
    op->setHostIPAddress("127.0.0.1");
    EXPECT_EQ(op->ftpDownload(), TransferOutcome::failed);
    EXPECT_EQ(task->errorCode(), 7u);
    EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuFailed));
    fake_.release();
}

// Several receive and upload buffers' worth, byte for byte either way.
TEST_F(CFTPProgressConfigTest, TenMebibytesArriveWholeEitherWay) {
    const std::string bytes = ftpRandomBytes(10 * 1024 * 1024, 8);
    quilltest::VsftpdServer::Options options;
    options.homeFiles = {{"f.bin", bytes}, {"up/.keep", ""}};
    server_ = std::make_unique<quilltest::VsftpdServer>(options);
    QUILL_START_SERVER(*server_);
    platform::FileManager::writeAtomically(target_ + "/u.bin", bytes);

    for (const uint64_t direction : {CTaskObject::kModeDownload, CTaskObject::kModeUpload}) {
        SCOPED_TRACE(direction == CTaskObject::kModeDownload ? "download" : "upload");
        const bool down = direction == CTaskObject::kModeDownload;
        // The operation alone, on this thread, to read its count.
        auto task = down ? makeTask(direction, vsftpdHost(), "/", "f.bin", target_, "f.bin")
                         : makeTask(direction, vsftpdHost(), "/up", "u.bin", target_, "u.bin");
        task->setTaskStatu(CTaskObject::kStatuRunning);
        auto op = std::make_shared<CFTPProgressConfig>();
        op->setFtpTask(task);
        op->setHostIPAddress("127.0.0.1");
        // The task's code is shown on a failure because no recorder is installed here that would
        // have kept it.
        ASSERT_EQ(down ? op->ftpDownload() : op->ftpUpload(), TransferOutcome::done) << task->errorCode();
        EXPECT_EQ(down ? readFile(target_ + "/f.bin") : server_->readHomeFile("up/u.bin"), bytes);
    }
}

// The folder is gone: the report names that cause, and the bytes stay for a
// resume once the folder is back.
TEST_F(CFTPProgressConfigTest, AFinishedDownloadThatCannotBeMovedFailsAndStaysInTheCache) {
    const std::string bytes = ftpRandomBytes(20 * 1024);
    fake_.setFile("f.bin", bytes);
    QUILL_START_SERVER(fake_);
    // The folder "removed" is not created anywhere in this test, so the transfer itself succeeds
    // and only the final move has nowhere to go.
    auto down = makeTask(CTaskObject::kModeDownload, fakeHost(), "/", "f.bin", target_ + "/removed", "f.bin");
    ASSERT_TRUE(run(down));
    ASSERT_EQ(centre_->milestones(), (std::vector<std::string>{"started", "failed"}));
    EXPECT_EQ(centre_->reports.back().code, TaskErrorCode::kDownloadFolderMissing);
    EXPECT_EQ(readFile(down->stringTaskCachePath()), bytes);
}

TEST_F(CFTPProgressConfigTest, AnUnresolvableHostFailsOnceWithoutAStart) {
    // Replaces name lookup with one that finds nothing, so the outcome does not depend on the
    // network the test runs on.
    ResolverGuard guard([](const std::string&) { return std::optional<std::vector<std::string>>(); });
    auto down = makeTask(CTaskObject::kModeDownload, makeHost("nowhere.invalid", 21, "u", "p"), "/", "f", target_, "f");
    ASSERT_TRUE(run(down));
    // The wait ended at the first failure. Draining the loop lets a second report come in, which
    // the exact comparison below would then show.
    platform::RunLoop::main().runUntilIdle();
    ASSERT_EQ(centre_->milestones(), std::vector<std::string>{"failed"});
    EXPECT_EQ(centre_->reports[0].code, 13u);
}

// An upload's name is its path below the chosen folders: the folders on the
// way are made when missing and kept when present; a name that leaves the
// folder, or a folder that cannot be made, fails the task and writes nothing.
TEST_F(CFTPProgressConfigTest, AnUploadInSubFoldersMakesTheMissingOnesAndStaysInside) {
    quilltest::VsftpdServer::Options options;
    // The server holds a file in the place of the folder that blocker/x.txt needs, and a file x
    // above the upload folder that ../x would overwrite. The existing F/old.txt shows whether a
    // folder already present is left as it was.
    options.homeFiles = {{"up/F/old.txt", "old"}, {"up/blocker", "a file"}, {"x", "outside"}};
    server_ = std::make_unique<quilltest::VsftpdServer>(options);
    QUILL_START_SERVER(*server_);
    const std::string bytes = ftpRandomBytes(80 * 1024, 4);
    for (const char* local : {"G/new/d.txt", "F/c.txt", "blocker/x.txt"}) {
        ASSERT_TRUE(platform::FileManager::createDirectory(
            platform::TextUtils::deletingLastPathComponent(target_ + "/" + local), true));
        ASSERT_TRUE(platform::FileManager::writeAtomically(target_ + "/" + local, bytes));
    }
    // target_ lies directly below documents(), so ../x names this existing file. The case then has
    // to fail because of its name and not because there is nothing to send.
    ASSERT_TRUE(platform::FileManager::writeAtomically(documents() + "/x", std::string("local outside")));

    struct Case {
        const char* name;
        bool done;
        const char* landsAt;  // on the server, below its home
    };
    // The first case needs two new folders, G and G/new, and the second finds F in place. In the
    // last two the name leaves the folder or the way is blocked by a file.
    const Case cases[] = {
        {"G/new/d.txt", true, "up/G/new/d.txt"},
        {"F/c.txt", true, "up/F/c.txt"},
        {"../x", false, nullptr},
        {"blocker/x.txt", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = makeTask(CTaskObject::kModeUpload, vsftpdHost(), "/up", c.name, target_, c.name);
        EXPECT_EQ(task->localFileName(), c.name) << "the name stays whole";
        task->setTaskStatu(CTaskObject::kStatuRunning);
        auto op = std::make_shared<CFTPProgressConfig>();
        op->setFtpTask(task);
        op->setHostIPAddress("127.0.0.1");
        EXPECT_EQ(op->ftpUpload(), c.done ? TransferOutcome::done : TransferOutcome::failed) << server_->log();
        if (c.landsAt) {
            EXPECT_TRUE(server_->readHomeFile(c.landsAt) == bytes) << server_->log();
        }
    }
    // A stopped upload into a sub-folder goes on from the part on the server.
    ASSERT_TRUE(server_->writeHomeFile("up/F/sub/c.txt", bytes.substr(0, 30000)));
    ASSERT_TRUE(platform::FileManager::createDirectory(target_ + "/F/sub", true));
    ASSERT_TRUE(platform::FileManager::writeAtomically(target_ + "/F/sub/c.txt", bytes));
    auto resumed = makeTask(CTaskObject::kModeUpload | CTaskObject::kModeResume, vsftpdHost(), "/up", "F/sub/c.txt",
                            target_, "F/sub/c.txt");
    // The progress must be above 0 for the part to count as the task's own; here it is 30000 of
    // 81920, about 0.37. With 0 the file would be sent again from the start.
    resumed->setTaskProgress(30000.0 / static_cast<double>(bytes.size()));
    ASSERT_TRUE(run(resumed));
    // The recorder holds this run alone: the operations in the loop were called directly, before
    // run() made it the delegate.
    EXPECT_EQ(centre_->milestones(), (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(resumed->resumeOffsetSize(), 30000u);
    EXPECT_TRUE(server_->readHomeFile("up/F/sub/c.txt") == bytes);

    EXPECT_EQ(server_->readHomeFile("up/F/old.txt"), "old");
    EXPECT_EQ(server_->readHomeFile("up/blocker"), "a file");
    EXPECT_EQ(server_->readHomeFile("x"), "outside");
    // The refused ../x must not have been shortened to x and stored inside the upload folder
    // either.
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(server_->homeFilePath("up/x")));
}

// A resumed upload appends only to a part it sent itself: a file no longer
// (or never) on the server is sent from 0, and one that never sent a byte
// replaces an older file of its name instead of growing it.
TEST_F(CFTPProgressConfigTest, AResumedUploadAppendsOnlyToItsOwnPart) {
    struct Case {
        const char* name;
        std::optional<std::string> onServer;
        double progressBefore;
        uint64_t offset;
    };
    const std::string bytes = ftpRandomBytes(90 * 1024, 12);
    // Progress tells whether the task has sent anything, and the server's file gives the offset.
    // In the first row 0.3 of 92160 bytes would be 27648, yet 30000 is expected, the real size of
    // the part. The third row finds 5000 bytes on the server but has progress 0, so it starts from
    // 0.
    const Case cases[] = {
        {"its part is there", bytes.substr(0, 30000), 0.3, 30000},
        {"its part is gone", std::nullopt, 0.3, 0},
        {"nothing sent, an older file of the name", ftpRandomBytes(5000, 13), 0.0, 0},
        {"nothing sent, nothing there", std::nullopt, 0.0, 0},
    };
    quilltest::VsftpdServer::Options options;
    options.homeFiles = {{"up/.keep", ""}};
    server_ = std::make_unique<quilltest::VsftpdServer>(options);
    QUILL_START_SERVER(*server_);
    platform::FileManager::writeAtomically(target_ + "/r.bin", bytes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshCentre();
        // The case before leaves a complete file behind, which would otherwise count as this
        // case's part. Removing a file that is not there is no error.
        std::filesystem::remove(server_->homeFilePath("up/r.bin"));
        if (c.onServer) {
            ASSERT_TRUE(server_->writeHomeFile("up/r.bin", *c.onServer));
        }
        auto up = makeTask(CTaskObject::kModeUpload, vsftpdHost(), "/up", "r.bin", target_, "r.bin");
        up->setTaskStatu(CTaskObject::kStatuStopped);
        up->setTaskProgress(c.progressBefore);
        // A stale offset that fits no case: the resume has to work out its own, and 12345 turning
        // up below would mean the old value was kept.
        up->setResumeOffsetSize(12345);
        ASSERT_TRUE(run(up, true));
        EXPECT_EQ(centre_->milestones(), (std::vector<std::string>{"started", "finished"})) << server_->log();
        EXPECT_TRUE(server_->readHomeFile("up/r.bin") == bytes) << server_->readHomeFile("up/r.bin").size();
        EXPECT_EQ(up->resumeOffsetSize(), c.offset);
    }
}

// Chains: one connection, the head record handed from file to file.
class CFTPChainTest : public CFTPProgressConfigTest {
protected:
    // Links the tasks in the order of the names and returns the first, which is the one to start;
    // the others are reached through nextTask(). The server must be running by then, as each task
    // takes its host data. An empty list gives null.
    std::shared_ptr<CFTPTask> chain(const std::vector<std::string>& names) {
        std::shared_ptr<CFTPTask> head, last;
        for (const auto& n : names) {
            auto t = makeTask(CTaskObject::kModeDownload | CTaskObject::kModeChainPart, vsftpdHost(), "/c", n, target_, n);
            if (!head) head = t;
            else last->setNextTask(t);
            last = t;
        }
        return head;
    }
    // Creates the server without starting it, because the start macro belongs in the test's own
    // body. The default rate of 0 is used by the tests that need no slowing down.
    void serve(std::map<std::string, std::string> files, long maxRate = 0) {
        quilltest::VsftpdServer::Options options;
        options.homeFiles = std::move(files);
        options.maxRate = maxRate;
        server_ = std::make_unique<quilltest::VsftpdServer>(options);
    }
};

TEST_F(CFTPChainTest, ThreeFilesOverOneConnectionInOrder) {
    const std::string a = ftpRandomBytes(50000, 1), b = ftpRandomBytes(60000, 2), c = ftpRandomBytes(70000, 3);
    serve({{"c/a.txt", a}, {"c/b.txt", b}, {"c/c.txt", c}});
    QUILL_START_SERVER(*server_);
    // A file of the first name is already in the folder. It must keep its content, and the
    // download goes to "a 2.txt" beside it.
    platform::FileManager::writeAtomically(target_ + "/a.txt", std::string("already here"));

    auto head = chain({"a.txt", "b.txt", "c.txt"});
    ASSERT_TRUE(run(head));
    EXPECT_EQ(centre_->milestones(),
              (std::vector<std::string>{"started", "finished", "started", "finished", "started", "finished"}));
    std::vector<std::pair<std::string, bool>> finishedParts;
    for (const auto& r : centre_->reports)
        if (r.kind == "finished") finishedParts.push_back({r.remoteName, r.hasNext});
    // The last file alone is reported without a next one, which is what lets run() wait for the
    // whole chain.
    EXPECT_EQ(finishedParts, (std::vector<std::pair<std::string, bool>>{{"a.txt", true}, {"b.txt", true}, {"c.txt", false}}));
    EXPECT_EQ(readFile(target_ + "/a.txt"), "already here");
    EXPECT_EQ(readFile(target_ + "/a 2.txt"), a);
    EXPECT_EQ(readFile(target_ + "/b.txt"), b);
    EXPECT_EQ(readFile(target_ + "/c.txt"), c);
}

TEST_F(CFTPChainTest, AFailureInTheSecondFileKeepsTheFirstAndAResumeGoesOnFromTheSecond) {
    const std::string a = ftpRandomBytes(30000, 1), b = ftpRandomBytes(40000, 2), c = ftpRandomBytes(50000, 3);
    // b.txt is left out on purpose, so the second file fails while the first is done and the third
    // has not been tried.
    serve({{"c/a.txt", a}, {"c/c.txt", c}});
    QUILL_START_SERVER(*server_);

    auto head = chain({"a.txt", "b.txt", "c.txt"});
    ASSERT_TRUE(run(head));
    EXPECT_EQ(centre_->milestones(), (std::vector<std::string>{"started", "finished", "started", "failed"}));
    EXPECT_EQ(readFile(target_ + "/a.txt"), a);
    // The head has taken over the failed file's record, with c.txt still linked behind it. That is
    // the state a resume starts from.
    EXPECT_EQ(head->remoteFileName(), "b.txt");
    ASSERT_NE(head->nextTask(), nullptr);
    EXPECT_EQ(head->nextTask()->remoteFileName(), "c.txt");

    server_->writeHomeFile("c/b.txt", b);
    freshCentre();
    ASSERT_TRUE(run(head, true));
    // Two pairs and not three: a.txt was finished in the first run and is not fetched again.
    EXPECT_EQ(centre_->milestones(), (std::vector<std::string>{"started", "finished", "started", "finished"}));
    EXPECT_EQ(readFile(target_ + "/b.txt"), b);
    EXPECT_EQ(readFile(target_ + "/c.txt"), c);
}

TEST_F(CFTPChainTest, ACancelDuringTheSecondFileStopsTheChainThere) {
    const std::string a = ftpRandomBytes(30000, 1), b = ftpRandomBytes(900 * 1024, 2), c = ftpRandomBytes(30000, 3);
    // Slow enough that the cancel lands long before the second file ends.
    serve({{"c/a.txt", a}, {"c/b.txt", b}, {"c/c.txt", c}}, 1024 * 1024);
    QUILL_START_SERVER(*server_);

    auto head = chain({"a.txt", "b.txt", "c.txt"});
    // The trigger lies above the 30000 bytes of the first file, so it cannot fire there. It fires
    // early in the second, whose 900 KiB take close to a second at this rate.
    centre_->cancelAfter = 100 * 1024;
    ASSERT_TRUE(run(head));
    EXPECT_EQ(centre_->milestones(), (std::vector<std::string>{"started", "finished", "started", "canceled"}));
    EXPECT_EQ(readFile(target_ + "/a.txt"), a);
    EXPECT_EQ(head->remoteFileName(), "b.txt");
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(target_ + "/c.txt"));
}

TEST_F(CFTPChainTest, AFailedMoveStopsTheChainBeforeTheNextFileOverwritesIt) {
    const std::string a = ftpRandomBytes(30000, 1), b = ftpRandomBytes(30000, 2);
    serve({{"c/a.txt", a}, {"c/b.txt", b}});
    QUILL_START_SERVER(*server_);

    auto head = chain({"a.txt", "b.txt"});
    // Only the head gets the missing folder; the second task keeps a valid one. A chain that went
    // on after the failed move would therefore show up as a further started report.
    head->setLocalFilePath(target_ + "/removed");
    ASSERT_TRUE(run(head));
    EXPECT_EQ(centre_->milestones(), (std::vector<std::string>{"started", "failed"}));
    // The first file's bytes must still be in the cache, and the head must still name it, so that
    // the finished download is not lost.
    EXPECT_EQ(readFile(head->stringTaskCachePath()), a);
    EXPECT_EQ(head->remoteFileName(), "a.txt");
}

// Through the task centre: one chained task, one row, one keep-awake hold,
// a history entry per file.
class CFTPTaskCenterChainTest : public quilltest::TaskCenterFixture {
protected:
    void SetUp() override {
        TaskCenterFixture::SetUp();
        // Done after the base SetUp, so that tasks of FTP mode reach this connector whatever was
        // installed before.
        CWrapperObject::installConnector(CTaskObject::kModeFTP, CFTPWrapper::shareFTPWrapper());
    }
};

// A marked folder's files as one chain into the folder the session starts
// in: each file lands in its sub-folder, and the file after them at the top.
TEST_F(CFTPTaskCenterChainTest, AFolderUploadedAsAChainLandsInItsSubFoldersOverOneConnection) {
    quilltest::VsftpdServer::Options options;
    options.homeFiles = {{"keep.txt", "k"}};
    quilltest::VsftpdServer server(options);
    QUILL_START_SERVER(server);
    const std::map<std::string, std::string> files = {
        {"F/sub/b.txt", ftpRandomBytes(40000, 1)}, {"F/a.txt", ftpRandomBytes(50000, 2)}, {"top.txt", "top"}};
    for (const auto& [name, bytes] : files) {
        ASSERT_TRUE(platform::FileManager::createDirectory(
            platform::TextUtils::deletingLastPathComponent(documents() + "/" + name), true));
        ASSERT_TRUE(platform::FileManager::writeAtomically(documents() + "/" + name, bytes));
    }
    setSingleTransfer(true);

    auto centre = center();
    // The order goes from two folders deep to one and then to the top, so over one connection each
    // file has to be placed from the start folder again and not from where the last one ended.
    for (const auto& name : {"F/sub/b.txt", "F/a.txt", "top.txt"}) centre->addFileObjToFileQueue(record(name, documents(), 10));
    centre->setupTaskMode(CTaskObject::kModeFTP | CTaskObject::kModeUpload);
    centre->setupTaskHost(makeHost(server.host(), server.port(), server.user(), server.password()));
    centre->setupTaskRemotePath(std::string());
    // Turns the queued files into tasks with the mode, host and path set above, so those calls
    // have to come first. With single transfer on, the three files make one chained task.
    centre->dumpTaskObjects();
    ASSERT_EQ(centre->uploadArray().size(), 1u);
    EXPECT_EQ(centre->uploadArray()[0]->localFileName(), "F/sub/b.txt");
    // The row leaves the array when the whole chain is through, so an empty array is the sign to
    // look at the history and the server's files.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return centre->uploadArray().empty(); }, 120));
    EXPECT_EQ(centre->uploadHistoryArr().size(), 3u) << server.log();
    for (const auto& [name, bytes] : files) EXPECT_TRUE(server.readHomeFile(name) == bytes) << name << server.log();
}

TEST_F(CFTPTaskCenterChainTest, AThreeFileChainLeavesThreeHistoryEntriesAndOneHold) {
    const std::string a = ftpRandomBytes(40000, 1), b = ftpRandomBytes(50000, 2), c = ftpRandomBytes(60000, 3);
    quilltest::VsftpdServer::Options options;
    options.homeFiles = {{"c/a.txt", a}, {"c/b.txt", b}, {"c/c.txt", c}};
    quilltest::VsftpdServer server(options);
    QUILL_START_SERVER(server);
    const std::string target = documents();
    platform::FileManager::writeAtomically(target + "/a.txt", std::string("mine"));
    setSingleTransfer(true);

    auto centre = center();
    for (const auto& name : {"a.txt", "b.txt", "c.txt"}) centre->addFileObjToFileQueue(record(name, "/c", 1000));
    centre->setupTaskMode(CTaskObject::kModeFTP | CTaskObject::kModeDownload);
    centre->setupTaskHost(makeHost(server.host(), server.port(), server.user(), server.password()));
    centre->setupTaskLocalPath(target);
    centre->dumpTaskObjects();
    ASSERT_EQ(centre->downloadArray().size(), 1u);

    int64_t mostHolds = 0;
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] {
            // The count is sampled on each turn of the loop and its highest value kept, since it
            // is back at 0 when the wait ends. A hold per file, overlapping with the one before,
            // would show as 2.
            mostHolds = std::max(mostHolds, keepAwakeCount());
            return centre->downloadArray().empty();
        },
        120));
    EXPECT_EQ(mostHolds, 1);
    EXPECT_EQ(keepAwakeCount(), 0);
    EXPECT_EQ(centre->downloadHistoryArr().size(), 3u);
    EXPECT_EQ(readFile(target + "/a.txt"), "mine");
    EXPECT_EQ(readFile(target + "/a 2.txt"), a);
    EXPECT_EQ(readFile(target + "/b.txt"), b);
    EXPECT_EQ(readFile(target + "/c.txt"), c);
}

}  // namespace
