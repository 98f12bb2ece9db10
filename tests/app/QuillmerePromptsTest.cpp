// Console sessions of the real executable with the maker's service on a
// loopback fake: the update-available and update-required alerts on a return
// to the foreground, the review request after a confirmed download, and the
// browsers' banner and full-screen advertisements.
#include "FakeHttpService.h"
#include "QuillmereChild.h"
#include "TestContainer.h"
#include "support/ServerProcess.h"
#include "support/VsftpdServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "transfer/CFTPHost.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::FakeHttpService;

constexpr const char* kStartPath = "/app_services/quillmere/get_app_start.php";

class QuillmerePrompts : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        ASSERT_TRUE(service.start()) << service.error();
        service.route(kStartPath, [this](const auto&) { return FakeHttpService::jsonResponse(reply); });
        const std::string host = "127.0.0.1:" + std::to_string(service.port());
        setenv("QUILLMERE_CA_FILE", service.caFile().c_str(), 1);
        setenv("QUILLMERE_OPTIONS_HOST", host.c_str(), 1);
        setenv("QUILLMERE_STORE_URL", "https://store.example/quillmere", 1);
    }
    void TearDown() override {
        for (const char* name : {"QUILLMERE_CA_FILE", "QUILLMERE_OPTIONS_HOST", "QUILLMERE_STORE_URL"}) unsetenv(name);
        TestContainer::TearDown();
    }
    // Waits until the service has answered this many start requests, then
    // lets the application take the last answer in.
    bool answered(ConsoleSession& session, size_t requests) {
        for (int i = 0; i < 400 && service.requestsTo(kStartPath).size() < requests; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (service.requestsTo(kStartPath).size() < requests) return false;
        return session.step("wait 1", "\n---\n");
    }
    // The server "Office" as the editor saves it (its password into the keychain).
    static void saveServer(quilltest::VsftpdServer& server) {
        auto host = std::make_shared<CFTPHost>();
        host->setHostName("Office");
        host->setHostAddress(server.host());
        host->setHostPort(static_cast<uint64_t>(server.port()));
        host->setDefaultRemotePath(std::string("/"));
        host->setUserName(server.user());
        host->setUserPassword(server.password());
        ASSERT_TRUE(host->coverSaveToFile());
    }
    static size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    FakeHttpService service;
    std::string reply;
};

TEST_F(QuillmerePrompts, ANewerVersionIsOfferedAtEachForegroundUntilTheUserUpdates) {
    reply = R"({"Version":{"MinimumVersion":"1.0","LatestVersion":"99.0"}})";
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("title: Quillmere Pro")) << session.output();
    // The launch's own check ran before the answer came: nothing yet.
    ASSERT_TRUE(answered(session, 1)) << session.output();
    EXPECT_EQ(session.output().find("Update Available"), std::string::npos) << session.output();
    ASSERT_TRUE(session.step("background\nforeground", "alert: Update Available")) << session.output();
    ASSERT_TRUE(answered(session, 2)) << session.output();
    // A second return while it is up adds nothing: each of the three lines
    // is answered with the screen and its one alert, and so is the answer's
    // arrival (taken in before the alert is answered, so that it cannot
    // come after).
    session.send("background\nforeground\nshow");
    ASSERT_TRUE(session.waitForTimes("\n---\n", 3)) << session.output();
    EXPECT_EQ(count(session.sinceLastCommand(), "alert: Update Available"), 3u) << session.output();
    ASSERT_TRUE(answered(session, 3)) << session.output();
    const std::string shown = session.sinceLastCommand();
    EXPECT_EQ(count(shown.substr(shown.rfind("--- screen ---")), "alert: Update Available"), 1u) << session.output();
    ASSERT_TRUE(session.step("alert Remind Me Later", "---\n")) << session.output();
    EXPECT_EQ(session.sinceLastCommand().find("Update Available"), std::string::npos) << session.output();
    ASSERT_TRUE(session.step("background\nforeground", "alert: Update Available")) << session.output();
    ASSERT_TRUE(session.step("alert Update", "(browser) https://store.example/quillmere")) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

TEST_F(QuillmerePrompts, AVersionBelowTheMinimumEndsTheProcessAfterItsAlert) {
    reply = R"({"Version":{"MinimumVersion":"99.0","LatestVersion":"99.0"}})";
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("title: Quillmere Pro")) << session.output();
    ASSERT_TRUE(answered(session, 1)) << session.output();
    ASSERT_TRUE(session.step("background\nforeground", "alert: Update Required")) << session.output();
    // The command after OK is not run: the process ends first.
    session.send("alert OK\nrow 6");
    EXPECT_TRUE(session.waitFor("(browser) https://store.example/quillmere")) << session.output();
    const int status = session.finish();
    EXPECT_EQ(status, 0) << session.output();
    EXPECT_EQ(session.output().find("title: Servers"), std::string::npos) << session.output();
}

TEST_F(QuillmerePrompts, TheFirstConfirmedDownloadRequestsTheReview) {
    reply = R"({"Review":{"FirstTime":"1","EachTime":"30"}})";
    quilltest::VsftpdServer::Options options;
    options.homeFiles = {{"report.txt", "quarterly"}};
    quilltest::VsftpdServer server(options);
    QUILL_START_SERVER(server);
    saveServer(server);
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("title: Quillmere Pro")) << session.output();
    ASSERT_TRUE(answered(session, 1)) << session.output();
    ASSERT_TRUE(session.step("row 6", "row 0: Office")) << session.output();
    ASSERT_TRUE(session.step("tap Office | " + server.host(), "report.txt")) << session.output();
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
    const std::string screen = session.sinceLastCommand();
    const size_t name = screen.find(": report.txt |");
    ASSERT_NE(name, std::string::npos) << screen;
    const size_t row = screen.rfind("row ", name);
    ASSERT_TRUE(session.step(screen.substr(row, name - row), "(marked")) << session.output();
    ASSERT_TRUE(session.step("tap Download", "The files were added to the downloads.")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "(notice) review requested")) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
    EXPECT_EQ(count(session.output(), "(notice) review requested"), 1u) << session.output();
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

TEST_F(QuillmerePrompts, TheBrowserShowsItsBannerAndEveryDueDownloadAFullScreenAdvertisement) {
    // The review waits for its thousandth occasion; an advertisement is due
    // at every occasion from the first.
    reply = R"({"Review":{"FirstTime":"1000","EachTime":"1000"},"FullAd":{"FirstTime":"1","EachTime":"1"}})";
    quilltest::VsftpdServer::Options options;
    options.homeFiles = {{"a.txt", "first"}, {"b.txt", "second"}, {"c.txt", "third"}};
    quilltest::VsftpdServer server(options);
    QUILL_START_SERVER(server);
    saveServer(server);
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("title: Quillmere Pro")) << session.output();
    ASSERT_TRUE(answered(session, 1)) << session.output();
    ASSERT_TRUE(session.step("row 6", "row 0: Office")) << session.output();
    ASSERT_TRUE(session.step("tap Office | " + server.host(), "c.txt")) << session.output();
    EXPECT_NE(session.sinceLastCommand().find("Advertisement"), std::string::npos) << session.output();
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
    auto download = [&session](const std::string& file) {
        const std::string screen = session.output().substr(session.output().rfind("--- screen ---"));
        const size_t name = screen.find(": " + file + " |");
        if (name == std::string::npos) return false;
        const size_t row = screen.rfind("row ", name);
        return session.step(screen.substr(row, name - row), "(marked") &&
               session.step("tap Download", "The files were added to the downloads.");
    };
    // The first due occasion only starts the load.
    ASSERT_TRUE(download("a.txt")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "---\n")) << session.output();
    ASSERT_TRUE(session.step("show", "---\n")) << session.output();
    EXPECT_EQ(session.sinceLastCommand().find("button: Close"), std::string::npos) << session.output();
    // The second shows it; Close takes it away and the next one loads.
    ASSERT_TRUE(download("b.txt")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "button: Close")) << session.output();
    ASSERT_TRUE(session.step("tap Close", "---\n")) << session.output();
    ASSERT_TRUE(session.step("show", "c.txt")) << session.output();
    EXPECT_EQ(session.sinceLastCommand().find("button: Close"), std::string::npos) << session.output();
    ASSERT_TRUE(download("c.txt")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "button: Close")) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
    EXPECT_EQ(session.output().find("(notice) review requested"), std::string::npos) << session.output();
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

// With the passcode lock on, a trip to the background before the first
// unlock keeps the first-start work waiting for that unlock: the version
// check it starts still finds the version below the minimum.
TEST_F(QuillmerePrompts, TheFirstUnlockAfterABackgroundTripStillRunsTheFirstStartWork) {
    reply = R"({"Version":{"MinimumVersion":"99.0","LatestVersion":"99.0"}})";
    {
        ConsoleSession setup(containerRoot());
        ASSERT_TRUE(setup.waitFor("title: Quillmere Pro")) << setup.output();
        ASSERT_TRUE(setup.step("tap (more)\ntap Settings\ntoggle 3\ntype 2580\ntap Confirm passcode\ntype 2580\n"
                               "alert Set",
                               "title: Settings"))
            << setup.output();
        ASSERT_EQ(setup.finish(), 0) << setup.output();
    }
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("Enter your passcode to unlock")) << session.output();
    ASSERT_TRUE(answered(session, 1)) << session.output();
    ASSERT_TRUE(session.step("background\nforeground\nshow", "Enter your passcode to unlock")) << session.output();
    ASSERT_TRUE(answered(session, 2)) << session.output();
    ASSERT_TRUE(session.step("tap Passcode\ntype 2580\ntap Unlock", "alert: Update Required")) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
}

}  // namespace
