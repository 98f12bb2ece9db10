/*
 * Runs OneDrive uploads and downloads from task start to end report against the fake service.
 * Starting a task hands it to the shared wrapper, which keeps it in its task array while the
 * transfer runs and tells its delegate about start, progress and end. The recorder in that role
 * notes the reports, so a test reads the outcome as a sequence such as "started", "finished".
 * Refused starts, cancellation, sign-out and a replaced wrapper are covered as well, and two tests
 * bring in the task centre or a second wrapper.
 */
#include "OneDriveTestSupport.h"

#include "ServerProcess.h"
#include "platform/services/FileManager.h"
#include "transfer/CTaskCenter.h"

using quilltest::OneDriveFixture;

namespace {

constexpr const char* kSkyDriveWrapperTransferGuid = "1f0e0d0c-0b0a-4908-8706-050403020100";

class SkyDriveTransfer : public OneDriveFixture {
protected:
    // Fills in what a download needs to start: a GUID, a direction in the mode bits, the item id
    // and a local folder and name. The refusal test below removes these one at a time.
    std::shared_ptr<CSkyDriveTaskObject> downloadTask(const std::string& itemId, const std::string& name) {
        auto task = std::make_shared<CSkyDriveTaskObject>();
        task->setTaskGUUID(std::string(kSkyDriveWrapperTransferGuid));
        task->setTaskMode(CTaskObject::kModeDownload | CTaskObject::kModeOneDrive);
        task->setDownloadSkyDriveID(itemId);
        task->setLocalFilePath(documents());
        task->setLocalFileName(name);
        return task;
    }
    std::shared_ptr<CSkyDriveTaskObject> uploadTask(const std::string& name, const std::string& content,
                                                    const std::string& folderId = "root") {
        // The source file must really exist before the task starts, as the upload reads it from
        // disk. The total size is set here by hand from the same content.
        const std::string local = documents() + "/upload-source";
        platform::FileManager::createDirectory(local);
        EXPECT_TRUE(quilltest::ServerProcess::writeFile(local + "/" + name, content));
        auto task = std::make_shared<CSkyDriveTaskObject>();
        task->setTaskGUUID(std::string(kSkyDriveWrapperTransferGuid));
        task->setTaskMode(CTaskObject::kModeUpload | CTaskObject::kModeOneDrive);
        task->setLocalFilePath(local);
        task->setLocalFileName(name);
        task->setSkyDriveFolderID(folderId);
        task->setTotalSize(content.size());
        return task;
    }
    // True once the last report is something other than "started". Reports of an earlier round
    // would satisfy it at once, so a loop has to clear them before it starts the next task.
    bool ended() const { return !recorder->reports.empty() && recorder->reports.back() != "started"; }
};

// The content comes through the service's redirect to another host, which
// never sees the account's token; a name already taken gets " 2".
TEST_F(SkyDriveTransfer, ADownloadFollowsTheRedirectAndLandsBesideAnExistingFile) {
    const std::string bytes(300000, 'r');
    const std::string id = fake.addFile("root", "report.pdf", bytes);
    ASSERT_TRUE(quilltest::ServerProcess::writeFile(documents() + "/report.pdf", "older"));
    auto task = downloadTask(id, "report.pdf");
    ASSERT_TRUE(task->startTask());
    // The task is in the array as soon as startTask returns, before the loop has run.
    EXPECT_EQ(wrapper->taskArr().size(), 1u);
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(quilltest::ServerProcess::readFile(documents() + "/report 2.pdf"), bytes);
    EXPECT_EQ(quilltest::ServerProcess::readFile(documents() + "/report.pdf"), "older");
    EXPECT_EQ(fake.downloadsWithToken(), 0u);
    EXPECT_EQ(fake.http().requestsTo("/download/" + id).size(), 1u);
    EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuFinished));
    EXPECT_TRUE(wrapper->taskArr().empty());
    // The task must stop observing when the transfer ends; otherwise it would stay tied to a
    // progress that is over.
    EXPECT_FALSE(task->isObservingProgress());
    EXPECT_GE(recorder->lastProgress, 0.0);
    EXPECT_LE(recorder->lastProgress, 1.0);
    // Nothing is left behind in the temporary folder.
    EXPECT_EQ(platform::FileManager::contentsOfDirectory(containerRoot() + "/tmp")->size(), 0u);
}

// Names travel escaped in the upload path and arrive as they were.
TEST_F(SkyDriveTransfer, AnUploadArrivesUnderItsOwnName) {
    // Unescaped, '#' would cut the address off as a fragment, '?' would start a query, '%' would
    // begin an escape, and ':' marks the end of the path part in "root:/name:/content". The last
    // name adds spaces, '&' and letters outside ASCII.
    for (const std::string name : {"a#b.txt", "what?.txt", "100%.txt", "c:d.txt", "Grüße & co.txt"}) {
        SCOPED_TRACE(name);
        recorder->reports.clear();
        auto task = uploadTask(name, "content of " + name);
        ASSERT_TRUE(task->startTask());
        ASSERT_TRUE(runUntil([&] { return ended(); }));
        EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "finished"}));
        auto stored = fake.child("root", name);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->content, "content of " + name);
    }
}

TEST_F(SkyDriveTransfer, CancelIsReportedOnceAfterAFifthOfASecondAndTheLateReplyIsIgnored) {
    quilltest::FakeHttpService::Cue stall;
    stall.stall = true;
    // Uploads address the new file by parent and name, so the cue has to use this form instead of
    // an item id.
    fake.http().cueNext(quilltest::FakeOneDriveService::itemPath("root") + ":/big.bin:/content", stall);
    // With a driven clock the delay before the cancel report passes only through advanceBy, which
    // lets the test look at both sides of it exactly.
    platform::RunLoop::main().useDrivenClock();

    auto task = uploadTask("big.bin", std::string(1000, 'b'));
    ASSERT_TRUE(task->startTask());
    // The cancel has to meet a request that is already at the server; only then is there a late
    // reply to ignore.
    ASSERT_TRUE(runUntil([&] { return fake.http().stalledCount() == 1; }));
    ASSERT_TRUE(task->cancelTask());
    // 0.19 s is still short of the delay and nothing is reported; another 0.01 s makes 0.2 s and
    // brings the report.
    platform::RunLoop::main().advanceBy(0.19);
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started"}));
    platform::RunLoop::main().advanceBy(0.01);
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "canceled"}));

    // The server answers after all; nothing more is reported.
    fake.http().releaseStalls();
    ASSERT_TRUE(runUntil([] { return platform::HttpCall::liveCount() == 0 && COneDriveClient::pendingCount() == 0; }));
    // A further second of driven time would set off any timer still waiting, so a second report
    // could not hide.
    platform::RunLoop::main().advanceBy(1.0);
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "canceled"}));
    EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuStopped));
    // A cancelled task counts as stopped, not failed, and so carries no error code.
    EXPECT_EQ(task->errorCode(), 0u);
    EXPECT_TRUE(wrapper->taskArr().empty());
}

TEST_F(SkyDriveTransfer, AFailedTransferIsReportedFailedWithItsCode) {
    const std::string there = fake.addFile("root", "there.bin", std::string(5000, 't'));
    quilltest::FakeHttpService::Cue dropped;
    dropped.dropBody = true;
    struct Case {
        const char* what;
        std::function<std::shared_ptr<CSkyDriveTaskObject>()> make;
        std::string cuePath;
        quilltest::FakeHttpService::Cue cue;
        uint64_t code;
    };
    // Failures are placed at different stages. The 503 meets the content address before the
    // redirect, while the cut body happens at the download address behind it. Downloads end with
    // 501 and uploads with 502, whatever the HTTP status was. An empty cue path means that the
    // unknown id alone makes the service refuse.
    const Case cases[] = {
        {"missing item", [&] { return downloadTask("NOPE!1", "out.bin"); }, "", {}, 501},
        {"server error", [&] { return downloadTask(there, "out.bin"); },
         quilltest::FakeOneDriveService::itemPath(there) + "/content", {503, "{}"}, 501},
        {"body cut short", [&] { return downloadTask(there, "out.bin"); }, "/download/" + there, dropped, 501},
        {"missing folder", [&] { return uploadTask("x.txt", "x", "NOPE!2"); }, "", {}, 502},
        {"upload refused", [&] { return uploadTask("y.txt", "y"); },
         quilltest::FakeOneDriveService::itemPath("root") + ":/y.txt:/content", {507, "{}"}, 502},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->reports.clear();
        // The cue must be set before the start, and it is used up by this case's own request, so
        // it does not reach the next one.
        if (!c.cuePath.empty()) fake.http().cueNext(c.cuePath, c.cue);
        auto task = c.make();
        ASSERT_TRUE(task->startTask());
        ASSERT_TRUE(runUntil([&] { return ended(); }));
        EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "failed"}));
        EXPECT_EQ(task->errorCode(), c.code);
        // A partial download must not be left under its final name, where it could pass for a
        // complete file.
        EXPECT_FALSE(platform::FileManager::fileExistsAtPath(documents() + "/out.bin"));
        EXPECT_TRUE(wrapper->taskArr().empty());
    }
}

TEST_F(SkyDriveTransfer, AStartThatCannotBeginIsRefusedAndTheTaskWaits) {
    const std::string id = fake.addFile("root", "a", "a");
    struct Case {
        const char* what;
        std::function<std::shared_ptr<CSkyDriveTaskObject>()> make;
        bool signedIn;
    };
    // Tasks are built by functions so that they are made inside the loop, after the sign-in state
    // of their case is set. The last case keeps the OneDrive bit but neither the download nor the
    // upload bit, so the wrapper cannot tell which way to go.
    const Case cases[] = {
        {"before any sign-in in this run", [&] { return downloadTask(id, "a"); }, false},
        {"a download without item id", [&] { return downloadTask("", "a"); }, true},
        {"an upload without folder",
         [&] {
             auto task = uploadTask("b", "b");
             task->setSkyDriveFolderID(std::nullopt);
             return task;
         },
         true},
        {"no direction",
         [&] {
             auto task = downloadTask(id, "a");
             task->setTaskMode(CTaskObject::kModeOneDrive);
             return task;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSkyDriveWrapper::setOdClient(c.signedIn ? &COneDriveClient::shared() : nullptr);
        EXPECT_EQ(wrapper->isLoggedIn(), c.signedIn);
        auto task = c.make();
        EXPECT_FALSE(task->startTask());
        // A refusal leaves the task waiting instead of failed, so that it can be started again
        // later.
        EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuWaiting));
        EXPECT_FALSE(task->checkTaskStatu(CTaskObject::kStatuRunning));
    }
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(recorder->reports.empty());
    EXPECT_TRUE(wrapper->taskArr().empty());
    EXPECT_TRUE(fake.http().requests().empty());
    auto anonymous = downloadTask(id, "a");
    // The GUID is checked as well. This call goes to the wrapper directly, so the refusal is the
    // wrapper's own.
    anonymous->setTaskGUUID(std::nullopt);
    EXPECT_FALSE(wrapper->startTask(anonymous));
}

TEST_F(SkyDriveTransfer, SignOutDropsTheClientAtOnceAndForgetsItsTokens) {
    ASSERT_TRUE(wrapper->isLoggedIn());
    wrapper->logout();
    // No loop runs between logout and these checks, so both the client and its tokens have to be
    // gone when the call returns.
    EXPECT_FALSE(wrapper->isLoggedIn());
    EXPECT_FALSE(COneDriveClient::shared().hasTokens());
    auto task = downloadTask("x", "x");
    EXPECT_FALSE(task->startTask());
}

// A OneDrive task of an earlier run waits in the task centre until somebody
// signs in, rather than failing.
TEST_F(SkyDriveTransfer, ATaskQueuedBeforeTheSignInWaitsForIt) {
    const std::string id = fake.addFile("root", "later.txt", "later");
    CSkyDriveWrapper::setOdClient(nullptr);
    auto center = CTaskCenter::sharedTaskCenter();
    auto task = downloadTask(id, "later.txt");
    task->setTaskStatu(CTaskObject::kStatuWaiting);
    // Hands the waiting task to the centre. The idle run that follows gives the queue its chance
    // to start it, which must neither fail the task nor send a request.
    center->dumpTaskObject(task);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuWaiting));
    EXPECT_FALSE(task->checkTaskStatu(CTaskObject::kStatuFailed));
    EXPECT_TRUE(fake.http().requests().empty());

    CSkyDriveWrapper::setOdClient(&COneDriveClient::shared());
    // The centre takes the recorder's place as delegate, so the end of the transfer is reported to
    // it. That is why the wait below looks at the task's status and not at ended().
    wrapper->setDelegate(center);
    center->refreshTaskQueue();
    ASSERT_TRUE(runUntil([&] { return task->checkTaskStatu(CTaskObject::kStatuFinished); }));
    EXPECT_EQ(quilltest::ServerProcess::readFile(documents() + "/later.txt"), "later");
}

// A connector dropped while its transfer runs still ends that transfer once.
TEST_F(SkyDriveTransfer, ACleanUpLeavesTheRunningTransferToTheDroppedConnector) {
    quilltest::FakeHttpService::Cue stall;
    stall.stall = true;
    fake.http().cueNext(quilltest::FakeOneDriveService::itemPath("root") + ":/c.bin:/content", stall);
    auto task = uploadTask("c.bin", "c");
    ASSERT_TRUE(task->startTask());
    ASSERT_TRUE(runUntil([&] { return fake.http().stalledCount() == 1; }));
    // Drops the shared instance while the upload is held. The fixture still has its pointer to the
    // old wrapper, and the next shareSkyDrive call makes a new one with an empty task array.
    CSkyDriveWrapper::cleanupSkyDriveHandler();
    auto fresh = CSkyDriveWrapper::shareSkyDrive();
    EXPECT_NE(fresh, wrapper);
    EXPECT_TRUE(fresh->taskArr().empty());
    // The cancel has to find the transfer although the shared wrapper is now another one; the new
    // wrapper knows nothing of this task.
    ASSERT_TRUE(task->cancelTask());
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    fake.http().releaseStalls();
    ASSERT_TRUE(runUntil([] { return platform::HttpCall::liveCount() == 0 && COneDriveClient::pendingCount() == 0; }));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "canceled"}));
}

}  // namespace
