// The location picker's cloud rows: the home menu's sign-ins with the
// picker's differences. A browser always opens new on the picker's own stack
// with its mode word and is never remembered; Dropbox is not checked for the
// network and signs in over the picker; the Box wait shows the picker's
// indicator; a picker that goes stops waiting for the Dropbox sign-in.
#include <gtest/gtest.h>

#include "PickerTestSupport.h"
#include "FakeBoxService.h"
#include "connectors/BoxTestSupport.h"
#include "connectors/Box/CBoxSignInViewController.h"
#include "connectors/DropboxTestSupport.h"
#include "shell/CloudSignInTestSupport.h"

using namespace platform;
using namespace quilltest;
using Pick = CServerPickViewController;

namespace {

// Stacks the picker fixture on the cloud sign-in one, so a test has the opened picker, its flow
// and the list of opened browsers at once. New browsers are added at the end of `browsers`, which
// is why the tests read back() or count the size.
class PickerSignInTest : public quilltest::PickerFixture<quilltest::CloudSignInTest> {
protected:
    void SetUp() override {
        PickerFixture::SetUp();
        start();
    }
    void TearDown() override {
        // The Box wrapper is shared, so its ready flag outlives a test. The waiting test clears it
        // and may stop at an ASSERT before setting it again; restoring it here keeps the next test
        // from waiting.
        CBoxWrapper::shareBox()->setSdkInitialAuthorizeRequestReady(true);
        PickerFixture::TearDown();
    }
    // Puts tokens straight into the shared clients, so a row finds its account without any sign-in
    // page or request. Box needs its ready flag as well as its token, because its row waits while
    // the flag is false.
    static void signInEverywhere() {
        CDropboxClient::shared().auth().storeTokens("dropbox-token", std::string("dropbox-refresh"));
        CBoxClient::shared().auth().storeTokens("box-token", std::string("box-refresh"));
        CBoxWrapper::shareBox()->setSdkInitialAuthorizeRequestReady(true);
        CGoogleDriveWrapper::shareGoogleDrive()->setAuthorization(CGoogleDriveClient::Authorization{"token", "refresh"});
        CSkyDriveWrapper::setOdClient(&COneDriveClient::shared());
    }
    // Lets the animations end before returning, so callers can check the navigation stack at once.
    // The result is the driver's own answer to the tap.
    bool tap(const std::string& title) {
        const bool tapped = driver.tap(title);
        finishAnimations();
        return tapped;
    }
};

TEST_F(PickerSignInTest, SignedInRowsPushANewBrowserWithThePickersModeWordAndRememberNone) {
    signInEverywhere();
    struct Case {
        const char* row;
        uint64_t type;
        // The picker's accessor for the browser it keeps for this row. It is null for Dropbox,
        // whose browser is checked through the flow's stack alone.
        std::shared_ptr<UIViewController> (Pick::*kept)() const;
    };
    const Case cases[] = {{"Dropbox", CMostRecentRecord::kTypeDropbox, nullptr},
                          {"Box", CMostRecentRecord::kTypeBox, &Pick::boxViewController},
                          {"Google Drive", CMostRecentRecord::kTypeGoogleDrive, &Pick::googleDriveViewController},
                          {"OneDrive", CMostRecentRecord::kTypeOneDrive, &Pick::skyDriveViewController}};
    for (uint64_t mode : {Pick::kModeUploadTo, Pick::kModeDownloadFrom}) {
        ASSERT_TRUE(openPicker(mode));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.row);
            // The second tap on the same row shows that the browser kept from the first is not
            // used again: the count must grow by one each time.
            for (int time = 0; time < 2; ++time) {
                const size_t before = browsers.size();
                EXPECT_TRUE(tap(c.row)) << driver.lastError();
                ASSERT_EQ(browsers.size(), before + 1) << "a new browser each time";
                auto browser = browsers.back();
                EXPECT_EQ(browser->type, c.type);
                EXPECT_EQ(browser->mode, mode);
                EXPECT_EQ(flow->topViewController(), browser) << "pushed onto the picker's stack";
                EXPECT_FALSE(flowIsUp() && flow->presentedViewController());
                if (c.kept) {
                    // The picker is dereferenced before the member pointer is applied, and the
                    // outer parentheses are needed because a call binds tighter than `.*`.
                    EXPECT_EQ((*picker.*c.kept)(), browser);
                }
                // Going back uncovers the picker's rows again for the next tap.
                EXPECT_TRUE(driver.back()) << driver.lastError();
                finishAnimations();
            }
        }
        // By now this mode has opened eight browsers, four rows twice each, and the recent list
        // must still be empty.
        EXPECT_TRUE(CMostRecentTouch::sharedRecent().mostRecentArr().empty());
        EXPECT_TRUE(tap("(close)"));
    }
}

TEST_F(PickerSignInTest, OfflineOnlyTheDropboxRowGoesOn) {
    // With every account signed in, the missing network is the one reason left for a row to be
    // refused.
    signInEverywhere();
    setOnline(false);
    ASSERT_TRUE(openPicker(Pick::kModeDownloadFrom));
    for (const char* row : {"Box", "Google Drive", "OneDrive"}) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(tap(row));
        EXPECT_EQ(shownTitles(), std::vector<std::string>{"Error"});
        // The alert is taken away so that the next row's list of titles holds just its own
        // "Error".
        alerts()->removeAllAlert();
        finishAnimations();
    }
    EXPECT_TRUE(browsers.empty());
    EXPECT_TRUE(tap("Dropbox"));
    ASSERT_EQ(browsers.size(), 1u);
    EXPECT_EQ(flow->topViewController(), browsers[0]);
}

TEST_F(PickerSignInTest, TheBoxWaitShowsThePickersIndicatorUntilTheConnectorIsReady) {
    // The token is present but the connector is not ready, so the row has to wait rather than show
    // a sign-in page.
    CBoxWrapper::shareBox()->setSdkInitialAuthorizeRequestReady(false);
    CBoxClient::shared().auth().storeTokens("box-token", std::string("box-refresh"));
    ASSERT_TRUE(openPicker(Pick::kModeUploadTo));
    EXPECT_TRUE(tap("Box"));
    EXPECT_TRUE(picker->loadingHUB()->isShowing()) << "at once";
    // A second passes with the flag still false, which shows that the indicator does not go away
    // by itself.
    RunLoop::main().advanceBy(1.0);
    EXPECT_TRUE(picker->loadingHUB()->isShowing());
    CBoxWrapper::shareBox()->setSdkInitialAuthorizeRequestReady(true);
    // The flag alone is not checked for an immediate effect: the loop gets another second for the
    // wait to end and the browser to open.
    RunLoop::main().advanceBy(1.0);
    finishAnimations();
    EXPECT_FALSE(picker->loadingHUB()->isShowing());
    ASSERT_EQ(browsers.size(), 1u);
    EXPECT_EQ(flow->topViewController(), browsers[0]);
}

TEST_F(PickerSignInTest, DropboxSignsInOverThePickerAndAPickerThatGoesStopsWaiting) {
    FakeDropboxService fake;
    ASSERT_TRUE(fake.start()) << fake.http().error();
    pointAtFake(fake);
    CDropboxClient::shared().unlinkAll();
    fake.setAuthorizationCode("code-1");
    // Plays the web browser's part: takes `state` from the latest sign-in address, returns it with
    // the code the fake expects, then runs the loop until no HTTP call is live. After two attempts
    // it therefore answers the second.
    auto finishSignIn = [&] {
        const std::string request = openedURLs().back();
        application().openURLFromOutside(CDropboxClient::shared().settings().redirectURI +
                                         "?code=code-1&state=" + queryValue(request, "state"));
        RunLoop::main().runUntil([] { return HttpCall::liveCount() == 0; }, 60);
        finishAnimations();
    };

    // A picker closed during its sign-in opens nothing when it succeeds.
    ASSERT_TRUE(openPicker(Pick::kModeDownloadFrom));
    EXPECT_TRUE(tap("Dropbox"));
    ASSERT_EQ(openedURLs().size(), 1u);
    EXPECT_TRUE(picker->signInFlow()->isObservingDropboxLogin());
    // A weak pointer, so that the test itself does not keep the sign-in flow alive.
    std::weak_ptr<CCloudSignInFlow> closedFlow = picker->signInFlow();
    EXPECT_TRUE(tap("(close)"));
    // The fixture's own references to the picker and its flow must go too, or the sign-in flow
    // could not expire.
    picker.reset();
    flow.reset();
    EXPECT_TRUE(closedFlow.expired());
    finishSignIn();
    EXPECT_TRUE(browsers.empty());
    EXPECT_FALSE(appFramework()->presentedViewController());

    // The next picker: a retry after a cancelled attempt opens one browser,
    // on its own stack.
    CDropboxClient::shared().unlinkAll();
    ASSERT_TRUE(openPicker(Pick::kModeDownloadFrom));
    EXPECT_TRUE(tap("Dropbox"));
    // Tapping again without answering the first request stands for the cancelled attempt.
    EXPECT_TRUE(tap("Dropbox"));
    // One request from the closed picker and two from this one make three.
    ASSERT_EQ(openedURLs().size(), 3u);
    finishSignIn();
    ASSERT_EQ(browsers.size(), 1u);
    EXPECT_EQ(browsers[0]->mode, Pick::kModeDownloadFrom);
    EXPECT_EQ(flow->topViewController(), browsers[0]);
    // A successful sign-in also ends the waiting.
    EXPECT_FALSE(picker->signInFlow()->isObservingDropboxLogin());
    EXPECT_TRUE(CMostRecentTouch::sharedRecent().mostRecentArr().empty());
    endEveryCall(fake.http());
}

TEST_F(PickerSignInTest, OnAPhoneTheBoxSignInIsShownOverThePickerAndItsGrantPushesTheBrowser) {
    FakeBoxService fake;
    ASSERT_TRUE(fake.start()) << fake.http().error();
    quilltest::pointAtFake(fake);
    CBoxWrapper::shareBox()->setSdkInitialAuthorizeRequestReady(true);
    // The sign-in page, presented over the picker.
    auto page = [&]() -> std::shared_ptr<CBoxSignInViewController> {
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(picker->presentedViewController());
        if (!navigation || navigation->viewControllers().empty()) return nullptr;
        auto shown = std::dynamic_pointer_cast<CBoxSignInViewController>(navigation->viewControllers().front());
        return shown && shown->webView() && !shown->webView()->isLoading() && !shown->webView()->links().empty()
                   ? shown
                   : nullptr;
    };
    ASSERT_TRUE(openPicker(Pick::kModeUploadTo));

    // Closed by the user: nothing said, the picker stays.
    EXPECT_TRUE(tap("Box"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return page() != nullptr; }, 60)) << screen();
    EXPECT_TRUE(picker->loadingHUB()->isShowing());
    EXPECT_TRUE(tap(CBoxSignInViewController::kCancelTitle)) << driver.lastError() << screen();
    // Calls still under way from the closed page are run out before checking that no message
    // appeared.
    RunLoop::main().runUntil([] { return HttpCall::liveCount() == 0; }, 60);
    finishAnimations();
    EXPECT_TRUE(shownTitles().empty());
    EXPECT_FALSE(picker->loadingHUB()->isShowing());
    EXPECT_EQ(flow->topViewController(), picker);
    EXPECT_TRUE(browsers.empty());

    // The same picker is used again, so this also shows that a cancelled sign-in does not block
    // the next one.
    EXPECT_TRUE(tap("Box"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return page() != nullptr; }, 60)) << screen();
    ASSERT_TRUE(page()->webView()->followLink("Grant access"));
    // The grant takes several steps through the loop, so the wait is for its final effect, the new
    // browser.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !browsers.empty(); }, 60)) << screen();
    finishAnimations();
    EXPECT_EQ(browsers[0]->mode, Pick::kModeUploadTo);
    EXPECT_EQ(flow->topViewController(), browsers[0]);
    EXPECT_EQ(picker->boxViewController(), browsers[0]);
    // The sign-in page must be gone as well, or it would cover the browser pushed beneath it.
    EXPECT_FALSE(picker->presentedViewController());
    EXPECT_FALSE(picker->loadingHUB()->isShowing());
    RunLoop::main().runUntil([] { return HttpCall::liveCount() == 0; }, 60);
    endEveryCall(fake.http());
}

}  // namespace
