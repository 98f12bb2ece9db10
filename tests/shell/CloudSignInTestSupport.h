/*
 * Lets a sign-in test play the menu, the shell and the browser in turn. SetUp replaces the menu's
 * browser maker with one that records each StandInBrowser; start() launches the shell, lets its
 * first requests end and declares the network up. A test then points a client at a fake with
 * useFake, taps a row, and gives the sign-in address to BrowserUser, whose follow() returns the
 * redirect. The service clients are reached through shared accessors, so TearDown waits for
 * running calls and signs them out before the base fixture ends.
 */
#pragma once
// Fixture of the cloud sign-in tests: the shell launched on the driven clock
// with browsers that stand in for the cloud browsers, the network up, and a
// person who follows a sign-in page in a browser.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeGoogleDriveService.h"
#include "FakeOneDriveService.h"
#include "ShellTestSupport.h"
#include "connectors/CloudTestSupport.h"
#include "connectors/Box/CBoxWrapper.h"
#include "connectors/Dropbox/CDropboxClient.h"
#include "connectors/Dropbox/CDropboxWrapper.h"
#include "connectors/GoogleDrive/CGoogleDriveWrapper.h"
#include "connectors/OneDrive/COneDriveClient.h"
#include "connectors/OneDrive/CSkyDriveWrapper.h"
#include "core/CMostRecentTouch.h"
#include "core/ReachabilityAutoChecker.h"
#include "platform/services/HttpClient.h"
#include "platform/services/Reachability.h"
#include "platform/ui/UIWebView.h"
#include "shell/CGoogleAuthorizationFlow.h"
#include "shell/CNavigationController.h"
#include "shell/COpenURLHandler.h"
#include "shell/CRootViewController.h"
#include "shell/ShellLayerHooks.h"

namespace quilltest {

// A cloud browser as the menu made it.
class StandInBrowser : public platform::UIViewController {
public:
    StandInBrowser(uint64_t type, std::optional<uint64_t> mode) : type(type), mode(mode) {}
    uint64_t type;
    // Empty when the menu gave no mode, which a test can tell from a mode of 0.
    std::optional<uint64_t> mode;
};

// A person in the system browser: opens the sign-in page, taps a link and
// hands back where the page sent the browser (an address of the application).
class BrowserUser : public platform::UIWebViewDelegate {
public:
    // The redirect the link leads to; empty when none came.
    std::string follow(const std::string& url, const std::string& link) {
        redirect_.clear();
        web_ = std::make_shared<platform::UIWebView>();
        // The view gets a weak pointer because this object owns the view; whoever calls follow()
        // must keep the BrowserUser alive.
        web_->setDelegate(std::weak_ptr<platform::UIWebViewDelegate>(self_));
        platform::URLRequest request;
        request.url = url;
        web_->loadRequest(request);
        auto& loop = platform::RunLoop::main();
        if (!loop.runUntil([&] { return !web_->isLoading(); }, 60)) return {};
        if (!web_->followLink(link)) return {};
        // By the end of this wait the delegate has noted an application address, or redirect_ is
        // still empty because the link led to an ordinary web page or nothing arrived in time.
        loop.runUntil([&] { return !web_->isLoading(); }, 60);
        return redirect_;
    }
    // Web pages load on; an address of another scheme is refused and kept, because it is meant for
    // the application and no page stands behind it.
    bool webViewShouldStartLoadWithRequestNavigationType(platform::UIWebView&, const platform::URLRequest& request,
                                                         platform::UIWebViewNavigationType) override {
        const std::string scheme = platform::HttpClient::schemeOf(request.url);
        if (scheme == "http" || scheme == "https") return true;
        redirect_ = request.url;
        return false;
    }
    // Use this and not make_shared: self_ can only be set once a shared_ptr owns the object, and
    // without it the view would have no delegate and follow() no redirect.
    static std::shared_ptr<BrowserUser> make() {
        auto user = std::make_shared<BrowserUser>();
        user->self_ = user;
        return user;
    }

private:
    std::weak_ptr<BrowserUser> self_;
    std::shared_ptr<platform::UIWebView> web_;
    std::string redirect_;
};

class CloudSignInTest : public ShellTest {
protected:
    static constexpr const char* kGoogleClientId =
        "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";

    void SetUp() override {
        ShellTest::SetUp();
        CMostRecentTouch::sharedRecent().cleanupMostRecent();
        CRootViewController::Screens screens;
        // The same object is recorded and returned, so an entry of `browsers` can be compared with
        // what presentedBrowser() finds on screen.
        screens.cloudBrowser = [this](uint64_t type, std::optional<uint64_t> mode) {
            auto browser = std::make_shared<StandInBrowser>(type, mode);
            browsers.push_back(browser);
            return browser;
        };
        ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.screens = screens; });
    }
    void TearDown() override {
        // Answers still under way must arrive before the tokens are cleared below, or a late one
        // could change what the next test starts from.
        platform::RunLoop::main().runUntil(
            [] { return platform::HttpCall::liveCount() == 0 && COneDriveClient::pendingCount() == 0; }, 60);
        platform::RunLoop::main().runUntilIdle();
        CMostRecentTouch::sharedRecent().cleanupMostRecent();
        CDropboxClient::shared().unlinkAll();
        CGoogleDriveWrapper::shareGoogleDrive()->logout();
        COneDriveClient::shared().auth().clearTokens();
        CBoxClient::shared().auth().clearTokens();
        ShellTest::TearDown();
    }

    // Launches the shell and lets the start-up probes answer.
    void start() {
        launch();
        platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
        platform::RunLoop::main().runUntilIdle();
        setOnline(true);
    }
    static void setOnline(bool online) {
        using platform::NetworkStatus;
        ReachabilityAutoChecker::startCheckWithReachability(
            platform::Reachability::reachabilityForInternetConnection());
        // Going online passes through WWAN to Wi-Fi, so at least one of the two calls changes the
        // status whatever it was before.
        platform::Reachability::setNetworkStatus(online ? NetworkStatus::ReachableViaWWAN : NetworkStatus::NotReachable);
        platform::Reachability::setNetworkStatus(online ? NetworkStatus::ReachableViaWiFi : NetworkStatus::NotReachable);
        platform::RunLoop::main().runUntilIdle();
    }

    // The Drive client (and the Google sign-in page) on the fake, trusted.
    static void useFake(FakeGoogleDriveService& fake) {
        trustFakeService(fake.http());
        CGoogleDriveClient::Settings settings;
        settings.apiBase = fake.baseURL();
        settings.tokenURL = fake.baseURL() + "/token";
        settings.clientId = kGoogleClientId;
        CGoogleDriveClient::shared().setSettings(settings);
        // The flow keeps the page's address apart from the client's settings; both must name the
        // same fake, or the page and the token request would go to different services.
        CGoogleAuthorizationFlow::setAuthorizeURL(fake.authorizeURL());
    }
    // The OneDrive client on the fake, trusted, signed out.
    static void useFake(FakeOneDriveService& fake) {
        trustFakeService(fake.http());
        COneDriveClient::Settings settings;
        settings.apiBase = fake.apiBase();
        settings.tokenURL = fake.tokenURL();
        settings.authorizeURL = fake.authorizeURL();
        settings.clientId = "0123456789ABCDEF";
        COneDriveClient::shared().setSettings(settings);
        // The Drive overload leaves tokens alone, but this one drops them, so a test that needs a
        // signed-in account must store its tokens after this call.
        COneDriveClient::shared().auth().clearTokens();
    }

    std::shared_ptr<CFrameworkViewController> framework() { return CAppDelegate::sharedAppDelegate()->cframework(); }
    std::shared_ptr<CNavigationController> home() {
        return std::dynamic_pointer_cast<CNavigationController>(framework()->rootViewController());
    }
    // The menu is the bottom of the home stack, so it is found even with screens pushed above it.
    // The shell must have been launched, since nothing here checks for null.
    std::shared_ptr<CRootViewController> menu() {
        return std::dynamic_pointer_cast<CRootViewController>(home()->viewControllers().front());
    }
    // The menu's rows of the four services.
    enum Row : int64_t { kDropboxRow = 7, kBoxRow = 8, kGoogleRow = 9, kOneDriveRow = 10 };
    void tapRow(int64_t row) {
        menu()->contentTableView()->tapRowAtIndexPath(platform::NSIndexPath::indexPathForRowInSection(row, 0));
        finishAnimations();
    }
    // The browser presented full screen in its own stack (phone), if any.
    std::shared_ptr<StandInBrowser> presentedBrowser() {
        auto navigation = std::dynamic_pointer_cast<CNavigationController>(framework()->presentedViewController());
        // Null also when something other than a CNavigationController is presented; the cast below
        // gives null when the stack's first screen is no StandInBrowser.
        if (!navigation || navigation->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<StandInBrowser>(navigation->viewControllers().front());
    }
    void closePresented() {
        framework()->dismissViewControllerAnimated(false);
        finishAnimations();
    }
    std::vector<std::string> openedURLs() { return application().openedURLs(); }
    static std::string queryValue(const std::string& url, const std::string& name) {
        // The redirect parser wants the address it should match, so it is given the url's own part
        // before the question mark. For "page?state=7" that is "page", and the name "state" gives
        // "7". A missing name and an empty value both come back as an empty string.
        auto fields = CCloudAuthSession::redirectParameters(url, url.substr(0, url.find('?')));
        if (!fields) return {};
        auto found = fields->find(name);
        return found == fields->end() ? std::string() : found->second;
    }

    // In the order they were made; a browser stays here after it is dismissed.
    std::vector<std::shared_ptr<StandInBrowser>> browsers;
};

}  // namespace quilltest
