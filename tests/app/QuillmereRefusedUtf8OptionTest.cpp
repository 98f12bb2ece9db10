// A console session of the real executable against an FTP server that
// offers UTF8 in its FEAT but refuses "OPTS UTF8 ON" (501), as pyftpdlib
// does: the folder is listed, a new folder is made and opened, and a file
// is downloaded whole, each over a session that went on past the refusal.
#include "ServerConsoleFixture.h"
#include "support/PyftpdlibServer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/services/FileManager.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::recentOutput;
using quilltest::waitWhileReading;

class QuillmereRefusedUtf8Option : public quilltest::ServerConsoleFixture {
protected:
    quilltest::PyftpdlibServer server;
};

TEST_F(QuillmereRefusedUtf8Option, TheServerIsListedWrittenAndReadAllTheSame) {
    const std::string bytes = quilltest::randomBytes(30000, 104);
    QUILL_START_SERVER(server);
    ASSERT_TRUE(server.writeHomeFile("remote.bin", bytes));
    ASSERT_TRUE(server.writeHomeFile("incoming/old.txt", "old"));
    saveFtpServer(server.host(), server.port(), server.user(), server.password());
    const auto log = [&] { return "\n--- the server's log ---\n" + server.log(); };

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 6: FTP Servers")) << recentOutput(session);
    ASSERT_TRUE(session.step("row 6", "row 0: Box")) << recentOutput(session);
    ASSERT_TRUE(session.step("row 0", "remote.bin |")) << recentOutput(session) << log();
    // The server did refuse the option: the listing went on past it.
    EXPECT_NE(server.log().find("OPTS UTF8 ON"), std::string::npos) << log();
    EXPECT_NE(server.log().find("501 "), std::string::npos) << log();

    // A new folder (a command session), then opened (a listing).
    ASSERT_TRUE(session.step("tap New Folder", "alert button: OK")) << recentOutput(session);
    ASSERT_TRUE(session.step("type Made", "Made")) << recentOutput(session);
    ASSERT_TRUE(session.step("alert OK", "title: Made")) << recentOutput(session) << log();
    EXPECT_TRUE(platform::FileManager::isDirectory(server.homeFilePath("Made"))) << log();
    ASSERT_TRUE(session.step("back", "remote.bin |")) << recentOutput(session);

    // A download (a transfer session).
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << recentOutput(session);
    ASSERT_TRUE(markRow(session, "remote.bin")) << recentOutput(session);
    ASSERT_TRUE(session.step("tap Download", "alert button: OK")) << recentOutput(session);
    ASSERT_TRUE(session.step("alert OK", "bar button: Done")) << recentOutput(session);
    EXPECT_TRUE(waitWhileReading(
        session, [&] { return platform::FileManager::readTextFile(documents() + "/remote.bin") == bytes; }, 60000))
        << recentOutput(session) << log();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << recentOutput(session);
    EXPECT_EQ(session.output().find("could not be"), std::string::npos) << recentOutput(session);
}

}  // namespace
