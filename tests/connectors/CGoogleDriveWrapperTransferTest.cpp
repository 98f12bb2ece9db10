/*
 * Runs downloads and uploads through the Google Drive connector against a fake service, and checks
 * the order of reports, the files on disk and the requests sent. A test typically builds a task
 * with a helper, starts it, turns the main loop until the run has ended, then settles, so that a
 * late or repeated report would still be caught. An accepted run is expected to report started and
 * then one of finished, failed or canceled, while a refused start reports nothing. One test hands
 * the reports to the task centre instead and watches the files appear.
 */
#include "GoogleDriveTestSupport.h"

#include "ServerProcess.h"
#include "core/CStorageSpaceManager.h"
#include "platform/services/FileManager.h"
#include "transfer/CTaskCenter.h"

#include <sys/stat.h>

using quilltest::GoogleDriveFixture;
using quilltest::ServerProcess;

namespace {

// The helpers give this one id to their tasks; tests run them one after another, and a start
// without an id is refused.
constexpr const char* kGoogleDriveWrapperTransferGuid = "0f0e0d0c-0b0a-4908-8706-050403020100";
constexpr const char* kDocx = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

class GoogleDriveTransfer : public GoogleDriveFixture {
protected:
    void SetUp() override {
        GoogleDriveFixture::SetUp();
        // The space manager's probe answers 10 GiB (10737418240 bytes), so the outcome does not
        // hang on the real disk. The cast comes before the shift because 10 << 30 does not fit a
        // 32-bit int.
        owner().install(std::make_shared<CStorageSpaceManager>([] { return uint64_t(10) << 30; }));
    }
    void TearDown() override {
        GoogleDriveFixture::TearDown();
    }
    std::shared_ptr<CGoogleDriveTaskObject> downloadTask(const std::string& url, const std::string& name) {
        auto task = std::make_shared<CGoogleDriveTaskObject>();
        task->setTaskGUUID(std::string(kGoogleDriveWrapperTransferGuid));
        task->setTaskMode(CTaskObject::kModeDownload | CTaskObject::kModeGoogleDrive);
        task->setDownloadDriveURL(url);
        task->setLocalFilePath(documents());
        task->setLocalFileName(name);
        return task;
    }
    std::shared_ptr<CGoogleDriveTaskObject> uploadTask(const std::string& name, const std::string& content,
                                                       const std::string& folder) {
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with
        // a result cannot do.
        EXPECT_TRUE(ServerProcess::writeFile(documents() + "/" + name, content));
        auto task = std::make_shared<CGoogleDriveTaskObject>();
        task->setTaskGUUID(std::string(kGoogleDriveWrapperTransferGuid));
        task->setTaskMode(CTaskObject::kModeUpload | CTaskObject::kModeGoogleDrive);
        task->setLocalFilePath(documents());
        task->setLocalFileName(name);
        task->setTargetFolderID(folder);
        task->setTotalSize(content.size());
        return task;
    }
    std::string mediaURL(const std::string& id) const {
        return CGoogleDriveFileObject::mediaURL(fake.baseURL(), id);
    }
    void settle() {
        // Waits for the HTTP calls to end first, then turns the loop for 0.6 s under a condition
        // that never holds. A fatal failure here leaves this helper but not the calling test.
        ASSERT_TRUE(runUntil([] { return platform::HttpCall::liveCount() == 0; }));
        // Past every delayed report.
        platform::RunLoop::main().runUntil([] { return false; }, 0.6);
    }
};

// Listed files queued through the task centre: each downloads from its own
// address (a Google document as its kind's default export) into Documents,
// and a name from the service becomes one file name inside that folder.
TEST_F(GoogleDriveTransfer, QueuedFilesLandInsideTheDownloadFolderUnderSafeNames) {
    const std::string folder = fake.addFolder("root", "In");
    fake.addFile(folder, "scan.pdf", "%PDF scan", "application/pdf");
    fake.addDocument(folder, "Notes", "application/vnd.google-apps.document");
    // What counts is the last path component: "../../escape.txt" becomes "escape.txt" and
    // "reports/2024.txt" becomes "2024.txt". The name ".." leaves nothing usable.
    fake.addFile(folder, "../../escape.txt", "up", "text/plain");
    fake.addFile(folder, "reports/2024.txt", "slash", "text/plain");
    fake.addFile(folder, "..", "dots", "text/plain");
    ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, browseTask(folder)));
    ASSERT_TRUE(runUntil([&] { return !browser->listings.empty(); }));
    ASSERT_TRUE(browser->listings[0].list);

    auto centre = CTaskCenter::sharedTaskCenter();
    // From here the centre gets the connector's reports in place of the recorder, which is why the
    // test waits for files on disk and not for ended().
    wrapper->setDelegate(centre);
    for (const auto& record : *browser->listings[0].list) centre->addFileObjToFileQueue(record);
    // Mode and folder are set before dumpTaskObjects, which makes the tasks out of the queued
    // records.
    centre->setupTaskMode(CTaskObject::kModeGoogleDrive | CTaskObject::kModeDownload);
    centre->setupTaskLocalPath(documents());
    centre->dumpTaskObjects();

    const std::map<std::string, std::string> expected = {
        {"scan.pdf", "%PDF scan"},
        {"Notes.DOCX", quilltest::FakeGoogleDriveService::exportOf("Notes", kDocx)},
        {"escape.txt", "up"},
        {"2024.txt", "slash"},
    };
    // Existence alone does not show that the content is complete, so settle follows this wait
    // before anything is read.
    ASSERT_TRUE(runUntil([&] {
        for (const auto& [name, content] : expected) {
            if (!platform::FileManager::fileExistsAtPath(documents() + "/" + name)) return false;
        }
        return true;
    }));
    settle();
    for (const auto& [name, content] : expected) EXPECT_EQ(ServerProcess::readFile(documents() + "/" + name), content);
    // Nothing landed beside or above the download folder, and a name with no
    // usable file name made no task.
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(containerRoot() + "/escape.txt"));
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(documents() + "/reports"));
    auto listed = platform::FileManager::contentsOfDirectory(documents());
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), expected.size());
    // One listing and four downloads make five requests: the entry named ".." caused none.
    EXPECT_EQ(fake.http().requests().size(), 1u + expected.size());
}

// The address may come from a saved task file: one on any host but the
// service's own is refused before a request, so the token goes nowhere.
TEST_F(GoogleDriveTransfer, AStoredDownloadAddressOnAnotherHostIsRefusedWithoutTheToken) {
    quilltest::FakeHttpService foreign;
    ASSERT_TRUE(foreign.start()) << foreign.error();
    const std::string id = fake.addFile("root", "secret.txt", "s");
    // The same port under the name localhost. It is refused too, so what counts is the host as
    // written in the service's address, not the machine it leads to.
    const std::string sameHostByName = "https://localhost:" + std::to_string(fake.http().port());
    for (const std::string& url : {CGoogleDriveFileObject::mediaURL(foreign.baseURL(), id),
                                   CGoogleDriveFileObject::mediaURL(sameHostByName, id)}) {
        SCOPED_TRACE(url);
        recorder->reports.clear();
        auto task = downloadTask(url, "secret.txt");
        // The start itself is accepted; the refusal comes as a failed report with the download
        // code. A task with no address also fails, but with its code left at 0.
        ASSERT_TRUE(task->startTask());
        ASSERT_TRUE(runUntil([&] { return ended(); }));
        EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "failed"}));
        EXPECT_EQ(task->errorCode(), TaskErrorCode::kDownloadFailed);
    }
    settle();
    EXPECT_TRUE(foreign.requests().empty());
    EXPECT_TRUE(fake.http().requests().empty());
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(documents() + "/secret.txt"));
    EXPECT_TRUE(wrapper->taskArr().empty());
}

TEST_F(GoogleDriveTransfer, ADownloadFinishesOnceAndAFailedOneKeepsNothing) {
    const std::string id = fake.addFile("root", "song.mp3", std::string(300000, 's'));
    auto task = downloadTask(mediaURL(id), "song.mp3");
    task->setTotalSize(300000);
    ASSERT_TRUE(task->startTask());
    // The connector keeps a running task in taskArr and lets go of it once the run has ended.
    EXPECT_EQ(wrapper->taskArr().size(), 1u);
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    settle();
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(ServerProcess::readFile(documents() + "/song.mp3"), std::string(300000, 's'));
    EXPECT_GE(recorder->lastProgress, 0.0);
    EXPECT_LE(recorder->lastProgress, 1.0);
    EXPECT_TRUE(wrapper->taskArr().empty());
    EXPECT_EQ(fake.http().requests()[0].header("authorization"), "Bearer " + fake.accessToken());

    recorder->reports.clear();
    // The fake holds no such id. Its error answer must not be left on disk under the requested
    // name.
    auto missing = downloadTask(mediaURL("no-such-id"), "missing.bin");
    missing->setTaskGUUID(std::string("1f0e0d0c-0b0a-4908-8706-050403020100"));
    ASSERT_TRUE(missing->startTask());
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    settle();
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "failed"}));
    EXPECT_EQ(missing->errorCode(), TaskErrorCode::kDownloadFailed);
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(documents() + "/missing.bin"));
}

// Progress stays between 0 and 1 whether the size is known from the listing,
// from the answer, or from neither (a body sent in chunks).
TEST_F(GoogleDriveTransfer, DownloadProgressStaysFiniteWithoutAKnownSize) {
    struct Case {
        const char* what;
        bool listedSize;
        bool chunked;
    };
    const Case cases[] = {
        {"size from the listing, body in chunks", true, true},
        {"size from the answer", false, false},
        {"no size anywhere", false, true},
    };
    const std::string bytes(3 << 20, 'p');
    const std::string id = fake.addFile("root", "p.bin", bytes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->reports.clear();
        recorder->progressCount = 0;
        recorder->lastProgress = 0;
        fake.setChunkedContent(c.chunked);
        // Removes the previous case's file, so that the size checked at the end belongs to this
        // download.
        std::remove((documents() + "/p.bin").c_str());
        auto task = downloadTask(mediaURL(id), "p.bin");
        task->setTotalSize(c.listedSize ? bytes.size() : 0);
        ASSERT_TRUE(task->startTask());
        ASSERT_TRUE(runUntil([&] { return ended(); }));
        settle();
        EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "finished"}));
        EXPECT_GE(recorder->lastProgress, 0.0);
        EXPECT_LE(recorder->lastProgress, 1.0);
        // With a listed size there must be some progress above zero. The other cases may end
        // without a single progress report, so just the range is checked.
        if (c.listedSize) {
            EXPECT_GT(recorder->progressCount, 0);
            EXPECT_GT(recorder->lastProgress, 0.0);
        }
        EXPECT_EQ(ServerProcess::readFile(documents() + "/p.bin").size(), bytes.size());
    }
}

// A zero-length file makes an empty Drive file of type text/plain without
// content; a file with bytes is always sent, whatever size it was queued with.
TEST_F(GoogleDriveTransfer, UploadsSendContentOnlyWhenTheFileHasSome) {
    struct Case {
        const char* name;
        std::string content;
        uint64_t queuedSize;
        const char* mimeType;
        size_t contentRequests;
    };
    // The middle case is queued with size 0 while its file holds 16 bytes and must still send
    // them, so the decision rests on the file, not on the task. The empty one becomes text/plain
    // in spite of its .bin name.
    const Case cases[] = {
        {"empty.bin", "", 0, "text/plain", 0},
        {"stale.pdf", "%PDF grown since", 0, "application/pdf", 1},
        {"data.pdf", std::string(200000, 'd'), 200000, "application/pdf", 1},
    };
    const std::string folder = fake.addFolder("root", "Up");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->reports.clear();
        // The fake's request log runs on through the cases, so each counts the difference: 2 for a
        // file with content, 0 for the empty one.
        const size_t sessionsBefore = fake.http().requestsTo("/upload/drive/v3/files").size();
        auto task = uploadTask(c.name, c.content, folder);
        task->setTotalSize(c.queuedSize);
        ASSERT_TRUE(task->startTask());
        ASSERT_TRUE(runUntil([&] { return ended(); }));
        EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "finished"}));
        // A resumable upload is two requests: the session, then the content.
        EXPECT_EQ(fake.http().requestsTo("/upload/drive/v3/files").size() - sessionsBefore, 2 * c.contentRequests);
        bool found = false;
        for (const auto& entry : fake.children(folder)) {
            if (entry.name != c.name) continue;
            found = true;
            EXPECT_EQ(entry.content, c.content);
            EXPECT_EQ(entry.mimeType, c.mimeType);
        }
        EXPECT_TRUE(found);
    }
    settle();
    EXPECT_TRUE(wrapper->taskArr().empty());
}

// Tasks taken but unable to begin are reported started, then failed, with
// their error code left alone.
TEST_F(GoogleDriveTransfer, TasksThatCannotBeginFailAfterTheirStart) {
    struct Case {
        const char* what;
        // A function rather than a task, because uploadTask writes its file as it builds: the
        // preparation takes place when the case's turn comes.
        std::function<std::shared_ptr<CGoogleDriveTaskObject>()> make;
    };
    const Case cases[] = {
        {"download without an address", [&] { return downloadTask("", "x"); }},
        {"upload without a folder", [&] { return uploadTask("a.txt", "a", ""); }},
        {"upload of a file that is gone",
         [&] {
             auto task = uploadTask("gone.txt", "g", "root");
             std::remove((documents() + "/gone.txt").c_str());
             return task;
         }},
        {"neither direction",
         [&] {
             auto task = downloadTask("x", "x");
             task->setTaskMode(CTaskObject::kModeGoogleDrive);
             return task;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->reports.clear();
        auto task = c.make();
        // A task of neither direction never leaves the task record: it is
        // handed to the connector directly.
        ASSERT_TRUE(task->checkTaskMode(CTaskObject::kModeDirectionMask) ? task->startTask()
                                                                          : wrapper->startTask(task));
        ASSERT_TRUE(runUntil([&] { return ended(); }));
        EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "failed"}));
        EXPECT_EQ(task->errorCode(), 0u);
        EXPECT_TRUE(wrapper->taskArr().empty());
    }
    EXPECT_TRUE(fake.http().requests().empty());
}

TEST_F(GoogleDriveTransfer, ACancelledDownloadReportsCancelledOnceAndLeavesTheCache) {
    const std::string id = fake.addFile("root", "big.bin", std::string(100000, 'b'));
    // Holds the answer to this download until releaseStalls, which keeps the run in flight for as
    // long as the test needs.
    fake.http().cueNext("/drive/v3/files/" + id, {0, "", true});
    auto task = downloadTask(mediaURL(id), "big.bin");
    EXPECT_FALSE(wrapper->hasTransferTask());
    ASSERT_TRUE(task->startTask());
    // The cancel has to meet a request that has reached the service; earlier it could stop the run
    // before anything was sent.
    ASSERT_TRUE(runUntil([&] { return fake.http().stalledCount() == 1; }));
    EXPECT_TRUE(wrapper->hasTransferTask());
    ASSERT_TRUE(task->cancelTask());
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    // The held answer is let go after the cancel has been reported. It must neither add a finished
    // report nor leave a file.
    fake.http().releaseStalls();
    settle();
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "canceled"}));
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(documents() + "/big.bin"));
    EXPECT_TRUE(wrapper->taskArr().empty());
    EXPECT_FALSE(wrapper->hasTransferTask());
}

// Requests stopped because the application ends still end their run once.
TEST_F(GoogleDriveTransfer, ADownloadStoppedAtTheApplicationsEndStillEndsItsRun) {
    const std::string id = fake.addFile("root", "big.bin", std::string(100000, 'b'));
    fake.http().cueNext("/drive/v3/files/" + id, {0, "", true});
    auto task = downloadTask(mediaURL(id), "big.bin");
    ASSERT_TRUE(task->startTask());
    ASSERT_TRUE(runUntil([&] { return fake.http().stalledCount() == 1; }));
    // Stops the HTTP calls themselves; the task is never asked to cancel. The connector still has
    // to end the run, and does so as canceled, not failed.
    platform::HttpCall::cancelAll();
    fake.http().releaseStalls();
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    settle();
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "canceled"}));
    EXPECT_TRUE(wrapper->taskArr().empty());
}

// An upload stopped while its content is on the way ends as cancelled only,
// even when the service answers afterwards.
TEST_F(GoogleDriveTransfer, ACancelledUploadIsNotReportedFinishedByALateAnswer) {
    auto task = uploadTask("late.bin", std::string(50000, 'l'), "root");
    // Cues for a path are used up in order, one to a request. The plain one lets the session
    // request through and the second holds the content request; with the stalling cue alone, the
    // session would hang and no content would be under way.
    fake.http().cueNext("/upload/drive/v3/files", {});  // the session starts as usual
    fake.http().cueNext("/upload/drive/v3/files", {0, "", true});
    ASSERT_TRUE(task->startTask());
    ASSERT_TRUE(runUntil([&] { return fake.http().stalledCount() == 1; }));
    ASSERT_TRUE(task->cancelTask());
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    fake.http().releaseStalls();
    settle();
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "canceled"}));
    EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuStopped));
    EXPECT_FALSE(task->checkTaskStatu(CTaskObject::kStatuFinished));
    EXPECT_TRUE(wrapper->taskArr().empty());
}

// Signed out, a start is refused outright: no report and no request.
TEST_F(GoogleDriveTransfer, AStartWhileSignedOutIsRefusedSilently) {
    const std::string id = fake.addFile("root", "a.txt", "a");
    ASSERT_TRUE(wrapper->logout());
    EXPECT_FALSE(wrapper->isAuthorized());
    // Unlike a task that cannot begin, which is accepted and then fails, this one is turned down
    // by the return value alone.
    EXPECT_FALSE(wrapper->startTask(downloadTask(mediaURL(id), "a.txt")));
    auto unnamed = downloadTask(mediaURL(id), "a.txt");
    // Signs in again with the same token, so the missing GUID is the one thing wrong with the
    // second task.
    wrapper->setAuthorization(CGoogleDriveClient::Authorization{fake.accessToken(), std::nullopt});
    unnamed->setTaskGUUID(std::nullopt);
    EXPECT_FALSE(wrapper->startTask(unnamed));
    // As long as settle waits, so a delayed report would have come by now.
    platform::RunLoop::main().runUntil([] { return false; }, 0.6);
    EXPECT_TRUE(recorder->reports.empty());
    EXPECT_TRUE(fake.http().requests().empty());
}

}  // namespace
