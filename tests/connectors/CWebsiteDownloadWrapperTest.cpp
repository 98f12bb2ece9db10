// Website downloads through the task road: HTTP against the in-process web
// server, FTP against a real vsftpd and the scripted FTP server.
#include "DropboxTestSupport.h"

#include "FakeFtpServer.h"
#include "FakeHttpService.h"
#include "ServerProcess.h"
#include "VsftpdServer.h"
#include "connectors/Website/CWebsiteDownloadWrapper.h"
#include "core/CHistoryObject.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/HttpCall.h"
#include "platform/services/RunLoop.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CWebsiteTaskObject.h"
#include "transfer/TaskErrorCode.h"

#include <gtest/gtest.h>

namespace {

using platform::FileManager;
using quilltest::FakeHttpService;
using quilltest::ReportRecorder;
using Reports = std::vector<std::string>;

// Also the name of the task's file in the task folder, which is how a later test checks that the
// file is gone.
constexpr const char* kWebsiteDownloadWrapperGuid = "0f0e0d0c-0b0a-4908-8706-050403020100";

FakeHttpService::Response fileAnswer(const std::string& bytes, int status = 200) {
    FakeHttpService::Response response;
    response.status = status;
    response.body = bytes;
    response.contentType = "application/octet-stream";
    return response;
}

// Gives the tests a container of their own, a running web server and the shared download wrapper
// with a recorder as its delegate. The wrapper is shared, so whatever a test sets on it has to be
// undone in TearDown.
class WebsiteDownload : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        ASSERT_TRUE(web.start()) << web.error();
        wrapper = CWebsiteDownloadWrapper::sharedWebDownloader();
        wrapper->setDelegate(recorder);
    }
    void TearDown() override {
        // The order matters: held answers are let go first, as a stalled call could not end
        // otherwise. Then the loop runs until no HTTP call is left and what they posted is done,
        // and only after that are the delegate and the container given up.
        web.releaseStalls();
        platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
        platform::RunLoop::main().runUntilIdle();
        wrapper->setDelegate(std::weak_ptr<CWrapperObjectDelegate>());
        TestContainer::TearDown();
    }

    // Builds a download into documents() as got.bin. The ftp flag, not the scheme of the address,
    // chooses between the FTP reader and the session, so tests can send the same address down both
    // roads.
    std::shared_ptr<CWebsiteTaskObject> task(const std::string& url, bool ftp = false) {
        auto made = std::make_shared<CWebsiteTaskObject>();
        made->setTaskGUUID(std::string(kWebsiteDownloadWrapperGuid));
        made->setTaskMode(CTaskObject::kModeDownload | CTaskObject::kModeWebsite);
        made->setLocalFilePath(documents());
        made->setLocalFileName("got.bin");
        made->setDownloadURL(url);
        made->setIsFTPURL(ftp);
        return made;
    }
    bool ended() const { return !recorder->reports.empty() && recorder->reports.back() != "started"; }
    // Runs the task to its end report, then a little longer, so that a
    // second end report would be seen.
    void runToEnd(const std::shared_ptr<CWebsiteTaskObject>& t) {
        ASSERT_TRUE(t->startTask());
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return ended(); }, 60));
        // The condition is never true, so the loop runs for the full half second.
        platform::RunLoop::main().runUntil([] { return false; }, 0.5);
    }
    std::string landed() const { return FileManager::readTextFile(documents() + "/got.bin").value_or("<none>"); }

    FakeHttpService web{false};
    // The wrapper's delegate is a weak pointer, so the fixture has to own the recorder for reports
    // to arrive.
    std::shared_ptr<ReportRecorder> recorder = std::make_shared<ReportRecorder>();
    std::shared_ptr<CWebsiteDownloadWrapper> wrapper;
};

TEST_F(WebsiteDownload, AnHttpFileLandsByteExact) {
    std::string bytes(700000, '\0');
    // i * 7 alone would repeat every 256 bytes; i / 251 shifts the pattern as it goes on. Byte 0
    // is 0, while byte 256 is 1792 + 1, which leaves 1 in a char. A block lost, doubled or swapped
    // therefore changes the comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    web.route("/files/a.bin", [&](const FakeHttpService::Request&) { return fileAnswer(bytes); });
    auto t = task(web.baseURL() + "/files/a.bin");
    runToEnd(t);
    EXPECT_EQ(recorder->reports, (Reports{"started", "finished"}));
    EXPECT_EQ(landed(), bytes);
    EXPECT_TRUE(t->checkTaskStatu(CTaskObject::kStatuFinished));
    // The task was made without a size, so this one was filled in during the download.
    EXPECT_EQ(t->totalSize(), bytes.size());
    EXPECT_TRUE(wrapper->taskArr().empty());
    EXPECT_EQ(FileManager::contentsOfDirectory(platform::Container::tmpPath()).value_or(std::vector<std::string>{}),
              std::vector<std::string>{});
}

// A website task saved in its task file is read back at start and run by the
// task centre through this connector, ending in the download history.
TEST_F(WebsiteDownload, ASavedTaskRunsThroughTheTaskCentre) {
    web.route("/files/a.bin", [](const FakeHttpService::Request&) { return fileAnswer("saved and fetched"); });
    // The task object is dropped after saving, so what runs below can come only from the file.
    ASSERT_TRUE(task(web.baseURL() + "/files/a.bin")->coverSaveToFile());
    auto centre = CTaskCenter::sharedTaskCenter();
    // From here on reports go to the centre, which needs them to take the finished task out of its
    // array and write the history. The recorder sees nothing in this test.
    wrapper->setDelegate(centre);
    centre->loadTaskArrayFromCfgFiles();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return centre->downloadArray().empty(); }, 60));
    EXPECT_EQ(landed(), "saved and fetched");
    auto history = centre->downloadHistoryArr();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.front()->stringFileName(), "got.bin");
    EXPECT_FALSE(FileManager::fileExistsAtPath(CTaskObject::taskCfgFolderPath() + "/" + kWebsiteDownloadWrapperGuid));
}

// A download that cannot be put in its folder has not finished: it fails
// with 501 and its bytes stay in the task's cache file.
TEST_F(WebsiteDownload, ADownloadThatCannotBePutInItsFolderFails) {
    web.route("/files/a.bin", [](const FakeHttpService::Request&) { return fileAnswer("the bytes"); });
    auto t = task(web.baseURL() + "/files/a.bin");
    // This folder is never made, so the bytes arrive in full and only the last step, putting them
    // in place, can fail.
    t->setLocalFilePath(documents() + "/no such folder");
    runToEnd(t);
    EXPECT_EQ(recorder->reports, (Reports{"started", "failed"}));
    EXPECT_EQ(t->errorCode(), TaskErrorCode::kDownloadFailed);
    EXPECT_EQ(FileManager::readTextFile(t->stringTaskCachePath()), "the bytes");
}

// Whatever the server sends that is not a whole, successful file fails the
// task with 501 and leaves no file behind.
TEST_F(WebsiteDownload, AnswersThatAreNoFileFailWith501) {
    struct Case {
        const char* what;
        std::function<void(FakeHttpService&)> serve;
    };
    // The error pages have bodies that could be saved as files, so the status has to decide. The
    // empty body comes with status 200 and fails all the same. The redirects lead to schemes the
    // session must not follow from a web address, even though it can fetch FTP when the task
    // itself asks for it.
    const Case cases[] = {
        {"a 404 page", [](FakeHttpService& s) { s.route("/f", [](const auto&) { return fileAnswer("<h1>gone</h1>", 404); }); }},
        {"a 500 page", [](FakeHttpService& s) { s.route("/f", [](const auto&) { return fileAnswer("oops", 500); }); }},
        {"an empty body", [](FakeHttpService& s) { s.route("/f", [](const auto&) { return fileAnswer(""); }); }},
        {"a body cut short",
         [](FakeHttpService& s) {
             s.route("/f", [](const auto&) { return fileAnswer(std::string(100000, 'c')); });
             FakeHttpService::Cue cut;
             // The route still offers 100000 bytes; the cue drops the body, so a successful status
             // alone is not enough.
             cut.dropBody = true;
             s.cueNext("/f", cut);
         }},
        {"a redirect to a local file",
         [](FakeHttpService& s) {
             s.route("/f", [](const auto&) {
                 FakeHttpService::Response r;
                 r.status = 302;
                 r.headers.emplace_back("Location", "file:///etc/hostname");
                 return r;
             });
         }},
        {"a redirect to an ftp address",
         [](FakeHttpService& s) {
             s.route("/f", [](const auto&) {
                 FakeHttpService::Response r;
                 r.status = 301;
                 r.headers.emplace_back("Location", "ftp://127.0.0.1:1/pub/x");
                 return r;
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->reports.clear();
        // Sets the answer for the same path again in every round, so it has to come before the
        // start.
        c.serve(web);
        auto t = task(web.baseURL() + "/f");
        runToEnd(t);
        EXPECT_EQ(recorder->reports, (Reports{"started", "failed"}));
        EXPECT_EQ(t->errorCode(), TaskErrorCode::kDownloadFailed);
        EXPECT_FALSE(FileManager::fileExistsAtPath(documents() + "/got.bin"));
        EXPECT_TRUE(wrapper->taskArr().empty());
    }
}

// A stored URL never makes either road read a local file or another scheme.
TEST_F(WebsiteDownload, AddressesOfOtherSchemesAreNeverRead) {
    for (bool ftp : {false, true}) {
        // Covers a local file with and without a scheme, a scheme neither road handles, and an
        // HTTP address without a host.
        for (const char* url : {"file:///etc/hostname", "/etc/hostname", "gopher://127.0.0.1/x", "http://"}) {
            SCOPED_TRACE(std::string(url) + (ftp ? " (FTP reader)" : " (session)"));
            recorder->reports.clear();
            auto t = task(url, ftp);
            // These addresses are not empty, so the start is accepted and the failure comes as a
            // report. An empty or missing address, in the next test, is refused at the start
            // instead.
            runToEnd(t);
            EXPECT_EQ(recorder->reports, (Reports{"started", "failed"}));
            EXPECT_EQ(t->errorCode(), TaskErrorCode::kDownloadFailed);
            EXPECT_FALSE(FileManager::fileExistsAtPath(documents() + "/got.bin"));
        }
    }
}

TEST_F(WebsiteDownload, ATaskWithoutURLIsRefusedWithoutReport) {
    for (std::optional<std::string> url : {std::optional<std::string>(), std::optional<std::string>("")}) {
        auto t = task("");
        // Replaces the address given to the helper, which takes only a string and so cannot leave
        // it unset.
        t->setDownloadURL(url);
        EXPECT_FALSE(t->startTask());
        EXPECT_TRUE(t->checkTaskStatu(CTaskObject::kStatuWaiting));
    }
    // Runs the loop for 0.3 s, so a report that came late despite the refusal would be seen.
    platform::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_TRUE(recorder->reports.empty());
    EXPECT_TRUE(wrapper->taskArr().empty());
}

// Cancelled while the server holds the answer back (the web server its
// answer, the FTP server its reply to RETR): one cancelled report, nothing
// more when the answer comes after all.
TEST_F(WebsiteDownload, CancelIsReportedOnce) {
    web.route("/slow", [](const auto&) { return fileAnswer("late bytes"); });
    quilltest::FakeFtpServer ftp;
    // The FTP server and its stall are set up once for both rounds; the web server's cue is used
    // up by a request and is set anew in the loop.
    QUILL_START_SERVER(ftp);
    ftp.setFile("slow.bin", "late bytes");
    ftp.stallOn("RETR");
    for (bool ftpReader : {false, true}) {
        SCOPED_TRACE(ftpReader ? "FTP reader" : "session");
        recorder->reports.clear();
        FakeHttpService::Cue stall;
        stall.stall = true;
        web.cueNext("/slow", stall);
        auto t = task(ftpReader ? ftp.url("slow.bin") : web.baseURL() + "/slow", ftpReader);
        ASSERT_TRUE(t->startTask());
        // Waits until the server in question has the request. A cancel before that would test a
        // transfer that had not yet reached the held answer.
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return ftpReader ? ftp.received("RETR") : web.stalledCount() == 1; }, 60));
        EXPECT_TRUE(t->cancelTask());
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return ended(); }, 60));
        // Both servers are released whichever road is tested, so that the late answer really comes
        // before the reports are compared.
        web.releaseStalls();
        ftp.release();
        platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
        platform::RunLoop::main().runUntil([] { return false; }, 0.3);
        EXPECT_EQ(recorder->reports, (Reports{"started", "canceled"}));
        EXPECT_TRUE(t->checkTaskStatu(CTaskObject::kStatuStopped));
        EXPECT_FALSE(FileManager::fileExistsAtPath(documents() + "/got.bin"));
        EXPECT_TRUE(wrapper->taskArr().empty());
    }
}

// ---- FTP

TEST_F(WebsiteDownload, AnFtpFileLandsByteExactWithTheURLsAccount) {
    std::string bytes(300000, '\0');
    // 253 does not divide the usual block sizes, so a block that went astray would show: byte 256
    // is 3 where byte 0 is 0.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 253);
    quilltest::VsftpdServer::Options options;
    options.homeFiles = {{"pub/tool.tgz", bytes}};
    quilltest::VsftpdServer server(options);
    QUILL_START_SERVER(server);
    // User and password travel inside the address, and both roads have to take them from there to
    // log in.
    const std::string url = "ftp://" + server.user() + ":" + server.password() + "@127.0.0.1:" +
                            std::to_string(server.port()) + "/pub/tool.tgz";
    for (bool ftpReader : {true, false}) {
        SCOPED_TRACE(ftpReader ? "FTP reader" : "session");
        recorder->reports.clear();
        recorder->progressCount = 0;
        // Removes the file of the first round; otherwise landed() could read that one and the
        // second round would prove nothing.
        FileManager::removeItem(documents() + "/got.bin");
        auto t = task(url, ftpReader);
        // Bytes an earlier run left in the cache are not continued.
        ASSERT_TRUE(FileManager::writeAtomically(t->stringTaskCachePath(), "left by an earlier run"));
        runToEnd(t);
        EXPECT_EQ(recorder->reports, (Reports{"started", "finished"}));
        EXPECT_EQ(landed(), bytes);
        EXPECT_GT(recorder->progressCount, 0);
        EXPECT_EQ(t->totalSize(), bytes.size());
    }
}

// The data connection ends before the size the server announced: a
// failure, not a download left running or a short file reported finished.
TEST_F(WebsiteDownload, AnFtpDownloadCutShortFails) {
    struct Case {
        const char* what;
        std::function<void(quilltest::FakeFtpServer&)> script;
    };
    // In the first case the server announces 200000 bytes, sends all 100000 it has and ends with a
    // good reply, so only comparing sizes reveals the loss. In the second the data connection
    // breaks after 40000 of 100000 bytes.
    const Case cases[] = {
        {"data closed early after a complete reply",
         [](quilltest::FakeFtpServer& s) { s.setReply("SIZE", "213 200000"); }},
        {"data connection dropped", [](quilltest::FakeFtpServer& s) {
             quilltest::FakeFtpServer::DataPlan plan;
             plan.dropAfter = 40000;
             s.setDataPlan(plan);
         }},
    };
    for (bool ftpReader : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (ftpReader ? " (FTP reader)" : " (session)"));
            // A new server per case keeps the scripted SIZE reply and the data plan from reaching
            // the next one.
            quilltest::FakeFtpServer server;
            QUILL_START_SERVER(server);
            server.setFile("big.bin", std::string(100000, 'b'));
            c.script(server);
            recorder->reports.clear();
            auto t = task(server.url("big.bin"), ftpReader);
            runToEnd(t);
            EXPECT_EQ(recorder->reports, (Reports{"started", "failed"}));
            EXPECT_EQ(t->errorCode(), TaskErrorCode::kDownloadFailed);
            EXPECT_FALSE(FileManager::fileExistsAtPath(documents() + "/got.bin"));
        }
    }
}

}  // namespace
