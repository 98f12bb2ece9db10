/*
 * Drives the about screen as a user would: the fixture launches the app against a local HTTP
 * service, opens the screen and taps its rows, and the tests look at what appears. Rows lead to a
 * mail composer, a web page, the tutorial overlay or an address opened outside the app, so the
 * checks read the presented controllers, the dialogs, the opened URLs and the requests the service
 * received. SetUp() fills the configuration, and open() passes it to the launch, so changes to the
 * device, such as usePad(), belong before open(). Animations and the run loop are advanced by
 * hand, which is why taps are followed by finishAnimations() and page loads by settle().
 */
#include "shell/CAboutViewController.h"

#include <gtest/gtest.h>

#include "FakeHttpService.h"
#include "ShellTestSupport.h"
#include "core/ReachabilityAutoChecker.h"
#include "platform/services/Bundle.h"
#include "platform/services/HttpClient.h"
#include "platform/services/Reachability.h"
#include "platform/services/URLCache.h"
#include "shell/AboutCell.h"
#include "shell/CNavigationController.h"
#include "shell/CWebViewController.h"
#include "shell/TARNTutorialView.h"

using namespace platform;
using quilltest::FakeHttpService;

namespace {

// Looks the text up in the same table by key, so the expectations follow the bundle's wording
// instead of repeating it.
std::string aboutText(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

class CAboutViewControllerTest : public quilltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The service has to be running before its port and base address are read further down.
        ASSERT_TRUE(server.start()) << server.error();
        HttpClient::Settings settings;
        // The tutorial request goes to an https address, so the client must accept the certificate
        // of the local service.
        settings.caFile = server.caFile();
        HttpClient::setSettings(settings);
        // This setting is static and one test turns it off, so it is put back before each test.
        MFMailComposeViewController::setCanSendMail(true);
        // Tests follow these links by their visible text, so a change of wording here has to be
        // made there too.
        server.route("/faq", [](const FakeHttpService::Request&) {
            return FakeHttpService::htmlResponse("<a href=\"https://elsewhere.example/more\">More answers</a>"
                        "<a href=\"mailto:help@maker.example\">Write to us</a><a href=\"/faq/2\">Next</a>");
        });
        server.route("/faq/2", [](const FakeHttpService::Request&) { return FakeHttpService::htmlResponse("<p>second</p>"); });
        // The redirect also tries to set a cookie. The tutorial test then checks that the request
        // to /video arrives without one.
        server.route(TARNTutorialView::kRequestPath, [this](const FakeHttpService::Request&) {
            auto moved = FakeHttpService::redirectResponse(server.baseURL() + "/video");
            moved.headers.emplace_back("Set-Cookie", "visit=1; Path=/");
            return moved;
        });
        server.route("/video", [](const FakeHttpService::Request&) { return FakeHttpService::htmlResponse("<p>tutorial</p>"); });
        // Host and port only, because the tutorial request adds the scheme and the path itself.
        configuration.tutorialHost = "127.0.0.1:" + std::to_string(server.port());
        configuration.faqURL = server.baseURL() + "/faq";
        configuration.webSiteURL = "https://www.maker.example/";
        configuration.socialPageURL = "https://social.example/maker";
        configuration.supportMail = "support@maker.example";
        configuration.feedbackMail = "feedback@maker.example";
    }
    void TearDown() override {
        // The current overlay is held statically and would carry over into the next test. It and
        // the screen are dropped before the base class takes the shell down.
        TARNTutorialView::clear();
        screen.reset();
        ShellTest::TearDown();
    }

    // Launches, watches a network that is up and opens the about screen as
    // the home menu (phone) or the icon column (pad) does.
    void open() {
        launch(configuration);
        ReachabilityAutoChecker::startCheckWithReachability(Reachability::reachabilityForInternetConnection());
        // The checker learns the network state through the run loop. The FAQ and tutorial rows
        // open nothing while it reports no network, so the state is asserted before the screen is
        // built.
        RunLoop::main().runUntilIdle();
        ASSERT_TRUE(ReachabilityAutoChecker::isReachable());
        screen = CAboutViewController::initViewController();
        auto f = framework();
        // A phone pushes the screen onto the home stack. A pad presents it in a navigation
        // controller of its own, which leaves the detail pane free for the FAQ page.
        if (CAppDelegate::isRunningOnIPhoneDevice()) {
            home()->pushViewController(screen, false);
        } else {
            f->rootViewPresentViewControllerReserveDetailView(
                CNavigationController::initWithRootViewControllerNavigationStyle(screen, 0), false);
        }
        finishAnimations();
    }
    std::shared_ptr<CFrameworkViewController> framework() { return CAppDelegate::sharedAppDelegate()->cframework(); }
    // Gives null when the root is not a navigation controller.
    std::shared_ptr<UINavigationController> home() {
        return std::dynamic_pointer_cast<UINavigationController>(framework()->rootViewController());
    }
    // Goes through the table's own tap handling, so the row number must match the order in which
    // the screen lists its rows.
    void tapRow(int64_t row) {
        screen->contentTableView()->tapRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0));
        finishAnimations();
    }
    // Returns false if the page is still loading when the limit of 60 runs out. True only means
    // that loading has ended, and a failed load ends too, so callers check the result separately.
    bool settle(const std::shared_ptr<WebPageView>& web) {
        return RunLoop::main().runUntil([web] { return !web->isLoading(); }, 60);
    }

    FakeHttpService server;
    CAppConfiguration configuration;
    // Null until open() has run.
    std::shared_ptr<CAboutViewController> screen;
};

TEST_F(CAboutViewControllerTest, TheVersionLineOverSixRowsWithTheirIcons) {
    open();
    const auto& bundle = Bundle::mainBundle();
    // The line is put together from four texts and two numbers. If the words were Version, Pro and
    // Build, with version 2.1 and build 34, it would read "Version Pro-2.1 Build 34".
    EXPECT_EQ(screen->versionLabel()->text(), aboutText("About_Lable_Version_Key") + " " + aboutText("App_Versin_Pro_Email_Key") + "-" +
                                                  bundle.shortVersionString() + " " + aboutText("About_Lable_Build_Key") + " " +
                                                  bundle.bundleVersion());
    // The position in this list is the row number, and each pair holds the text key and the icon
    // name.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"AboutView_Cell_Tutorial_Key", "tutorial"},       {"AboutView_Cell_FAQ_Key", "faq"},
        {"AboutView_Cell_TechSupport_Key", "tech_support"}, {"AboutView_Cell_SendFeedback_Key", "send_feedback"},
        {"AboutView_Cell_AboutUs_Key", "visit_tarnwell"},  {"AboutView_Cell_OpenFacebook_Key", "facebook"},
    };
    auto table = screen->contentTableView();
    // Stops here on a wrong count, so the loop does not ask for rows that are missing.
    ASSERT_EQ(table->numberOfRowsInSection(0), 6);
    for (size_t i = 0; i < rows.size(); ++i) {
        auto cell = std::dynamic_pointer_cast<AboutCell>(
            table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(static_cast<int64_t>(i), 0)));
        // The cast gives null for a cell of another class, which would crash the checks below.
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->nameLabel()->text(), aboutText(rows[i].first));
        EXPECT_EQ(cell->classImageView()->image()->name(), rows[i].second);
        EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::None);
    }
}

TEST_F(CAboutViewControllerTest, SupportAndFeedbackMailsTakeTheirSubjectsAndRecipientsAndTheFlagIsClearedEachTime) {
    open();
    const std::string edition = aboutText("App_Versin_Pro_Email_Key");
    const std::string version = Bundle::mainBundle().shortVersionString();
    // One tap on a mail row: whether a mail account exists, and the subject and recipient expected
    // if it does.
    struct Case {
        CAboutViewController::Row row;
        bool account;
        std::string subject;
        std::string recipient;
    };
    // The order matters, since a flag left over from a support mail would show up in the feedback
    // mail after it. The subjects differ in form: with the words Support, App and Pro and version
    // 2.1, the first would be "Support(App,Pro,2.1)", while the feedback subject has a space
    // before its bracket and holds the edition alone.
    const Case cases[] = {
        {CAboutViewController::kRowTechSupport, true,
         aboutText("AboutView_Cell_TechSupport_Key") + "(" + aboutText("App_Title_Key") + "," + edition + "," + version + ")",
         "support@maker.example"},
        // After a support mail a feedback mail is a feedback mail again.
        {CAboutViewController::kRowFeedback, true, aboutText("AboutView_Action_SuggestFeature_Key") + " (" + edition + ")",
         "feedback@maker.example"},
        // Without a mail account: only the alert, and the flag is cleared too.
        {CAboutViewController::kRowTechSupport, false, "", ""},
        {CAboutViewController::kRowFeedback, true, aboutText("AboutView_Action_SuggestFeature_Key") + " (" + edition + ")",
         "feedback@maker.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + (c.account ? " with an account" : " without an account"));
        MFMailComposeViewController::setCanSendMail(c.account);
        tapRow(c.row);
        // The flag must already be down while the composer or the alert is still showing, not just
        // after it closes.
        EXPECT_FALSE(screen->isTechSupportClicked());
        auto composer = std::dynamic_pointer_cast<MFMailComposeViewController>(framework()->presentedViewController());
        if (!c.account) {
            EXPECT_EQ(composer, nullptr);
            ASSERT_NE(DialogView::topDialog(), nullptr);
            EXPECT_EQ(DialogView::topDialog()->title(), aboutText("Alert_Title_Info_Key"));
            EXPECT_EQ(DialogView::topDialog()->message(), aboutText("Alert_eMailAccount_Key"));
            // The alert has to be closed before the next case, which looks at what its own tap
            // brings up.
            EXPECT_TRUE(DialogView::topDialog()->pressButtonAtIndex(0));
            finishAnimations();
            continue;
        }
        ASSERT_NE(composer, nullptr);
        EXPECT_EQ(composer->subject(), c.subject);
        EXPECT_EQ(composer->toRecipients(), std::vector<std::string>{c.recipient});
        EXPECT_FALSE(composer->messageBodyIsHTML());
        // Cancelling must take the composer away, so that the next case starts from the about
        // screen again.
        composer->finishWithResult(MFMailComposeViewController::kResultCancelled);
        finishAnimations();
        EXPECT_EQ(framework()->presentedViewController(), nullptr);
    }
}

TEST_F(CAboutViewControllerTest, WithoutNetworkTheTutorialAndTheFAQOpenNothing) {
    open();
    // The network goes down after open(), which insists on finding it up. The run loop then passes
    // the change on to the checker.
    Reachability::setNetworkStatus(NetworkStatus::NotReachable);
    RunLoop::main().runUntilIdle();
    for (auto row : {CAboutViewController::kRowTutorial, CAboutViewController::kRowFAQ}) {
        SCOPED_TRACE(row);
        tapRow(row);
        ASSERT_NE(DialogView::topDialog(), nullptr);
        EXPECT_EQ(DialogView::topDialog()->title(), aboutText("Alert_Title_Error_Key"));
        EXPECT_EQ(DialogView::topDialog()->message(), aboutText("Alert_Reachability_Error_Key"));
        // Closing the alert each time makes sure that the second row is judged by its own alert.
        EXPECT_TRUE(DialogView::topDialog()->pressButtonAtIndex(0));
        finishAnimations();
    }
    EXPECT_EQ(TARNTutorialView::current(), nullptr);
    EXPECT_EQ(screen->webViewController(), nullptr);
    EXPECT_EQ(home()->topViewController(), screen);
    // No request at all may have reached the service, so the check for a network has to come
    // before any loading.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CAboutViewControllerTest, TheFAQPageLoadsItsAddressAndTappedWebAndMailLinksOpenOutside) {
    open();
    tapRow(CAboutViewController::kRowFAQ);
    auto faq = screen->webViewController();
    ASSERT_NE(faq, nullptr);
    // On the phone the page is pushed onto the same stack as the about screen.
    EXPECT_EQ(home()->topViewController(), faq);
    EXPECT_EQ(faq->title(), aboutText("AboutView_Cell_FAQ_Key"));
    auto web = faq->docDetailView();
    ASSERT_TRUE(settle(web));
    EXPECT_EQ(web->request()->url, server.baseURL() + "/faq");
    // Compared with the controller's own constant, so a new timeout needs no change here.
    EXPECT_EQ(web->request()->timeoutInterval, CWebViewController::kLoadTimeoutSeconds);

    // A tapped web or mail link opens outside and the page stays; a link to
    // a page of another kind loads in the page.
    auto& app = application();
    // followLink() is expected to return true even when the link is handed to the system and the
    // page does not load it.
    EXPECT_TRUE(web->followLink("More answers"));
    EXPECT_TRUE(web->followLink("Write to us"));
    // Lets the run loop work off anything the taps started, so that a wrongly begun load would
    // show in the checks below.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"https://elsewhere.example/more", "mailto:help@maker.example"}));
    EXPECT_EQ(web->request()->url, server.baseURL() + "/faq");
    EXPECT_FALSE(web->isLoading());
}

// Asks the delegate method directly, without a page or a service. The answer depends on both the
// address and the kind of navigation.
TEST(CWebViewLinkPolicy, OnlyTappedWebAndMailLinksLeaveThePage) {
    struct Case {
        std::string url;
        UIWebViewNavigationType type;
        bool loads;
    };
    // The first three rows are tapped web or mail links and must not load, the capital HTTP
    // showing that the case of the scheme does not matter. The same addresses load when the
    // navigation is not a tap, and a tapped about:blank or relative address loads as well.
    const Case cases[] = {
        {"https://maker.example/a", UIWebViewNavigationType::LinkClicked, false},
        {"HTTP://maker.example/a", UIWebViewNavigationType::LinkClicked, false},
        {"mailto:help@maker.example", UIWebViewNavigationType::LinkClicked, false},
        {"https://maker.example/a", UIWebViewNavigationType::Other, true},
        {"https://maker.example/a", UIWebViewNavigationType::FormSubmitted, true},
        {"mailto:help@maker.example", UIWebViewNavigationType::Other, true},
        {"about:blank", UIWebViewNavigationType::LinkClicked, true},
        {"/relative/page", UIWebViewNavigationType::LinkClicked, true},
    };
    platform::InstanceOwner owner;  // an application that opened nothing yet
    auto screen = CWebViewController::initViewController();
    UIWebView web;
    std::vector<std::string> expectedOpened;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        URLRequest request;
        request.url = c.url;
        EXPECT_EQ(screen->webViewShouldStartLoadWithRequestNavigationType(web, request, c.type), c.loads);
        // An address that does not load in the page must be opened outside, and one that loads
        // must not be. The final comparison checks both, including the order.
        if (!c.loads) expectedOpened.push_back(c.url);
    }
    EXPECT_EQ(UIApplication::sharedApplication().openedURLs(), expectedOpened);
}

TEST_F(CAboutViewControllerTest, OnThePadTheFAQOpensInTheDetailPaneAndCloseTakesTheScreenAway) {
    // The device has to be a pad before open(), which picks the way of presenting from it.
    usePad();
    open();
    tapRow(CAboutViewController::kRowFAQ);
    // The page must land in the detail pane, not on top of the about screen as on the phone.
    auto detail = std::dynamic_pointer_cast<UINavigationController>(framework()->detailViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->topViewController(), screen->webViewController());
    ASSERT_TRUE(settle(screen->webViewController()->docDetailView()));

    auto close = screen->navigationItem()->rightBarButtonItem();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->title(), aboutText("NavBar_Button_Close_Key"));
    EXPECT_TRUE(close->perform());
    finishAnimations();
    // The about screen was presented on the pad, so closing it leaves the framework presenting
    // nothing.
    EXPECT_EQ(framework()->presentedViewController(), nullptr);
}

TEST_F(CAboutViewControllerTest, TheTutorialRequestArrivesAsGivenAndItsRedirectIsFollowed) {
    usePad();
    open();
    auto cache = std::make_shared<URLCache>(0, 0, "");
    // A cache of the test's own counts how often it is emptied. It has to be in place before the
    // tap, because the overlay clears the shared cache on its way to the request.
    URLCache::setSharedURLCache(cache);
    tapRow(CAboutViewController::kRowTutorial);
    auto overlay = TARNTutorialView::current();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->superview(), framework()->view());
    EXPECT_EQ(cache->removeAllCount(), 1) << "the cache is emptied before the request";
    // The cover is checked before settle(), while the page is still loading, and must be gone
    // afterwards.
    EXPECT_NE(overlay->pV_loading()->superview(), nullptr);
    auto web = overlay->pVweb_container();
    ASSERT_TRUE(settle(web));

    const auto received = server.requestsTo(TARNTutorialView::kRequestPath);
    // Exactly one request, so neither a repeat nor a second load may slip in.
    ASSERT_EQ(received.size(), 1u);
    const auto& bundle = Bundle::mainBundle();
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].header("content-type"), "application/x-www-form-urlencoded");
    // The body is JSON text although the content type names a form, and it is compared character
    // by character, so the order of the fields counts. The idiom is "1" on a pad and "0" on a
    // phone.
    EXPECT_EQ(received[0].body, R"({"interfaceIdiom":"1","bundle_id":")" + bundle.bundleIdentifier() +
                                    R"(","version":")" + bundle.shortVersionString() + R"(","language":")" +
                                    bundle.preferredLanguages().front() + R"("})");
    EXPECT_EQ(received[0].headers.count("cookie"), 0u);
    const auto followed = server.requestsTo("/video");
    // The redirect was followed once, and the cookie it tried to set was not sent along.
    ASSERT_EQ(followed.size(), 1u);
    EXPECT_EQ(followed[0].headers.count("cookie"), 0u);
    EXPECT_EQ(web->URL(), server.baseURL() + "/video");
    EXPECT_EQ(overlay->pV_loading()->superview(), nullptr) << "the cover goes once the page is there";

    overlay->pBtn_close()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // The frame jumps to its closed place as soon as the button is pressed: its top edge at 768 is
    // the height of the pad's screen, so it lies just below. The overlay itself goes away only
    // when the animation has finished.
    EXPECT_EQ(overlay->frame(), Rect(0, 768, 1024, 748));
    finishAnimations();
    EXPECT_EQ(TARNTutorialView::current(), nullptr);
    EXPECT_EQ(overlay->superview(), nullptr);
    // The overlay is still held by the test, so this shows that it let go of its web view.
    EXPECT_EQ(overlay->pVweb_container(), nullptr);
}

TEST_F(CAboutViewControllerTest, AFailedTutorialLoadRemovesTheCoverTooAndASecondOverlayReplacesTheFirst) {
    // SetUp() has already put the address into the configuration, so the request goes to a port
    // where nothing answers any more.
    server.stop();
    open();
    tapRow(CAboutViewController::kRowTutorial);
    auto overlay = TARNTutorialView::current();
    ASSERT_NE(overlay, nullptr);
    // Waits for the load to end; the event below tells that it ended in failure.
    ASSERT_TRUE(settle(overlay->pVweb_container()));
    EXPECT_EQ(overlay->pVweb_container()->loadEvents().back().kind, WebLoadEvent::Kind::Fail);
    EXPECT_EQ(overlay->pV_loading()->superview(), nullptr);

    // The first overlay is still open here, so the second tap has to take it down and put a new
    // one in its place.
    tapRow(CAboutViewController::kRowTutorial);
    auto second = TARNTutorialView::current();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, overlay);
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_EQ(second->superview(), framework()->view());
    // Lets the second load end before the fixture is taken apart.
    ASSERT_TRUE(settle(second->pVweb_container()));
}

TEST_F(CAboutViewControllerTest, ThePhoneTutorialSaysItIsAPhoneAndTheClosedFrameFollowsTheScreenClass) {
    auto& device = Device::currentDevice();
    auto request = TARNTutorialView::tutorialRequest(std::string("service.example:8443"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url, "https://service.example:8443/app_services/redirectvideo/redirect_video_request.php");
    EXPECT_NE(request->body.find(R"("interfaceIdiom":"0")"), std::string::npos);
    EXPECT_EQ(request->timeoutInterval, 60.0);
    EXPECT_FALSE(request->httpShouldHandleCookies);
    EXPECT_EQ(request->cachePolicy, URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    // Without a host there is no address to ask, so no request is made.
    EXPECT_FALSE(TARNTutorialView::tutorialRequest(std::nullopt));

    // A screen and the frame the closed overlay must have there, given as left, top, width and
    // height.
    struct Case {
        DeviceIdiom idiom;
        double width, height, scale;
        Rect closed;
    };
    // The closed frame starts at the bottom of the screen class and is 20 points shorter than it:
    // 480 gives 460, 568 gives 548 and 768 gives 748. The scale makes no difference to the first
    // two rows. A 667 point phone is treated like the 568 one, and a height of 500, which fits no
    // phone class, gets the pad's frame.
    const Case cases[] = {
        {DeviceIdiom::Phone, 320, 480, 1, Rect(0, 480, 320, 460)},
        {DeviceIdiom::Phone, 320, 480, 2, Rect(0, 480, 320, 460)},
        {DeviceIdiom::Phone, 320, 568, 2, Rect(0, 568, 320, 548)},
        {DeviceIdiom::Phone, 375, 667, 2, Rect(0, 568, 320, 548)},
        {DeviceIdiom::Phone, 320, 500, 2, Rect(0, 768, 1024, 748)},
        {DeviceIdiom::Pad, 1024, 768, 2, Rect(0, 768, 1024, 748)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.scale));
        // Idiom, size and scale are all set again for each case, so nothing carries over from the
        // one before.
        device.setUserInterfaceIdiom(c.idiom);
        device.setScreenSize(c.width, c.height);
        device.setScreenScale(c.scale);
        EXPECT_EQ(TARNTutorialView::closedFrame(), c.closed);
    }
}

TEST_F(CAboutViewControllerTest, TheMakersPagesOpenOutsideFromTheirSettings) {
    open();
    tapRow(CAboutViewController::kRowAboutUs);
    tapRow(CAboutViewController::kRowSocialPage);
    // Compares the whole list, so each row must open its own address once, in the order of the
    // taps.
    EXPECT_EQ(application().openedURLs(),
              (std::vector<std::string>{"https://www.maker.example/", "https://social.example/maker"}));
}

}  // namespace
