// The cloud places of the home menu through the real executable, pointed at
// the loopback fake of each service by its address settings: a person signs
// in (the system browser's redirect handed back with open, or the sign-in
// screen's grant) and the service's browser lists the fake's folder.
#include "FakeBoxService.h"
#include "FakeDropboxService.h"
#include "FakeGoogleDriveService.h"
#include "FakeOneDriveService.h"
#include "QuillmereChild.h"
#include "QuillmereSignIn.h"
#include "ScopedEnvironment.h"
#include "TestContainer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using quilltest::ConsoleSession;
using quilltest::signInThroughTheSystemBrowser;

// Starts a loopback service, points the executable at it through environment settings and drives a
// console session against it. The order matters: the service must run before its settings are
// built, since they carry its address, and the settings must stand before ConsoleSession forks,
// because the child takes the environment of that moment. The tests that list a folder then sign
// in by one of two ways and hand over to expectListed, which also ends the session. The edit mode
// test keeps its session open instead and judges each step by the text printed since its last
// command.
class QuillmereCloudBrowsers : public quilltest::TestContainer {
protected:
    // Taps Grant access and returns without waiting for the answer: send has set the mark just
    // before it, so the caller's next waitFor finds the list wherever it comes after the tap. A
    // failed ASSERT leaves only this function, and the calling test still goes on.
    static void signInOnTheSignInScreen(ConsoleSession& session, const std::string& row) {
        ASSERT_TRUE(session.step(row, "Grant access")) << session.output();
        session.send("tap Grant access");
    }
    // Ends the session, so no command can follow it. The names are all looked for from the same
    // mark, so their order on the screen does not matter, and a missing one can hold the test up
    // for as long as kStepCeilingMs.
    static void expectListed(ConsoleSession& session, const std::vector<std::string>& names) {
        for (const auto& name : names) EXPECT_TRUE(session.waitFor(name)) << name << "\n" << session.output();
        // finish reads to the end of the output before it reaps the child, so the search below
        // also covers what was printed while the application was closing.
        EXPECT_EQ(session.finish(), 0) << session.output();
        // The console begins a refusal with "! ", so one anywhere in the session, the sign-in
        // included, fails the test.
        EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
    }
    // Google Drive's fake holding a folder and a file at the top, with the
    // application pointed at it for the rest of the test.
    void startGoogleDrive() {
        googleDrive_ = std::make_unique<quilltest::FakeGoogleDriveService>();
        // An ASSERT returns from this function only, which is why the tests call it inside
        // ASSERT_NO_FATAL_FAILURE: without that they would go on with no service.
        ASSERT_TRUE(googleDrive_->start()) << googleDrive_->http().error();
        googleDrive_->addFolder("root", "Holiday photos");
        googleDrive_->addFile("root", "notes.txt", "hello");
        googleDriveSettings_ = std::make_unique<quilltest::ScopedEnvironment>(googleDrive_->applicationSettings());
    }
    // Declared before the settings and so destroyed after them: the service outlives the settings
    // that carry its address.
    std::unique_ptr<quilltest::FakeGoogleDriveService> googleDrive_;
    std::unique_ptr<quilltest::ScopedEnvironment> googleDriveSettings_;
};

// Only files are added here: the folder Reports has to show up at the top because a file's path
// runs through it.
TEST_F(QuillmereCloudBrowsers, DropboxListsTheFakesFolder) {
    quilltest::FakeDropboxService fake;
    ASSERT_TRUE(fake.start()) << fake.http().error();
    fake.addFile("/Reports/q1.txt", "first");
    fake.addFile("/top.txt", "top");
    // The three addresses lead to one server, so signing in, listing and content requests all end
    // at the same fake.
    quilltest::ScopedEnvironment environment({{"QUILLMERE_CA_FILE", fake.http().caFile()},
                             {"QUILLMERE_DROPBOX_APP_KEY", "abcdefgh1234567"},
                             {"QUILLMERE_DROPBOX_API_BASE", fake.baseURL()},
                             {"QUILLMERE_DROPBOX_CONTENT_BASE", fake.baseURL()},
                             {"QUILLMERE_DROPBOX_AUTHORIZE_BASE", fake.baseURL()}});
    ConsoleSession session(containerRoot());
    signInThroughTheSystemBrowser(session, "row 7");
    expectListed(session, {"Reports", "top.txt"});
    // Looked for after the session has ended, so it covers everything the child printed. Its error
    // output counts too, since without an error file it comes down the same pipe.
    EXPECT_EQ(session.output().find(fake.accessToken()), std::string::npos);
}

TEST_F(QuillmereCloudBrowsers, GoogleDriveListsTheFakesFolder) {
    ASSERT_NO_FATAL_FAILURE(startGoogleDrive());
    ConsoleSession session(containerRoot());
    signInThroughTheSystemBrowser(session, "row 9");
    expectListed(session, {"Holiday photos", "notes.txt"});
    EXPECT_EQ(session.output().find(googleDrive_->accessToken()), std::string::npos);
}

TEST_F(QuillmereCloudBrowsers, OneDriveListsTheFakesFolder) {
    quilltest::FakeOneDriveService fake;
    ASSERT_TRUE(fake.start()) << fake.http().error();
    fake.addFolder("root", "Reports");
    fake.addFile("root", "budget.xlsx", "numbers");
    quilltest::ScopedEnvironment environment({{"QUILLMERE_CA_FILE", fake.http().caFile()},
                             {"QUILLMERE_ONEDRIVE_APP_ID", "0123456789ABCDEF"},
                             {"QUILLMERE_ONEDRIVE_API_BASE", fake.apiBase()},
                             {"QUILLMERE_ONEDRIVE_TOKEN_URL", fake.tokenURL()},
                             {"QUILLMERE_ONEDRIVE_AUTHORIZE_URL", fake.authorizeURL()}});
    ConsoleSession session(containerRoot());
    signInOnTheSignInScreen(session, "row 10");
    expectListed(session, {"Reports", "budget.xlsx"});
}

TEST_F(QuillmereCloudBrowsers, BoxListsTheFakesFolder) {
    quilltest::FakeBoxService fake;
    ASSERT_TRUE(fake.start()) << fake.http().error();
    // The same pair is handed to the executable through the environment below; change both
    // together.
    fake.setClient("test-box-client", "test-box-secret");
    fake.addFolder("0", "Contracts");
    fake.addFile("0", "plan.txt", "plan");
    quilltest::ScopedEnvironment environment({{"QUILLMERE_CA_FILE", fake.http().caFile()},
                             {"QUILLMERE_BOX_CLIENT_ID", "test-box-client"},
                             {"QUILLMERE_BOX_CLIENT_SECRET", "test-box-secret"},
                             {"QUILLMERE_BOX_API_BASE", fake.baseURL()},
                             {"QUILLMERE_BOX_UPLOAD_BASE", fake.baseURL() + "/api"},
                             {"QUILLMERE_BOX_AUTHORIZE_BASE", fake.baseURL()}});
    ConsoleSession session(containerRoot());
    signInOnTheSignInScreen(session, "row 8");
    expectListed(session, {"Contracts", "plan.txt"});
}

}  // namespace

// In edit mode a person marks rows by their buttons: a file and a folder each
// take a mark and lose it again on a second tap, a marked folder is not
// downloaded, a tapped file row is marked and keeps its highlight, and
// Select All marks every row, then clears them.
TEST_F(QuillmereCloudBrowsers, RowsAreMarkedAndUnmarkedInEditMode) {
    ASSERT_NO_FATAL_FAILURE(startGoogleDrive());
    // When an ASSERT below returns early, the session's destructor ends the child while the
    // fixture still holds the service it talks to.
    ConsoleSession session(containerRoot());
    signInThroughTheSystemBrowser(session, "row 9");
    // The folder is row 0 and the file row 1; the mark and row commands below rely on these
    // numbers.
    ASSERT_TRUE(session.waitFor("row 1: notes.txt")) << session.output();
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
    // The file holds "hello", five bytes, so "5 B (marked)" can only be the end of its row.
    ASSERT_TRUE(session.step("mark 1", "5 B (marked)")) << session.output();
    // The newline is part of the check: a disabled button carries " (disabled)" after its title,
    // so only an enabled one ends there.
    EXPECT_NE(session.sinceLastCommand().find("button: (download)\n"), std::string::npos) << session.output();
    ASSERT_TRUE(session.step("mark 0", "row 0: Holiday photos | May")) << session.output();
    std::string screen = session.sinceLastCommand();
    // The folder's row ends in a time of day and the file's in a size, which is how the two marks
    // are told apart.
    EXPECT_NE(screen.find("AM (marked)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("button: (download_d) (disabled)"), std::string::npos) << "a folder is not downloaded";
    // The file is still marked from before, so taking the mark off the folder alone has to bring
    // the download button back.
    ASSERT_TRUE(session.step("mark 0", "button: (download)\n")) << session.output();
    ASSERT_TRUE(session.step("mark 1", "bar button: Select All")) << session.output();
    EXPECT_EQ(session.sinceLastCommand().find("(marked)"), std::string::npos) << session.output();
    // The row command taps the row itself, where mark taps its button, and only the tap on the row
    // adds the highlight.
    ASSERT_TRUE(session.step("row 1", "5 B (marked, highlighted)")) << session.output();
    // One marked row of the two is enough for the bar button to read Unselect All.
    ASSERT_TRUE(session.step("tap Unselect All", "bar button: Select All")) << session.output();
    // The closing bracket is left out so that "(marked, highlighted)" would be found as well.
    EXPECT_EQ(session.sinceLastCommand().find("(marked"), std::string::npos) << session.output();
    ASSERT_TRUE(session.step("tap Select All", "bar button: Unselect All")) << session.output();
    screen = session.sinceLastCommand();
    EXPECT_NE(screen.find("AM (marked)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("5 B (marked)"), std::string::npos) << "Select All clears the highlight\n" << screen;
    EXPECT_EQ(session.finish(), 0) << session.output();
}
