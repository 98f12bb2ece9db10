/*
 * Moves files both ways between a local documents folder and a fake Dropbox service, through tasks
 * that are started directly. A test builds a task with downloadTask or uploadTask, starts it, and
 * turns the run loop until ended() sees a report after "started". The recorder keeps those reports
 * in order, so whole sequences can be compared, while the files on disk and in the service show
 * what was really moved. Canceling is tested on a driven clock, and oversized uploads with sparse
 * files.
 */
#include "DropboxTestSupport.h"

#include "ServerProcess.h"
#include "platform/services/FileManager.h"
#include "platform/services/OwnedHandle.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

using quilltest::DropboxFixture;

namespace {

// The tests use one fixed value for their tasks because a task without a GUID is refused; it need
// not be unique, as transfers here run one after another.
constexpr const char* kGuid = "0f0e0d0c-0b0a-4908-8706-050403020100";

class DropboxTransfer : public DropboxFixture {
protected:
    // The remote path says what to fetch, while the local folder and name say where it lands. They
    // are separate, so a test can give a local name unlike the remote one.
    std::shared_ptr<CDropBoxTaskObject> downloadTask(const std::string& remotePath, const std::string& name) {
        auto task = std::make_shared<CDropBoxTaskObject>();
        task->setTaskGUUID(std::string(kGuid));
        task->setTaskMode(CTaskObject::kModeDownload | CTaskObject::kModeDropbox);
        task->setDownloadFilePathWithName(remotePath);
        task->setLocalFilePath(documents());
        task->setLocalFileName(name);
        return task;
    }
    // The file must exist at its final size before this is called, because the total is read from
    // disk here. The path needs a slash: "/d/a.bin" splits into folder "/d" and name "a.bin".
    std::shared_ptr<CDropBoxTaskObject> uploadTask(const std::string& localFile, const std::string& folder) {
        auto task = std::make_shared<CDropBoxTaskObject>();
        task->setTaskGUUID(std::string(kGuid));
        task->setTaskMode(CTaskObject::kModeUpload | CTaskObject::kModeDropbox);
        const auto slash = localFile.find_last_of('/');
        task->setLocalFilePath(localFile.substr(0, slash));
        task->setLocalFileName(localFile.substr(slash + 1));
        task->setTargetDropboxFolder(folder);
        struct stat info {};
        // The structure starts zeroed, so the total is 0 if the file cannot be examined.
        stat(localFile.c_str(), &info);
        task->setTotalSize(static_cast<uint64_t>(info.st_size));
        return task;
    }
    // True once the newest report is anything but "started", so a failure or cancel ends the wait
    // as well; the tests then check which one it was.
    bool ended() const { return !recorder->reports.empty() && recorder->reports.back() != "started"; }
};

TEST_F(DropboxTransfer, ADownloadLandsInItsFolderOnceFinished) {
    fake.addFile("/Music/song.mp3", std::string(300000, 's'));
    auto task = downloadTask("/Music/song.mp3", "song.mp3");
    ASSERT_TRUE(task->startTask());
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    // Work still queued after the last report is run, so that a repeated report would show in the
    // exact sequence below.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(quilltest::ServerProcess::readFile(documents() + "/song.mp3"), std::string(300000, 's'));
    EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuFinished));
    EXPECT_TRUE(wrapper->taskArr().empty());
    EXPECT_GE(recorder->lastProgress, 0.0);
    EXPECT_LE(recorder->lastProgress, 1.0);
}

// A body of unknown length still gives progress values within 0 and 1.
TEST_F(DropboxTransfer, ProgressOfADownloadOfUnknownLengthStaysFinite) {
    // The shift gives 2 MiB, 2097152 bytes.
    const std::string bytes(2 << 20, 'u');
    fake.http().route("/2/files/download", [bytes](const quilltest::FakeHttpService::Request&) {
        quilltest::FakeHttpService::Response response;
        response.contentType = "application/octet-stream";
        response.body = bytes;
        // A chunked answer has no Content-Length, so there is no total to divide by; progress must
        // not become infinite, NaN or more than 1.
        response.chunked = true;
        response.headers.emplace_back("Dropbox-API-Result", R"({".tag":"file","name":"u.bin","path_display":"/u.bin"})");
        return response;
    });
    auto task = downloadTask("/u.bin", "u.bin");
    ASSERT_TRUE(task->startTask());
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(recorder->reports.back(), "finished");
    // Without at least one progress call the two range checks below would say nothing about the
    // transfer.
    ASSERT_GT(recorder->progressCount, 0);
    EXPECT_GE(recorder->lastProgress, 0.0);
    EXPECT_LE(recorder->lastProgress, 1.0);
    EXPECT_EQ(task->currentSize(), bytes.size());
    EXPECT_EQ(quilltest::ServerProcess::readFile(documents() + "/u.bin").size(), bytes.size());
}

// A name the service hands over becomes one file name inside the target folder.
TEST_F(DropboxTransfer, AHostileListedNameStaysInsideTheTargetFolder) {
    fake.addFile("/In/x", "payload");
    // The name climbs out of the folder while path_display stays valid, so the download itself can
    // succeed and the local name alone is put to the test.
    nlohmann::json hostile = {{"entries",
                               {{{".tag", "file"},
                                 {"name", "../../escaped.txt"},
                                 {"path_display", "/In/x"},
                                 {"size", 7}}}},
                              {"cursor", "c"},
                              {"has_more", false}};
    fake.http().cueNext("/2/files/list_folder", {200, hostile.dump()});
    auto list = std::make_shared<CDropBoxTaskObject>();
    list->setTargetDropboxFolder("/In");
    ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, list));
    ASSERT_TRUE(runUntil([&] { return !browser->listings.empty(); }));
    ASSERT_TRUE(browser->listings[0].list);
    const auto entry = browser->listings[0].list->at(0);

    const std::string target = documents() + "/Incoming";
    ASSERT_TRUE(platform::FileManager::createDirectory(target));
    // Remote path and local name are taken from the listed entry, as a browser would do, so
    // cleaning in either the listing or the transfer counts.
    auto task = downloadTask(*entry->stringFilePath(), *entry->stringFileName());
    task->setLocalFilePath(target);
    ASSERT_TRUE(task->startTask());
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    EXPECT_EQ(recorder->reports.back(), "finished");
    // "../../escaped.txt" must end up as "escaped.txt" inside Incoming.
    EXPECT_EQ(quilltest::ServerProcess::readFile(target + "/escaped.txt"), "payload");
    // From Incoming, one ".." leads to documents() and two lead above it, so this place and the
    // container root are both checked.
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(documents() + "/escaped.txt"));
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(containerRoot() + "/escaped.txt"));
}

TEST_F(DropboxTransfer, CancelIsReportedOnceAfterAFifthOfASecondAndTheLateReplyIsIgnored) {
    fake.addFile("/big.bin", std::string(1000, 'b'));
    quilltest::FakeHttpService::Cue stall;
    stall.stall = true;
    fake.http().cueNext("/2/files/download", stall);
    // From here timers move only with advanceBy, which makes the 0.2 second delay exact and
    // independent of the machine.
    platform::RunLoop::main().useDrivenClock();

    auto task = downloadTask("/big.bin", "big.bin");
    ASSERT_TRUE(task->startTask());
    // The cancel must hit a download under way, so the request has to have reached the server
    // first.
    ASSERT_TRUE(runUntil([&] { return fake.http().stalledCount() == 1; }));
    ASSERT_TRUE(task->cancelTask());
    // At 0.19 seconds the report is not yet due; the further 0.01 reaches 0.2 and brings it.
    platform::RunLoop::main().advanceBy(0.19);
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started"}));
    platform::RunLoop::main().advanceBy(0.01);
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "canceled"}));

    // The server answers in full after all; nothing more is reported.
    fake.http().releaseStalls();
    ASSERT_TRUE(runUntil([] { return platform::HttpCall::liveCount() == 0; }));
    // A whole further second would fire a timer left behind by the late reply.
    platform::RunLoop::main().advanceBy(1.0);
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "canceled"}));
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(documents() + "/big.bin")) << "the cache was moved";
    EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuStopped));
    EXPECT_TRUE(wrapper->taskArr().empty());
}

TEST_F(DropboxTransfer, AFailedTransferIsReportedFailedAndKeepsItsCode) {
    struct Case {
        const char* what;
        quilltest::FakeHttpService::Cue cue;
        const char* remote;
    };
    quilltest::FakeHttpService::Cue dropped;
    dropped.dropBody = true;
    const Case cases[] = {
        {"missing file", {}, "/nothing"},
        {"server error", {503, "{}"}, "/there"},
        {"body cut short", dropped, "/there"},
    };
    fake.addFile("/there", std::string(5000, 't'));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->reports.clear();
        // The first case has an empty cue and relies on the service's own answer for a path that
        // does not exist; cueing it would replace that answer.
        if (c.cue.status || c.cue.dropBody) fake.http().cueNext("/2/files/download", c.cue);
        auto task = downloadTask(c.remote, "out.bin");
        // A value set beforehand shows that a failing transfer leaves the task's code alone: it is
        // still 7 after each kind of failure.
        task->setErrorCode(7);
        ASSERT_TRUE(task->startTask());
        ASSERT_TRUE(runUntil([&] { return ended(); }));
        EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "failed"}));
        EXPECT_EQ(task->errorCode(), 7u);
        // No file may appear under the final name, not even the part received before the body was
        // cut short.
        EXPECT_FALSE(platform::FileManager::fileExistsAtPath(documents() + "/out.bin"));
    }
}

TEST_F(DropboxTransfer, AStartWhileSignedOutIsRefusedAndTheTaskWaits) {
    CDropboxClient::shared().unlinkAll();
    EXPECT_EQ(wrapper->restClient(), nullptr);
    auto task = downloadTask("/a", "a");
    EXPECT_FALSE(task->startTask());
    // A refused start puts the task in the waiting state, not the failed one, and neither a report
    // nor a request goes out.
    EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuWaiting));
    EXPECT_FALSE(task->checkTaskStatu(CTaskObject::kStatuRunning));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(recorder->reports.empty());
    EXPECT_TRUE(fake.http().requests().empty());

    // A task without GUID is refused too.
    CDropboxClient::shared().auth().storeTokens(fake.accessToken(), std::nullopt);
    auto anonymous = std::make_shared<CDropBoxTaskObject>();
    anonymous->setTaskMode(CTaskObject::kModeDownload | CTaskObject::kModeDropbox);
    anonymous->setTaskGUUID(std::nullopt);
    EXPECT_FALSE(wrapper->startTask(anonymous));
}

// Files of 150 MiB or more go through an upload session (sparse files here).
TEST_F(DropboxTransfer, UploadsFromTheThresholdOnGoThroughASession) {
    auto settings = CDropboxClient::shared().settings();
    // With 64 MiB chunks, a 150 MiB file is sent as 64, 64 and 22 MiB.
    settings.uploadChunkSize = 64ull << 20;
    CDropboxClient::shared().setSettings(settings);
    struct Case {
        uint64_t size;
        bool session;
    };
    // The two sizes lie one byte apart on either side of the limit, which shows that the threshold
    // itself already belongs to the session side.
    for (const Case c : {Case{CDropboxWrapper::kBulkUploadThreshold - 1, false},
                         Case{CDropboxWrapper::kBulkUploadThreshold, true}}) {
        SCOPED_TRACE(c.size);
        recorder->reports.clear();
        const std::string name = "sparse-" + std::to_string(c.size) + ".bin";
        const std::string local = documents() + "/" + name;
        {
            // The inner scope closes the descriptor before the upload opens the file.
            platform::UniqueFd fd(open(local.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600));
            ASSERT_GE(fd.get(), 0);
            // Extending an empty file sets its size without writing the data, so the case needs
            // hardly any disk space.
            ASSERT_EQ(ftruncate(fd.get(), static_cast<off_t>(c.size)), 0);
        }
        auto task = uploadTask(local, "/Backups");
        ASSERT_TRUE(task->startTask());
        // The larger limit leaves time for about 150 MiB to pass through the local service.
        ASSERT_TRUE(runUntil([&] { return ended(); }, 300));
        EXPECT_EQ(recorder->reports.back(), "finished");
        EXPECT_EQ(task->isBulkUpload(), c.session);
        auto stored = fake.entry("/Backups/" + name);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->size(), c.size);
    }
    // The totals cover both rounds: the smaller file makes the single plain upload, the larger one
    // the session requests.
    EXPECT_EQ(fake.http().requestsTo("/2/files/upload").size(), 1u);
    EXPECT_EQ(fake.http().requestsTo("/2/files/upload_session/start").size(), 1u);
    // Three chunks need two appends because the start request already carries the first; the
    // finish closes the session.
    EXPECT_EQ(fake.http().requestsTo("/2/files/upload_session/append_v2").size(), 2u);
    EXPECT_EQ(fake.http().requestsTo("/2/files/upload_session/finish_batch_v2").size(), 1u);
}

TEST_F(DropboxTransfer, AnUploadToTheRootSendsItsArgumentAsAsciiJson) {
    const std::string local = documents() + "/Grüße.txt";
    ASSERT_TRUE(quilltest::ServerProcess::writeFile(local, "hallo"));
    // The empty folder stands for the root, and the path sent must still begin with a single
    // slash.
    auto task = uploadTask(local, "");
    ASSERT_TRUE(task->startTask());
    ASSERT_TRUE(runUntil([&] { return ended(); }));
    EXPECT_EQ(recorder->reports.back(), "finished");
    EXPECT_FALSE(task->isBulkUpload());
    auto sent = fake.http().requestsTo("/2/files/upload");
    ASSERT_EQ(sent.size(), 1u);
    const std::string header = sent[0].header("dropbox-api-arg");
    // Reading the bytes as unsigned matters: where char is signed, a byte of 0x80 or more would be
    // negative and pass the comparison.
    for (unsigned char c : header) EXPECT_LT(c, 0x80) << header;
    auto argument = nlohmann::json::parse(header);
    EXPECT_EQ(argument["path"], "/Grüße.txt");
    EXPECT_EQ(argument["autorename"], true);
    EXPECT_EQ(argument["mute"], true);
    EXPECT_TRUE(argument["client_modified"].is_string());
    ASSERT_TRUE(fake.entry("/Grüße.txt"));
    EXPECT_EQ(fake.entry("/Grüße.txt")->content, "hallo");
}

}  // namespace
