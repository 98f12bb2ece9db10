// Console sessions of the real executable with symbolic links in Documents
// that lead out of the container: the viewer refuses them with an alert
// naming the file, never pages onto them and never shows one swapped in for
// a file it shows, the browser's share refuses
// them, and an upload to a real vsftpd sends what a link inside the
// container leads to but nothing from outside.
#include "QuillmereChild.h"
#include "ServerConsoleFixture.h"
#include "TestContainer.h"
#include "support/VsftpdServer.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/services/FileManager.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::VsftpdServer;

constexpr const char* kSecret = "TOP SECRET outside the container";
constexpr const char* kRefused = "is a link to a file outside the application's folder";

class QuillmereOutsideLinks : public quilltest::TestContainer {
protected:
    std::string documents() const { return containerRoot() + "/Documents"; }
    std::string elsewhere() const { return containerRoot() + "-elsewhere"; }

    void SetUp() override {
        TestContainer::SetUp();
        std::filesystem::create_directories(elsewhere() + "/folder");
        std::filesystem::create_directories(documents());
        std::ofstream(elsewhere() + "/secret.txt") << kSecret;
        std::ofstream(elsewhere() + "/folder/inner.txt") << kSecret;
    }
    void TearDown() override {
        std::filesystem::remove_all(elsewhere());
        TestContainer::TearDown();
    }
    void write(const std::string& name, const std::string& text, time_t when) {
        const std::string path = documents() + "/" + name;
        std::ofstream(path) << text;
        utimbuf times{when, when};
        ASSERT_EQ(utime(path.c_str(), &times), 0);
    }
    void link(const std::string& target, const std::string& name) {
        ASSERT_EQ(::symlink(target.c_str(), (documents() + "/" + name).c_str()), 0) << name;
    }
    // The links: to a file and to a folder outside (absolute and through
    // ".."), to nowhere, and one to a file inside that is followed.
    void plantLinks() {
        link(elsewhere() + "/secret.txt", "out.txt");
        link("../../" + std::filesystem::path(elsewhere()).filename().string() + "/secret.txt", "up.txt");
        link(elsewhere() + "/folder", "outdir");
        link(elsewhere() + "/gone.txt", "nowhere.txt");
        link("plain.txt", "in.txt");
    }
    static std::string lastScreen(const std::string& text) {
        const size_t at = text.rfind("--- screen ---");
        return at == std::string::npos ? std::string() : text.substr(at);
    }
    // "row N" of the entry on the last screen, or "".
    static std::string rowOf(const std::string& screen, const std::string& name) {
        const size_t at = screen.rfind(": " + name + " |");
        if (at == std::string::npos) return {};
        const size_t start = screen.rfind("row ", at);
        return start == std::string::npos ? std::string() : screen.substr(start, at - start);
    }
    bool tapRow(ConsoleSession& session, const std::string& name, const std::string& expected) {
        const std::string row = rowOf(lastScreen(session.output()), name);
        if (row.empty()) {
            ADD_FAILURE() << "no row " << name << "\n" << lastScreen(session.output());
            return false;
        }
        return session.step(row, expected);
    }
    bool markRow(ConsoleSession& session, const std::string& name) {
        const std::string row = rowOf(lastScreen(session.output()), name);
        if (row.empty()) {
            ADD_FAILURE() << "no row " << name << "\n" << lastScreen(session.output());
            return false;
        }
        return session.step("mark " + row.substr(4), "(marked)");
    }
};

// Each link out of the container, tapped in Files: an alert names it and
// the list stays; nothing it leads to reaches the screen.
TEST_F(QuillmereOutsideLinks, TheViewerRefusesEachLinkOutWithAnAlertNamingIt) {
    write("plain.txt", "plain inside", 1000000000);
    plantLinks();
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "nowhere.txt |")) << session.output();
    for (const char* name : {"out.txt", "up.txt", "outdir", "nowhere.txt"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(tapRow(session, name, kRefused)) << session.output();
        const std::string screen = lastScreen(session.sinceLastCommand());
        EXPECT_NE(screen.find(std::string("message: \"") + name + "\""), std::string::npos) << screen;
        EXPECT_NE(screen.find("title: Files"), std::string::npos) << screen;
        ASSERT_TRUE(session.step("alert OK", "title: Files")) << session.output();
    }
    // The link to a file inside is followed.
    ASSERT_TRUE(tapRow(session, "in.txt", "label: plain inside")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find(kSecret), std::string::npos) << session.output();
}

// The viewer pages only through the files that stay inside: Next and
// Previous from the plain file never land on a link out.
TEST_F(QuillmereOutsideLinks, TheViewerNeverPagesOntoALinkOut) {
    // The links are newer than the plain file, so they are listed around it.
    write("plain.txt", "plain inside", 1000000000);
    write("older.txt", "older inside", 900000000);
    plantLinks();
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "older.txt |")) << session.output();
    ASSERT_TRUE(tapRow(session, "plain.txt", "label: plain inside")) << session.output();
    for (const char* move : {"tap Next", "tap Next", "tap Next", "tap Previous", "tap Previous", "tap Previous",
                             "tap Previous"}) {
        session.send(move);
        session.waitFor("title: ", 3000);
        if (session.sinceLastCommand().find("alert button: OK") != std::string::npos) {
            ASSERT_TRUE(session.step("alert OK", "title: ")) << session.output();
        }
    }
    EXPECT_NE(session.output().find("label: older inside"), std::string::npos) << session.output();
    EXPECT_EQ(session.output().find(kRefused), std::string::npos) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find(kSecret), std::string::npos) << session.output();
}

// A file shown in the viewer and then swapped for a link out: Open In is
// refused, and the screens drawn after it still show the text read when the
// file was opened, never what the link leads to.
TEST_F(QuillmereOutsideLinks, AFileSwappedForALinkOutKeepsItsShownText) {
    write("plain.txt", "plain inside", 1000000000);
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "plain.txt |")) << session.output();
    ASSERT_TRUE(tapRow(session, "plain.txt", "label: plain inside")) << session.output();
    ASSERT_EQ(::unlink((documents() + "/plain.txt").c_str()), 0);
    link(elsewhere() + "/secret.txt", "plain.txt");
    ASSERT_TRUE(session.step("tap (open_in)", kRefused)) << session.output();
    EXPECT_NE(lastScreen(session.sinceLastCommand()).find("label: plain inside"), std::string::npos)
        << session.output();
    ASSERT_TRUE(session.step("alert OK", "label: plain inside")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find(kSecret), std::string::npos) << session.output();
}

// Edit mode: a marked link out refuses Share with the alert naming it.
TEST_F(QuillmereOutsideLinks, ShareOfAMarkedLinkOutIsRefused) {
    write("plain.txt", "plain inside", 1000000000);
    plantLinks();
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "out.txt |")) << session.output();
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
    ASSERT_TRUE(markRow(session, "plain.txt")) << session.output();
    ASSERT_TRUE(markRow(session, "out.txt")) << session.output();
    ASSERT_TRUE(session.step("tap Share", kRefused)) << session.output();
    EXPECT_NE(lastScreen(session.sinceLastCommand()).find("message: \"out.txt\""), std::string::npos)
        << session.output();
    ASSERT_TRUE(session.step("alert OK", "title: Files")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find(kSecret), std::string::npos) << session.output();
}

// Marked: a plain file, a link inside, and links to a file and a folder
// outside. Upload through the location picker to a real vsftpd: the plain
// file arrives, the alert names what was left out, the inside link is
// refused where its upload opens it (no link is followed), and nothing
// from outside is in the server's folder.
TEST_F(QuillmereOutsideLinks, AnUploadSendsNothingFromOutsideTheContainer) {
    VsftpdServer::Options options;
    options.homeFiles = {{"incoming/old.txt", "old"}};
    VsftpdServer ftp(options);
    QUILL_START_SERVER(ftp);
    quilltest::saveFtpServer(ftp);

    write("plain.txt", "plain inside", 1000000000);
    plantLinks();
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "out.txt |")) << session.output();
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
    for (const char* name : {"plain.txt", "in.txt", "out.txt", "outdir"}) ASSERT_TRUE(markRow(session, name));
    ASSERT_TRUE(session.step("tap Upload", "title: Upload To")) << session.output();
    ASSERT_TRUE(session.step("tap FTP Servers", "row 0: Box")) << session.output();
    ASSERT_TRUE(session.step("row 0", "incoming |")) << session.output() << ftp.log();
    ASSERT_TRUE(tapRow(session, "incoming", "old.txt |")) << session.output();
    session.send("tap Upload");
    // Both alerts come, one after the other: the files left out and the
    // files added.
    for (int i = 0; i < 4 && session.output().find("message: \"outdir\"") == std::string::npos; ++i) {
        ASSERT_TRUE(session.waitFor("alert button: OK")) << session.output();
        session.send("alert OK");
        session.waitFor("--- screen ---", 5000);
    }
    EXPECT_NE(session.output().find("message: \"out.txt\""), std::string::npos) << session.output();
    EXPECT_NE(session.output().find("message: \"outdir\""), std::string::npos) << session.output();

    const std::string incoming = ftp.homeFilePath("incoming");
    auto arrived = [&] {
        return platform::FileManager::readTextFile(incoming + "/plain.txt") == std::string("plain inside") &&
               session.output().find("in.txt was refused: its local file is reached through a link") !=
                   std::string::npos;
    };
    for (int waited = 0; waited < 60000 && !arrived(); waited += 200) session.waitFor("\x01", 200);
    EXPECT_TRUE(arrived()) << session.output() << ftp.log();
    EXPECT_FALSE(std::filesystem::exists(incoming + "/in.txt"));
    EXPECT_EQ(session.finish(), 0);
    // Nothing else went to the server: no file there holds the outside bytes.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ftp.homeFilePath(""))) {
        if (!entry.is_regular_file()) continue;
        EXPECT_NE(platform::FileManager::readTextFile(entry.path().string()), std::string(kSecret)) << entry.path();
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(incoming + "/out.txt")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(incoming + "/outdir")));
    EXPECT_EQ(session.output().find(kSecret), std::string::npos) << session.output();
}

}  // namespace
