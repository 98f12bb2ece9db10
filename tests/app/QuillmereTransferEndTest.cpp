// The executable ending, or its background time running out, while an FTP,
// FTPS or SFTP download runs against a real server: it must end in time with
// status 0, leave the task failed and stopped with its partial file, and a
// later resume must complete the file byte for byte.
#include "QuillmereChild.h"
#include "TestContainer.h"
#include "TransferService.h"
#include "support/LoopbackSocket.h"
#include "support/ServerProcess.h"
#include "support/SshdServer.h"
#include "support/VsftpdServer.h"

#include "platform/services/FileManager.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CFTPSTask.h"
#include "transfer/CFTPTask.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CSFTPTask.h"
#include "transfer/CTaskObject.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

using quilltest::SshdServer;
using quilltest::VsftpdServer;
using Clock = std::chrono::steady_clock;

// The servers send at this rate, so a download is still running when the test
// ends the application, whatever the speed of the machine.
constexpr uint64_t kRate = 1024 * 1024;
// At 1 MiB per second the 3 MiB take about three seconds, while the 64 KiB of kEndAfter arrive in
// about a sixteenth of a second. This leaves most of the transfer still to come when the ending is
// requested.
constexpr size_t kFileSize = 3 * 1024 * 1024;
// How much must have arrived before the application is ended.
constexpr uint64_t kEndAfter = 64 * 1024;
// Generous for slow CI machines; the real figures are printed.
constexpr double kEndBoundSeconds = 15.0;

using quilltest::randomBytes;

// Answers 0 for a file that does not exist yet, so a waiting condition can poll a path before the
// download has created it.
uint64_t fileSize(const std::string& path) {
    auto attributes = platform::FileManager::attributesOfItem(path);
    return attributes ? attributes->size : 0;
}

// Passes the connections of one client to the server on loopback, the
// server's bytes at most `rate` per second (sshd cannot limit its own rate).
class ThrottlingRelay {
public:
    // Listener and port are set before the thread starts, because run() polls the listener at once
    // and port() must be valid as soon as the constructor returns.
    ThrottlingRelay(int upstreamPort, uint64_t rate) : upstreamPort_(upstreamPort), rate_(rate) {
        listener_ = quilltest::LoopbackSocket::listen(&port_).release();
        thread_ = std::thread([this] { run(); });
    }
    // The thread is joined before the listener is closed, as run() still polls and accepts on it
    // until it sees stop_. The poll wakes at least every 20 ms, so an idle relay notices the flag
    // quickly.
    ~ThrottlingRelay() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    // The two ends of one relayed connection. A client of -1 marks a pair whose sockets are
    // already closed and which waits to be erased.
    struct Pair {
        int client = -1;
        int server = -1;
    };

    // One thread serves all connections. Each round rebuilds the poll list with the listener at
    // index 0 and then two entries per pair, client first, so entry i belongs to pair (i - 1) / 2:
    // entries 1 and 2 to pair 0, entries 3 and 4 to pair 1.
    void run() {
        std::vector<Pair> pairs;
        char buf[16384];
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (const Pair& p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            // A new pair is appended behind the existing ones, so the indexes computed from fds
            // below stay right. Its own sockets are polled from the next round on.
            if (fds[0].revents & POLLIN) {
                Pair p;
                p.client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                p.server = quilltest::LoopbackSocket::connect(upstreamPort_).release();
                if (p.client >= 0 && p.server >= 0) {
                    pairs.push_back(p);
                } else {
                    ::close(p.client);
                    ::close(p.server);
                }
            }
            // Pairs are only noted here and closed after the loop, since erasing one now would
            // shift the indexes of the entries still to be handled.
            std::vector<size_t> ended;
            for (size_t i = 1; i < fds.size(); ++i) {
                // poll reports POLLHUP and POLLERR without being asked for them. They are let
                // through so that the recv below sees the end or the error and the pair gets
                // closed.
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                Pair& p = pairs[(i - 1) / 2];
                const bool fromServer = fds[i].fd == p.server;
                // Server bytes are read in pieces of at most 4096, a quarter of the buffer, which
                // keeps each pause below short and the flow even.
                const ssize_t n = ::recv(fds[i].fd, buf, fromServer ? sizeof buf / 4 : sizeof buf, 0);
                // An end or error on one side ends the whole pair; a connection closed in one
                // direction only is not kept half open.
                if (n <= 0 || !sendAll(fromServer ? p.client : p.server, buf, static_cast<size_t>(n))) {
                    ended.push_back((i - 1) / 2);
                    continue;
                }
                if (fromServer) {
                    // Sleeps for as long as the piece should take at the given rate: 4096 bytes at
                    // 1048576 per second give 3906 microseconds. The sleep holds up the whole
                    // loop, so the limit applies to all connections together.
                    std::this_thread::sleep_for(std::chrono::microseconds(1000000 * static_cast<uint64_t>(n) / rate_));
                }
            }
            for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
                // A pair is listed twice when both its sockets end in the same round. The second
                // entry finds client at -1 and is skipped, otherwise the same descriptors would be
                // closed twice.
                if (*it >= pairs.size() || pairs[*it].client < 0) continue;
                ::close(pairs[*it].client);
                ::close(pairs[*it].server);
                pairs[*it].client = -1;
            }
            std::erase_if(pairs, [](const Pair& p) { return p.client < 0; });
        }
        for (const Pair& p : pairs) {
            ::close(p.client);
            ::close(p.server);
        }
    }

    // send may take only part of the data, so it is repeated until everything is out. MSG_NOSIGNAL
    // turns a write to a closed peer into an error; without it SIGPIPE could kill the whole test
    // process.
    static bool sendAll(int fd, const char* data, size_t size) {
        size_t done = 0;
        while (done < size) {
            const ssize_t w = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
            if (w <= 0) return false;
            done += static_cast<size_t>(w);
        }
        return true;
    }

    int upstreamPort_;
    uint64_t rate_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    // Declared last and started in the constructor's body, so the thread never runs before the
    // members it uses are initialised.
    std::thread thread_;
};

using Service = quilltest::TransferService;
// How the test ends the transfer: by closing the child's standard input, by sending it SIGINT, or
// by writing the commands that put it in the background and let its time expire.
enum class Ending { endOfInput, interrupt, backgroundTimeOut };

// One parameter set. The name appears in the test's own name, in gtest's messages and in the
// printed figure.
struct Case {
    const char* name;
    Service service;
    Ending ending;
};

// gtest finds this by argument lookup and prints the name in place of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class QuillmereTransferEnd : public quilltest::TestContainer, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        bytes_ = randomBytes(kFileSize, 11);
    }
    void TearDown() override {
        // The pid is still positive only when the test left early, since each place that collects
        // the child sets it to -1.
        if (child_.pid > 0) quilltest::waitForExit(child_.pid, 1);
        // The relay goes before the SSH server, as its thread may still be connecting or
        // forwarding to it.
        relay_.reset();
        ftpServer_.reset();
        sshServer_.reset();
        TestContainer::TearDown();
    }

    // Starts the server of the case with the file on it and plants a waiting
    // download task of it in the container.
    void plantDownload(Service service) {
        std::shared_ptr<CTaskObject> task;
        if (service == Service::sftp) {
            sshServer_ = std::make_unique<SshdServer>();
            QUILL_START_SERVER(*sshServer_);
            ASSERT_TRUE(sshServer_->writeFile("big.bin", bytes_));
            // The host saved below names the relay's port, not the server's, so the download
            // passes through the rate limit.
            relay_ = std::make_unique<ThrottlingRelay>(sshServer_->port(), kRate);
            auto host = std::make_shared<CSFTPHost>();
            host->setHostAddress("127.0.0.1");
            host->setHostPort(static_cast<uint64_t>(relay_->port()));
            host->setUserName(sshServer_->user());
            host->setUserPassword(sshServer_->password());
            host->setLoginType(SFTPLoginType::Password);
            // A saved server, whose password the keychain keeps.
            ASSERT_TRUE(host->coverSaveToFile());
            auto sftp = std::make_shared<CSFTPTask>();
            sftp->setHostObject(host);
            sftp->setTaskMode(CTaskObject::kModeSFTP | CTaskObject::kModeDownload);
            sftp->setRemoteFilePath(sshServer_->sftpPath());
            sftp->setRemoteFileName("big.bin");
            task = sftp;
        } else {
            VsftpdServer::Options options;
            options.tls = service == Service::ftps ? VsftpdServer::Tls::Explicit : VsftpdServer::Tls::None;
            options.requireTls = service == Service::ftps;
            options.homeFiles = {{"c/big.bin", bytes_}};
            // This server limits its own rate, so the FTP and FTPS cases need no relay.
            options.maxRate = static_cast<long>(kRate);
            ftpServer_ = std::make_unique<VsftpdServer>(options);
            QUILL_START_SERVER(*ftpServer_);
            // Held by their base types, so the address, login and paths below are set once for
            // both FTP and FTPS.
            std::shared_ptr<CFTPTask> ftp;
            std::shared_ptr<CFTPHost> host;
            if (service == Service::ftps) {
                auto secured = std::make_shared<CFTPSHost>();
                secured->setIsTrustHost(true);
                auto der = ftpServer_->certificateDer();
                secured->setTrustedCertificate(std::vector<uint8_t>(der.begin(), der.end()));
                host = secured;
                ftp = std::make_shared<CFTPSTask>();
                ftp->setTaskMode(CTaskObject::kModeFTPS | CTaskObject::kModeDownload);
            } else {
                host = std::make_shared<CFTPHost>();
                ftp = std::make_shared<CFTPTask>();
                ftp->setTaskMode(CTaskObject::kModeFTP | CTaskObject::kModeDownload);
            }
            host->setHostAddress("127.0.0.1");
            host->setHostPort(static_cast<uint64_t>(ftpServer_->port()));
            host->setUserName(ftpServer_->user());
            host->setUserPassword(ftpServer_->password());
            ASSERT_TRUE(host->coverSaveToFile());
            ftp->setHostObject(host);
            ftp->setRemoteFilePath("/c");
            ftp->setRemoteFileName("big.bin");
            task = ftp;
        }
        task->setLocalFilePath(documents());
        task->setLocalFileName("big.bin");
        ASSERT_TRUE(task->coverSaveToFile());
        // The child works on these files in its own process and never updates the task object
        // here, so the test keeps the paths and follows the download through the disk.
        cachePath_ = task->stringTaskCachePath();
        taskFilePath_ = CTaskObject::taskCfgFolderPath() + "/" + *task->taskGUUID();
    }

    // Loads the file afresh on each call, which is how a status written by the child becomes
    // visible here.
    std::shared_ptr<CTaskObject> savedTask() const { return CTaskObject::taskObjectWithFile(taskFilePath_); }
    std::string describeSavedTask() const {
        auto saved = savedTask();
        if (!saved) return "no task file";
        std::string text = "status " + std::to_string(saved->taskStatu()) + ", code " + std::to_string(saved->errorCode());
        if (ftpServer_) text += "\nserver log:\n" + ftpServer_->log();
        return text;
    }

    void spawn() {
        // The test spawns twice; clearing keeps the first run's output out of the second run's
        // failure messages.
        output_.clear();
        child_ = quilltest::spawnQuillmere(containerRoot());
        ASSERT_GT(child_.pid, 0);
    }

    // Reads the child's output while waiting for the condition; false when
    // the child ended or the time ran out first.
    bool waitUntil(const std::function<bool()>& condition, double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            if (condition()) return true;
            // Reading here also keeps the pipe from filling up, which would block the child in its
            // own writes.
            output_ += quilltest::readUntil(child_.out, "", 50);
            if (waitpid(child_.pid, nullptr, WNOHANG) == child_.pid) {
                // waitpid has collected the child, so its pid must not be waited for again. The
                // condition is asked once more because the child may have met it just before
                // ending.
                child_.pid = -1;
                return condition();
            }
        }
        return condition();
    }

    // Ends the child's input and answers its status.
    int closeInputAndWait(double& seconds) {
        const auto begin = Clock::now();
        close(child_.in);
        const int status = quilltest::waitForExit(child_.pid, 60000);
        seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        child_.pid = -1;
        output_ += quilltest::readUntil(child_.out, "", 200);
        close(child_.out);
        return status;
    }

    std::string bytes_;
    std::string cachePath_;
    std::string taskFilePath_;
    std::string output_;
    quilltest::QuillmereChild child_;
    std::unique_ptr<VsftpdServer> ftpServer_;
    std::unique_ptr<SshdServer> sshServer_;
    std::unique_ptr<ThrottlingRelay> relay_;
};

TEST_P(QuillmereTransferEnd, LeavesTheDownloadFailedWithItsPartialFileAndAResumeCompletesIt) {
    const Case c = GetParam();
    plantDownload(c.service);
    // A failed ASSERT or a skip inside plantDownload returns only from that helper, so the test
    // has to check for both and leave by itself.
    if (HasFatalFailure() || IsSkipped()) return;

    spawn();
    ASSERT_TRUE(waitUntil([&] { return fileSize(cachePath_) >= kEndAfter; }, 60.0))
        << "the download never ran: " << describeSavedTask() << "\n" << output_;

    const auto begin = Clock::now();
    int status = -1;
    double seconds = 0.0;
    // Here the child keeps running after its time expired. The measured time ends when the saved
    // task shows the failure, and the exit is then asked for separately by closing the input.
    if (c.ending == Ending::backgroundTimeOut) {
        const std::string commands = "background\nexpire\n";
        ASSERT_EQ(write(child_.in, commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
        EXPECT_TRUE(waitUntil(
            [&] {
                auto saved = savedTask();
                return saved && saved->checkTaskStatu(CTaskObject::kStatuFailed);
            },
            kEndBoundSeconds))
            << "the time-out did not end the download\n" << output_;
        seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        double quitSeconds = 0.0;
        EXPECT_EQ(closeInputAndWait(quitSeconds), 0) << output_;
    } else {
        if (c.ending == Ending::interrupt) {
            kill(child_.pid, SIGINT);
            status = quilltest::waitForExit(child_.pid, 60000);
            seconds = std::chrono::duration<double>(Clock::now() - begin).count();
            child_.pid = -1;
            // The input stays open until the child has exited, so the signal alone, not an end of
            // input, is what ended it.
            close(child_.in);
            close(child_.out);
        } else {
            status = closeInputAndWait(seconds);
        }
        EXPECT_EQ(status, 0) << output_;
    }
    EXPECT_LT(seconds, kEndBoundSeconds);
    std::printf("[ figure ] %s: download ended %.3f s after the request\n", c.name, seconds);

    // Failed and stopped, with what arrived (and only that) kept for a resume.
    auto saved = savedTask();
    ASSERT_TRUE(saved) << "the task file is gone";
    EXPECT_TRUE(saved->checkTaskStatu(CTaskObject::kStatuFailed));
    EXPECT_TRUE(saved->checkTaskStatu(CTaskObject::kStatuStopped));
    EXPECT_FALSE(saved->checkTaskStatu(CTaskObject::kStatuRunning | CTaskObject::kStatuWaiting));
    const std::string partial = quilltest::ServerProcess::readFile(cachePath_);
    EXPECT_GE(partial.size(), kEndAfter);
    // A full-sized partial file would mean that the ending came too late to interrupt anything.
    EXPECT_LT(partial.size(), bytes_.size());
    // Comparing with the same length of the original catches gaps, padding and misplaced pieces,
    // which the size alone would not show.
    EXPECT_EQ(partial, bytes_.substr(0, partial.size()));
    // The final name may appear only once the file is complete.
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(documents() + "/big.bin"));

    // A restart leaves the failed task alone; resumed, it completes.
    ASSERT_TRUE(saved->resumeTask());
    // The resumed state must be on disk before the next spawn, because the new process learns of
    // it only from the task file.
    ASSERT_TRUE(saved->coverSaveToFile());
    spawn();
    EXPECT_TRUE(waitUntil(
        [&] {
            // Both are required: the task file must be gone and the finished file must have its
            // full size.
            return !platform::FileManager::fileExistsAtPath(taskFilePath_) &&
                   fileSize(documents() + "/big.bin") == bytes_.size();
        },
        60.0))
        << output_;
    EXPECT_EQ(closeInputAndWait(seconds), 0) << output_;
    // Compared after the child has exited, so nothing is still writing. EXPECT_TRUE keeps a
    // mismatch from printing megabytes of random bytes.
    EXPECT_TRUE(quilltest::ServerProcess::readFile(documents() + "/big.bin") == bytes_) << "the resumed file differs";
}

// The last argument builds each test's suffix from the case name, so the names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Downloads, QuillmereTransferEnd,
    ::testing::Values(Case{"FtpEndOfInput", Service::ftp, Ending::endOfInput},
                      Case{"FtpInterrupt", Service::ftp, Ending::interrupt},
                      Case{"FtpsEndOfInput", Service::ftps, Ending::endOfInput},
                      Case{"FtpsInterrupt", Service::ftps, Ending::interrupt},
                      Case{"SftpEndOfInput", Service::sftp, Ending::endOfInput},
                      Case{"SftpInterrupt", Service::sftp, Ending::interrupt},
                      Case{"FtpsBackgroundTimeOut", Service::ftps, Ending::backgroundTimeOut},
                      Case{"SftpBackgroundTimeOut", Service::sftp, Ending::backgroundTimeOut}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
