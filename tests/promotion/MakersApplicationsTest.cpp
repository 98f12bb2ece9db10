// The maker's other applications: the scheme table and hand-over URL, the
// store page shown inside the application, and the pad's application list.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeyWindowConsole.h"
#include "core/ReachabilityAutoChecker.h"
#include "platform/services/FileManager.h"
#include "platform/services/Reachability.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/DialogView.h"
#include "platform/ui/SKStoreProductViewController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "promotion/CAppListView.h"
#include "promotion/Obj_StoreProduct_Caller.h"
#include "promotion/TARNOpenApp.h"
#include "shell/CFrameworkViewController.h"
#include "shell/ShellLayerHooks.h"
#include "shell/ShellTestSupport.h"

using platform::DialogView;
using platform::Reachability;
using platform::RunLoop;
using platform::SKStoreProductViewController;
using platform::UIViewController;

namespace {

// The spelling is part of the scheme. The opened URLs are compared character by character, so
// "correcting" it here alone would make the tests fail.
const std::string kPrefix = "TarnwellAppsReciever";

class MakersApplicationsTest : public quilltest::ShellTest {
protected:
    // Three names but two links: entry 2, "Notes", can be looked for but has no store page to
    // offer. The link of entry 1 has a five-character identifier, which the test of the pad's list
    // needs for its fallback to the link.
    void SetUp() override {
        ShellTest::SetUp();
        configuration.siblingApplicationNames = {"Files", "Quill", "Notes"};
        configuration.siblingStoreLinks = {"https://store.example/app/files/id1234567?mt=8",
                                           "https://store.example/app/quill/id12345?mt=8"};
    }
    void TearDown() override {
        ShellTest::TearDown();
    }
    // Starts the reachability check after the launch and drains the run loop, so that what the
    // check has queued is done before a test asks for a store page.
    std::shared_ptr<CAppDelegate> launchOnline() {
        auto delegate = launch(configuration);
        ReachabilityAutoChecker::startCheckWithReachability(Reachability::reachabilityForInternetConnection());
        RunLoop::main().runUntilIdle();
        return delegate;
    }
    std::vector<std::string> opened() { return application().openedURLs(); }
    static std::string handOver(const std::string& name) { return kPrefix + name + "://?name=&content="; }

    CAppConfiguration configuration;
};

// Each case registers the schemes of the installed editions and then opens one index. An index
// picks a configured name, 0 being "Files", and the editions of that name are tried in a fixed
// order until one can be opened. The result and the list of opened URLs are both checked, so a
// false answer that still opened something would fail.
TEST_F(MakersApplicationsTest, OpensTheFirstInstalledEditionAndNothingOutsideTheTable) {
    struct Case {
        const char* name;
        std::vector<std::string> installed;
        int32_t index;
        bool opens;
        std::vector<std::string> openedURLs;
    };
    // The order of the installed names is not what decides: with "FilesPro" and "Files" both
    // there, the professional edition wins. In the case of index 5 the scheme of the bare prefix
    // and "Pro" is registered on purpose. An empty name with that suffix would match it, so the
    // case shows that an entry without a name is refused before any scheme is made.
    const std::vector<Case> cases = {
        {"professional and plain installed: the professional", {"FilesPro", "Files"}, 0, true, {handOver("FilesPro")}},
        {"only the plain installed", {"Files"}, 0, true, {handOver("Files")}},
        {"the phone-only edition of entry 1", {"QuillPhone", "Quill"}, 1, true, {handOver("QuillPhone")}},
        {"entries from 2 have no phone-only edition", {"NotesPhone"}, 2, false, {}},
        {"none installed", {}, 0, false, {}},
        {"an entry without a configured name", {"Pro"}, 5, false, {}},
        {"index 12", {"FilesPro", "Files"}, 12, false, {}},
        {"index -1", {"FilesPro", "Files"}, -1, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case without the schemes and opened URLs of the one before; the cases that
        // expect an empty list depend on it.
        resetApplication();
        launch(configuration);
        for (const auto& scheme : c.installed) application().registerOpenableScheme(kPrefix + scheme);
        EXPECT_EQ(TARNOpenApp::openTARNApps(c.index), c.opens);
        EXPECT_EQ(opened(), c.openedURLs);
    }
}

// The first half sends a file and checks the URL that goes out; the second feeds URLs to the
// receiver and checks the bytes that come back. Both use the content "aGkh", so the two directions
// are held to the same encoding.
TEST_F(MakersApplicationsTest, TheHandOverCarriesTheEscapedNameAndBase64BytesAndReadsBack) {
    launch(configuration);
    application().registerOpenableScheme(kPrefix + "Files");
    // The space and the ampersand are there to be escaped: a bare "&" in the name would end the
    // name parameter early.
    const std::string path = documents() + "/a b&c.txt";
    ASSERT_TRUE(platform::FileManager::writeAtomically(path, std::string_view("hi!")));
    EXPECT_TRUE(TARNOpenApp::senderAppUrlType(path, kPrefix + "Files"));
    ASSERT_EQ(opened().size(), 1u);
    // Only the last part of the path travels as the name, with the space as %20 and the ampersand
    // as %26. The three bytes of "hi!" make exactly four Base64 characters, "aGkh", so no padding
    // is needed.
    EXPECT_EQ(opened()[0], kPrefix + "Files://?name=a%20b%26c.txt&content=aGkh");
    EXPECT_FALSE(TARNOpenApp::senderAppUrlType(path, kPrefix + "Other")) << "a scheme nothing takes";
    EXPECT_FALSE(TARNOpenApp::canOpenTARNApp(kPrefix + "Other"));
    EXPECT_TRUE(TARNOpenApp::canOpenTARNApp(kPrefix + "Files"));
    EXPECT_EQ(opened().size(), 1u) << "asking whether it can opens nothing";

    struct Case {
        const char* name;
        std::optional<std::string> url;
        std::optional<std::vector<uint8_t>> bytes;
    };
    // A failed read gives no value rather than an empty list of bytes, and the comparison tells
    // the two apart: even "content=" with nothing after it must give no value. White space in the
    // content is skipped, but another character outside the alphabet, such as "*", refuses the
    // whole content.
    const std::vector<Case> cases = {
        {"a hand-over", kPrefix + "Files://?name=x&content=aGkh", std::vector<uint8_t>{'h', 'i', '!'}},
        {"white space inside the content", kPrefix + "Files://?name=x&content=aG k\nh", std::vector<uint8_t>{'h', 'i', '!'}},
        {"no URL", std::nullopt, std::nullopt},
        {"an empty URL", std::string(), std::nullopt},
        {"no content", kPrefix + "Files://?name=x", std::nullopt},
        {"nothing after content", kPrefix + "Files://?name=x&content=", std::nullopt},
        {"a character outside the alphabet", kPrefix + "Files://?name=x&content=aG*h", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TARNOpenApp::receiver(c.url), c.bytes);
    }
}

// Three outcomes are told apart for each link: the store sheet inside the application, the link
// opened outside it, or the error alert. Exactly one of them is expected in every case. The sheet
// needs a network, a controller to come from and a long enough identifier in the link; online, a
// lack of either of the last two falls back to the link.
TEST_F(MakersApplicationsTest, TheStoreIdentifierDecidesBetweenTheSheetAndTheLink) {
    struct Case {
        const char* name;
        std::string link;
        bool withController;
        bool online;
        std::optional<std::string> sheetFor;  // the sheet's product, else none
        bool linkOpened;
        bool errorAlert;
    };
    // The identifier runs from after "/id" to the question mark, or to the end if there is none,
    // so "/id1234567?mt=8" gives "1234567". Seven characters are accepted and five are not; six is
    // not tried here. Without "/id" the digits in the path do not count.
    const std::vector<Case> cases = {
        {"an identifier of seven characters", "https://s.example/app/x/id1234567?mt=8", true, true, "1234567", false, false},
        {"five characters", "https://s.example/app/x/id12345?mt=8", true, true, std::nullopt, true, false},
        {"no question mark: to the end", "https://s.example/app/x/id1234567", true, true, "1234567", false, false},
        {"no /id", "https://s.example/app/x/1234567?mt=8", true, true, std::nullopt, true, false},
        {"no controller", "https://s.example/app/x/id1234567?mt=8", false, true, std::nullopt, true, false},
        {"offline: the alert only", "https://s.example/app/x/id1234567?mt=8", true, false, std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetApplication();
        auto delegate = launchOnline();
        // The status is set after launchOnline, so that the change comes to a checker already
        // started, and the run loop is drained before the caller is used.
        Reachability::setNetworkStatus(c.online ? platform::NetworkStatus::ReachableViaWiFi
                                                : platform::NetworkStatus::NotReachable);
        RunLoop::main().runUntilIdle();
        // The screen is presented even in the case that passes no controller, so that a sheet
        // wrongly shown on it would be found below.
        auto base = std::make_shared<UIViewController>();
        delegate->cframework()->presentViewController(base, false);
        finishAnimations();
        auto caller = Obj_StoreProduct_Caller::sharedInstance();
        caller->showStoreProductBaseVC(c.link, c.withController ? base : nullptr);
        finishAnimations();
        // The cast gives null both when nothing is presented and when the screen presented is of
        // another kind.
        auto sheet = std::dynamic_pointer_cast<SKStoreProductViewController>(base->presentedViewController());
        EXPECT_EQ(sheet != nullptr, c.sheetFor.has_value());
        if (sheet) {
            EXPECT_EQ(sheet->productIdentifier(), *c.sheetFor);
            // The caller must be the sheet's delegate, since that is how a store sheet reports
            // that the person is done with it.
            EXPECT_EQ(sheet->delegate().get(), caller.get());
            // Looks through the direct subviews of the presenting screen, where
            // addActivityIndicatorViewOnVC puts its indicator.
            bool spinning = false;
            for (const auto& view : base->view()->subviews())
                spinning |= std::dynamic_pointer_cast<platform::UIActivityIndicatorView>(view) != nullptr;
            EXPECT_FALSE(spinning) << "the indicator goes once the sheet shows";
            sheet->done();
            finishAnimations();
        }
        EXPECT_EQ(!opened().empty(), c.linkOpened);
        bool errorShown = false;
        for (const auto& dialog : DialogView::shownDialogs()) errorShown |= dialog->title() == "Error";
        EXPECT_EQ(errorShown, c.errorAlert) << ::testing::PrintToString(shownTitles());
        delegate->cframework()->dismissViewControllerAnimated(false);
        finishAnimations();
    }
}

// A controller presents one screen at a time, so the caller has to clear the presenter before its
// own sheet can show. The second half checks that a finished sheet is dropped and not shown again
// for another product.
TEST_F(MakersApplicationsTest, ABusyPresenterIsDismissedFirstAndASheetAfterDoneIsANewOne) {
    auto delegate = launchOnline();
    auto base = std::make_shared<UIViewController>();
    delegate->cframework()->presentViewController(base, false);
    auto busy = std::make_shared<UIViewController>();
    base->presentViewController(busy, false);
    finishAnimations();
    auto caller = Obj_StoreProduct_Caller::sharedInstance();
    caller->showStoreProductBaseVC("https://s.example/app/x/id1234567?mt=8", base);
    finishAnimations();
    auto first = std::dynamic_pointer_cast<SKStoreProductViewController>(base->presentedViewController());
    ASSERT_NE(first, nullptr) << "the busy screen made way";
    // The busy screen was really dismissed, not just covered by the sheet.
    EXPECT_EQ(busy->presentingViewController(), nullptr);
    first->done();
    finishAnimations();
    EXPECT_EQ(base->presentedViewController(), nullptr);
    EXPECT_EQ(caller->storeProductViewController(), nullptr) << "dropped after Done";
    caller->showStoreProductBaseVC("https://s.example/app/x/id7654321?mt=8", base);
    finishAnimations();
    auto second = std::dynamic_pointer_cast<SKStoreProductViewController>(base->presentedViewController());
    ASSERT_NE(second, nullptr);
    // The test still holds the first sheet, so its address cannot be reused and different pointers
    // do mean different sheets.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->productIdentifier(), "7654321");
}

// The indicator over a screen turned sideways stands at the middle of what
// the screen shows, as it does over an upright one.
TEST_F(MakersApplicationsTest, TheBusyIndicatorStandsAtTheMiddleOfAnUprightOrQuarterTurnedScreen) {
    struct Case {
        const char* name;
        platform::Rect frame;
        double rotation;
        platform::Point centre;
    };
    // The centre is in the coordinates of the controller's own view, so the frame's origin plays
    // no part: the view 320 by 460 at y 20 gives (160, 230), not (160, 250). In the turned cases
    // the sides stay 1024 by 768 within the view, giving (512, 384); a centre worked out from
    // swapped sides would be (384, 512).
    const Case cases[] = {
        {"upright below the status bar", platform::Rect(0, 20, 320, 460), 0, {160, 230}},
        {"a quarter turn", platform::Rect(0, 0, 1024, 768), M_PI / 2, {512, 384}},
        {"a quarter turn the other way", platform::Rect(0, 0, 1024, 768), -M_PI / 2, {512, 384}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = std::make_shared<UIViewController>();
        // The frame is set while the view is still upright, and the turn is applied afterwards, so
        // the sizes in the table are those before the turn.
        controller->view()->setFrame(c.frame);
        controller->view()->setRotation(c.rotation);
        auto indicator = Obj_StoreProduct_Caller::addActivityIndicatorViewOnVC(controller);
        EXPECT_EQ(indicator->superview(), controller->view());
        EXPECT_EQ(indicator->center(), c.centre);
        EXPECT_TRUE(indicator->isAnimating());
        EXPECT_EQ(indicator->activityIndicatorViewStyle(), platform::UIActivityIndicatorViewStyle::Gray);
    }
}

// The pad's list, as the framework holds it: a button of an application not
// installed asks, Yes shows its store page over the framework, Done closes it.
// The framework keeps the list's area hidden, so a console cannot reach the
// buttons: they are tapped as a finger would, and the alert and the store
// page are answered through the console.
TEST_F(MakersApplicationsTest, ThePadsListOffersTheStorePageOfAnApplicationNotInstalled) {
    usePad();
    // The hook supplies the list view with the framework as its owner. It is set before the
    // launch, so that it is in place whenever the framework asks for its list.
    CAppDelegate::UpperHooks hooks;
    hooks.appListView = [](UIViewController* owner) -> std::shared_ptr<platform::UIView> {
        return CAppListView::allocWithAppListOwner(platform::InterfaceFileOwner(owner));
    };
    ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.application = std::move(hooks); });
    auto delegate = launchOnline();
    auto list = std::dynamic_pointer_cast<CAppListView>(delegate->cframework()->appsView());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(delegate->cframework()->tarnAppsView(), nullptr);
    EXPECT_EQ(list->superview(), delegate->cframework()->tarnAppsView());
    EXPECT_TRUE(delegate->cframework()->tarnAppsView()->isHidden());
    // Tags and buttons are gathered in the order of the subviews, which is also the order of the
    // entries: buttons[0] is "Files" and buttons[1] leads to the second configured link.
    std::vector<int64_t> tags;
    std::vector<std::shared_ptr<platform::UIButton>> buttons;
    for (const auto& view : list->subviews()) {
        if (auto button = std::dynamic_pointer_cast<platform::UIButton>(view)) {
            tags.push_back(button->tag());
            buttons.push_back(button);
        }
    }
    // The expected tags are not in rising order, the second ending in 1006 and the third in 1003,
    // so the comparison fixes each button's position and not just the set of tags.
    EXPECT_EQ(tags, (std::vector<int64_t>{2012071001, 2012071006, 2012071003, 2012071004, 2012071005, 2013011101,
                                          2013030701, 2012122701, 2013062701, 2013030702}));
    // Stops the test on a wrong count, because the taps below index the buttons without a check.
    ASSERT_EQ(buttons.size(), CAppListView::kButtonCount);
    EXPECT_EQ(buttons[0]->titleForState(platform::UIControlStateNormal), "Files");
    // Sends the touch-up event straight to the button, which works although the area around it is
    // hidden, then finishes the animations so that an alert or page is settled before it is looked
    // at.
    auto tap = [&](size_t button) {
        buttons[button]->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
        finishAnimations();
    };

    // Not installed: No does nothing.
    tap(0);
    ASSERT_EQ(DialogView::shownDialogs().size(), 1u);
    // The alert bears the tag of the button that raised it, here button 0.
    EXPECT_EQ(DialogView::shownDialogs()[0]->tag(), 2012071001);
    const std::string no = quilltest::keyWindowSession("show\ntap No\n");
    EXPECT_NE(no.find("This application is not installed. Would you like to see it in the store?"), std::string::npos)
        << no;
    EXPECT_EQ(no.find("! "), std::string::npos) << no;
    EXPECT_TRUE(DialogView::shownDialogs().empty());
    EXPECT_EQ(delegate->cframework()->presentedViewController(), nullptr);

    // Yes shows the store page over the framework; Done closes it.
    tap(0);
    // The console answers the alert, prints the page and closes it in one session. The product
    // 1234567 comes from the first configured link.
    const std::string yes = quilltest::keyWindowSession("tap Yes\nshow\ntap Done\n");
    EXPECT_NE(yes.find("label: Store page of product 1234567\nbutton: Done\n"), std::string::npos) << yes;
    EXPECT_EQ(yes.find("! "), std::string::npos) << yes;
    EXPECT_EQ(delegate->cframework()->presentedViewController(), nullptr);
    EXPECT_EQ(Obj_StoreProduct_Caller::sharedInstance()->storeProductViewController(), nullptr);
    // Neither looking for the installed editions nor showing the store page inside the application
    // counts as opening a URL.
    EXPECT_TRUE(opened().empty());

    // Installed: opened, nothing asked.
    application().registerOpenableScheme(kPrefix + "Files");
    tap(0);
    EXPECT_EQ(opened(), std::vector<std::string>{handOver("Files")});
    EXPECT_TRUE(DialogView::shownDialogs().empty());

    // A five-character identifier opens the link itself; a button without a
    // configured link opens nothing.
    for (size_t button : {size_t{1}, size_t{2}}) {
        tap(button);
        ASSERT_EQ(DialogView::shownDialogs().size(), 1u);
        DialogView::shownDialogs()[0]->pressButtonAtIndex(1);
        finishAnimations();
    }
    // The list still holds the hand-over to "Files" from above, and the second link is the one
    // addition of the two taps.
    EXPECT_EQ(opened(), (std::vector<std::string>{handOver("Files"), "https://store.example/app/quill/id12345?mt=8"}));
    EXPECT_EQ(delegate->cframework()->presentedViewController(), nullptr);
}

}  // namespace
