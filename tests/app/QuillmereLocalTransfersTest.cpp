// Console sessions of the real executable that move files between the local
// browser and real servers on loopback: a marked file and a marked folder
// (with a sub-folder) uploaded through the location picker (FTP, FTP with
// explicit TLS, SFTP), the same through a remote browser's upload-from flow,
// and a download into a sub-folder of Documents.
#include "QuillmereChild.h"
#include "TestContainer.h"
#include "TransferService.h"
#include "support/ServerProcess.h"
#include "support/SshdServer.h"
#include "support/VsftpdServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "core/CHostObject.h"
#include "platform/services/FileManager.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CSFTPHost.h"
#include "core/CoreArchiveClasses.h"
#include "transfer/TaskArchiveClasses.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::SshdServer;
using quilltest::VsftpdServer;

using Service = quilltest::TransferService;

// The row number of the entry on the screen, as "row N", or "" when it is not listed.
std::string listedRow(const std::string& screen, const std::string& name) {
    const size_t at = screen.rfind(": " + name + " |");
    if (at == std::string::npos) return {};
    const size_t start = screen.rfind("row ", at);
    return start == std::string::npos ? std::string() : screen.substr(start, at - start);
}

// Reads the session's output until the condition holds or the time runs out.
bool waitWhileReading(ConsoleSession& session, const std::function<bool()>& condition, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 200) {
        if (condition()) return true;
        session.waitFor("\x01", 200);
    }
    return condition();
}

std::string screenShownLast(const std::string& text) {
    const size_t at = text.rfind("--- screen ---");
    return at == std::string::npos ? std::string() : text.substr(at);
}

class QuillmereLocalTransfers : public quilltest::TestContainer, public ::testing::WithParamInterface<Service> {
protected:
    std::string documents() const { return containerRoot() + "/Documents"; }

    void write(const std::string& relative, const std::string& bytes) {
        const std::string path = documents() + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Starts the server of the kind with an "incoming" folder and saves it as
    // the server list's only server.
    void startServer(Service service) {
        if (service == Service::sftp) {
            ssh = std::make_unique<SshdServer>();
            QUILL_START_SERVER(*ssh);
            ASSERT_TRUE(ssh->writeFile("incoming/old.txt", "old"));
            ASSERT_TRUE(ssh->writeFile("remote.bin", remoteBytes));
            registerCoreArchiveClasses();
            registerTaskArchiveClasses();
            auto host = std::make_shared<CSFTPHost>();
            host->setHostType(CHostObject::kHostTypeSFTP);
            host->setHostName("Box");
            host->setHostAddress(ssh->host());
            host->setHostPort(static_cast<uint64_t>(ssh->port()));
            host->setUserName(ssh->user());
            host->setUserPassword(ssh->password());
            host->setLoginType(SFTPLoginType::Password);
            host->setDefaultRemotePath(ssh->sftpPath());
            ASSERT_TRUE(host->coverSaveToFile());
            return;
        }
        VsftpdServer::Options options;
        options.tls = service == Service::ftps ? VsftpdServer::Tls::Explicit : VsftpdServer::Tls::None;
        options.requireTls = service == Service::ftps;
        options.homeFiles = {{"incoming/old.txt", "old"}, {"remote.bin", remoteBytes}, {"second.bin", "second"}};
        ftp = std::make_unique<VsftpdServer>(options);
        QUILL_START_SERVER(*ftp);
        std::shared_ptr<CFTPHost> host;
        if (service == Service::ftps) {
            registerCoreArchiveClasses();
            registerTaskArchiveClasses();
            auto secured = std::make_shared<CFTPSHost>();
            secured->setHostType(CHostObject::kHostTypeFTPS);
            secured->setIsTrustHost(true);
            auto der = ftp->certificateDer();
            secured->setTrustedCertificate(std::vector<uint8_t>(der.begin(), der.end()));
            host = secured;
        } else {
            registerCoreArchiveClasses();
            registerTaskArchiveClasses();
            host = std::make_shared<CFTPHost>();
            host->setHostType(CHostObject::kHostTypeFTP);
        }
        host->setHostName("Box");
        host->setHostAddress(ftp->host());
        host->setHostPort(static_cast<uint64_t>(ftp->port()));
        host->setUserName(ftp->user());
        host->setUserPassword(ftp->password());
        host->setDefaultRemotePath(std::string("/"));
        ASSERT_TRUE(host->coverSaveToFile());
    }
    // A file on the server, relative to where a session starts.
    std::string serverFile(const std::string& relative) const {
        return ssh ? ssh->sftpFilePath(relative) : ftp->homeFilePath(relative);
    }
    std::string serverLog() const { return ssh ? ssh->log() : ftp->log(); }

    // Taps the row of the entry on the last screen.
    bool tapRow(ConsoleSession& session, const std::string& name, const std::string& expected) {
        const std::string row = listedRow(screenShownLast(session.output()), name);
        if (row.empty()) {
            ADD_FAILURE() << "no row " << name << "\n" << screenShownLast(session.output());
            return false;
        }
        return session.step(row, expected);
    }
    bool markRow(ConsoleSession& session, const std::string& name) {
        const std::string row = listedRow(screenShownLast(session.output()), name);
        if (row.empty()) {
            ADD_FAILURE() << "no row " << name << "\n" << screenShownLast(session.output());
            return false;
        }
        return session.step("mark " + row.substr(4), "(marked)");
    }
    // Waits (reading the session's output) until the server holds the bytes.
    bool waitForServerFile(ConsoleSession& session, const std::string& relative, const std::string& bytes) {
        return waitWhileReading(
            session, [&] { return platform::FileManager::readTextFile(serverFile(relative)) == bytes; }, 60000);
    }
    // Documents/F with a file and a file in a sub-folder.
    void writeFolder() {
        write("F/a.txt", folderBytes);
        write("F/sub/b.txt", subBytes);
    }
    // Waits until the files of F are in the server folder, byte for byte.
    bool waitForFolder(ConsoleSession& session, const std::string& serverFolder) {
        return waitForServerFile(session, serverFolder + "/F/a.txt", folderBytes) &&
               waitForServerFile(session, serverFolder + "/F/sub/b.txt", subBytes);
    }

    const std::string aBytes = quilltest::randomBytes(70000, 3);
    const std::string remoteBytes = quilltest::randomBytes(90000, 5);
    const std::string folderBytes = quilltest::randomBytes(40000, 6);
    const std::string subBytes = quilltest::randomBytes(50000, 7);
    std::unique_ptr<VsftpdServer> ftp;
    std::unique_ptr<SshdServer> ssh;
};

// Files → (edit) → mark the file and the folder → Upload → FTP Servers →
// the server → "incoming" → Upload → OK: the file lands in "incoming", the
// folder's files in "incoming/F" and "incoming/F/sub", made on the way.
TEST_P(QuillmereLocalTransfers, AMarkedFileAndFolderAreUploadedThroughThePicker) {
    startServer(GetParam());
    write("c.bin", aBytes);
    writeFolder();
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 3: Files")) << session.output();
    ASSERT_TRUE(session.step("tap Files", "c.bin |")) << session.output();
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
    ASSERT_TRUE(markRow(session, "c.bin")) << session.output();
    ASSERT_TRUE(markRow(session, "F")) << session.output();
    ASSERT_TRUE(session.step("tap Upload", "title: Upload To")) << session.output();
    ASSERT_TRUE(session.step("tap FTP Servers", "row 0: Box")) << session.output();
    ASSERT_TRUE(session.step("row 0", "incoming |")) << session.output() << serverLog();
    ASSERT_TRUE(tapRow(session, "incoming", "old.txt |")) << session.output();
    ASSERT_TRUE(session.step("tap Upload", "alert button: OK")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "title: Files")) << session.output();
    EXPECT_TRUE(waitForServerFile(session, "incoming/c.bin", aBytes)) << session.output() << serverLog();
    EXPECT_TRUE(waitForFolder(session, "incoming")) << session.output() << serverLog();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

// A remote browser's Upload → Files → mark the file and the folder →
// Upload → OK closes the flow; the file lands in the browser's folder, the
// folder's files in F (already on the server) and its new sub-folder.
TEST_P(QuillmereLocalTransfers, AMarkedFileAndFolderAreUploadedFromARemoteBrowser) {
    startServer(GetParam());
    write("c.bin", aBytes);
    writeFolder();
    ASSERT_TRUE(ssh ? ssh->writeFile("incoming/F/keep.txt", "keep") : ftp->writeHomeFile("incoming/F/keep.txt", "keep"));
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 6: FTP Servers")) << session.output();
    ASSERT_TRUE(session.step("row 6", "row 0: Box")) << session.output();
    ASSERT_TRUE(session.step("row 0", "incoming |")) << session.output() << serverLog();
    ASSERT_TRUE(tapRow(session, "incoming", "old.txt |")) << session.output();
    ASSERT_TRUE(session.step("tap Upload", "title: Upload From")) << session.output();
    ASSERT_TRUE(session.step("tap Files", "c.bin |")) << session.output();
    ASSERT_TRUE(markRow(session, "c.bin")) << session.output();
    ASSERT_TRUE(markRow(session, "F")) << session.output();
    ASSERT_TRUE(session.step("tap Upload", "alert button: OK")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "title: incoming")) << session.output();
    EXPECT_TRUE(waitForServerFile(session, "incoming/c.bin", aBytes)) << session.output() << serverLog();
    EXPECT_TRUE(waitForFolder(session, "incoming")) << session.output() << serverLog();
    EXPECT_EQ(platform::FileManager::readTextFile(serverFile("incoming/F/keep.txt")), "keep");
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

// Files → Sub → Download → FTP Servers → the server → mark a file →
// Download → OK: the file lands in Documents/Sub.
TEST_P(QuillmereLocalTransfers, ARemoteFileIsDownloadedIntoTheListedFolder) {
    startServer(GetParam());
    write("Sub/here.txt", "x");
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 3: Files")) << session.output();
    ASSERT_TRUE(session.step("tap Files", "Sub |")) << session.output();
    ASSERT_TRUE(tapRow(session, "Sub", "here.txt |")) << session.output();
    ASSERT_TRUE(session.step("tap Download", "title: Download From")) << session.output();
    ASSERT_TRUE(session.step("tap FTP Servers", "row 0: Box")) << session.output();
    ASSERT_TRUE(session.step("row 0", "remote.bin |")) << session.output() << serverLog();
    ASSERT_TRUE(markRow(session, "remote.bin")) << session.output();
    ASSERT_TRUE(session.step("tap Download", "alert button: OK")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "title: Sub")) << session.output();
    const std::string local = documents() + "/Sub/remote.bin";
    EXPECT_TRUE(waitWhileReading(
        session, [&] { return platform::FileManager::readTextFile(local) == remoteBytes; }, 60000))
        << session.output() << serverLog();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

// On the pad the browsers sit in the centre pane: the right-hand toolbar
// button takes its place in the pane from the first showing of a list.
// Files → Download → the server → mark → Download; then the server's
// folder → Upload → Files → mark → Upload.
class QuillmerePadTransfers : public QuillmereLocalTransfers {};

TEST_P(QuillmerePadTransfers, TheRightHandToolbarButtonsReactAtTheFirstShowing) {
    startServer(GetParam());
    write("c.bin", aBytes);
    ConsoleSession session(containerRoot(), {"--device", "pad"});
    ASSERT_TRUE(session.waitFor("row 3: Files")) << session.output();
    ASSERT_TRUE(session.step("tap Files", "c.bin |")) << session.output();
    ASSERT_TRUE(session.step("tap Download", "title: Download From")) << session.output();
    // The pad numbers rows across the panes: the server is tapped by its line.
    const std::string server = "tap Box | " + ftp->host();
    ASSERT_TRUE(session.step("tap FTP Servers", ": Box | ")) << session.output();
    ASSERT_TRUE(session.step(server, "remote.bin |")) << session.output() << serverLog();
    ASSERT_TRUE(markRow(session, "remote.bin")) << session.output();
    ASSERT_TRUE(session.step("tap Download", "alert button: OK")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "title: Files")) << session.output();
    EXPECT_TRUE(waitWhileReading(
        session, [&] { return platform::FileManager::readTextFile(documents() + "/remote.bin") == remoteBytes; },
        60000))
        << session.output() << serverLog();

    ASSERT_TRUE(session.step("back", ": FTP Servers")) << session.output();
    ASSERT_TRUE(session.step("tap FTP Servers", ": Box | ")) << session.output();
    ASSERT_TRUE(session.step(server, "incoming |")) << session.output() << serverLog();
    ASSERT_TRUE(tapRow(session, "incoming", "old.txt |")) << session.output();
    ASSERT_TRUE(session.step("tap Upload", "title: Upload From")) << session.output();
    ASSERT_TRUE(session.step("tap Files", "c.bin |")) << session.output();
    ASSERT_TRUE(markRow(session, "c.bin")) << session.output();
    ASSERT_TRUE(session.step("tap Upload", "alert button: OK")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "title: incoming")) << session.output();
    EXPECT_TRUE(waitForServerFile(session, "incoming/c.bin", aBytes)) << session.output() << serverLog();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

class QuillmereTransferHistory : public QuillmereLocalTransfers {};

// Two files downloaded over FTP: each history row's search button is named
// by its row, and the second one opens Files at its file, highlighted.
TEST_F(QuillmereTransferHistory, EachHistoryRowsSearchButtonOpensFilesAtItsOwnFileHighlighted) {
    startServer(Service::ftp);
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 6: FTP Servers")) << session.output();
    ASSERT_TRUE(session.step("row 6", "row 0: Box")) << session.output();
    ASSERT_TRUE(session.step("row 0", "second.bin |")) << session.output() << serverLog();
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
    ASSERT_TRUE(markRow(session, "remote.bin")) << session.output();
    ASSERT_TRUE(markRow(session, "second.bin")) << session.output();
    ASSERT_TRUE(session.step("tap Download", "alert button: OK")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "bar button: Done")) << session.output();
    EXPECT_TRUE(waitWhileReading(
        session,
        [&] {
            return platform::FileManager::readTextFile(documents() + "/remote.bin") == remoteBytes &&
                   platform::FileManager::readTextFile(documents() + "/second.bin") == "second";
        },
        60000))
        << session.output() << serverLog();
    ASSERT_TRUE(session.step("tap Done", "(edit)")) << session.output();
    ASSERT_TRUE(session.step("tap (close)", "row 0: Box")) << session.output();
    ASSERT_TRUE(session.step("back", "row 6: FTP Servers")) << session.output();
    ASSERT_TRUE(session.step("tap (progress)", "title: Transfers")) << session.output();
    ASSERT_TRUE(session.step("tap (download)", "second.bin")) << session.output();
    const std::string history = screenShownLast(session.sinceLastCommand());
    const std::string row = listedRow(history, "second.bin");
    ASSERT_FALSE(row.empty()) << history;
    const std::string button = row + " button: (progress_cell_search_icon)";
    ASSERT_NE(history.find(button + "\n"), std::string::npos) << history;
    ASSERT_NE(history.find(listedRow(history, "remote.bin") + " button: (progress_cell_search_icon)\n"),
              std::string::npos)
        << history;
    // The browser opens at the file and enters it (the viewer asks how to
    // show it, and Cancel leaves it); the file's row is the highlighted one.
    ASSERT_TRUE(session.step("tap " + row + " (progress_cell_search_icon)", "title: second.bin")) << session.output();
    ASSERT_TRUE(session.waitFor("alert button: View as Text")) << session.output();
    ASSERT_TRUE(session.step("alert Cancel", "title: Files")) << session.output();
    const std::string files = screenShownLast(session.sinceLastCommand());
    auto lineOf = [&files](const std::string& name) {
        const size_t at = files.find(": " + name + " | ");
        return at == std::string::npos ? std::string() : files.substr(at, files.find('\n', at) - at);
    };
    EXPECT_NE(lineOf("second.bin").find("(highlighted)"), std::string::npos) << files;
    EXPECT_EQ(lineOf("remote.bin").find("(highlighted)"), std::string::npos) << files;
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

INSTANTIATE_TEST_SUITE_P(Servers, QuillmereLocalTransfers,
                         ::testing::Values(Service::ftp, Service::ftps, Service::sftp),
                         [](const ::testing::TestParamInfo<Service>& info) {
                             return info.param == Service::ftp ? "Ftp" : info.param == Service::ftps ? "Ftps" : "Sftp";
                         });
// The pad's layout is the same for every server kind.
INSTANTIATE_TEST_SUITE_P(Servers, QuillmerePadTransfers, ::testing::Values(Service::ftp),
                         [](const ::testing::TestParamInfo<Service>&) { return "Ftp"; });

}  // namespace
