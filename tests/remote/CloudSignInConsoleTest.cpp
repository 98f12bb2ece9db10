// Console sessions of the home menu's cloud places: a person signs in on the
// loopback fake of the service (in the system browser, whose redirect comes
// back through the open verb, or in the web sign-in screen) and the real
// browser then shows the fake's folder.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/driver/ConsoleFrontEnd.h"
#include "platform/driver/UIDriver.h"
#include "remote/CGoogleDriveViewController.h"
#include "remote/CSkyDriveViewController.h"
#include "shell/CloudSignInTestSupport.h"

using namespace quilltest;
using platform::RunLoop;

namespace {

class CloudSignInConsoleTest : public CloudSignInTest {
protected:
    void SetUp() override {
        CloudSignInTest::SetUp();
        auto screens = CRootViewController::screens();
        screens.cloudBrowser = [](uint64_t type, std::optional<uint64_t> mode) {
            std::shared_ptr<CFileTableViewController> browser;
            if (type == CMostRecentRecord::kTypeGoogleDrive) browser = CGoogleDriveViewController::create();
            if (type == CMostRecentRecord::kTypeOneDrive) browser = CSkyDriveViewController::create();
            if (browser && mode) browser->setControllerMode(*mode);
            return std::static_pointer_cast<platform::UIViewController>(browser);
        };
        CRootViewController::setScreens(screens);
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
                                        });
    }
    // Runs one command line; answers what the console printed for it.
    std::string step(const std::string& line) {
        output.str("");
        console->execute(line);
        return output.str();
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
    const std::string marker = "(browser) ";
    const size_t at = tapped.find(marker);
    ASSERT_NE(at, std::string::npos) << tapped;
    const std::string request = tapped.substr(at + marker.size(), tapped.find('\n', at) - at - marker.size());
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

}  // namespace
