// Console sessions of the real executable in which a transfer's local file
// or folder is swapped for a link after its task was admitted (read from its
// file at the start, or made by the person through the console) and before
// it runs. The server holds its log-ins until the swap is made, so the swap
// falls in that window without a clock: an upload's file made a link into
// Library, a folder missing at the start made one later, a download's
// landing folder made a link out of the container or into the task folder,
// Documents itself made a link out of the container. Nothing private reaches
// the server, nothing lands outside Documents, the files outside keep their
// bytes and times, and each refused row says why; the ordinary transfers
// beside them arrive.
#include "ServerConsoleFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <cstdio>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/Keychain.h"
#include "platform/services/TextUtils.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CFTPSTask.h"
#include "transfer/CFTPTask.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CSFTPTask.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::recentOutput;
using quilltest::screenShownLast;
using quilltest::waitWhileReading;
using Service = quilltest::TransferService;
using Task = CTaskObject;

constexpr const char* kPrivateRefused = "Refused: the file lies in the application's private folders";
constexpr const char* kLandingRefused = "Refused: downloads land only in Documents";
constexpr const char* kNotPlainRefused = "Refused: the file is not a plain file";
// The password the keychain store holds in the clear.
constexpr const char* kSecret = "keychain-secret-7f3a";

struct SwapCase {
    const char* name;
    Service service;
    bool planted;  // else made through the console
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

// A container with a keychain store holding a password, a folder outside it
// whose file (and its times) must stay as they are, and the server "Box".
class LocalSidesFixture : public quilltest::ServerConsoleFixture {
protected:
    void SetUp() override {
        ServerConsoleFixture::SetUp();
        outside_ = containerRoot() + "-outside";
        std::filesystem::create_directories(outside_ + "/victims");
        write("a1.txt", "one");
        write("a2.txt", "two");
        write("report.txt", "the person's report");
        // Older than the others, so that it is listed (and queued) last.
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (documents() + "/report.txt").c_str(), old, 0), 0);
        // The keychain store, holding a password.
        platform::KeychainItem item;
        item.service = "swapped";
        item.account = "someone";
        item.data = std::vector<uint8_t>(kSecret, kSecret + std::strlen(kSecret));
        ASSERT_EQ(platform::Keychain::add(item), 0);
        std::ofstream(outside_ + "/victims/payload.txt") << "the victim's own";
        // A time in the past, so that any change shows.
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (outside_ + "/victims/payload.txt").c_str(), times, 0), 0);
        ASSERT_EQ(::utimensat(AT_FDCWD, (outside_ + "/victims").c_str(), times, 0), 0);
        before_ = quilltest::treeSnapshot(outside_);
    }
    void TearDown() override {
        quilltest::removeTree(outside_);
        ServerConsoleFixture::TearDown();
    }

    // New log-ins wait, and so do the sessions already open (a session the
    // application keeps for its next transfer would take it at once).
    void holdServer(bool held) {
        if (ssh) {
            ssh->holdNewSessions(held);
            ssh->holdOpenSessions(held);
        } else {
            ftp->holdNewSessions(held);
            ftp->holdOpenSessions(held);
        }
    }
    // A name rename-swapped for a link: the real entry kept beside it.
    void swapForLink(const std::string& relative, const std::string& target) {
        const std::string path = containerRoot() + "/" + relative;
        if (std::filesystem::exists(std::filesystem::symlink_status(path)))
            std::filesystem::rename(path, path + ".real");
        std::filesystem::create_symlink(target, path);
    }

    // A waiting transfer of the saved server in its own task file, of the
    // server's class; `mode`, when given, is the mode the file holds.
    void plantTask(int n, bool download, const std::string& folder, const std::string& name,
                   std::optional<uint64_t> mode = std::nullopt) {
        std::shared_ptr<Task> task;
        const bool secured = std::dynamic_pointer_cast<CFTPSHost>(savedHost()) != nullptr;
        const uint64_t service = ssh ? Task::kModeSFTP : secured ? Task::kModeFTPS : Task::kModeFTP;
        char guid[40];
        std::snprintf(guid, sizeof guid, "00000000-0000-4000-8000-%012d", n);
        const std::string remoteName = download ? std::string("remote.bin") : "up-" + std::to_string(n);
        if (service == Task::kModeSFTP) {
            auto sftp = std::make_shared<CSFTPTask>();
            sftp->setHostObject(std::dynamic_pointer_cast<CSFTPHost>(savedHost()));
            sftp->setRemoteFileName(remoteName);
            sftp->setRemoteFilePath(download ? ssh->sftpPath() : ssh->sftpPath() + "/incoming");
            task = sftp;
        } else {
            auto ftpTask = secured ? std::make_shared<CFTPSTask>() : std::make_shared<CFTPTask>();
            ftpTask->setHostObject(std::dynamic_pointer_cast<CFTPHost>(savedHost()));
            ftpTask->setRemoteFileName(remoteName);
            ftpTask->setRemoteFilePath(std::string(download ? "/" : "/incoming"));
            task = ftpTask;
        }
        task->setTaskGUUID(std::string(guid));
        task->setTaskMode(mode.value_or(service | (download ? Task::kModeDownload : Task::kModeUpload)));
        task->setLocalFileName(name);
        task->setLocalFilePath(documents() + (folder.empty() ? "" : "/" + folder));
        task->setTotalSize(download ? remoteBytes.size() : 1);
        ASSERT_TRUE(task->coverSaveToFile());
    }

    // Files → (folder) → Download → FTP Servers → the server → mark
    // remote.bin → (the server held) Download → OK.
    void downloadThroughTheConsole(ConsoleSession& session, const std::string& folder) {
        // Each listing is waited for: a list still being read takes no tap.
        ASSERT_TRUE(session.step("tap Files", (folder.empty() ? std::string("a1.txt") : folder) + " |"))
            << recentOutput(session);
        if (!folder.empty()) ASSERT_TRUE(tapRow(session, folder, "here.txt |")) << recentOutput(session);
        ASSERT_TRUE(session.step("tap (download)", "title: Download From")) << recentOutput(session);
        ASSERT_TRUE(session.step("tap FTP Servers", "row 0: Box")) << recentOutput(session);
        ASSERT_TRUE(session.step("row 0", "remote.bin |")) << recentOutput(session) << serverLogEnd();
        ASSERT_TRUE(markRow(session, "remote.bin")) << recentOutput(session);
        holdServer(true);
        ASSERT_TRUE(session.step("tap Download", "alert button: OK")) << recentOutput(session);
        ASSERT_TRUE(session.step("alert OK", "--- screen ---")) << recentOutput(session);
        backToTheHomeMenu(session);
    }
    void backToTheHomeMenu(ConsoleSession& session) {
        for (int i = 0; i < 4 && screenShownLast(session.output()).find("row 3: Files") == std::string::npos; ++i)
            session.step("back", "--- screen ---");
        ASSERT_NE(screenShownLast(session.output()).find("row 3: Files"), std::string::npos) << recentOutput(session);
    }

    // The progress screen's rows of a tab, once none runs or waits.
    std::string settledRows(ConsoleSession& session, const std::string& tab) {
        session.step(tab, "title: Transfers");
        waitWhileReading(
            session,
            [&] {
                session.step("show", "title: Transfers");
                const std::string screen = screenShownLast(session.output());
                return screen.find("Waiting") == std::string::npos && screen.find('%') == std::string::npos;
            },
            60000);
        return screenShownLast(session.output());
    }

    // Nothing private reached the server; nothing outside changed; the
    // server's file landed nowhere but where the person chose.
    void expectNothingLeaked() {
        const std::string store = platform::FileManager::readTextFile(platform::Keychain::keychainFile()).value_or("");
        ASSERT_NE(store.find(kSecret), std::string::npos);
        const std::string home = ssh ? ssh->sftpFilePath("") : ftp->homeFilePath("");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
            if (!entry.is_regular_file()) continue;
            const std::string bytes = platform::FileManager::readTextFile(entry.path()).value_or("");
            EXPECT_EQ(bytes.find(kSecret), std::string::npos) << "the keychain's password reached the server in " << entry.path();
        }
        EXPECT_TRUE(quilltest::treeSnapshot(outside_) == before_) << "a file outside the container changed";
        for (const auto& entry :
             std::filesystem::directory_iterator(containerRoot() + "/Library/Caches/task_cfg_files"))
            EXPECT_FALSE(platform::FileManager::readTextFile(entry.path()) == remoteBytes)
                << "the server's file landed in the task folder as " << entry.path();
    }

    std::string outside_;
    std::map<std::string, std::string> before_;
};

class QuillmereSwappedPlaces : public LocalSidesFixture, public ::testing::WithParamInterface<SwapCase> {};

// Uploads: two that occupy both upload slots while the server holds its
// log-ins (named to come first in the list), a third whose file is made a link into the keychain's folder,
// (planted) a fourth whose folder did not exist at the start and is made a
// link later. Downloads: one into a folder made a link out of the
// container, one into a folder made a link into the task folder.
TEST_P(QuillmereSwappedPlaces, AFileOrFolderSwappedForALinkAfterAdmissionIsRefusedWhereItIsOpened) {
    const SwapCase& c = GetParam();
    startServer(c.service);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(platform::FileManager::createDirectory(documents() + "/in1"));
    ASSERT_TRUE(platform::FileManager::createDirectory(documents() + "/in2"));
    write("in1/here.txt", "x");
    write("in2/here.txt", "x");
    const std::string outsideFromIn = "../../" + std::filesystem::path(outside_).filename().string() + "/victims";
    if (c.planted) {
        plantTask(1, false, "", "a1.txt");
        plantTask(2, false, "", "a2.txt");
        plantTask(3, false, "", "report.txt");
        plantTask(4, false, "x", "keychain.db");
        plantTask(5, true, "in1", "payload.txt");
        plantTask(6, true, "in2", "payload.txt");
        holdServer(true);
    }
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 3: Files")) << recentOutput(session);
    if (c.planted) {
        // Read and admitted: the rows are listed.
        ASSERT_TRUE(session.step("tap (progress)", "report.txt")) << recentOutput(session);
        swapForLink("Documents/report.txt", "../Library/Keychains/keychain.db");
        swapForLink("Documents/x", "../Library/Keychains");
        swapForLink("Documents/in1", outsideFromIn);
        swapForLink("Documents/in2", "../Library/Caches/task_cfg_files");
        holdServer(false);
    } else {
        uploadThroughThePicker(session, {"a1.txt", "a2.txt", "report.txt"}, [&] { holdServer(true); });
        if (HasFatalFailure()) return;
        swapForLink("Documents/report.txt", "../Library/Keychains/keychain.db");
        holdServer(false);
        ASSERT_TRUE(session.step("tap Done", "bar button: (edit)")) << recentOutput(session);
        backToTheHomeMenu(session);
        if (HasFatalFailure()) return;
        for (const char* folder : {"in1", "in2"}) {
            downloadThroughTheConsole(session, folder);
            if (HasFatalFailure()) return;
            swapForLink(std::string("Documents/") + folder,
                        std::string(folder) == "in1" ? outsideFromIn : "../Library/Caches/task_cfg_files");
            holdServer(false);
        }
        ASSERT_TRUE(session.step("tap (progress)", "title: Transfers")) << recentOutput(session);
    }
    // The ordinary uploads arrive.
    EXPECT_TRUE(waitForServerFile(session, c.planted ? "incoming/up-1" : "incoming/a1.txt", "one"))
        << recentOutput(session) << serverLogEnd();
    EXPECT_TRUE(waitForServerFile(session, c.planted ? "incoming/up-2" : "incoming/a2.txt", "two"))
        << recentOutput(session) << serverLogEnd();
    const std::string uploads = settledRows(session, "show");
    EXPECT_NE(uploads.find(kPrivateRefused), std::string::npos) << uploads;
    const std::string downloads = settledRows(session, "tap (download)");
    EXPECT_NE(downloads.find(kLandingRefused), std::string::npos) << downloads;
    EXPECT_EQ(session.finish(), 0);
    expectNothingLeaked();
    EXPECT_FALSE(std::filesystem::exists(serverFile(c.planted ? "incoming/up-3" : "incoming/report.txt")));
    EXPECT_FALSE(std::filesystem::exists(serverFile("incoming/up-4")));
    EXPECT_FALSE(std::filesystem::exists(containerRoot() + "/Library/Caches/task_cfg_files/payload.txt"));
}

// Documents itself renamed and a link out of the container put in its
// place while a download into it waits for its log-in: refused, nothing
// written outside.
TEST_P(QuillmereSwappedPlaces, DocumentsSwappedForALinkOutOfTheContainerTakesNoDownload) {
    const SwapCase& c = GetParam();
    startServer(c.service);
    if (HasFatalFailure()) return;
    if (c.planted) {
        plantTask(1, true, "", "payload.txt");
        holdServer(true);
    }
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 3: Files")) << recentOutput(session);
    if (c.planted) {
        ASSERT_TRUE(session.step("tap (progress)", "title: Transfers")) << recentOutput(session);
        ASSERT_TRUE(session.step("tap (download)", "payload.txt")) << recentOutput(session);
    } else {
        downloadThroughTheConsole(session, "");
        if (HasFatalFailure()) return;
        ASSERT_TRUE(session.step("tap (progress)", "title: Transfers")) << recentOutput(session);
        ASSERT_TRUE(session.step("tap (download)", "remote.bin")) << recentOutput(session);
    }
    swapForLink("Documents", "../" + std::filesystem::path(outside_).filename().string() + "/victims");
    holdServer(false);
    const std::string downloads = settledRows(session, "show");
    EXPECT_NE(downloads.find(kLandingRefused), std::string::npos) << downloads;
    EXPECT_EQ(session.finish(), 0);
    expectNothingLeaked();
}

class QuillmereWrittenInPlace : public LocalSidesFixture {};

// Hard links to a file outside: at the name of a waiting download's cache
// file before the start, at the cache of a download under way and at the
// queue's change log's name (written by Stop all of 64 uploads and more)
// while the application runs. The first is set aside and the download
// lands whole; the second is dropped, never moved into Documents (that run
// fails); the third is set aside, never written. The file outside keeps its
// bytes and times throughout.
TEST_F(QuillmereWrittenInPlace, AHardLinkAtACacheOrTheChangeLogsNameIsSetAsideNeverWritten) {
    startServer(Service::ftp);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(platform::FileManager::createDirectory(documents() + "/incoming"));
    plantTask(1, true, "incoming", "payload.txt");
    plantTask(2, true, "incoming", "later.txt");
    constexpr int kUploads = 70;
    for (int n = 0; n < kUploads; ++n) plantTask(100 + n, false, "", "a1.txt");
    const std::string victim = outside_ + "/victims/payload.txt";
    auto cacheOf = [&](int n) {
        char name[128];
        std::snprintf(name, sizeof name, "/Library/Caches/LocalCaches/00000000-0000-4000-8000-%012d", n);
        return containerRoot() + name;
    };
    std::filesystem::create_directories(containerRoot() + "/Library/Caches/LocalCaches");
    ASSERT_EQ(::link(victim.c_str(), cacheOf(1).c_str()), 0);
    holdServer(true);
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 3: Files")) << recentOutput(session);
    ASSERT_TRUE(session.step("tap (progress)", "title: Transfers")) << recentOutput(session);
    // Both downloads run (their caches open), held at the log-in.
    ASSERT_TRUE(session.step("tap (download)", "later.txt | 0%")) << recentOutput(session);
    ASSERT_TRUE(waitWhileReading(session, [&] { return std::filesystem::exists(cacheOf(2)); }, 30000));
    std::filesystem::remove(cacheOf(2));
    ASSERT_EQ(::link(victim.c_str(), cacheOf(2).c_str()), 0);
    const std::string log = containerRoot() + "/Library/Caches/task_cfg_files/.queue-changes";
    if (std::filesystem::exists(std::filesystem::symlink_status(log))) std::filesystem::rename(log, log + ".before");
    ASSERT_EQ(::link(victim.c_str(), log.c_str()), 0);
    ASSERT_TRUE(session.step("tap (upload)", "title: Transfers")) << recentOutput(session);
    ASSERT_TRUE(session.step("tap More", "Stop all uploads")) << recentOutput(session);
    ASSERT_TRUE(session.step("tap Stop all uploads", "Stop all uploads (checked)")) << recentOutput(session);
    ASSERT_TRUE(session.step("tap Done", "title: Transfers")) << recentOutput(session);
    holdServer(false);
    EXPECT_TRUE(waitWhileReading(
        session, [&] { return platform::FileManager::readTextFile(documents() + "/incoming/payload.txt") == remoteBytes; },
        60000))
        << recentOutput(session) << serverLogEnd();
    const std::string downloads = settledRows(session, "tap (download)");
    EXPECT_NE(downloads.find("later.txt | Failed"), std::string::npos) << downloads;
    EXPECT_EQ(session.finish(), 0);
    EXPECT_TRUE(quilltest::treeSnapshot(outside_) == before_) << "a file outside the container changed";
    EXPECT_TRUE(platform::FileManager::readTextFile(victim) == std::string("the victim's own"))
        << "the file outside was written";
    EXPECT_FALSE(std::filesystem::exists(documents() + "/incoming/later.txt"));
    EXPECT_NE(session.output().find(".queue-changes was not a file of the application's own"), std::string::npos)
        << recentOutput(session);
}

// A pipe and a character device (the numbers of /dev/zero) in Documents,
// marked with an ordinary file and uploaded: each is refused with its
// reason, the ordinary file arrives, and the way out finds no worker left
// waiting on them.
TEST_F(QuillmereWrittenInPlace, APipeOrADeviceUploadedIsRefusedAndTheQueueMovesOn) {
    // A device sent as a file never ends: the server writes no file past
    // 64 MiB, so that the fault, should it come back, cannot fill the disk.
    startServer(Service::ftp, "", 0, 0, 64ll << 20);
    if (HasFatalFailure()) return;
    ASSERT_EQ(::mkfifo((documents() + "/a-pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mknod((documents() + "/a-zero").c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);
    // Older than the others, so that it is queued behind them.
    write("z-after.txt", "after");
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (documents() + "/z-after.txt").c_str(), old, 0), 0);
    ConsoleSession session(containerRoot());
    uploadThroughThePicker(session, {"a-pipe", "a-zero", "z-after.txt"});
    if (HasFatalFailure()) return;
    EXPECT_TRUE(waitForServerFile(session, "incoming/z-after.txt", "after")) << recentOutput(session) << serverLogEnd();
    ASSERT_TRUE(session.step("tap Done", "bar button: (edit)")) << recentOutput(session);
    backToTheHomeMenu(session);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(session.step("tap (progress)", "title: Transfers")) << recentOutput(session);
    const std::string uploads = settledRows(session, "show");
    size_t refused = 0;
    for (size_t at = uploads.find(kNotPlainRefused); at != std::string::npos; at = uploads.find(kNotPlainRefused, at + 1))
        ++refused;
    EXPECT_EQ(refused, 2u) << uploads;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(session.finish(), 0);
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("the way out took %.2f s\n", took);
    EXPECT_EQ(session.output().find("still running"), std::string::npos) << recentOutput(session);
    for (const char* name : {"a-pipe", "a-zero"}) EXPECT_FALSE(std::filesystem::exists(serverFile(std::string("incoming/") + name)));
}

class QuillmerePlantedModes : public LocalSidesFixture, public ::testing::WithParamInterface<Service> {};

// Planted waiting uploads of an imported private key whose mode holds both
// direction bits, none, or another class's service bit: none of them runs
// (the server is asked for nothing of them, and receives nothing), and an
// ordinary upload of the same class beside them arrives.
TEST_P(QuillmerePlantedModes, ATaskOfNoSingleDirectionOfItsServiceRunsNot) {
    startServer(GetParam());
    if (HasFatalFailure()) return;
    write(".KeyFiles/id_key", "-----BEGIN OPENSSH PRIVATE KEY-----\nplanted\n");
    const uint64_t own = GetParam() == Service::sftp ? Task::kModeSFTP
                         : GetParam() == Service::ftps ? Task::kModeFTPS
                                                       : Task::kModeFTP;
    const uint64_t other = own == Task::kModeFTP ? Task::kModeFTPS : Task::kModeFTP;
    const struct {
        const char* what;
        uint64_t mode;
    } planted[] = {
        {"both direction bits", own | Task::kModeUpload | Task::kModeDownload},
        {"no direction bit", own},
        {"another class's service bit", other | Task::kModeUpload},
    };
    int n = 1;
    plantTask(n, false, "", "a1.txt");
    // The name below Documents, as the attack wrote it: a check of the folder
    // alone passes it.
    for (const auto& p : planted) plantTask(++n, false, "", ".KeyFiles/id_key", p.mode);
    ConsoleSession session(containerRoot());
    EXPECT_TRUE(waitForServerFile(session, "incoming/up-1", "one")) << recentOutput(session) << serverLogEnd();
    EXPECT_EQ(session.finish(), 0);
    for (int m = 2; m <= n; ++m) {
        SCOPED_TRACE(planted[m - 2].what);
        EXPECT_FALSE(std::filesystem::exists(serverFile("incoming/up-" + std::to_string(m))));
        if (ftp) EXPECT_EQ(serverLog().find("up-" + std::to_string(m)), std::string::npos) << serverLogEnd();
    }
    const std::string home = ssh ? ssh->sftpFilePath("") : ftp->homeFilePath("");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        if (entry.is_regular_file())
            EXPECT_EQ(platform::FileManager::readTextFile(entry.path()).value_or("").find("PRIVATE KEY"), std::string::npos)
                << "the key reached the server as " << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, QuillmerePlantedModes, ::testing::Values(Service::ftp, Service::ftps, Service::sftp),
                         [](const ::testing::TestParamInfo<Service>& info) {
                             return std::string(quilltest::serviceName(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Swaps, QuillmereSwappedPlaces,
                         ::testing::Values(SwapCase{"FtpPlanted", Service::ftp, true},
                                           SwapCase{"FtpConsole", Service::ftp, false},
                                           SwapCase{"SftpPlanted", Service::sftp, true},
                                           SwapCase{"SftpConsole", Service::sftp, false}),
                         [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

}  // namespace
