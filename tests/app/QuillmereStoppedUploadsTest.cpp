// Console sessions of the real executable: a folder upload whose tasks were
// put back to waiting before any of them had sent a byte (Start all after
// Stop all, also while the stops are still on their way, a row's Reload,
// Start all after a restart, Start all after the server went away and came
// back) is sent whole, over FTP, FTPS and SFTP; none of them fails for want
// of a file that was never there, and none stays paused.
#include "ServerConsoleFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quilltest::ConsoleSession;
using quilltest::screenShownLast;
using quilltest::waitWhileReading;
using Service = quilltest::TransferService;

// How the stopped or failed uploads are put back to waiting.
enum class Road { startAll, startAllWhileStopping, reloadEachRow, startAllAfterRestart, startAllAfterServerCameBack };

struct StoppedCase {
    const char* name;
    Service service;
    Road road;
};

void PrintTo(const StoppedCase& c, std::ostream* os) { *os << c.name; }

class QuillmereStoppedUploads : public quilltest::ServerConsoleFixture,
                                public ::testing::WithParamInterface<StoppedCase> {
protected:
    void holdServer(bool held) {
        if (ssh) ssh->holdNewSessions(held);
        else ftp->holdNewSessions(held);
    }
    bool restartServer() { return ssh ? ssh->restart() : ftp->restart(); }
    void stopServer() {
        if (ssh) ssh->stop();
        else ftp->stop();
    }

    // Files → (edit) → mark F → Upload → FTP Servers → the server →
    // "incoming" → Upload → OK → Done → the progress screen. Before the last
    // Upload the server holds new sessions (the first two uploads wait for
    // its greeting, the others for their turn) or, with serverGone, stops
    // (every upload fails at its start).
    void queueFolderUpload(ConsoleSession& session, bool serverGone) {
        uploadThroughThePicker(session, {"F"}, [&] {
            if (serverGone) stopServer();
            else holdServer(true);
        });
        ASSERT_TRUE(session.step("tap Done", "bar button: (edit)")) << session.output();
        ASSERT_TRUE(session.step("back", "row 3: Files")) << session.output();
        ASSERT_TRUE(session.step("tap (progress)", "title: Transfers")) << session.output();
        ASSERT_TRUE(waitForLastScreen(session, "F/d.txt")) << session.output();
    }

    // More → the menu's row → Done; answers where the output after Done begins.
    size_t fromMoreMenu(ConsoleSession& session, const std::string& row) {
        EXPECT_TRUE(session.step("tap More", row)) << session.output();
        EXPECT_TRUE(session.step("tap " + row, row + " (checked)")) << session.output();
        const size_t from = session.output().size();
        EXPECT_TRUE(session.step("tap Done", "title: Transfers")) << session.output();
        return from;
    }
    // Waits until no upload waits or runs: each row reads Paused or Failed.
    bool waitUntilNoneRuns(ConsoleSession& session) {
        return waitWhileReading(
            session,
            [&] {
                const std::string screen = screenShownLast(session.output());
                size_t ended = 0;
                for (const auto& [name, bytes] : files) {
                    const size_t at = screen.find(": F/" + name + " | ");
                    if (at == std::string::npos) return false;
                    const std::string state = screen.substr(at, screen.find('\n', at) - at);
                    ended += state.find("Paused") != std::string::npos || state.find("Failed") != std::string::npos;
                }
                return ended == files.size();
            },
            60000);
    }

    bool waitForFolder(ConsoleSession& session) {
        for (const auto& [name, bytes] : files)
            if (!waitForServerFile(session, "incoming/F/" + name, bytes)) return false;
        return true;
    }

    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", quilltest::randomBytes(3000, 31)},
        {"b.txt", quilltest::randomBytes(4000, 32)},
        {"sub/c.txt", quilltest::randomBytes(5000, 33)},
        {"d.txt", quilltest::randomBytes(6000, 34)},
    };
};

// The uploads of a folder, stopped before they had sent anything and put
// back to waiting by the road of the case, all arrive whole; no row reads
// Failed.
TEST_P(QuillmereStoppedUploads, AreSentWholeWhenStartedAgain) {
    const auto& c = GetParam();
    startServer(c.service);
    for (const auto& [name, bytes] : files) write("F/" + name, bytes);

    auto session = std::make_unique<ConsoleSession>(containerRoot());
    const bool serverGone = c.road == Road::startAllAfterServerCameBack;
    queueFolderUpload(*session, serverGone);
    size_t from = 0;
    if (serverGone) {
        ASSERT_TRUE(waitUntilNoneRuns(*session)) << session->output();
        ASSERT_TRUE(restartServer()) << serverLog();
    } else if (c.road == Road::startAllWhileStopping) {
        // The running uploads wait for the held server's greeting, where
        // their stop takes effect only once it comes: Start all finds them
        // still stopping.
        fromMoreMenu(*session, "Stop all uploads");
        from = fromMoreMenu(*session, "Start all uploads");
        holdServer(false);
    } else {
        fromMoreMenu(*session, "Stop all uploads");
        ASSERT_TRUE(waitUntilNoneRuns(*session)) << session->output();
        holdServer(false);
    }
    if (c.road != Road::startAllWhileStopping) {
        ASSERT_EQ(platform::FileManager::readTextFile(serverFile("incoming/F/a.txt")), std::nullopt)
            << "an upload ran before it was stopped";
    }

    // From the road on, no row may fail.
    switch (c.road) {
    case Road::startAllWhileStopping:
        break;
    case Road::startAll:
    case Road::startAllAfterServerCameBack:
        from = fromMoreMenu(*session, "Start all uploads");
        break;
    case Road::reloadEachRow:
        for (size_t done = 0; done < files.size(); ++done) {
            // Rows move up as reloaded uploads end: reload the first row still paused.
            ASSERT_TRUE(session->step("show", "label: Download\n---")) << session->output();
            const std::string out = session->output();
            const std::string screen = out.substr(out.rfind("--- screen ---"));
            const size_t paused = screen.find(" | Paused\n");
            if (paused == std::string::npos) break;
            const size_t rowAt = screen.rfind("\nrow ", paused) + 5;
            const std::string row = screen.substr(rowAt, screen.find(':', rowAt) - rowAt);
            const size_t nameAt = screen.find(": ", rowAt) + 2;
            const std::string name = screen.substr(nameAt, paused - nameAt);
            ASSERT_TRUE(session->step("swipe " + row, "button: Reload")) << session->output();
            ASSERT_TRUE(session->step("tap Reload", "title: Transfers")) << session->output();
            // Only the reloaded upload runs; the rows stand still again once
            // it has ended and moved to the history.
            ASSERT_TRUE(session->waitFor(": " + name + " | Size: ", 120000)) << session->output() << serverLog();
        }
        from = session->output().size();
        break;
    case Road::startAllAfterRestart:
        ASSERT_EQ(session->finish(), 0) << session->output();
        session = std::make_unique<ConsoleSession>(containerRoot());
        ASSERT_TRUE(session->step("tap (progress)", "F/d.txt")) << session->output();
        from = fromMoreMenu(*session, "Start all uploads");
        break;
    }
    EXPECT_TRUE(waitForFolder(*session)) << session->output() << serverLog();
    EXPECT_EQ(session->output().find("Failed", from), std::string::npos) << session->output() << serverLog();
    EXPECT_EQ(screenShownLast(session->output()).find("Paused"), std::string::npos) << session->output();
    EXPECT_EQ(session->finish(), 0);
    EXPECT_EQ(session->output().find("! "), std::string::npos) << session->output();
}

INSTANTIATE_TEST_SUITE_P(
    Roads, QuillmereStoppedUploads,
    ::testing::Values(StoppedCase{"FtpStartAll", Service::ftp, Road::startAll},
                      StoppedCase{"FtpsStartAll", Service::ftps, Road::startAll},
                      StoppedCase{"SftpStartAll", Service::sftp, Road::startAll},
                      StoppedCase{"FtpStartAllWhileStopping", Service::ftp, Road::startAllWhileStopping},
                      StoppedCase{"FtpReloadEachRow", Service::ftp, Road::reloadEachRow},
                      StoppedCase{"SftpReloadEachRow", Service::sftp, Road::reloadEachRow},
                      StoppedCase{"FtpsStartAllAfterRestart", Service::ftps, Road::startAllAfterRestart},
                      StoppedCase{"SftpStartAllAfterRestart", Service::sftp, Road::startAllAfterRestart},
                      StoppedCase{"FtpStartAllAfterServerCameBack", Service::ftp, Road::startAllAfterServerCameBack},
                      StoppedCase{"SftpStartAllAfterServerCameBack", Service::sftp,
                                  Road::startAllAfterServerCameBack}),
    [](const ::testing::TestParamInfo<StoppedCase>& info) { return std::string(info.param.name); });

}  // namespace
