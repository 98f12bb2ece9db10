// Console sessions of the real executable for what a person meets around
// transfers, against real servers on loopback: a resumed upload shows its
// progress, a closed browser says nothing of its listing, a download into a
// folder deleted meanwhile says why and Reload makes the folder again, an
// SFTP server's "~" opens the log-in folder, and a PuTTY key of an
// unsupported format version is refused with a message.
#include "ServerConsoleFixture.h"
#include "support/FakeFtpServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "platform/services/FileManager.h"
#include "transfer/CFTPSTask.h"
#include "transfer/CFTPTask.h"
#include "transfer/CSFTPTask.h"
#include "transfer/CTaskObject.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::screenShownLast;
using quilltest::waitWhileReading;
using Service = quilltest::TransferService;

class QuillmereTransferFaults : public quilltest::ServerConsoleFixture {
protected:
    // A task of the saved server, of the kind the service makes.
    std::shared_ptr<CTaskObject> plantTask(Service service, uint64_t direction, const std::string& localFolder,
                                           const std::string& name, const std::string& remoteFolder) {
        std::shared_ptr<CTaskObject> task;
        if (service == Service::sftp) {
            auto sftp = std::make_shared<CSFTPTask>();
            sftp->setHostObject(std::dynamic_pointer_cast<CSFTPHost>(savedHost()));
            sftp->setRemoteFilePath(remoteFolder);
            sftp->setRemoteFileName(name);
            task = sftp;
        } else {
            auto ftpTask = service == Service::ftps ? std::make_shared<CFTPSTask>() : std::make_shared<CFTPTask>();
            ftpTask->setHostObject(std::dynamic_pointer_cast<CFTPHost>(savedHost()));
            ftpTask->setRemoteFilePath(remoteFolder);
            ftpTask->setRemoteFileName(name);
            task = ftpTask;
        }
        const uint64_t bit = service == Service::sftp   ? CTaskObject::kModeSFTP
                             : service == Service::ftps ? CTaskObject::kModeFTPS
                                                        : CTaskObject::kModeFTP;
        task->setTaskMode(bit | direction);
        task->setLocalFilePath(localFolder);
        task->setLocalFileName(name);
        return task;
    }
};

// The percentages the console showed in rows of the file, in order.
std::vector<int> percentagesShown(const std::string& output, const std::string& name) {
    static const std::regex percent(R"(: ([^|\n]+) \| (\d+)%)");
    std::vector<int> shown;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), percent); it != std::sregex_iterator(); ++it) {
        if ((*it)[1] == name) shown.push_back(std::stoi((*it)[2]));
    }
    return shown;
}

// Every row of the file shown in the output (since Reload) has its
// percentage, never below the part the transfer had.
void expectEveryRowKeepsItsPart(const std::string& since, const std::string& name, int part) {
    const auto shown = percentagesShown(since, name);
    EXPECT_FALSE(shown.empty()) << since;
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [part](int p) { return p >= part; }))
        << ::testing::PrintToString(shown) << "\n" << since;
    EXPECT_EQ(since.find(": " + name + "\n"), std::string::npos) << "a row without its percentage\n" << since;
}

class QuillmereResumedUpload : public QuillmereTransferFaults, public ::testing::WithParamInterface<Service> {};

// An upload stopped at a quarter (the server holds that part) is resumed
// from the progress screen after a restart: Transfers → swipe → Reload. The
// row shows the upload's real percentage while it runs, not 0 % until it
// ends, never less than the quarter it already had (not 0 % while the
// connection is made), and the server ends with the whole file.
TEST_P(QuillmereResumedUpload, ShowsItsProgressWhileItRuns) {
    // Large beside the sockets' buffers, which take several MiB at once;
    // about four seconds for what is left.
    constexpr size_t kSize = 24 * 1024 * 1024;
    startServer(GetParam(), "", 5 * 1024 * 1024);
    const std::string bytes = quilltest::randomBytes(kSize, 21);
    write("big.bin", bytes);
    ASSERT_TRUE(ftp->writeHomeFile("incoming/big.bin", bytes.substr(0, kSize / 4)));
    auto task = plantTask(GetParam(), CTaskObject::kModeUpload, documents(), "big.bin", "/incoming");
    task->setTotalSize(kSize);
    task->setTaskProgress(0.25);
    task->setTaskStatu(CTaskObject::kStatuFailed | CTaskObject::kStatuStopped);
    ASSERT_TRUE(task->coverSaveToFile());

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("button: (progress)")) << session.output();
    ASSERT_TRUE(session.step("tap (progress)", "big.bin | Failed")) << session.output();
    ASSERT_TRUE(session.step("swipe 0", "button: Reload")) << session.output();
    const size_t reloaded = session.output().size();
    session.send("tap Reload");
    const bool whole = waitForServerFile(session, "incoming/big.bin", bytes);
    EXPECT_TRUE(whole) << session.output() << serverLog();
    // Resumed at 25 %: figures between that and the end were shown, and
    // every row of the file shown since Reload has its percentage.
    const std::string since = session.output().substr(reloaded);
    const auto shown = percentagesShown(since, "big.bin");
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](int p) { return p >= 25 && p < 90; }))
        << ::testing::PrintToString(shown) << "\n" << session.output();
    expectEveryRowKeepsItsPart(since, "big.bin", 25);
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

INSTANTIATE_TEST_SUITE_P(Servers, QuillmereResumedUpload, ::testing::Values(Service::ftp, Service::ftps),
                         [](const ::testing::TestParamInfo<Service>& info) { return quilltest::serviceName(info.param); });

class QuillmereResumedDownload : public QuillmereTransferFaults, public ::testing::WithParamInterface<Service> {};

// A download killed at a quarter (its cache file holds that part, its task
// file the 0 % of the run's start) is resumed after a restart: Transfers →
// Download → swipe → Reload. From Reload on its row shows the quarter it
// has, never 0 % while the connection is made, and the file arrives whole.
TEST_P(QuillmereResumedDownload, ShowsThePartItHasFromReloadOn) {
    constexpr size_t kSize = 8 * 1024 * 1024;
    startServer(GetParam(), "", 4 * 1024 * 1024);
    const std::string bytes = quilltest::randomBytes(kSize, 22);
    ASSERT_TRUE(ftp->writeHomeFile("big.bin", bytes));
    auto task = plantTask(GetParam(), CTaskObject::kModeDownload, documents(), "big.bin", "/");
    task->setTotalSize(kSize);
    task->setTaskProgress(0.0);
    task->setTaskStatu(CTaskObject::kStatuFailed | CTaskObject::kStatuStopped);
    ASSERT_TRUE(platform::FileManager::writeAtomically(task->stringTaskCachePath(), bytes.substr(0, kSize / 4)));
    ASSERT_TRUE(task->coverSaveToFile());

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("button: (progress)")) << session.output();
    ASSERT_TRUE(session.step("tap (progress)", "title: Transfers")) << session.output();
    ASSERT_TRUE(session.step("tap Download", "big.bin | Failed")) << session.output();
    ASSERT_TRUE(session.step("swipe 0", "button: Reload")) << session.output();
    const size_t reloaded = session.output().size();
    session.send("tap Reload");
    EXPECT_TRUE(waitWhileReading(
        session, [&] { return platform::FileManager::readTextFile(documents() + "/big.bin") == bytes; }, 60000))
        << session.output() << serverLog();
    expectEveryRowKeepsItsPart(session.output().substr(reloaded), "big.bin", 25);
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

INSTANTIATE_TEST_SUITE_P(Servers, QuillmereResumedDownload, ::testing::Values(Service::ftp, Service::ftps),
                         [](const ::testing::TestParamInfo<Service>& info) { return quilltest::serviceName(info.param); });

class QuillmereGoneDownloadFolder : public QuillmereTransferFaults, public ::testing::WithParamInterface<Service> {};

// A queued download into Documents/Gone, a folder deleted after it was
// chosen: its row says why it failed, so does standard error, and Reload
// makes the folder again (its parent is there) and the file arrives.
TEST_P(QuillmereGoneDownloadFolder, SaysWhyAndReloadMakesTheFolderAgain) {
    startServer(GetParam());
    const std::string gone = documents() + "/Gone";
    auto task = plantTask(GetParam(), CTaskObject::kModeDownload, gone, "remote.bin",
                          ssh ? ssh->sftpPath() : std::string("/"));
    task->setTotalSize(remoteBytes.size());
    ASSERT_TRUE(task->coverSaveToFile());

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("button: (progress)")) << session.output();
    ASSERT_TRUE(session.step("tap (progress)", "title: Transfers")) << session.output();
    ASSERT_TRUE(session.step("tap Download", "remote.bin | Failed: its folder is gone")) << session.output();
    EXPECT_NE(session.output().find("quillmere: download of remote.bin failed: its folder " + gone + " is gone"),
              std::string::npos)
        << session.output();
    ASSERT_TRUE(session.step("swipe 0", "button: Reload")) << session.output();
    session.send("tap Reload");
    EXPECT_TRUE(waitWhileReading(
        session, [&] { return platform::FileManager::readTextFile(gone + "/remote.bin") == remoteBytes; }, 60000))
        << session.output() << serverLog();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

INSTANTIATE_TEST_SUITE_P(Servers, QuillmereGoneDownloadFolder, ::testing::Values(Service::ftp, Service::sftp),
                         [](const ::testing::TestParamInfo<Service>& info) { return quilltest::serviceName(info.param); });

// An SFTP server saved with the remote folder "~" opens in the log-in folder,
// and its sub-folders open too.
TEST_F(QuillmereTransferFaults, TildeOpensTheSftpLogInFolder) {
    startServer(Service::sftp, "~");
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 6: FTP Servers")) << session.output();
    ASSERT_TRUE(session.step("row 6", "row 0: Box")) << session.output();
    ASSERT_TRUE(session.step("row 0", "remote.bin |")) << session.output() << serverLog();
    EXPECT_TRUE(tapRow(session, "incoming", "old.txt |")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("did not"), std::string::npos) << session.output();
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

// A browser closed while its server never answers the listing: nothing of
// that listing comes later, no alert over the server list.
TEST_F(QuillmereTransferFaults, AClosedBrowserSaysNothingOfItsListing) {
    quilltest::FakeFtpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    server.stallOn("LIST");
    auto host = std::make_shared<CFTPHost>();
    host->setHostName(std::string("Silent"));
    host->setHostAddress(server.host());
    host->setHostPort(static_cast<uint64_t>(server.port()));
    host->setDefaultRemotePath(std::string("/"));
    host->setUserName(std::string("someone"));
    host->setUserPassword(std::string("secret"));
    ASSERT_TRUE(host->coverSaveToFile());

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 6: FTP Servers")) << session.output();
    ASSERT_TRUE(session.step("row 6", "row 0: Silent")) << session.output();
    ASSERT_TRUE(session.step("row 0", "title: Silent")) << session.output();
    ASSERT_TRUE(session.step("tap (close)", "row 0: Silent")) << session.output();
    // Past the listing's time-out (15 s for an answer).
    EXPECT_FALSE(session.waitFor("alert:", 22000)) << session.sinceLastCommand();
    server.release();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

// New Server → SFTP → Private Key → Choose a key file → a PuTTY key of format
// version 3: an alert says the format cannot be read and which one can.
TEST_F(QuillmereTransferFaults, APuTTYKeyOfAnotherFormatVersionIsRefusedWithAMessage) {
    const std::string keys = documents() + "/.KeyFiles";
    ASSERT_TRUE(platform::FileManager::createDirectory(keys));
    std::ofstream(keys + "/new.ppk") << "PuTTY-User-Key-File-3: ssh-ed25519\n"
                                        "Encryption: none\n"
                                        "Comment: ed25519-key-20261216\n"
                                        "Public-Lines: 2\n"
                                        "AAAAC3NzaC1lZDI1NTE5AAAAIMYbHMfNTmD5NqSTZcHj2SI4AO+9nHWdZpVYJ35Z\n"
                                        "d8c1\n"
                                        "Private-Lines: 1\n"
                                        "AAAAIHdd0yCAV6tFJrZmGqmH1smdOr6Q4r0OdAkk9vT0+kKt\n"
                                        "Private-MAC: 1b8d2a5a3f1e7c0b9c4d2e6f8a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b\n";
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 6: FTP Servers")) << session.output();
    ASSERT_TRUE(session.step("row 6", "New Server")) << session.output();
    ASSERT_TRUE(session.step("tap New Server", "SFTP")) << session.output();
    ASSERT_TRUE(session.step("tap SFTP", "Private Key")) << session.output();
    ASSERT_TRUE(session.step("tap Private Key", "Choose a key file")) << session.output();
    ASSERT_TRUE(session.step("tap Choose a key file", "new.ppk")) << session.output();
    ASSERT_TRUE(tapRow(session, "new.ppk", "format version 2")) << session.output();
    EXPECT_NE(screenShownLast(session.output()).find("alert: Error"), std::string::npos) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

}  // namespace
