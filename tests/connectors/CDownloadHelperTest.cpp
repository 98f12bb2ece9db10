// The resumable HTTP downloader against the in-process web server, with a
// file route that honours Range requests and one that ignores them.
#include "FakeHttpService.h"
#include "TestContainer.h"
#include "connectors/Website/CDownloadHelper.h"
#include "platform/services/FileManager.h"
#include "platform/services/HttpCall.h"
#include "platform/services/RunLoop.h"

#include <gtest/gtest.h>

namespace {

using platform::FileManager;
using quilltest::FakeHttpService;

// Keeps what the downloader reports so a test can check it afterwards. The finishes are counted
// and the failures listed, so a second final report shows up as well as a missing one.
class Recorder : public CDownloadHelperDelegate {
public:
    void downloadHelperDataDownloadFailed(const std::shared_ptr<CDownloadHelper>&, const std::string& message) override {
        failures.push_back(message);
    }
    void downloadHelperUpdate(const std::shared_ptr<CDownloadHelper>& helper) override {
        ++updates;
        lastBytesRead = helper->bytesRead();
    }
    void downloadHelperDataDownloadFinished(const std::shared_ptr<CDownloadHelper>&) override { ++finished; }
    bool ended() const { return finished > 0 || !failures.empty(); }
    std::vector<std::string> failures;
    int updates = 0;
    int finished = 0;
    int64_t lastBytesRead = -1;
};

// "bytes=N-" as N.
std::optional<size_t> rangeStart(const std::string& header) {
    // A missing header arrives as an empty string and fails the prefix test, so back() is never
    // called on it. For "bytes=1000-", 11 characters long, the digits are the 11 - 7 = 4
    // characters from position 6. A range with an end, such as "bytes=5-9", gives none.
    if (header.rfind("bytes=", 0) != 0 || header.back() != '-') return std::nullopt;
    return static_cast<size_t>(std::stoull(header.substr(6, header.size() - 7)));
}

class CDownloadHelperTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        target = documents() + "/part.bin";
        // Since i * 13 modulo 26 is 0 for even i and 13 for odd i, the file alternates 'a' and
        // 'n'. A piece written one byte off therefore differs from the expected content at every
        // position.
        for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>('a' + (i * 13) % 26);
        ASSERT_TRUE(web.start()) << web.error();
        // Honours a Range from where it starts; `shiftRange` answers one byte
        // too early, as a confused server would.
        web.route("/ranged", [this](const FakeHttpService::Request& request) {
            FakeHttpService::Response response;
            response.contentType = "application/octet-stream";
            auto start = rangeStart(request.header("range"));
            if (!start) {
                response.body = file;
                return response;
            }
            // A resume at 1000 is answered from 999 when shifted, so the shift needs a start of at
            // least 1.
            const size_t from = *start - (shiftRange ? 1 : 0);
            response.status = 206;
            response.body = file.substr(from);
            // Names the range really sent, for example "bytes 1000-4999/5000", so a shifted answer
            // can be told from a right one by this header.
            response.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                               std::to_string(file.size() - 1) + "/" +
                                                               std::to_string(file.size()));
            return response;
        });
        // Never looks at the Range header, so a resume gets the full 5000 bytes too.
        web.route("/whole", [this](const FakeHttpService::Request&) {
            FakeHttpService::Response response;
            response.contentType = "application/octet-stream";
            response.body = file;
            return response;
        });
        helper = CDownloadHelper::initWithTarget(recorder);
        helper->setTargetPath(target);
    }
    // The order matters: cancel, wait for the HTTP calls to end, then drain the loop. A callback
    // still queued after the base class has torn down would run against a container that is gone.
    void TearDown() override {
        helper->cancel();
        platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
        platform::RunLoop::main().runUntilIdle();
        TestContainer::TearDown();
    }
    void runToEnd() {
        // A failed assertion here leaves only this helper; the calling test goes on with its own
        // checks.
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return recorder->ended(); }, 60));
        // The condition is never true, so this runs the loop for the full 0.2 seconds and gives a
        // stray second report time to arrive.
        platform::RunLoop::main().runUntil([] { return false; }, 0.2);
    }
    // The marker keeps a file that can't be read apart from one that is empty.
    std::string written() const { return FileManager::readTextFile(target).value_or("<none>"); }

    std::string file = std::string(5000, '\0');
    bool shiftRange = false;
    FakeHttpService web{false};
    std::string target;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<CDownloadHelper> helper;
};

TEST_F(CDownloadHelperTest, APlainDownloadLandsByteExact) {
    // Whatever the file held before is replaced by the answer.
    ASSERT_TRUE(FileManager::writeAtomically(target, "stale bytes of another file"));
    helper->download(web.baseURL() + "/whole");
    EXPECT_TRUE(helper->isDownloading());
    runToEnd();
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_TRUE(recorder->failures.empty());
    EXPECT_GT(recorder->updates, 0);
    EXPECT_EQ(written(), file);
    EXPECT_EQ(helper->bytesRead(), 5000);
    EXPECT_EQ(helper->expectedLength(), 5000);
    EXPECT_FALSE(helper->isResume());
    // A plain download must not ask for a range, even though the target already holds bytes.
    EXPECT_EQ(web.requestsTo("/whole").at(0).header("range"), "");
    // Still downloading until the owner cancels.
    EXPECT_TRUE(helper->isDownloading());
    helper->cancel();
    EXPECT_FALSE(helper->isDownloading());
    EXPECT_EQ(helper->urlString(), std::nullopt);
}

// The part already present is continued from where it ends; a server that
// ignores the range sends the whole file, which starts the file over.
TEST_F(CDownloadHelperTest, AResumeContinuesOrStartsOver) {
    for (const char* path : {"/ranged", "/whole"}) {
        SCOPED_TRACE(path);
        // A fresh recorder is needed for each path, as the old one has already ended and runToEnd
        // would return without waiting for the new transfer.
        recorder = std::make_shared<Recorder>();
        helper = CDownloadHelper::initWithTarget(recorder);
        helper->setTargetPath(target);
        ASSERT_TRUE(FileManager::writeAtomically(target, file.substr(0, 1000)));
        helper->resumeWithLength(web.baseURL() + path, 1000);
        EXPECT_TRUE(helper->isResume());
        // The bytes already present count from the start, before an answer arrives. The ranged
        // route then adds 4000 to reach 5000, while the whole route starts the count again and
        // gets to the same total.
        EXPECT_EQ(helper->bytesRead(), 1000);
        runToEnd();
        EXPECT_EQ(recorder->finished, 1);
        EXPECT_TRUE(recorder->failures.empty());
        EXPECT_EQ(web.requestsTo(path).back().header("range"), "bytes=1000-");
        EXPECT_EQ(written(), file);
        EXPECT_EQ(helper->bytesRead(), 5000);
        EXPECT_EQ(helper->expectedLength(), 5000);
        helper->cancel();
    }
}

// Nothing that is not the rest of the file is written into it.
TEST_F(CDownloadHelperTest, AnswersThatAreNotTheFileFail) {
    web.route("/gone", [](const FakeHttpService::Request&) {
        FakeHttpService::Response response;
        response.status = 404;
        response.body = "<h1>not here</h1>";
        return response;
    });
    web.route("/unsized", [this](const FakeHttpService::Request&) {
        FakeHttpService::Response response;
        response.body = file;
        // A chunked answer has no declared length, so the helper can't know when the file is
        // complete.
        response.chunked = true;
        return response;
    });
    struct Case {
        const char* what;
        std::string path;
        bool resume;
        bool shift;
        std::string message;
    };
    const Case cases[] = {
        {"a 404 page", "/gone", false, false, "Failed Connection"},
        {"a 404 page to a resume", "/gone", true, false, "Failed Connection"},
        {"a range that does not continue the file", "/ranged", true, true, "Failed Connection"},
        {"a whole file of unknown length", "/unsized", false, false, "Invalid URL [" + web.baseURL() + "/unsized]"},
    };
    // Used as the starting content in every case, and not just for resumes, so that any write to
    // the target shows.
    const std::string present = file.substr(0, 1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shiftRange = c.shift;
        recorder = std::make_shared<Recorder>();
        helper = CDownloadHelper::initWithTarget(recorder);
        helper->setTargetPath(target);
        ASSERT_TRUE(FileManager::writeAtomically(target, present));
        if (c.resume)
            helper->resumeWithLength(web.baseURL() + c.path, 1000);
        else
            helper->download(web.baseURL() + c.path);
        runToEnd();
        EXPECT_EQ(recorder->finished, 0);
        EXPECT_EQ(recorder->failures, std::vector<std::string>{c.message});
        // Holds for plain downloads as well, so an answer has to be judged before the existing
        // file is emptied or replaced.
        EXPECT_EQ(written(), present);
        EXPECT_FALSE(helper->isDownloading());
    }
}

// A disk that takes no more bytes ends the download with a failure, not
// with a finished report over a file that lacks them.
TEST_F(CDownloadHelperTest, AFullDiskFailsTheDownload) {
    // On Linux this device accepts being opened but fails writes with "no space left", which puts
    // the error in the middle of the transfer.
    helper->setTargetPath(std::string("/dev/full"));
    helper->download(web.baseURL() + "/whole");
    runToEnd();
    EXPECT_EQ(recorder->finished, 0);
    EXPECT_EQ(recorder->failures, std::vector<std::string>{"Could not write to output stream at path /dev/full"});
    EXPECT_FALSE(helper->isDownloading());
}

// The failures are checked straight after download() returns, with no turn of the run loop, so a
// bad URL has to be reported synchronously.
TEST_F(CDownloadHelperTest, URLsThatCannotBeFetchedStartNothing) {
    struct Case {
        std::optional<std::string> url;
        std::string message;
    };
    const Case cases[] = {
        {std::nullopt, "Invalid URL!"},
        {"file:///etc/hostname", "Could not create URL from string file:///etc/hostname"},
        {"ftp://127.0.0.1/x", "Could not create URL from string ftp://127.0.0.1/x"},
        {"https://user:pw-secret@", "Could not create URL from string https://"},
    };
    for (const auto& c : cases) {
        recorder->failures.clear();
        helper->download(c.url);
        EXPECT_EQ(recorder->failures, std::vector<std::string>{c.message});
        EXPECT_FALSE(helper->isDownloading());
    }
    EXPECT_EQ(platform::HttpCall::liveCount(), 0u);
    EXPECT_FALSE(FileManager::fileExistsAtPath(target));
}

}  // namespace
