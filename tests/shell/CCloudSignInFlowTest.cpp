// The home menu's cloud places: the network check, the remembered browser
// stacks of the phone and the pushed browsers of the pad, and the sign-ins
// of the four services against their loopback fakes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "CloudSignInTestSupport.h"
#include "connectors/CloudTestSupport.h"
#include "FakeBoxService.h"
#include "connectors/BoxTestSupport.h"
#include "FakeDropboxService.h"
#include "FakeGoogleDriveService.h"
#include "FakeOneDriveService.h"
#include "connectors/Box/CBoxSignInViewController.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/Container.h"
#include "platform/services/Keychain.h"
#include "platform/services/NotificationCenter.h"
#include "platform/ui/ProgressHUD.h"
#include "shell/CCloudSignInFlow.h"
#include "shell/COneDriveClientFactory.h"

using namespace quilltest;
using platform::RunLoop;

namespace {

// The shell on the network with one fake service that the HTTP layer trusts;
// configure() points the service's client at it.
template <class Fake>
class ServiceSignInTest : public CloudSignInTest {
protected:
    // The order matters: the fake must listen before the shell starts, and configure() runs last
    // because it points the client at an address that is known only once the fake is up. A failed
    // ASSERT here makes gtest skip the test body.
    void SetUp() override {
        CloudSignInTest::SetUp();
        ASSERT_TRUE(fake.start()) << fake.http().error();
        start();
        trustFakeService(fake.http());
        configure();
    }
    void TearDown() override {
        // Ends the calls while the shell and the fake both still exist. The fake is a member, so
        // it is destroyed only after TearDown returns.
        endEveryCall(fake.http());
        CloudSignInTest::TearDown();
    }
    virtual void configure() = 0;

    // The web sign-in page presented over the framework controller.
    std::shared_ptr<CBoxSignInViewController> signInPage() {
        // The cast yields null both when nothing is presented and when the presented controller is
        // no navigation controller. The front controller's type then tells a sign-in page from a
        // cloud browser's stack.
        auto navigation =
            std::dynamic_pointer_cast<platform::UINavigationController>(framework()->presentedViewController());
        if (!navigation || navigation->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<CBoxSignInViewController>(navigation->viewControllers().front());
    }
    bool pageLoaded() {
        // Runs the main loop until the condition holds or the limit of 60 is reached. The page is
        // looked up afresh on each pass because it may be presented late. Asking for at least one
        // link keeps a blank or failed page, which is not loading either, from counting as loaded.
        return RunLoop::main().runUntil(
            [&] {
                auto page = signInPage();
                return page && page->webView() && !page->webView()->isLoading() && !page->webView()->links().empty();
            },
            60);
    }

    // A new fake for each test, since gtest builds the fixture anew every time; codes and recorded
    // requests do not carry over.
    Fake fake;
};

// ---- without sign-in: the network check and the browsers

TEST_F(CloudSignInTest, OfflineEveryCloudRowAlertsAndOpensNothing) {
    start();
    // Signed in to all but Dropbox and Box: the check comes first all the same.
    CGoogleDriveWrapper::shareGoogleDrive()->setAuthorization(CGoogleDriveClient::Authorization{"token", "refresh"});
    CSkyDriveWrapper::setOdClient(&COneDriveClient::shared());
    setOnline(false);
    for (int64_t row : {kDropboxRow, kBoxRow, kGoogleRow, kOneDriveRow}) {
        SCOPED_TRACE(row);
        tapRow(row);
        EXPECT_EQ(shownTitles(), std::vector<std::string>{"Error"});
        // The check above expects exactly one title, so the alert of this row has to go before the
        // next row is tapped.
        alerts()->removeAllAlert();
        finishAnimations();
    }
    EXPECT_TRUE(browsers.empty());
    EXPECT_TRUE(openedURLs().empty());
    // Being offline must also leave no half-begun attempt behind: neither the wait for the Box
    // connector nor the Dropbox login observer has started.
    EXPECT_FALSE(menu()->signInFlow()->isWaitingForBox());
    EXPECT_FALSE(menu()->signInFlow()->isObservingDropboxLogin());
}

TEST_F(CloudSignInTest, PhoneStacksAreRememberedUntilAnotherServiceOpens) {
    start();
    CGoogleDriveWrapper::shareGoogleDrive()->setAuthorization(CGoogleDriveClient::Authorization{"token", "refresh"});
    CSkyDriveWrapper::setOdClient(&COneDriveClient::shared());

    tapRow(kGoogleRow);
    auto first = presentedBrowser();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, CMostRecentRecord::kTypeGoogleDrive);
    EXPECT_EQ(first->mode, CRootViewController::kCloudBrowserMode);
    EXPECT_EQ(framework()->presentedViewController()->modalPresentationStyle(),
              platform::UIModalPresentationStyle::FullScreen);
    // Kept so that the second tap can be compared by identity: the same stack object has to come
    // back, not an equal one built again.
    auto stack = framework()->presentedViewController();
    // The user went into a folder and closed the stack.
    stack->navigationController();
    auto folder = std::make_shared<platform::UIViewController>();
    std::dynamic_pointer_cast<CNavigationController>(stack)->pushViewController(folder, false);
    closePresented();

    tapRow(kGoogleRow);
    EXPECT_EQ(framework()->presentedViewController(), stack);
    EXPECT_EQ(std::dynamic_pointer_cast<CNavigationController>(stack)->topViewController(), folder);
    // Still one, so the second tap built no browser and only presented the remembered stack again.
    EXPECT_EQ(browsers.size(), 1u);
    closePresented();

    // Another service forgets the Google Drive stack.
    tapRow(kOneDriveRow);
    ASSERT_TRUE(presentedBrowser());
    EXPECT_EQ(presentedBrowser()->type, CMostRecentRecord::kTypeOneDrive);
    // The OneDrive entry replaced the Google Drive one instead of joining it; at most one stack is
    // remembered at this point.
    EXPECT_EQ(CMostRecentTouch::sharedRecent().mostRecentArr().size(), 1u);
    closePresented();
    tapRow(kGoogleRow);
    ASSERT_TRUE(presentedBrowser());
    EXPECT_NE(presentedBrowser(), first);
    // Google Drive, OneDrive and Google Drive again: the third was built because its first stack
    // had been forgotten.
    EXPECT_EQ(browsers.size(), 3u);
    EXPECT_EQ(menu()->googleDriveViewController(), presentedBrowser());
}

TEST_F(CloudSignInTest, PadPushesANewBrowserOnTheMenusStackEveryTap) {
    usePad();
    start();
    CSkyDriveWrapper::setOdClient(&COneDriveClient::shared());
    tapRow(kOneDriveRow);
    // Goes back to the menu without animation, so the second tap starts from the same place as the
    // first and a reused browser would show up as a count of one.
    home()->popToRootViewControllerAnimated(false);
    tapRow(kOneDriveRow);
    ASSERT_EQ(browsers.size(), 2u);
    EXPECT_EQ(home()->topViewController(), browsers[1]);
    // The pad leaves the mode unset, where the phone sets kCloudBrowserMode; pushed browsers are
    // not presented and, as the last check shows, not remembered either.
    EXPECT_EQ(browsers[1]->mode, std::nullopt);
    EXPECT_EQ(framework()->presentedViewController(), nullptr);
    EXPECT_TRUE(CMostRecentTouch::sharedRecent().mostRecentArr().empty());
}

// ---- Google Drive

class GoogleSignInTest : public ServiceSignInTest<FakeGoogleDriveService> {
protected:
    void configure() override {
        useFake(fake);
        fake.setAuthorizationCode("google-code-1");
        // An unusual text, so that the search through the container's files below cannot match it
        // by chance.
        fake.setAccessToken("google-access-unique-7f3a");
    }
    // Taps the row and answers the request the system browser was given.
    std::string startSignIn() {
        // Counted relative to the earlier requests, because one test signs in several times in a
        // loop.
        const size_t before = openedURLs().size();
        tapRow(kGoogleRow);
        EXPECT_EQ(openedURLs().size(), before + 1);
        // The guard is needed because the failed EXPECT above does not leave the method, and
        // back() on an empty vector is undefined. ASSERT cannot be used here, as it requires a
        // void function.
        return openedURLs().empty() ? std::string() : openedURLs().back();
    }
    static std::string redirectURI() {
        // Written out in full and not computed by CGoogleAuthorizationFlow, so a mistake in that
        // class cannot hide itself in the expected value.
        return "com.googleusercontent.apps.123456789012-abcdefghijklmnopqrstuvwxyz012345:/oauthredirect";
    }
    // Files of the container that hold the text.
    std::vector<std::string> filesHolding(const std::string& text) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(platform::Container::root())) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream content;
            // An empty file sets the stream's fail bit here but leaves the content empty, so it
            // does not match. The text searched for must not be empty, or every file would match.
            content << in.rdbuf();
            if (content.str().find(text) != std::string::npos) found.push_back(entry.path().string());
        }
        return found;
    }
};

TEST_F(GoogleSignInTest, TheRequestCarriesPkceAndStateAndTheGrantOpensTheBrowser) {
    const std::string request = startSignIn();
    // rfind with position 0 can match only at the start of the string, so this is a prefix test.
    // The same form is used on the redirect below.
    EXPECT_EQ(request.rfind(fake.authorizeURL() + "?", 0), 0u) << request;
    EXPECT_EQ(queryValue(request, "client_id"), kGoogleClientId);
    EXPECT_EQ(queryValue(request, "redirect_uri"), redirectURI());
    EXPECT_EQ(queryValue(request, "response_type"), "code");
    EXPECT_EQ(queryValue(request, "scope"), "openid profile https://www.googleapis.com/auth/drive.file");
    EXPECT_EQ(queryValue(request, "code_challenge_method"), "S256");
    // S256 sends a SHA-256 digest of 32 bytes in unpadded base64url: 256 bits at 6 bits a
    // character need 43 characters.
    EXPECT_EQ(queryValue(request, "code_challenge").size(), 43u);
    EXPECT_GE(queryValue(request, "state").size(), 16u);
    EXPECT_TRUE(COpenURLHandler::currentAuthorizationFlow());
    EXPECT_EQ(presentedBrowser(), nullptr);

    const std::string redirect = BrowserUser::make()->follow(request, "Grant access");
    ASSERT_EQ(redirect.rfind(redirectURI() + "?", 0), 0u) << redirect;
    application().openURLFromOutside(redirect);
    // The redirect only delivers a code; the browser opens after the token request has been
    // answered, so the main loop has to run in between.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return presentedBrowser() != nullptr; }, 60));
    EXPECT_EQ(presentedBrowser()->type, CMostRecentRecord::kTypeGoogleDrive);
    EXPECT_TRUE(CGoogleDriveWrapper::shareGoogleDrive()->isAuthorized());
    EXPECT_EQ(COpenURLHandler::currentAuthorizationFlow(), nullptr);
    // The token went into the keychain and nowhere else.
    EXPECT_EQ(filesHolding(fake.accessToken()), std::vector<std::string>{platform::Keychain::keychainFile()});
    // The one-time code must not be left on disk anywhere, the keychain file included.
    EXPECT_TRUE(filesHolding("google-code-1").empty());
}

TEST_F(GoogleSignInTest, ARedirectOfAnotherAddressOrStateCompletesNothing) {
    const std::string request = startSignIn();
    const std::string state = queryValue(request, "state");
    const std::string tail = "?code=google-code-1&state=";
    // Four near misses: a wrong state, one extra character after the address, the scheme of
    // another client id, and no state at all. The second and third carry the right state, so only
    // the address can be the reason to turn them down.
    for (const std::string& url : {redirectURI() + tail + "not-" + state, redirectURI() + "x" + tail + state,
                                   "com.googleusercontent.apps.999999999999-abc:/oauthredirect" + tail + state,
                                   redirectURI() + "?code=google-code-1"}) {
        SCOPED_TRACE(url);
        application().openURLFromOutside(url);
        // Gives a wrongly accepted redirect the chance to start its token request, which the check
        // on /token after the loop would then find.
        RunLoop::main().runUntilIdle();
        // Left waiting; the URL went on to be handled as a file (and failed).
        EXPECT_TRUE(COpenURLHandler::currentAuthorizationFlow());
    }
    finishAnimations();
    EXPECT_TRUE(fake.http().requestsTo("/token").empty());
    EXPECT_FALSE(CGoogleDriveWrapper::shareGoogleDrive()->isAuthorized());
    EXPECT_TRUE(browsers.empty());

    // The real redirect still completes it.
    application().openURLFromOutside(redirectURI() + tail + state);
    // Reaching the browser shows that the four rejected URLs used up neither the waiting flow nor
    // its state.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return presentedBrowser() != nullptr; }, 60));
}

TEST_F(GoogleSignInTest, ARefusalOrAFailedCodeExchangeSignsOutAndOpensNothing) {
    struct Case {
        const char* name;
        const char* link;
        const char* serviceCode;  // the code the token endpoint accepts
    };
    // In the second case the user does grant access, but the token endpoint accepts only
    // another-code while the redirect carries google-code-1, so the failure comes one step later
    // than a refusal.
    const Case cases[] = {{"refused", "Deny", "google-code-1"}, {"exchange fails", "Grant access", "another-code"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGoogleDriveWrapper::shareGoogleDrive()->setAuthorization(CGoogleDriveClient::Authorization{"stale", "old"});
        // Each turn starts from an account that was signed in and then out, so the row has to
        // begin a sign-in and the old tokens must not reappear afterwards.
        CGoogleDriveWrapper::shareGoogleDrive()->logout();
        const std::string request = startSignIn();
        const std::string redirect = BrowserUser::make()->follow(request, c.link);
        // Has to come after follow(), which obtains the redirect with the original code, and
        // before the redirect is opened, which starts the exchange. Changed earlier, the redirect
        // and the endpoint would agree and the exchange would succeed.
        fake.setAuthorizationCode(c.serviceCode);
        ASSERT_FALSE(redirect.empty());
        application().openURLFromOutside(redirect);
        RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
        finishAnimations();
        EXPECT_EQ(COpenURLHandler::currentAuthorizationFlow(), nullptr);
        EXPECT_FALSE(CGoogleDriveWrapper::shareGoogleDrive()->isAuthorized());
        EXPECT_TRUE(browsers.empty());
        EXPECT_TRUE(shownTitles().empty());
        // Puts back the code that a following turn's redirect is expected to carry.
        fake.setAuthorizationCode("google-code-1");
    }
}

TEST(GoogleAuthorizationFlow, ClientIdFormAndItsRedirectAddress) {
    struct Case {
        std::string id;
        std::string redirect;
    };
    const std::string good = "123456789012-abcdefghijklmnopqrstuvwxyz012345";
    // The good id has 12 digits, a hyphen and 32 lower-case letters or digits. The third case
    // moves one place across the hyphen, giving 11 and 33 with the same total of 45, so a check of
    // the length alone would let it through. The others change the host, the letter case, or leave
    // the id empty.
    const Case cases[] = {
        {good + ".apps.googleusercontent.com", "com.googleusercontent.apps." + good + ":/oauthredirect"},
        {good + ".apps.example.com", ""},
        {"12345678901-abcdefghijklmnopqrstuvwxyz0123456.apps.googleusercontent.com", ""},
        {"123456789012-ABCDEFGHIJKLMNOPQRSTUVWXYZ012345.apps.googleusercontent.com", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CGoogleAuthorizationFlow::redirectURIForClientId(c.id), c.redirect) << c.id;
        // An id counts as valid exactly when it has a redirect address; the two functions must not
        // disagree.
        EXPECT_EQ(CGoogleAuthorizationFlow::isClientId(c.id), !c.redirect.empty()) << c.id;
    }
}

// ---- OneDrive

class OneDriveSignInTest : public ServiceSignInTest<FakeOneDriveService> {
protected:
    void configure() override { useFake(fake); }
    // The menu may have no indicator yet, which counts as not shown.
    bool hudShown() { return menu()->loadingHUB() && !menu()->loadingHUB()->isHidden(); }
};

TEST_F(OneDriveSignInTest, GrantingOnTheSignInPageOpensTheBrowserWithTheNewClient) {
    tapRow(kOneDriveRow);
    EXPECT_TRUE(hudShown());
    ASSERT_TRUE(signInPage());
    ASSERT_TRUE(pageLoaded());
    // Read while the page is still up; once access is granted the browser takes its place and
    // signInPage() returns null.
    const std::string request = signInPage()->authorizationURL();
    EXPECT_EQ(queryValue(request, "scope"), COneDriveClientFactory::kScopeReadWrite);
    EXPECT_EQ(queryValue(request, "client_id"), "0123456789ABCDEF");
    EXPECT_EQ(queryValue(request, "code_challenge_method"), "S256");
    // The system browser is not used: the page stays inside the application.
    EXPECT_TRUE(openedURLs().empty());

    ASSERT_TRUE(signInPage()->webView()->followLink("Grant access"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return presentedBrowser() != nullptr; }, 60));
    EXPECT_EQ(presentedBrowser()->type, CMostRecentRecord::kTypeOneDrive);
    EXPECT_EQ(CSkyDriveWrapper::odClient(), &COneDriveClient::shared());
    EXPECT_TRUE(COneDriveClient::shared().hasTokens());
    // The indicator is checked only after the animations, since its hiding may still be under way
    // when the browser appears.
    finishAnimations();
    EXPECT_FALSE(hudShown());
}

TEST_F(OneDriveSignInTest, ACancelledOrRefusedSignInOnlyHidesTheIndicator) {
    for (const char* action : {"cancel", "Deny"}) {
        SCOPED_TRACE(action);
        tapRow(kOneDriveRow);
        ASSERT_TRUE(pageLoaded());
        // The two ways out differ in origin: cancel is the controller's own button, while Deny is
        // a link on the service's page and comes back as a refusal.
        if (std::string(action) == "cancel") {
            platform::UIDriver driver(CAppDelegate::sharedAppDelegate()->window());
            ASSERT_TRUE(driver.tap(CBoxSignInViewController::kCancelTitle)) << driver.lastError();
        } else {
            ASSERT_TRUE(signInPage()->webView()->followLink(action));
        }
        // Waits for the indicator, the client's pending work and the HTTP calls together, so that
        // nothing left from the first action can reach the second turn.
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] { return !hudShown() && COneDriveClient::pendingCount() == 0 && platform::HttpCall::liveCount() == 0; },
            60));
        finishAnimations();
        EXPECT_EQ(signInPage(), nullptr);
        EXPECT_EQ(CSkyDriveWrapper::odClient(), nullptr);
        EXPECT_TRUE(browsers.empty());
        EXPECT_TRUE(shownTitles().empty());
    }
}

TEST_F(OneDriveSignInTest, TheClientIsHandedOverOffTheMainThread) {
    // Stored tokens let the factory hand over a client without showing a page, which leaves only
    // the thread of the callback to be tested.
    COneDriveClient::shared().auth().storeTokens(fake.accessToken(), std::string("od-refresh-1"));
    std::atomic<int> calls{0};
    // Starts as true, so the check below passes only if the callback really ran and found itself
    // off the main thread.
    std::atomic<bool> onMain{true};
    COneDriveClientFactory::signedInClient({}, {COneDriveClientFactory::kScopeReadWrite}, framework(),
                                           [&](COneDriveClient* client) {
                                               onMain = RunLoop::isMainThread();
                                               EXPECT_EQ(client, &COneDriveClient::shared());
                                               // Counted last: the test's thread waits for calls to
                                               // become 1, and with these atomics it then also sees
                                               // the value stored in onMain.
                                               ++calls;
                                           });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return calls == 1; }, 60));
    EXPECT_FALSE(onMain);

    // Signed in before: the menu opens the browser without any page.
    tapRow(kOneDriveRow);
    // The client arrives on another thread, so the browser can appear only after the work has come
    // back to the main loop.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return presentedBrowser() != nullptr; }, 60));
    EXPECT_EQ(signInPage(), nullptr);
}

// ---- a second screen with the picker's differences

// A host that records what the flow asks of it, as the location picker
// would: its own loading indicator during the Box wait, no network check
// for Dropbox.
class RecordingHost : public CCloudSignInHost {
public:
    void loadingViewShowAnimate(const std::string&, bool) override { log.push_back("show"); }
    void loadingViewHiddenWithAnimate(bool) override { log.push_back("hide"); }
    std::shared_ptr<platform::UIViewController> signInBaseController(uint64_t type) override {
        // The request for a base controller marks the moment a sign-in begins, so its place in the
        // log gives the order relative to the loading indicator.
        log.push_back("sign-in " + std::to_string(type));
        return base;
    }
    void openCloudBrowser(uint64_t type, bool afterSignIn) override {
        // The suffix separates a browser opened by a completed sign-in from one opened for an
        // account already signed in.
        log.push_back("browser " + std::to_string(type) + (afterSignIn ? " after sign-in" : ""));
    }
    bool checksNetworkBeforeSignIn(uint64_t type) const override { return type != CMostRecentRecord::kTypeDropbox; }
    bool showsLoadingDuringBoxSignIn() const override { return true; }

    std::shared_ptr<platform::UIViewController> base;
    // Calls in the order they arrived. The tests compare the whole list, so an extra or repeated
    // call fails them as well.
    std::vector<std::string> log;
};

// ---- Box

class BoxSignInTest : public ServiceSignInTest<FakeBoxService> {
protected:
    void configure() override {
        // The start-up probe's time-out is behind us.
        RunLoop::main().advanceBy(CBoxWrapper::kReadyTimeoutSeconds + 1);
        quilltest::pointAtFake(fake);
        // Ready by default, so a tap goes straight to the sign-in; the test of the waiting sets it
        // back to false itself.
        box()->setSdkInitialAuthorizeRequestReady(true);
        host->base = framework();
    }
    static std::shared_ptr<CBoxWrapper> box() { return CBoxWrapper::shareBox(); }

    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
};

TEST_F(BoxSignInTest, BeforeTheConnectorIsReadyTheFlowLooksAtHalfASecondThenEverySecond) {
    struct Case {
        double readyAt;
        double signInAt;
    };
    // The looks fall at 0.5, 1.5 and 2.5 seconds. A connector ready at 1.2 has missed the first
    // look and is noticed at 1.5, not at once; one ready at 2.2 is noticed at 2.5.
    for (const Case& c : {Case{0.2, 0.5}, Case{1.2, 1.5}, Case{2.2, 2.5}}) {
        SCOPED_TRACE(c.signInAt);
        auto flow = CCloudSignInFlow::flowWithHost(host);
        host->log.clear();
        box()->setSdkInitialAuthorizeRequestReady(false);
        const double start = RunLoop::main().now();
        flow->openBoxController();
        EXPECT_EQ(host->log, std::vector<std::string>{"show"});
        RunLoop::main().advanceBy(c.readyAt);
        box()->setSdkInitialAuthorizeRequestReady(true);
        // A second tap while waiting starts no second wait.
        flow->openBoxController();
        // Advances to 0.01 seconds before the expected look. In the first case the clock stands at
        // start + 0.2, so it moves 0.29 to start + 0.49; the step of 0.02 below then crosses the
        // look at 0.5.
        RunLoop::main().advanceBy(start + c.signInAt - 0.01 - RunLoop::main().now());
        EXPECT_EQ(host->log, std::vector<std::string>{"show"});
        EXPECT_TRUE(flow->isWaitingForBox());
        RunLoop::main().advanceBy(0.02);
        // The wait's indicator is hidden before the sign-in shows its own, which this host asks
        // for through showsLoadingDuringBoxSignIn().
        const std::vector<std::string> signIn = {"show", "hide", "show", "sign-in 104"};
        EXPECT_EQ(host->log, signIn);
        // Long enough for several more looks. An unchanged log shows that the timer has stopped
        // and that the second tap added no sign-in of its own.
        RunLoop::main().advanceBy(3.0);
        EXPECT_EQ(host->log, signIn);
        EXPECT_FALSE(flow->isWaitingForBox());
        RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
        finishAnimations();
        // The sign-in was really presented over the framework controller, so it is taken down
        // before the next case presents its own.
        if (framework()->presentedViewController()) framework()->dismissViewControllerAnimated(false);
        finishAnimations();
    }
}

TEST_F(BoxSignInTest, ClosingTheSheetIsSilentAndARefusalAlerts) {
    struct Case {
        const char* action;
        std::vector<std::string> alerts;
    };
    // A user who closes the sheet already knows why nothing opened, so no alert is expected; a
    // refusal by the service is reported.
    const Case cases[] = {{"close", {}}, {"Deny", {"Warning"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        tapRow(kBoxRow);
        ASSERT_TRUE(pageLoaded());
        if (std::string(c.action) == "close") {
            platform::UIDriver driver(CAppDelegate::sharedAppDelegate()->window());
            ASSERT_TRUE(driver.tap(CBoxSignInViewController::kCancelTitle)) << driver.lastError();
        } else {
            ASSERT_TRUE(signInPage()->webView()->followLink(c.action));
        }
        RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
        finishAnimations();
        EXPECT_EQ(shownTitles(), c.alerts);
        EXPECT_TRUE(menu()->loadingHUB()->isHidden());
        EXPECT_TRUE(browsers.empty());
        alerts()->removeAllAlert();
        finishAnimations();
    }
}

TEST_F(BoxSignInTest, GrantingOpensTheBrowserAndASignedInAccountGoesStraightThere) {
    tapRow(kBoxRow);
    ASSERT_TRUE(pageLoaded());
    ASSERT_TRUE(signInPage()->webView()->followLink("Grant access"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return presentedBrowser() != nullptr; }, 60));
    EXPECT_EQ(presentedBrowser()->type, CMostRecentRecord::kTypeBox);
    EXPECT_TRUE(box()->isLoggedIn());
    closePresented();
    // Drops the remembered stack, so the next tap cannot simply present it again and has to go
    // through the account check. That is why two browsers are counted at the end.
    CMostRecentTouch::sharedRecent().cleanupMostRecent();
    tapRow(kBoxRow);
    ASSERT_TRUE(presentedBrowser());
    EXPECT_EQ(browsers.size(), 2u);
}

// ---- Dropbox

class DropboxSignInTest : public ServiceSignInTest<FakeDropboxService> {
protected:
    void configure() override {
        CDropboxClient::Settings settings;
        settings.apiBase = fake.baseURL();
        settings.contentBase = fake.baseURL();
        settings.authorizeBase = fake.baseURL();
        settings.clientId = "test-app";
        CDropboxClient::shared().setSettings(settings);
        // The client is shared by the whole process, so tokens from an earlier test are dropped to
        // start signed out.
        CDropboxClient::shared().unlinkAll();
    }
    // The redirect the service sends after the sign-in of this request.
    static std::string redirectOf(const std::string& request) {
        // Builds the redirect without visiting the service's page. The state is copied from the
        // given request, since it ties the answer to that attempt.
        return CDropboxClient::shared().settings().redirectURI + "?code=code-1&state=" + queryValue(request, "state");
    }
    void finishSignIn(const std::string& request) {
        application().openURLFromOutside(redirectOf(request));
        // Lets the token exchange finish before the animations are run, so callers can check the
        // result directly.
        RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
        finishAnimations();
    }
};

TEST_F(DropboxSignInTest, ACancelledAttemptThenARetryOpensOneBrowser) {
    tapRow(kDropboxRow);
    ASSERT_EQ(openedURLs().size(), 1u);
    // The user closes the system browser: nothing comes back.
    finishAnimations();
    EXPECT_TRUE(browsers.empty());
    tapRow(kDropboxRow);
    ASSERT_EQ(openedURLs().size(), 2u);
    finishSignIn(openedURLs().back());
    // Two attempts were started but only one browser opened: the abandoned attempt must not react
    // to the login as well.
    ASSERT_EQ(browsers.size(), 1u);
    EXPECT_EQ(presentedBrowser(), browsers[0]);
    EXPECT_EQ(browsers[0]->mode, CRootViewController::kCloudBrowserMode);
    EXPECT_FALSE(menu()->signInFlow()->isObservingDropboxLogin());
    EXPECT_NE(CDropboxWrapper::shareDropBox()->restClient(), nullptr);

    // Signed in: the row opens the remembered stack, no sign-in.
    closePresented();
    tapRow(kDropboxRow);
    // Still two, so no third request went to the system browser.
    EXPECT_EQ(openedURLs().size(), 2u);
    EXPECT_EQ(presentedBrowser(), browsers[0]);
}

TEST_F(DropboxSignInTest, ASignInAlwaysStartsANewStackAtTheRoot) {
    // A stack remembered from before the account was signed out.
    CDropboxClient::shared().auth().storeTokens(fake.accessToken(), std::string("refresh-1"));
    tapRow(kDropboxRow);
    ASSERT_TRUE(presentedBrowser());
    closePresented();
    // Signs out behind the menu's back: the remembered stack stays in place, and the sign-in that
    // follows must not bring it up again.
    CDropboxClient::shared().unlinkAll();
    tapRow(kDropboxRow);
    finishSignIn(openedURLs().back());
    ASSERT_EQ(browsers.size(), 2u);
    EXPECT_EQ(presentedBrowser(), browsers[1]);
    // The new stack took the place of the old one; both are not kept.
    EXPECT_EQ(CMostRecentTouch::sharedRecent().mostRecentArr().size(), 1u);
}

TEST_F(DropboxSignInTest, OnlyTheLatestAttemptOfEitherScreenOpensTheBrowser) {
    auto picker = std::make_shared<RecordingHost>();
    picker->base = framework();
    auto pickerFlow = CCloudSignInFlow::flowWithHost(picker);

    // Failed on the menu, then succeeded in the picker.
    tapRow(kDropboxRow);
    pickerFlow->openDropboxController();
    // Starting in the picker ends the menu's observation. Otherwise both screens would hear of the
    // same login and each would open a browser.
    EXPECT_FALSE(menu()->signInFlow()->isObservingDropboxLogin());
    finishSignIn(openedURLs().back());
    EXPECT_TRUE(browsers.empty());
    EXPECT_EQ(picker->log, (std::vector<std::string>{"sign-in 107", "browser 107 after sign-in"}));

    // The other way round, offline: the picker's Dropbox row does not check.
    CDropboxClient::shared().unlinkAll();
    picker->log.clear();
    pickerFlow->openDropboxController();
    tapRow(kDropboxRow);
    finishSignIn(openedURLs().back());
    EXPECT_EQ(picker->log, std::vector<std::string>{"sign-in 107"});
    // The only browser is the menu's, since the earlier sign-in went to the picker, whose host
    // only logs the request.
    EXPECT_EQ(browsers.size(), 1u);

    CDropboxClient::shared().unlinkAll();
    setOnline(false);
    pickerFlow->openDropboxController();
    EXPECT_TRUE(pickerFlow->isObservingDropboxLogin());
    EXPECT_TRUE(shownTitles().empty());
    // A screen that goes stops observing.
    const void* gone = pickerFlow.get();
    pickerFlow.reset();
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().registrationCount(gone), 0u);
}

}  // namespace
