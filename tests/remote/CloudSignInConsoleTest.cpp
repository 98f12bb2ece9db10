// Console sessions of the home menu's cloud places: a person signs in on the
// loopback fake of the service (in the system browser, whose redirect comes
// back through the open verb, or in the web sign-in screen) and the real
// browser then shows the fake's folder; a Dropbox file is downloaded.
#include <gtest/gtest.h>

#include <sstream>

#include "connectors/DropboxTestSupport.h"
#include "platform/driver/ConsoleFrontEnd.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"
#include "remote/CCloudBrowserFactory.h"
#include "remote/CFileTableViewController.h"
#include "shell/CloudSignInTestSupport.h"
#include "shell/ShellLayerHooks.h"

using namespace quilltest;
using platform::RunLoop;

namespace {

class CloudSignInConsoleTest : public CloudSignInTest {
protected:
    void SetUp() override {
        CloudSignInTest::SetUp();
        auto screens = CRootViewController::screens();
        screens.cloudBrowser = [](uint64_t type, std::optional<uint64_t> mode) {
            return std::static_pointer_cast<platform::UIViewController>(CCloudBrowserFactory::rootBrowser(type, mode));
        };
        ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.screens = screens; });
    }
    void TearDown() override {
        console.reset();
        driver.reset();
        CloudSignInTest::TearDown();
    }

    // The console over the launched application, with the executable's open verb.
    void openConsole() {
        driver = std::make_unique<platform::UIDriver>(CAppDelegate::sharedAppDelegate()->window());
        console = std::make_unique<platform::ConsoleFrontEnd>(*driver, input, output);
        console->addCommandWithArgument("open", "hand a file (PATH) or a URL to the application",
                                        [this](const std::string& pathOrURL) {
                                            application().openURLFromOutside(
                                                COpenURLHandler::urlForPathOrURL(pathOrURL));
                                            return std::string();
                                        });
    }
    // Runs one command line; answers what the console printed for it.
    std::string step(const std::string& line) {
        output.str("");
        console->execute(line);
        return output.str();
    }
    // The address the command's output showed opening in the system browser.
    static std::string openedAddress(const std::string& printed) {
        const std::string marker = "(browser) ";
        const size_t at = printed.find(marker);
        if (at == std::string::npos) return {};
        return printed.substr(at + marker.size(), printed.find('\n', at) - at - marker.size());
    }
    // Lets the application run until the screen shows the text.
    bool waitForScreen(const std::string& text) {
        return RunLoop::main().runUntil([&] { return driver->screenText().find(text) != std::string::npos; }, 60);
    }

    std::istringstream input;
    std::ostringstream output;
    std::unique_ptr<platform::UIDriver> driver;
    std::unique_ptr<platform::ConsoleFrontEnd> console;
};

TEST_F(CloudSignInConsoleTest, GoogleDriveSignsInThroughTheSystemBrowserAndShowsTheFakesFolder) {
    FakeGoogleDriveService fake;
    ASSERT_TRUE(fake.start()) << fake.http().error();
    start();
    useFake(fake);
    fake.addFolder("root", "Holiday photos");
    fake.addFile("root", "notes.txt", "hello");
    openConsole();

    const std::string tapped = step("row 9");
    const std::string request = openedAddress(tapped);
    ASSERT_FALSE(request.empty()) << tapped;
    EXPECT_EQ(request.rfind(fake.authorizeURL(), 0), 0u) << request;

    const std::string redirect = BrowserUser::make()->follow(request, "Grant access");
    ASSERT_FALSE(redirect.empty());
    step("open " + redirect);
    ASSERT_TRUE(waitForScreen("notes.txt")) << driver->screenText();
    const std::string shown = step("show");
    EXPECT_NE(shown.find("Holiday photos"), std::string::npos) << shown;
    // Nothing of the sign-in is shown: no code, no token.
    EXPECT_EQ(output.str().find(fake.accessToken()), std::string::npos);
    endEveryCall(fake.http());
}

TEST_F(CloudSignInConsoleTest, OneDriveSignsInOnItsSignInScreenAndShowsTheFakesFolder) {
    FakeOneDriveService fake;
    ASSERT_TRUE(fake.start()) << fake.http().error();
    start();
    useFake(fake);
    fake.addFolder("root", "Reports");
    fake.addFile("root", "budget.xlsx", "numbers");
    openConsole();

    step("row 10");
    ASSERT_TRUE(waitForScreen("Grant access")) << driver->screenText();
    step("tap Grant access");
    ASSERT_TRUE(waitForScreen("budget.xlsx")) << driver->screenText();
    const std::string shown = step("show");
    EXPECT_NE(shown.find("Reports"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Grant access"), std::string::npos) << shown;
    fake.http().releaseStalls();
    RunLoop::main().runUntil(
        [] { return platform::HttpCall::liveCount() == 0 && COneDriveClient::pendingCount() == 0; }, 60);
}

TEST_F(CloudSignInConsoleTest, DropboxSignsInThroughTheSystemBrowserAndDownloadsAFileIntoDocuments) {
    FakeDropboxService fake;
    ASSERT_TRUE(fake.start()) << fake.http().error();
    fake.setAuthorizationCode("code-1");
    start();
    pointAtFake(fake);
    CDropboxClient::shared().unlinkAll();
    // Its tasks go to the real connector (a test of the task centre in the
    // same process may have put a scripted one in its place).
    CWrapperObject::installConnector(CTaskObject::kModeDropbox, CDropboxWrapper::shareDropBox());
    const std::string bytes = randomBytes(200000, 37);
    fake.addFile("/Reports/q1.bin", bytes);
    fake.addFile("/Reports/q2.txt", "second");
    fake.addFile("/top.txt", "top");
    openConsole();

    // The service sends the system browser back to the application, which
    // then lists the root.
    std::string printed = step("row 7");
    const std::string tapped = printed;
    const std::string request = openedAddress(tapped);
    ASSERT_EQ(request.rfind(fake.baseURL(), 0), 0u) << tapped;
    printed += step("open " + CDropboxClient::shared().settings().redirectURI + "?code=code-1&state=" +
         queryValue(request, "state"));
    ASSERT_TRUE(waitForScreen("top.txt")) << driver->screenText();
    EXPECT_NE(driver->screenText().find("title: Dropbox\n"), std::string::npos) << driver->screenText();

    printed += step("tap Reports");
    ASSERT_TRUE(waitForScreen("q2.txt")) << driver->screenText();
    EXPECT_NE(driver->screenText().find("title: Reports\n"), std::string::npos) << driver->screenText();
    printed += step("tap (edit)");
    const std::string listed = driver->screenText();
    const size_t name = listed.find(": q1.bin |");
    ASSERT_NE(name, std::string::npos) << listed;
    const size_t row = listed.rfind("row ", name);
    printed += step(listed.substr(row, name - row));
    printed += step("tap Download");
    ASSERT_TRUE(waitForScreen("The files were added to the downloads.")) << driver->screenText();
    printed += step("alert OK");
    EXPECT_EQ(printed.find("! "), std::string::npos) << printed;

    const std::string target =
        platform::TextUtils::pathByAppendingComponent(platform::Container::documentsPath(), "q1.bin");
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
            return CTaskCenter::sharedTaskCenter()->downloadArray().empty() &&
                   platform::FileManager::fileExistsAtPath(target);
        },
        60));
    auto stored = platform::FileManager::readFile(target);
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(stored->begin(), stored->end()), bytes);
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(
        platform::TextUtils::pathByAppendingComponent(platform::Container::documentsPath(), "q2.txt")));
    endEveryCall(fake.http());
}

}  // namespace
