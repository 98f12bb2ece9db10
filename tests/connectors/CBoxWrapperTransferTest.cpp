/*
 * Drives Box downloads and uploads against a fake HTTP service, with time moved by hand on the
 * main run loop. A typical test builds a task with one of the fixture's two helpers, starts it,
 * pumps the loop until the recorder holds a final report, then checks the reports, the error code
 * and the bytes on disk or in the fake. Signing in has to come before the start, because a
 * signed-out start takes a path of its own that sends nothing. The recorder lives as long as the
 * test, so tests that loop over cases clear its reports between passes.
 */
#include "BoxTestSupport.h"

#include "ServerProcess.h"
#include "platform/services/FileManager.h"
#include "transfer/TaskErrorCode.h"

namespace {

using quilltest::BoxFixture;
using quilltest::FakeHttpService;

class CBoxWrapperTransferTest : public BoxFixture {
protected:
    // Builds the task without starting it, so a test can still change a field first. The fixed
    // GUUID matters: a download's bytes are looked up in the caches folder under that name.
    std::shared_ptr<CBoxTaskObject> downloadTask(const std::string& id, const std::string& name) {
        auto task = std::make_shared<CBoxTaskObject>();
        task->setTaskGUUID(std::string(kGuid));
        task->setTaskMode(CTaskObject::kModeDownload | CTaskObject::kModeBox);
        task->setDownloadBoxID(id);
        task->setLocalFilePath(documents());
        task->setLocalFileName(name);
        return task;
    }
    std::shared_ptr<CBoxTaskObject> uploadTask(const std::string& localFile, const std::string& folderId) {
        auto task = std::make_shared<CBoxTaskObject>();
        task->setTaskGUUID(std::string(kGuid));
        task->setTaskMode(CTaskObject::kModeUpload | CTaskObject::kModeBox);
        // Splits at the last slash, so "/docs/up.txt" becomes folder "/docs" and name "up.txt".
        // The path needs a slash: without one, both parts would come out as the whole string.
        const auto slash = localFile.find_last_of('/');
        task->setLocalFilePath(localFile.substr(0, slash));
        task->setLocalFileName(localFile.substr(slash + 1));
        task->setTargetFolderID(folderId);
        return task;
    }
    // False while there are no reports or the last one is "started"; anything later counts as the
    // end, whether finished, failed or canceled. Reports left over from an earlier task would make
    // it true at once.
    bool ended() const { return !recorder->reports.empty() && recorder->reports.back() != "started"; }
};

// Being signed out is not a refusal: startTask still returns true, and the failure arrives later
// as a report. The error code depends on the direction of the transfer.
TEST_F(CBoxWrapperTransferTest, ASignedOutTransferFailsHalfASecondLaterWithoutStarting) {
    struct Case {
        bool download;
        uint64_t code;
    };
    const std::string local = documents() + "/up.txt";
    ASSERT_TRUE(platform::FileManager::writeAtomically(local, std::string_view("up")));
    for (const Case c : {Case{true, TaskErrorCode::kDownloadFailed}, Case{false, TaskErrorCode::kUploadFailed}}) {
        SCOPED_TRACE(c.download ? "download" : "upload");
        // The second pass expects no reports at 0.45 seconds, which the first pass's "failed"
        // would spoil.
        recorder->reports.clear();
        auto task = c.download ? downloadTask("1001", "a.txt") : uploadTask(local, "0");
        ASSERT_TRUE(task->startTask());
        // The two steps bracket the delay: nothing at 0.45 seconds, the failure by 0.45 + 0.06 =
        // 0.51.
        platform::RunLoop::main().advanceBy(0.45);
        EXPECT_TRUE(recorder->reports.empty());
        platform::RunLoop::main().advanceBy(0.06);
        EXPECT_EQ(recorder->reports, (std::vector<std::string>{"failed"}));
        EXPECT_EQ(task->errorCode(), c.code);
        EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuFailed));
        EXPECT_TRUE(wrapper->boxTaskArr().empty());
    }
    EXPECT_TRUE(fake.http().requests().empty());
}

// Calls the body step directly instead of going through startTask, and shows that by itself it
// neither sends, reports, queues nor fails the task.
TEST_F(CBoxWrapperTransferTest, TheUploadBodyStepSendsNothing) {
    signIn();
    const std::string local = documents() + "/up.txt";
    ASSERT_TRUE(platform::FileManager::writeAtomically(local, std::string_view("up")));
    // The count is taken after signing in, so the later comparison covers just what the body step
    // does.
    const size_t before = fake.http().requests().size();
    auto task = uploadTask(local, "0");
    wrapper->uploadRunBody(task);
    platform::RunLoop::main().advanceBy(1.0);
    EXPECT_EQ(fake.http().requests().size(), before);
    EXPECT_TRUE(recorder->reports.empty());
    EXPECT_TRUE(wrapper->boxTaskArr().empty());
    EXPECT_FALSE(task->checkTaskStatu(CTaskObject::kStatuFailed));
}

TEST_F(CBoxWrapperTransferTest, ADownloadFollowsTheContentRedirectIntoTheTargetFolder) {
    signIn();
    const std::string id = fake.addFile("0", "remote.bin", std::string(300000, 'd'));
    // Occupies the wanted name before the download starts, which forces the choice of another one.
    ASSERT_TRUE(platform::FileManager::writeAtomically(documents() + "/remote.bin", std::string_view("already here")));
    auto task = downloadTask(id, "remote.bin");
    ASSERT_TRUE(task->startTask());
    EXPECT_TRUE(wrapper->hasTransferTask());
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "finished"}));
    // The existing file stays; the download takes the next free name.
    EXPECT_EQ(quilltest::ServerProcess::readFile(documents() + "/remote.bin"), "already here");
    EXPECT_EQ(quilltest::ServerProcess::readFile(documents() + "/remote 2.bin"), std::string(300000, 'd'));
    EXPECT_GE(recorder->lastProgress, 0.0);
    EXPECT_LE(recorder->lastProgress, 1.0);
    EXPECT_TRUE(wrapper->boxTaskArr().empty());
    // Exactly one request to the content address shows that the redirect was followed and the
    // bytes were not fetched twice.
    EXPECT_EQ(fake.http().requestsTo("/dl/" + id).size(), 1u);
}

TEST_F(CBoxWrapperTransferTest, ADownloadOfUnknownLengthKeepsItsProgressBetween0And1) {
    signIn();
    // A chunked answer carries no total length, so progress can't be worked out as bytes received
    // over bytes expected.
    fake.setChunkedDownloads(true);
    const std::string id = fake.addFile("0", "stream.bin", std::string(200000, 's'));
    auto task = downloadTask(id, "stream.bin");
    ASSERT_TRUE(task->startTask());
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    EXPECT_EQ(recorder->reports.back(), "finished");
    // Without at least one progress report, the range checks below would test nothing but the
    // recorder's initial value.
    EXPECT_GT(recorder->progressCount, 0);
    EXPECT_GE(recorder->lastProgress, 0.0);
    EXPECT_LE(recorder->lastProgress, 1.0);
    EXPECT_EQ(quilltest::ServerProcess::readFile(documents() + "/stream.bin"), std::string(200000, 's'));
}

TEST_F(CBoxWrapperTransferTest, ADownloadThatCannotBePutInItsFolderFailsWith501AndKeepsItsBytes) {
    signIn();
    const std::string id = fake.addFile("0", "kept.bin", "kept bytes");
    // The target folder is a file.
    ASSERT_TRUE(platform::FileManager::writeAtomically(documents() + "/not-a-folder", std::string_view("x")));
    auto task = downloadTask(id, "kept.bin");
    // Replaces the folder set by the helper with the path of a plain file. The transfer itself can
    // then succeed, and the failure comes when the result is put in place.
    task->setLocalFilePath(documents() + "/not-a-folder");
    ASSERT_TRUE(task->startTask());
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "failed"}));
    EXPECT_EQ(task->errorCode(), TaskErrorCode::kDownloadFailed);
    // The downloaded bytes stay in the caches folder under the task's GUUID, so a failed move
    // doesn't lose them.
    EXPECT_EQ(quilltest::ServerProcess::readFile(CTaskObject::localCachesFolderPath() + "/" + kGuid), "kept bytes");
}

TEST_F(CBoxWrapperTransferTest, AFailedDownloadReports501AndKeepsNothing) {
    signIn();
    // The fake was never given a file with this id, so the start succeeds and the failure comes
    // from the service's answer.
    auto task = downloadTask("404404", "gone.bin");
    ASSERT_TRUE(task->startTask());
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "failed"}));
    EXPECT_EQ(task->errorCode(), TaskErrorCode::kDownloadFailed);
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(documents() + "/gone.bin"));
}

TEST_F(CBoxWrapperTransferTest, ACancelledDownloadReportsCancelledOnceAndNoFailure) {
    signIn();
    const std::string id = fake.addFile("0", "slow.bin", "slow");
    FakeHttpService::Cue stall;
    stall.stall = true;
    // The stall has to be cued before the start, since it applies to the next request for this
    // address.
    fake.http().cueNext("/dl/" + id, stall);
    auto task = downloadTask(id, "slow.bin");
    ASSERT_TRUE(task->startTask());
    // Waits until the fake is really holding the request, so that the cancel meets a transfer
    // under way and not one still being set up.
    ASSERT_TRUE(runUntil([&] { return fake.http().stalledCount() == 1; }));
    ASSERT_TRUE(task->cancelTask());
    // The canceled report is delayed too: nothing new after 0.19 seconds, and there by 0.19 + 0.02
    // = 0.21.
    platform::RunLoop::main().advanceBy(0.19);
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started"}));
    platform::RunLoop::main().advanceBy(0.02);
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "canceled"}));
    // The cancelled request's own failure changes nothing.
    fake.http().releaseStalls();
    // Lets the cancelled call end first, then drains what it left queued on the loop. Checking
    // earlier could miss a late "failed" report.
    platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "canceled"}));
    EXPECT_EQ(task->errorCode(), TaskErrorCode::kNone);
}

TEST_F(CBoxWrapperTransferTest, AnUploadIsOneMultipartStreamWithTheNamesMIMEType) {
    signIn();
    struct Case {
        std::string name;
        std::string type;
    };
    // The cases cover a known extension, an unknown one that falls back to the generic type, and a
    // name holding a quote and a line break. Written raw into a multipart header, those characters
    // would end the quoted name or the header line early, yet the name must reach the service
    // unchanged.
    const Case cases[] = {
        {"report.pdf", "application/pdf"},
        {"notes.unknownextension", "application/octet-stream"},
        {"quote\"d\r\nname.txt", "text/plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for the wait below: the previous case's "finished" would make ended() true before
        // this upload had run.
        recorder->reports.clear();
        const std::string local = documents() + "/" + c.name;
        const std::string content = "content of " + c.name;
        ASSERT_TRUE(platform::FileManager::writeAtomically(local, std::string_view(content)));
        auto task = uploadTask(local, "0");
        ASSERT_TRUE(task->startTask());
        ASSERT_TRUE(runUntil([&] { return ended(); }));
        EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "finished"}));
        // The folder keeps the uploads of earlier cases, so the newest child is the one to check.
        const auto children = fake.children("0");
        ASSERT_FALSE(children.empty());
        EXPECT_EQ(children.back().name, c.name);
        EXPECT_EQ(children.back().content, content);
        EXPECT_EQ(children.back().uploadedType, c.type);
    }
}

// These starts return false at once, unlike a signed-out start, which is accepted and fails later.
// Each task lacks one thing: the local file, the target folder, the Box id or the GUUID.
TEST_F(CBoxWrapperTransferTest, UploadsThatCannotBeginAreRefused) {
    signIn();
    const std::string local = documents() + "/here.txt";
    ASSERT_TRUE(platform::FileManager::writeAtomically(local, std::string_view("x")));
    auto missing = uploadTask(documents() + "/missing.txt", "0");
    EXPECT_FALSE(wrapper->startTask(missing));
    auto noFolder = uploadTask(local, "");
    EXPECT_FALSE(wrapper->startTask(noFolder));
    auto noId = downloadTask("", "x.txt");
    EXPECT_FALSE(wrapper->startTask(noId));
    auto noGuid = std::make_shared<CBoxTaskObject>();
    noGuid->setTaskGUUID(std::nullopt);
    noGuid->setTaskMode(CTaskObject::kModeDownload | CTaskObject::kModeBox);
    noGuid->setDownloadBoxID(std::string("1"));
    EXPECT_FALSE(wrapper->startTask(noGuid));
    // One second is well past the half-second delay of the signed-out failure, so a delayed report
    // would have shown up by now.
    platform::RunLoop::main().advanceBy(1.0);
    EXPECT_TRUE(recorder->reports.empty());
    EXPECT_TRUE(fake.http().requests().empty());
}

// A folder id that is present but unknown to the service passes the checks at the start. The
// failure therefore follows "started", where an empty id would have been refused outright.
TEST_F(CBoxWrapperTransferTest, AnUploadIntoAMissingFolderFailsWith502) {
    signIn();
    const std::string local = documents() + "/lost.txt";
    ASSERT_TRUE(platform::FileManager::writeAtomically(local, std::string_view("x")));
    auto task = uploadTask(local, "9999999");
    ASSERT_TRUE(task->startTask());
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "failed"}));
    EXPECT_EQ(task->errorCode(), TaskErrorCode::kUploadFailed);
}

TEST_F(CBoxWrapperTransferTest, AnExpiredAccessTokenIsRefreshedAndTheNewRefreshTokenKept) {
    signIn();
    const std::string id = fake.addFile("0", "f.txt", "f");
    fake.expireAccessToken();
    auto task = downloadTask(id, "f.txt");
    ASSERT_TRUE(task->startTask());
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    EXPECT_EQ(recorder->reports.back(), "finished");
    // One exchange is enough for the download to go through, with the expired token never
    // surfacing as a failure.
    EXPECT_EQ(fake.tokenExchanges(), 1);
    // The client has to hold the refresh token the service currently accepts; keeping a replaced
    // one would break the next refresh.
    EXPECT_EQ(CBoxClient::shared().refreshToken(), std::optional<std::string>(fake.refreshToken()));
    EXPECT_TRUE(wrapper->isLoggedIn());
}

}  // namespace
