// The README's first session, typed into the real executable against a real
// FTP server on loopback: add the server, browse it, download a file into
// Documents and see it on the progress screen.
#include "QuillmereChild.h"
#include "TestContainer.h"
#include "support/ServerProcess.h"
#include "support/VsftpdServer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/services/FileManager.h"

namespace {

using quilltest::ConsoleSession;

// Both tests run the executable on containerRoot(), and the first reads its result back through
// documents(), so what the program saves and what the test checks lie in the same container.
class QuillmereWalkthrough : public quilltest::TestContainer {
protected:
    // From the home menu to the editor of a new server.
    static bool openNewServerEditor(ConsoleSession& session) {
        // The chain stops at the first screen that fails to appear, so later commands are not sent
        // to the wrong screen. The newline after "title: Server" matters: without it the text
        // would also match "title: Servers", the screen the tap starts from.
        return session.waitFor("title: Quillmere Pro") && session.step("row 6", "title: Servers") &&
               session.step("tap New Server", "title: Server\n");
    }
};

TEST_F(QuillmereWalkthrough, AddAnFtpServerBrowseDownloadAndSeeTheProgressScreen) {
    quilltest::VsftpdServer::Options options;
    const std::string bytes = quilltest::randomBytes(300000, 11);
    options.homeFiles = {{"report.pdf", bytes}, {"notes/todo.txt", "todo"}};
    quilltest::VsftpdServer server(options);
    QUILL_START_SERVER(server);

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(openNewServerEditor(session)) << session.output();
    // Each "tap" picks the field that the next "type" fills, so the order of the pairs matters.
    // The literals are wrapped in std::string because a braced list in a range-for needs elements
    // of one type, and some entries are built at run time.
    for (const std::string& line :
         {std::string("tap FTP"), std::string("tap Name"), std::string("type Office"), std::string("tap Host"),
          "type " + server.host(), std::string("tap Port"), std::string("clear"),
          "type " + std::to_string(server.port()), std::string("tap User name"), "type " + server.user(),
          std::string("tap Password"), "type " + server.password()}) {
        // The expected text names no field, so a step here doesn't check what was typed. A wrong
        // name or address shows up at Save, where the new row must carry both.
        ASSERT_TRUE(session.step(line, "---\n")) << line << "\n" << session.output();
    }
    ASSERT_TRUE(session.step("tap Save", "row 0: Office | " + server.host())) << session.output();
    // The file name can only come from the server's listing, so this step also covers connecting
    // and logging in with the saved values.
    ASSERT_TRUE(session.step("tap Office | " + server.host(), "report.pdf")) << session.output();
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
    // The file's row by its number, as the screen shows it.
    const std::string screen = session.sinceLastCommand();
    // The colon before the name and the bar after it tie the match to a row's name column. With
    // "row 1: report.pdf |" starting at offset 100, name is 105, row is 100, and the substring of
    // 5 characters is the command "row 1".
    const size_t name = screen.find(": report.pdf |");
    ASSERT_NE(name, std::string::npos) << screen;
    const size_t row = screen.rfind("row ", name);
    // In edit mode a tap on the row marks the file instead of opening it, and Download then works
    // on the marked file.
    ASSERT_TRUE(session.step(screen.substr(row, name - row), "(marked")) << session.output();
    ASSERT_TRUE(session.step("tap Download", "The files were added to the downloads.")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "---\n")) << session.output();
    ASSERT_TRUE(session.step("tap Done", "---\n")) << session.output();
    ASSERT_TRUE(session.step("tap (close)", "title: Servers")) << session.output();
    ASSERT_TRUE(session.step("back", "title: Quillmere Pro")) << session.output();
    ASSERT_TRUE(session.step("tap (progress)", "title: Transfers")) << session.output();
    ASSERT_TRUE(session.step("tap (download)", "---\n")) << session.output();
    // The finished download is in the history.
    EXPECT_TRUE(session.waitFor("report.pdf")) << session.output();
    // The session is finished before the checks below, so they search its whole output, not only
    // the last screen.
    EXPECT_EQ(session.finish(), 0) << session.output();
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
    EXPECT_EQ(session.output().find(server.password()), std::string::npos) << "a password is never shown";
    auto stored = platform::FileManager::readFile(documents() + "/report.pdf");
    ASSERT_TRUE(stored);
    // Comparing the full contents catches a cut-off file as well as changed bytes.
    EXPECT_EQ(std::string(stored->begin(), stored->end()), bytes);
}

// The same with FTPS: the editor shows which type is chosen, and the
// question about the server's unverified certificate reads line by line.
TEST_F(QuillmereWalkthrough, AnFtpsServerShowsItsChosenTypeAndAsksAboutItsCertificateLineByLine) {
    quilltest::VsftpdServer::Options options;
    options.tls = quilltest::VsftpdServer::Tls::Explicit;
    options.requireTls = true;
    options.homeFiles = {{"report.pdf", "report"}};
    quilltest::VsftpdServer server(options);
    QUILL_START_SERVER(server);

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(openNewServerEditor(session)) << session.output();
    ASSERT_TRUE(session.step("tap FTPS", "button: FTPS (selected)\n")) << session.output();
    std::string screen = session.sinceLastCommand();
    // The newline directly after the name shows that this button has no "(selected)" mark, and it
    // keeps "FTP" from matching "FTPS".
    EXPECT_NE(screen.find("button: FTP\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("button: SFTP\n"), std::string::npos) << screen;
    // Going to SFTP and back shows that the mark follows the choice, and leaves FTPS chosen for
    // Save.
    ASSERT_TRUE(session.step("tap SFTP", "button: SFTP (selected)\n")) << session.output();
    ASSERT_TRUE(session.step("tap FTPS", "button: FTPS (selected)\n")) << session.output();
    for (const std::string& line :
         {std::string("tap Name"), std::string("type Secure"), std::string("tap Host"), "type " + server.host(),
          std::string("tap Port"), std::string("clear"), "type " + std::to_string(server.port()),
          std::string("tap User name"), "type " + server.user(), std::string("tap Password"),
          "type " + server.password()}) {
        ASSERT_TRUE(session.step(line, "---\n")) << line << "\n" << session.output();
    }
    ASSERT_TRUE(session.step("tap Save", "row 0: Secure | " + server.host())) << session.output();
    // The first connection stops at the certificate question, so the step waits for its Yes button
    // instead of the file list.
    ASSERT_TRUE(session.step("tap Secure | " + server.host(), "alert button: Yes")) << session.output();
    screen = session.sinceLastCommand();
    // The pattern runs across a line break into the next "message: ", so it matches only if the
    // text continues on a line with its own prefix.
    EXPECT_NE(screen.find("message: The server's certificate could not be verified:\nmessage: "), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("\nmessage: Trust this server?\nmessage: "), std::string::npos) << screen;
    EXPECT_NE(screen.find("\nmessage: SHA-256 fingerprint: "), std::string::npos) << screen;
    // This looks for a backslash followed by the letter n, which would mean a line break was
    // printed in escaped form instead of splitting the message.
    EXPECT_EQ(screen.find("\\n"), std::string::npos) << screen;
    // Answering Yes has to carry the interrupted connection on to the listing, without the server
    // being tapped again.
    ASSERT_TRUE(session.step("alert Yes", "report.pdf")) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

}  // namespace
