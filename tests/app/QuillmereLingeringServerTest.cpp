// A console session of the real executable against an FTP server that keeps
// the control connection open after its answer to QUIT (not as the protocol
// has it, but met): the first listing and an upload are answered while the
// server still holds each ended session open, and the application never
// sits on such a connection waiting for the server to close it.
#include "QuillmereChild.h"
#include "ServerConsoleFixture.h"
#include "support/FakeFtpServer.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "transfer/CFTPHost.h"

namespace {

using quilltest::ConsoleSession;

// The socket inodes the process holds open.
std::set<std::string> socketInodes(pid_t pid) {
    std::set<std::string> inodes;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return inodes;
    while (const dirent* entry = ::readdir(dir)) {
        char target[256];
        const ssize_t n = ::readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string text(target, static_cast<size_t>(n));
        if (text.rfind("socket:[", 0) == 0) inodes.insert(text.substr(8, text.size() - 9));
    }
    ::closedir(dir);
    return inodes;
}

// Whether the process holds a connection to the port that it has ended on
// its side while the server keeps its side open (FIN_WAIT2, still owned by
// one of its descriptors): it is waiting for the server's close.
bool waitsForTheServersClose(pid_t pid, int port) {
    const auto inodes = socketInodes(pid);
    std::istringstream table(quilltest::readProcFile("/proc/net/tcp"));
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        const size_t colon = remote.find(':');
        if (colon == std::string::npos || std::stoi(remote.substr(colon + 1), nullptr, 16) != port) continue;
        if (state == "05" && inode != "0" && inodes.count(inode)) return true;
    }
    return false;
}

class QuillmereLingeringServer : public quilltest::ServerConsoleFixture {
protected:
    void SetUp() override {
        // The test's own fresh container first: the server is saved there,
        // and the executable is started in it.
        ServerConsoleFixture::SetUp();
        if (HasFatalFailure()) return;
        server.setKeepOpenAfterQuit(true);
        ASSERT_TRUE(server.start()) << server.error();
        server.setListing("drwxr-xr-x 2 user group 4096 Jan 01 12:00 incoming\r\n");
        server.setListing("-rw-r--r-- 1 user group 3 Jan 01 12:00 old.txt\r\n", "incoming");
        auto host = std::make_shared<CFTPHost>();
        host->setHostType(CHostObject::kHostTypeFTP);
        host->setHostName("Box");
        host->setHostAddress(std::string("127.0.0.1"));
        host->setHostPort(static_cast<uint64_t>(server.port()));
        host->setUserName(std::string("user"));
        host->setUserPassword(std::string("pass"));
        host->setDefaultRemotePath(std::string("/"));
        ASSERT_TRUE(host->coverSaveToFile());
    }

    // Sends the command and reads until the text has come, looking at the
    // process's connections all the while.
    bool stepWatching(ConsoleSession& session, const std::string& line, const std::string& expected) {
        session.send(line);
        return quilltest::waitWhileReading(
            session,
            [&] {
                if (waitsForTheServersClose(session.pid(), server.port())) waited = true;
                return session.sinceLastCommand().find(expected) != std::string::npos;
            },
            60000);
    }

    quilltest::FakeFtpServer server;
    bool waited = false;
};

// Files → mark a.txt → Upload → FTP Servers → Box (the first listing) →
// incoming → Upload: each listing is answered, and the upload reaches the
// server and moves to the history, while the server holds every ended
// session open; the application never waited on one of them.
TEST_F(QuillmereLingeringServer, ListingsAndUploadsDoNotWaitForTheServerToClose) {
    write("a.txt", "lingering");
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 3: Files")) << session.output();
    ASSERT_TRUE(stepWatching(session, "tap Files", "a.txt |")) << session.output();
    ASSERT_TRUE(stepWatching(session, "tap (edit)", "bar button: Done")) << session.output();
    ASSERT_TRUE(markRow(session, "a.txt")) << session.output();
    ASSERT_TRUE(stepWatching(session, "tap Upload", "title: Upload To")) << session.output();
    ASSERT_TRUE(stepWatching(session, "tap FTP Servers", "row 0: Box")) << session.output();
    ASSERT_TRUE(stepWatching(session, "row 0", "incoming |")) << session.output();
    ASSERT_TRUE(tapRow(session, "incoming", "old.txt |")) << session.output();
    ASSERT_TRUE(stepWatching(session, "tap Upload", "alert button: OK")) << session.output();
    ASSERT_TRUE(stepWatching(session, "alert OK", "title: Files")) << session.output();
    ASSERT_TRUE(stepWatching(session, "tap Done", "bar button: (edit)")) << session.output();
    ASSERT_TRUE(stepWatching(session, "back", "row 3: Files")) << session.output();
    ASSERT_TRUE(stepWatching(session, "tap (progress)", "title: Transfers")) << session.output();
    // The finished upload is listed in the history once its worker has ended.
    ASSERT_TRUE(stepWatching(session, "show", "a.txt | Size: ")) << session.output();
    EXPECT_EQ(server.uploaded("incoming/a.txt"), std::optional<std::string>("lingering"));
    EXPECT_FALSE(waited) << "the application waited for the server to close an ended session";
    EXPECT_EQ(session.finish(), 0);
}

}  // namespace
