/*
 * Runs FTPS uploads and downloads against a vsftpd server started by the test and compares the
 * bytes on both sides. The fixture starts the server, builds host records and tasks, and starts a
 * task while a recording delegate collects its reports; the main loop is pumped until a final
 * report arrives. One test instead calls the transfer operation directly, to read its outcome and
 * count the SIZE commands in the server's log. A test has to call serve() before host(), since the
 * record is made from the running server. The cases cover explicit and implicit TLS, chains of
 * tasks, refused connections, interruption with a later resume, and TLS 1.3.
 */
#include "FtpTestSupport.h"
#include "FtpsTestSupport.h"
#include "support/ServerProcess.h"
#include "support/TestContainer.h"
#include "support/VsftpdServer.h"

#include "platform/services/FileManager.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/TextUtils.h"
#include "transfer/CFTPSProgressConfig.h"
#include "transfer/CFTPSWrapper.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace ftpstest;
using quilltest::VsftpdServer;

using quilltest::randomBytes;

// A file that can't be read gives an empty string, so a missing file fails a comparison with
// non-empty bytes but looks the same as an empty file.
std::string ftpsProgressReadFile(const std::string& path) {
    auto bytes = platform::FileManager::readFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Stands in for the task centre: records the reports, and can post the
// background time-out notification once enough bytes have arrived.
class FtpsRecordingCentre : public CWrapperObjectDelegate {
public:
    void taskDidStarted(const std::shared_ptr<CTaskObject>& t) override { add("started", t); }
    // Progress is left out of kinds, so the expected sequences hold only starts and ends. With
    // exitAfter at 256 KiB, the first report of 262144 bytes or more posts the notification. The
    // flag is set before posting and isn't cleared here, so one centre posts at most once, even
    // over several runs.
    void taskDidUpdateProgress(const std::shared_ptr<CTaskObject>& t) override {
        if (exitAfter && t->currentSize() >= *exitAfter && !exitPosted) {
            exitPosted = true;
            exitAtSize = t->currentSize();
            platform::NotificationCenter::defaultCenter().postNotificationName(CFTPSConfig::kExitNotificationName);
        }
    }
    // A finished task that has a successor is recorded as "part", which ended() does not count.
    // Without that distinction the main loop would stop after the first file of a chain.
    void taskDidFinished(const std::shared_ptr<CTaskObject>& t) override {
        auto ftp = std::dynamic_pointer_cast<CFTPTask>(t);
        add(ftp && ftp->nextTask() ? "part" : "finished", t);
    }
    void taskDidFailed(const std::shared_ptr<CTaskObject>& t) override { add("failed", t); }
    void taskDidCanceled(const std::shared_ptr<CTaskObject>& t) override { add("canceled", t); }

    // Searches the whole list, so the answer stays true once a final report has come. That is why
    // run() has to clear the list before it starts a task again.
    bool ended() const {
        for (const auto& k : kinds)
            if (k == "finished" || k == "failed" || k == "canceled") return true;
        return false;
    }

    std::vector<std::string> kinds;
    // Error code of the latest recorded report, overwritten by each start, part or end; progress
    // leaves it alone.
    uint64_t lastCode = 0;
    // Number of received bytes at which the exit notification is posted; while it is empty nothing
    // is posted.
    std::optional<uint64_t> exitAfter;
    bool exitPosted = false;
    // Size the task had reported when the notification went out, used as the lower bound for the
    // cache file.
    uint64_t exitAtSize = 0;

private:
    void add(const std::string& kind, const std::shared_ptr<CTaskObject>& t) {
        kinds.push_back(kind);
        lastCode = t->errorCode();
    }
};

// Holds what one test needs: its server, its recording centre and the download folder. The wrapper
// is the shared one, so run() sets this test's centre as its delegate each time.
class CFTPSProgressConfigTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        wrapper_ = CFTPSWrapper::shareFTPSWrapper();
        // Other tests in this process may have put a fake connector in its place.
        CWrapperObject::installConnector(CTaskObject::kModeFTPS, wrapper_);
        target_ = platform::TextUtils::pathByAppendingComponent(documents(), "in");
        platform::FileManager::createDirectory(target_);
    }

    // The options must be complete before the server object is built from them. TLS is made
    // compulsory only for Explicit. The last step matches the client's mode to the server:
    // implicit for Implicit, explicit for the other two.
    VsftpdServer& serve(VsftpdServer::Tls tls, std::map<std::string, std::string> files = {}, bool tls13 = false,
                        long maxRate = 0) {
        VsftpdServer::Options options;
        options.maxRate = maxRate;
        options.allowTls13 = tls13;
        options.tls = tls;
        options.requireTls = tls == VsftpdServer::Tls::Explicit;
        options.homeFiles = std::move(files);
        server_ = std::make_unique<VsftpdServer>(options);
        setImplicit(tls == VsftpdServer::Tls::Implicit);
        return *server_;
    }
    // The server's record, its certificate accepted earlier unless told not.
    std::shared_ptr<CFTPSHost> host(bool trusted = true) {
        // Dereferences server_, so serve() must have run. Trust takes both the flag and the stored
        // certificate; with trusted false neither is set here, which is what the refusal cases
        // rely on.
        auto h = makeFtpsHost("127.0.0.1", *server_);
        if (trusted) {
            h->setIsTrustHost(true);
            h->setTrustedCertificate(bytesOf(server_->certificateDer()));
        }
        return h;
    }
    // Adds the FTPS bit to the mode, so callers pass only the direction and any extra flags. The
    // file has the same name on both sides, and both paths are folders.
    std::shared_ptr<CFTPSTask> makeTask(uint64_t direction, const std::shared_ptr<CFTPSHost>& h,
                                        const std::string& remotePath, const std::string& name,
                                        const std::string& localPath) {
        auto t = std::make_shared<CFTPSTask>();
        t->setTaskMode(direction | CTaskObject::kModeFTPS);
        t->setHostObject(h);
        t->setRemoteFilePath(remotePath);
        t->setRemoteFileName(name);
        t->setLocalFilePath(localPath);
        t->setLocalFileName(name);
        return t;
    }
    // Links one task per name in the given order and returns the first; an empty list gives null.
    // Each part carries the chain flag as well as the direction. The remote folder is fixed at /c,
    // so upload tests change it on each part afterwards.
    std::shared_ptr<CFTPSTask> chain(uint64_t direction, const std::shared_ptr<CFTPSHost>& h,
                                     const std::vector<std::string>& names, const std::string& localPath) {
        std::shared_ptr<CFTPSTask> head, last;
        for (const auto& n : names) {
            auto t = makeTask(direction | CTaskObject::kModeChainPart, h, "/c", n, localPath);
            if (!head) head = t;
            else last->setNextTask(t);
            last = t;
        }
        return head;
    }
    // Starts (or resumes) the task as the task centre would and runs the main
    // loop until its run has ended.
    bool run(const std::shared_ptr<CFTPSTask>& task, bool resume = false) {
        // An end report left over from an earlier run would make ended() true at once.
        centre_->kinds.clear();
        if (resume) {
            // Resuming adds a step before the start and doesn't replace it: startTask() follows in
            // both cases.
            EXPECT_TRUE(task->resumeTask());
        }
        EXPECT_TRUE(task->startTask());
        // Must be in place before the main loop is pumped below, so that the reports delivered
        // there reach this test's centre.
        wrapper_->setDelegate(centre_);
        // False means that no final report came within the limit, which lets the caller's assert
        // stop the test instead of hanging.
        const bool ended = platform::RunLoop::main().runUntil([&] { return centre_->ended(); }, 120);
        // The final report can arrive while the task's thread is still winding down. Waiting for
        // it lets the caller read the files and the task, or start the task again, without racing
        // that thread.
        ftptest::waitForThread(task->taskThread());
        return ended;
    }

    std::shared_ptr<CFTPSWrapper> wrapper_;
    std::shared_ptr<FtpsRecordingCentre> centre_ = std::make_shared<FtpsRecordingCentre>();
    std::unique_ptr<VsftpdServer> server_;
    std::string target_;
};

struct ModeCase {
    VsftpdServer::Tls tls;
    bool chained;
    // GoogleTest finds this by argument-dependent lookup and prints, for example, "implicit
    // chained" for a failing case instead of the raw bytes of the struct.
    friend void PrintTo(const ModeCase& c, std::ostream* os) {
        *os << (c.tls == VsftpdServer::Tls::Implicit ? "implicit" : "explicit") << (c.chained ? " chained" : "");
    }
};

class CFTPSTransferModeTest : public CFTPSProgressConfigTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CFTPSTransferModeTest, DownloadsAndUploadsByteForByte) {
    const auto c = GetParam();
    const std::vector<std::string> files = c.chained ? std::vector<std::string>{"a.bin", "b.bin", "c.bin"}
                                                     : std::vector<std::string>{"a.bin"};
    std::map<std::string, std::string> remote, local;
    // Each file gets its own length and seed, so swapped or cut files can't match. The third
    // remote file, for i = 2, has 307200 + 15554 = 322754 bytes from seed 3, and the third local
    // one 204800 + 11110 = 215910 bytes from seed 13. As the two sets differ, an upload can't pass
    // by sending back what was downloaded.
    for (size_t i = 0; i < files.size(); ++i) {
        remote["c/" + files[i]] = randomBytes(300 * 1024 + i * 7777, static_cast<unsigned>(i + 1));
        local[files[i]] = randomBytes(200 * 1024 + i * 5555, static_cast<unsigned>(i + 11));
    }
    QUILL_START_SERVER(serve(c.tls, remote));
    auto h = host();

    auto down = c.chained ? chain(CTaskObject::kModeDownload, h, files, target_)
                          : makeTask(CTaskObject::kModeDownload, h, "/c", files[0], target_);
    ASSERT_TRUE(run(down));
    EXPECT_EQ(centre_->kinds.back(), "finished") << centre_->lastCode << server_->log();
    for (const auto& f : files) EXPECT_EQ(ftpsProgressReadFile(target_ + "/" + f), remote["c/" + f]) << f;

    // Uploads go into another folder of the server.
    const std::string source = platform::TextUtils::pathByAppendingComponent(documents(), "out");
    platform::FileManager::createDirectory(source);
    for (const auto& [name, bytes] : local) ASSERT_TRUE(platform::FileManager::writeAtomically(source + "/" + name, bytes));
    // The placeholder is there so that the folder up exists on the server before the first upload.
    ASSERT_TRUE(server_->writeHomeFile("up/.keep", ""));
    auto up = c.chained ? chain(CTaskObject::kModeUpload, h, files, source)
                        : makeTask(CTaskObject::kModeUpload, h, "/c", files[0], source);
    // Both builders set /c, and each part has its own remote path, so the whole chain has to be
    // walked. For a single task the loop runs once.
    for (auto t = up; t; t = std::dynamic_pointer_cast<CFTPSTask>(t->nextTask())) t->setRemoteFilePath("/up");
    ASSERT_TRUE(run(up));
    EXPECT_EQ(centre_->kinds.back(), "finished") << centre_->lastCode << server_->log();
    for (const auto& f : files) EXPECT_EQ(server_->readHomeFile("up/" + f), local[f]) << f;
    if (c.chained) {
        // Each part reports its own start and end, strictly one after the other, and only the last
        // counts as finished. The list covers the upload alone, since run() cleared the download's
        // reports.
        EXPECT_EQ(centre_->kinds, (std::vector<std::string>{"started", "part", "started", "part", "started", "finished"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CFTPSTransferModeTest,
                         ::testing::Values(ModeCase{VsftpdServer::Tls::Explicit, false},
                                           ModeCase{VsftpdServer::Tls::Implicit, false},
                                           ModeCase{VsftpdServer::Tls::Explicit, true},
                                           ModeCase{VsftpdServer::Tls::Implicit, true}));

// Transfers never ask about a certificate: one that is neither verified nor
// stored fails them, as does a server without TLS.
struct FtpsRefusalCase {
    const char* name;
    VsftpdServer::Tls tls;
    uint64_t direction;
    // Code the failed report must carry: 501 in the download rows and 502 in the upload row.
    uint64_t code;
    friend void PrintTo(const FtpsRefusalCase& c, std::ostream* os) { *os << c.name; }
};

class CFTPSTransferRefusalTest : public CFTPSProgressConfigTest, public ::testing::WithParamInterface<FtpsRefusalCase> {};

TEST_P(CFTPSTransferRefusalTest, FailsWithoutSendingTheFile) {
    const auto c = GetParam();
    QUILL_START_SERVER(serve(c.tls, {{"c/a.bin", "remote bytes"}}));
    // All rows use explicit mode, where the client connects in plain text and then asks for TLS. A
    // server without TLS can therefore turn the request down, which the AuthRefusedDownload row
    // needs.
    setImplicit(false);
    const std::string source = platform::TextUtils::pathByAppendingComponent(documents(), "out");
    platform::FileManager::createDirectory(source);
    ASSERT_TRUE(platform::FileManager::writeAtomically(source + "/b.bin", std::string("local bytes")));
    // Leaves the record without trust flag and certificate, so nothing stored can vouch for the
    // server.
    auto h = host(false);
    auto task = c.direction == CTaskObject::kModeDownload
                    ? makeTask(c.direction, h, "/c", "a.bin", target_)
                    : makeTask(c.direction, h, "/c", "b.bin", source);
    ASSERT_TRUE(run(task));
    EXPECT_EQ(centre_->kinds, (std::vector<std::string>{"started", "failed"}));
    EXPECT_EQ(centre_->lastCode, c.code);
    // The first check guards the download rows and the second the upload row; neither target may
    // be created by a refused transfer.
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(target_ + "/a.bin"));
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(server_->homeFilePath("c/b.bin")));
    // A refused transfer must not mark the host as trusted or keep the certificate it was shown,
    // or the next attempt would succeed without the user having agreed.
    EXPECT_FALSE(h->isTrustHost());
    EXPECT_FALSE(h->trustedCertificate());
    // The log puts commands in quotes, so the opening quote ties the search to a command and not
    // to other text. The refusal has to come before the log-in starts.
    EXPECT_EQ(server_->log().find("\"USER"), std::string::npos) << "log-in sent in plain text\n" << server_->log();
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, CFTPSTransferRefusalTest,
    ::testing::Values(FtpsRefusalCase{"UntrustedDownload", VsftpdServer::Tls::Explicit, CTaskObject::kModeDownload, 501},
                      FtpsRefusalCase{"UntrustedUpload", VsftpdServer::Tls::Explicit, CTaskObject::kModeUpload, 502},
                      FtpsRefusalCase{"AuthRefusedDownload", VsftpdServer::Tls::None, CTaskObject::kModeDownload, 501}));

TEST_F(CFTPSProgressConfigTest, TheExitNotificationFailsADownloadThatResumesLater) {
    const std::string bytes = randomBytes(3 * 1024 * 1024, 5);
    // Slow enough that the notification lands long before the end.
    QUILL_START_SERVER(serve(VsftpdServer::Tls::Explicit, {{"c/big.bin", bytes}}, false, 3 * 1024 * 1024));
    auto task = makeTask(CTaskObject::kModeDownload, host(), "/c", "big.bin", target_);
    // 256 KiB is a twelfth of the 3 MiB file, so most of it is still to come when the notification
    // is posted.
    centre_->exitAfter = 256 * 1024;
    ASSERT_TRUE(run(task));
    ASSERT_TRUE(centre_->exitPosted);
    EXPECT_EQ(centre_->kinds, (std::vector<std::string>{"started", "failed"}));
    EXPECT_EQ(centre_->lastCode, 501u);

    // The cache file keeps what arrived, and only that.
    const std::string cached = ftpsProgressReadFile(task->stringTaskCachePath());
    // More bytes may arrive between the post and the actual stop, so the cache may be larger than
    // the recorded size but not smaller. It must also be a true prefix of the file, because a
    // resume appends to it.
    EXPECT_GE(cached.size(), centre_->exitAtSize);
    EXPECT_LT(cached.size(), bytes.size());
    EXPECT_EQ(cached, bytes.substr(0, cached.size()));
    // The file may appear under its final name only once it is whole.
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(target_ + "/big.bin"));

    // A later run (a new operation, not ended by the old notification)
    // continues from the cache's size.
    centre_->exitAfter.reset();
    // The same task object is used again, so it leads back to the same cache file. Comparing the
    // whole result below would show a gap or an overlap at the point where the two runs meet.
    ASSERT_TRUE(run(task, true));
    EXPECT_EQ(centre_->kinds.back(), "finished") << centre_->lastCode << server_->log();
    EXPECT_EQ(ftpsProgressReadFile(target_ + "/big.bin"), bytes);
}

// Several buffers' worth, byte for byte: a download whose size the task
// knows goes without libcurl's SIZE question; one without a known size and
// a resumed one (from a cache file of half the file) still ask it; uploads.
TEST_F(CFTPSProgressConfigTest, TenMebibytesArriveWholeWithoutASizeQuestionWhenTheSizeIsKnown) {
    const std::string bytes = randomBytes(10 * 1024 * 1024, 8);
    QUILL_START_SERVER(serve(VsftpdServer::Tls::Explicit, {{"c/f.bin", bytes}, {"up/.keep", ""}}));
    // The upload source has a name of its own, so removing f.bin before each row doesn't touch it.
    platform::FileManager::writeAtomically(target_ + "/u.bin", bytes);

    struct Case {
        const char* name;
        uint64_t mode;
        bool sizeKnown;
        size_t cached;  // bytes already in the cache file of a resumed download
        // A resumed download quotes one before the data connection opens,
        // and libcurl asks its own, without which it would send no REST.
        size_t sizeQuestions;
    };
    // The resumed row starts from 10485760 / 2 + 3 = 5242883 cached bytes. The odd offset lies on
    // no even block boundary, so a resume that rounded its position would spoil the comparison.
    const Case cases[] = {
        {"download, size known", CTaskObject::kModeDownload, true, 0, 0},
        {"resumed download, size known", CTaskObject::kModeDownload | CTaskObject::kModeResume, true,
         bytes.size() / 2 + 3, 2},
        {"download, size unknown", CTaskObject::kModeDownload, false, 0, 1},
        {"upload", CTaskObject::kModeUpload, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool down = (c.mode & CTaskObject::kModeDownload) != 0;
        // Clears the result of the row before; otherwise a download that wrote nothing could pass
        // on the old file.
        platform::FileManager::removeItem(target_ + "/f.bin");
        auto task = down ? makeTask(c.mode, host(), "/c", "f.bin", target_)
                         : makeTask(c.mode, host(), "/up", "u.bin", target_);
        if (c.sizeKnown && down) task->setTotalSize(bytes.size());
        // The task supplies the cache path, so this can come only after the task is built, and it
        // must come before the download reads the cache's size.
        if (c.cached) platform::FileManager::writeAtomically(task->stringTaskCachePath(), bytes.substr(0, c.cached));
        // No wrapper drives this task, so the test sets the running state and the server's address
        // itself before calling the operation.
        task->setTaskStatu(CTaskObject::kStatuRunning);
        auto op = std::make_shared<CFTPSProgressConfig>();
        op->setFtpTask(task);
        op->setHostIPAddress("127.0.0.1");
        // The server's log keeps growing over all rows. Remembering its length here lets the count
        // below see only what this row added.
        const size_t logBefore = server_->log().size();
        // These calls return the outcome directly, so neither the main loop nor the recording
        // centre is involved. The mode bits choose the method, and the resume bit is looked at
        // only for downloads.
        const TransferOutcome answer = !down                                     ? op->ftpsUpload()
                                       : (c.mode & CTaskObject::kModeResume) != 0 ? op->ftpsResumeDownload()
                                                                                  : op->ftpsDownload();
        ASSERT_EQ(answer, TransferOutcome::done) << task->errorCode() << server_->log();
        EXPECT_EQ(down ? ftpsProgressReadFile(target_ + "/f.bin") : server_->readHomeFile("up/u.bin"), bytes);
        if (down) {
            EXPECT_EQ(task->currentSize(), bytes.size());
            const std::string log = server_->log().substr(logBefore);
            size_t questions = 0;
            // Searching for the whole quoted command keeps other log text from being counted. Each
            // search starts one character after the last hit, so it moves forward and ends at
            // npos.
            for (size_t at = log.find("\"SIZE f.bin\""); at != std::string::npos; at = log.find("\"SIZE f.bin\"", at + 1))
                ++questions;
            EXPECT_EQ(questions, c.sizeQuestions) << log;
        }
    }
}

// Under TLS 1.3 the server sends session tickets on every data connection;
// an uploading client that never reads them used to close with a reset that
// made the server lose the end of the upload.
TEST_F(CFTPSProgressConfigTest, UploadsArriveWholeUnderTls13) {
    // The third argument allows TLS 1.3, which is off by default in serve().
    QUILL_START_SERVER(serve(VsftpdServer::Tls::Explicit, {{"up/.keep", ""}}, true));
    std::vector<std::string> files;
    std::map<std::string, std::string> local;
    const std::string source = platform::TextUtils::pathByAppendingComponent(documents(), "out");
    platform::FileManager::createDirectory(source);
    // Twelve files mean twelve uploads in one chain, each with an end that could be lost. Their
    // lengths run from 262144 to 262144 + 11 * 4099 = 307233 bytes, with seeds 40 to 51, so a
    // mixed-up file shows as well as a shortened one.
    for (int i = 0; i < 12; ++i) {
        files.push_back("f" + std::to_string(i) + ".bin");
        local[files.back()] = randomBytes(256 * 1024 + static_cast<size_t>(i) * 4099, static_cast<unsigned>(40 + i));
        ASSERT_TRUE(platform::FileManager::writeAtomically(source + "/" + files.back(), local[files.back()]));
    }
    auto up = chain(CTaskObject::kModeUpload, host(), files, source);
    for (auto t = up; t; t = std::dynamic_pointer_cast<CFTPSTask>(t->nextTask())) t->setRemoteFilePath("/up");
    ASSERT_TRUE(run(up));
    EXPECT_EQ(centre_->kinds.back(), "finished") << centre_->lastCode << server_->log();
    // Compares the server's copies in full, since a finished report alone would not show that the
    // last bytes were stored.
    for (const auto& f : files) EXPECT_EQ(server_->readHomeFile("up/" + f), local[f]) << f;
}

}  // namespace
