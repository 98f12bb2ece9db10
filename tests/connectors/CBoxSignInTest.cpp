/*
 * Checks how a Box sign-in starts, ends and is remembered, with the real sign-in screen shown over
 * a base view controller and its pages served by the fake. Each outcome reaches a completion
 * handler that appends to a shared vector, so a test can tell no answer, one answer and a repeated
 * answer apart. The stored refresh token is read straight from the keychain, independently of what
 * the wrapper says. Checks that something did not happen first let the outstanding calls and the
 * run loop finish.
 */
#include "BoxTestSupport.h"

#include "platform/driver/UIDriver.h"
#include "platform/services/Keychain.h"
#include "platform/ui/UIWebView.h"

namespace {

using quilltest::BoxFixture;
using quilltest::FakeHttpService;
using Error = std::optional<CBoxWrapper::SignInError>;

class CBoxSignInTest : public BoxFixture {
protected:
    void SetUp() override {
        BoxFixture::SetUp();
        // The base controller has to be in a window before a test can present the sign-in screen
        // over it or drive the screen by taps.
        window = showInWindow(base);
    }
    CBoxWrapper::CompletionBlock handler() {
        // Copies the shared pointer into the block, so a handler that is called late still has a
        // live vector to write to. An empty Error means success.
        return [calls = calls](const Error& error) { calls->push_back(error); };
    }
    // Starts a sign-in over the base screen and waits for the sign-in page.
    std::shared_ptr<CBoxSignInViewController> openSignInPage() {
        wrapper->loginWithViewControllerCompleteHandler(base, handler());
        // Waiting for links, not just for the web view, means the page's content has arrived and
        // can be tapped. The EXPECT does not stop the helper, so callers must check the returned
        // pointer.
        EXPECT_TRUE(runUntil([&] { return page() && page()->webView() && !page()->webView()->links().empty(); }));
        return page();
    }
    std::shared_ptr<CBoxSignInViewController> page() const {
        auto navigation = wrapper->loginNavigation();
        // Null until the wrapper's navigation controller is the very one the base presents; a
        // controller that exists but is not yet on screen does not count.
        if (!navigation || base->presentedViewController() != navigation) return nullptr;
        return std::dynamic_pointer_cast<CBoxSignInViewController>(navigation->topViewController());
    }
    std::string storedRefreshToken() const {
        platform::KeychainItem item;
        if (platform::Keychain::copyMatching({CBoxClient::kKeychainService, CBoxClient::kRefreshTokenAccount},
                                             &item) != platform::errSecSuccess) {
            // A text no test stores as a token, so a missing item differs from an item holding an
            // empty string.
            return "(none)";
        }
        return std::string(item.data.begin(), item.data.end());
    }
    // Both sides must let go: the base no longer presents anything and the wrapper has forgotten
    // its navigation controller.
    bool screenClosed() const { return !base->presentedViewController() && !wrapper->loginNavigation(); }
    platform::URLRequest redirect(const std::string& query) const {
        platform::URLRequest request;
        // The query is appended as it stands, so a caller passing "-elsewhere?..." gets a
        // different path that still begins with the redirect's text.
        request.url = std::string(kRedirect) + query;
        return request;
    }

    std::shared_ptr<platform::UIViewController> base = std::make_shared<platform::UIViewController>();
    std::shared_ptr<platform::UIWindow> window;
    std::shared_ptr<std::vector<Error>> calls = std::make_shared<std::vector<Error>>();
};

TEST_F(CBoxSignInTest, GrantingAccessOnTheSignInPageSignsIn) {
    auto signIn = openSignInPage();
    ASSERT_TRUE(signIn);
    EXPECT_EQ(wrapper->loginNavigation()->modalPresentationStyle(), platform::UIModalPresentationStyle::FormSheet);
    EXPECT_EQ(signIn->title(), std::optional<std::string>("Box"));
    const auto authorize = fake.http().requestsTo("/api/oauth2/authorize");
    // Exactly one request, so the page was not loaded twice while the screen opened.
    ASSERT_EQ(authorize.size(), 1u);
    EXPECT_EQ(authorize[0].params.at("client_id"), "test-box-client");
    EXPECT_EQ(authorize[0].params.at("redirect_uri"), kRedirect);
    EXPECT_FALSE(authorize[0].params.at("state").empty());
    // The authorize address is opened in a web view, so the client secret must not be among its
    // parameters; it belongs to the token exchange.
    EXPECT_EQ(authorize[0].params.count("client_secret"), 0u);

    // The page's link, tapped as the console would.
    finishAnimations();
    // The presentation must have finished animating before the driver looks for the link on the
    // screen.
    platform::UIDriver driver(window);
    EXPECT_NE(driver.screenText().find("web page: " + fake.baseURL() + "/api/oauth2/authorize?"), std::string::npos);
    ASSERT_TRUE(driver.tap("Grant access")) << driver.lastError() << driver.screenText();
    // Gives up the test's own reference, so that it cannot be what keeps the page alive while the
    // screen closes.
    signIn.reset();
    ASSERT_TRUE(runUntil([&] { return !calls->empty() && screenClosed(); }));
    ASSERT_EQ(calls->size(), 1u);
    EXPECT_FALSE(calls->at(0));
    EXPECT_TRUE(wrapper->isLoggedIn());
    EXPECT_EQ(storedRefreshToken(), fake.refreshToken());
    // The code is traded for tokens once; a redirect handled twice would count 2 here.
    EXPECT_EQ(fake.tokenExchanges(), 1);
    // Signed in, the service answers.
    wrapper->beatApi();
    ASSERT_TRUE(runUntil([&] { return !fake.http().requestsTo("/2.0/folders/0").empty(); }));
}

TEST_F(CBoxSignInTest, ARedirectThatIsNotThisSignInsSignsNobodyIn) {
    auto signIn = openSignInPage();
    ASSERT_TRUE(signIn);
    auto navigation = wrapper->loginNavigation();
    platform::UIWebView& web = *signIn->webView();
    // Another address that merely begins like the redirect is a page like any other.
    EXPECT_TRUE(signIn->webViewShouldStartLoadWithRequestNavigationType(
        web, redirect("-elsewhere?code=c&state=s"), platform::UIWebViewNavigationType::Other));
    // The redirect itself is never loaded; with a state of its own it is refused.
    EXPECT_FALSE(signIn->webViewShouldStartLoadWithRequestNavigationType(
        web, redirect("?code=stolen&state=not-the-pending-one"), platform::UIWebViewNavigationType::Other));
    ASSERT_TRUE(runUntil([&] { return !calls->empty() && screenClosed(); }));
    // One answer for the refused redirect, although the screen closes as well: closing must not
    // add a second, user-closed error.
    ASSERT_EQ(calls->size(), 1u);
    ASSERT_TRUE(calls->at(0));
    EXPECT_EQ(calls->at(0)->domain, CBoxWrapper::kErrorDomainAuthentication);
    EXPECT_EQ(calls->at(0)->code, CBoxWrapper::kErrorAuthentication);
    // The state is compared before the code is used, so the code "stolen" never reaches the token
    // address.
    EXPECT_EQ(fake.tokenExchanges(), 0);
    EXPECT_FALSE(wrapper->isLoggedIn());
    EXPECT_TRUE(fake.http().requestsTo("/oauth2/token").empty());
}

TEST_F(CBoxSignInTest, DenyingAccessEndsTheSignInWithTheServicesReason) {
    auto signIn = openSignInPage();
    ASSERT_TRUE(signIn);
    ASSERT_TRUE(signIn->webView()->followLink("Deny"));
    ASSERT_TRUE(runUntil([&] { return !calls->empty() && screenClosed(); }));
    ASSERT_TRUE(calls->at(0));
    EXPECT_EQ(calls->at(0)->code, CBoxWrapper::kErrorAuthentication);
    // The service's own error word travels in userInfo as a std::string. A missing key or another
    // stored type would throw here and fail the test.
    EXPECT_EQ(std::any_cast<std::string>(calls->at(0)->userInfo.at("error")), "access_denied");
    EXPECT_FALSE(wrapper->isLoggedIn());
}

TEST_F(CBoxSignInTest, TwoQuickSignInsOpenOneScreenAndClosingItAnswersCode100) {
    auto first = std::make_shared<std::vector<Error>>();
    // Both calls are made without turning the run loop in between, so the second arrives before
    // the first can have loaded its page.
    wrapper->loginWithViewControllerCompleteHandler(base, [first](const Error& e) { first->push_back(e); });
    wrapper->loginWithViewControllerCompleteHandler(base, handler());
    ASSERT_TRUE(runUntil([&] { return page() && !page()->webView()->links().empty(); }));
    auto navigation = wrapper->loginNavigation();
    finishAnimations();
    EXPECT_EQ(base->presentedViewController(), navigation);
    EXPECT_EQ(wrapper->loginNavigation(), navigation);
    EXPECT_EQ(fake.http().requestsTo("/api/oauth2/authorize").size(), 1u);
    // A second attempt to present over the base would show up as a warning containing "refused",
    // even if the screen looked right.
    for (const auto& warning : warnings) EXPECT_EQ(warning.find("refused"), std::string::npos) << warning;

    // Dropped before the cancel, since this reference would otherwise keep the navigation
    // controller alive after the screen closes.
    navigation.reset();
    platform::UIDriver driver(window);
    ASSERT_TRUE(driver.tap(CBoxSignInViewController::kCancelTitle)) << driver.lastError() << driver.screenText();
    ASSERT_TRUE(runUntil([&] { return screenClosed(); }));
    ASSERT_EQ(calls->size(), 1u);
    ASSERT_TRUE(calls->at(0));
    EXPECT_EQ(calls->at(0)->domain, CBoxWrapper::kErrorDomainSDK);
    EXPECT_EQ(calls->at(0)->code, CBoxWrapper::kErrorUserClosed);
    // The first sign-in's handler was replaced by the second's.
    EXPECT_TRUE(first->empty());
}

TEST_F(CBoxSignInTest, TheIndicatorTurnsWhileAPageLoads) {
    FakeHttpService::Cue stall;
    stall.stall = true;
    // The cue has to be in place before the sign-in starts, because it applies to the next request
    // for this path.
    fake.http().cueNext("/api/oauth2/authorize", stall);
    wrapper->loginWithViewControllerCompleteHandler(base, handler());
    // Once the fake holds the request, the page is certain to be loading and stays so until
    // releaseStalls, which leaves time to inspect the indicator.
    ASSERT_TRUE(runUntil([&] { return fake.http().stalledCount() == 1; }));
    auto navigation = wrapper->loginNavigation();
    ASSERT_TRUE(navigation);
    // Fetched while the page loads and kept, so the same view can be checked again after it has
    // left the screen.
    auto indicator = navigation->activityView();
    EXPECT_TRUE(indicator->isAnimating());
    EXPECT_EQ(indicator->superview(), navigation->view());
    EXPECT_EQ(indicator->activityIndicatorViewStyle(), platform::UIActivityIndicatorViewStyle::Gray);
    fake.http().releaseStalls();
    ASSERT_TRUE(runUntil([&] { return page() && !page()->webView()->isLoading(); }));
    EXPECT_FALSE(indicator->isAnimating());
    EXPECT_FALSE(indicator->superview());
}

TEST_F(CBoxSignInTest, SigningOutInvalidatesTheTokensForGood) {
    signIn();
    ASSERT_TRUE(wrapper->isLoggedIn());
    // A sign-in while signed in shows nothing and leaves the handler waiting.
    wrapper->loginWithViewControllerCompleteHandler(base, handler());
    ASSERT_TRUE(runUntil([&] { return !fake.http().requestsTo("/2.0/folders/0").empty(); }));
    // Lets the open calls finish and then the queued blocks run. Without this, a sign-in screen
    // that opened late would go unnoticed by the checks below.
    platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(base->presentedViewController());
    EXPECT_TRUE(calls->empty());

    bool signedOut = false;
    wrapper->logoutWithCompleteHandler([&signedOut](const Error& e) { signedOut = !e; });
    // No loop turn lies between the call and this check: the sign-out answers its handler before
    // it returns.
    EXPECT_TRUE(signedOut);
    EXPECT_FALSE(wrapper->isLoggedIn());
    // Signing out leaves a marker value in the keychain instead of removing the item; a removed
    // item would read "(none)".
    EXPECT_EQ(storedRefreshToken(), CBoxClient::kInvalidRefreshToken);
    EXPECT_FALSE(CBoxClient::shared().auth().accessToken());

    // A request after the sign-out sends nothing and opens no sign-in screen.
    const size_t sent = fake.http().requests().size();
    wrapper->beatApi();
    platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
    platform::RunLoop::main().runUntilIdle();
    finishAnimations();
    EXPECT_EQ(fake.http().requests().size(), sent);
    EXPECT_FALSE(base->presentedViewController());
}

TEST_F(CBoxSignInTest, SignedInNeedsAUsableStoredRefreshTokenAndAnAuthorisedSession) {
    struct Case {
        std::optional<std::string> stored;
        bool accessToken;
        bool loggedIn;
    };
    // The middle three rows have an access token but no usable refresh token (marker, empty,
    // absent) and count as signed out. The last row has only the refresh token and counts as
    // signed in, so it is the stored refresh token that decides.
    const Case cases[] = {
        {std::string("box-refresh-1"), true, true},
        {std::string(CBoxClient::kInvalidRefreshToken), true, false},
        {std::string(), true, false},
        {std::nullopt, true, false},
        {std::string("box-refresh-1"), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)") + (c.accessToken ? " with access token" : ""));
        // Every row starts without tokens; otherwise the access token of the fourth row would
        // still be there for the fifth.
        CBoxClient::shared().auth().clearTokens();
        if (c.accessToken) {
            ASSERT_TRUE(CBoxClient::shared().auth().storeTokens("box-access-1", std::nullopt));
        }
        // Written after the access token, so the keychain holds the row's value whatever
        // storeTokens did with its absent refresh token.
        if (c.stored) wrapper->setRefreshTokenInKeychain(*c.stored);
        EXPECT_EQ(wrapper->isLoggedIn(), c.loggedIn);
    }
}

TEST_F(CBoxSignInTest, TheStartUpProbeMakesTheConnectorReadyOrTimesOut) {
    signIn();
    wrapper->setBoxClientIDClientSecret("test-box-client", "test-box-secret");
    // Setting the client id only starts the probe; readiness comes with the answer, after the loop
    // has turned.
    EXPECT_FALSE(wrapper->sdkInitialAuthorizeRequestReady());
    ASSERT_TRUE(runUntil([&] { return wrapper->sdkInitialAuthorizeRequestReady(); }, 10));
    EXPECT_EQ(fake.http().requestsTo("/2.0/folders/0").size(), 1u);

    FakeHttpService::Cue stall;
    stall.stall = true;
    fake.http().cueNext("/2.0/folders/0", stall);
    // Setting the id again starts a new probe and takes readiness back, which the check before the
    // time-out relies on.
    wrapper->setBoxClientIDClientSecret("test-box-client", "test-box-secret");
    const double start = platform::RunLoop::main().now();
    // (A wait shorter than the time-out, so the driven clock does not jump to it.)
    ASSERT_TRUE(runUntil([&] { return fake.http().stalledCount() == 1; }, 10));
    // Moves to half a second before the time-out, counted from start and not from now. If the wait
    // above used 0.2 seconds, this advances by the time-out less 0.7; the later step of 1.0 then
    // ends half a second past it.
    platform::RunLoop::main().advanceBy(start + CBoxWrapper::kReadyTimeoutSeconds - 0.5 - platform::RunLoop::main().now());
    EXPECT_FALSE(wrapper->sdkInitialAuthorizeRequestReady());
    platform::RunLoop::main().advanceBy(1.0);
    EXPECT_TRUE(wrapper->sdkInitialAuthorizeRequestReady());
}

}  // namespace
