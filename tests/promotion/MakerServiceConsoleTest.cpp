// Console sessions against the maker's applications overlay and a message
// notice laid over the application's window: what a person at the terminal
// sees and taps.
#include <gtest/gtest.h>

#include "KeyWindowConsole.h"
#include "MakerServiceFixture.h"
#include "platform/ui/UIWindow.h"
#include "promotion/TARNTarnwellAppsView.h"
#include "promotion/V_loadCheck.h"

using platform::RunLoop;

namespace {

// Counts the ends that reach the delegate, whatever text comes with them. One counter serves both
// notices of the test, so the expected count runs on from 1 to 2.
struct EndCounter : V_loadCheckDelegate {
    int ends = 0;
    void loadCheckEnd(const std::string&) override { ++ends; }
};

class MakerServiceConsoleTest : public quilltest::MakerServiceFixture {
protected:
    // The base set-up comes first because the launch reads the port of the service started there.
    // The window is looked up after the launch, and the test stops here without one, since the
    // overlay is laid over its root view.
    void SetUp() override {
        MakerServiceFixture::SetUp();
        appDelegate = launchAgainstService();
        window = platform::UIWindow::keyWindow();
        ASSERT_NE(window, nullptr);
    }
    // Runs the script and answers everything the console printed.
    static std::string session(const std::string& script) { return quilltest::keyWindowSession(script); }

    std::shared_ptr<CAppDelegate> appDelegate;
    std::shared_ptr<platform::UIWindow> window;
};

TEST_F(MakerServiceConsoleTest, APersonTapsAnApplicationOfTheOverlayThenAnswersANotice) {
    const std::string entries =
        R"([{"Image":"","Title":"Alpha","Description":"Alpha keeps notes","URL":"https://store.example/app/a/id1234567?mt=8"},)"
        R"({"Image":"","Title":"Beta","Description":"Beta draws","URL":"https://store.example/app/b/id7654321?mt=8"}])";
    answer(TARNTarnwellAppsView::kRequestPath, entries);
    // Shows the overlay and waits until it is in a view and no longer loading. The condition is
    // polled through the run loop, since the reply comes from the loopback server. The animations
    // are finished before a console session reads the screen.
    auto showOverlay = [&] {
        TARNTarnwellAppsView::showTARNTarnwellAppsInViewOnApp(window->rootViewController()->view(), 0);
        ASSERT_TRUE(waitFor(
            [] {
                auto overlay = TARNTarnwellAppsView::existingTARNTarnwellAppsView();
                return overlay && overlay->superview() && !overlay->isLoadingLogo();
            },
            20));
        finishAnimations();
    };
    showOverlay();
    const std::string overlay = session("tap Beta | Beta draws\ntap Done\n");
    SCOPED_TRACE(overlay);
    // A row prints its title and description joined by " | ", and that same text names the row in
    // the tap command.
    EXPECT_NE(overlay.find("row 11: Alpha | Alpha keeps notes\nrow 12: Beta | Beta draws\nrow 13: \n"),
              std::string::npos);
    // The product is the part of Beta's URL between "/id" and the question mark:
    // ".../id7654321?mt=8" gives 7654321.
    EXPECT_NE(overlay.find("label: Store page of product 7654321\nbutton: Done\n"), std::string::npos)
        << "the tapped application's page";
    EXPECT_EQ(overlay.find("! "), std::string::npos) << "every command was done";
    EXPECT_EQ(TARNTarnwellAppsView::existingTARNTarnwellAppsView(), nullptr);
    EXPECT_EQ(appDelegate->cframework()->presentedViewController(), nullptr) << "Done closed the page";

    // The tapped row took the first overlay away, so a second is shown; the route set above
    // answers it again.
    showOverlay();
    const std::string closed = session("tap (button_close_TARNTarnwellApps)\n");
    EXPECT_EQ(closed.find("! "), std::string::npos) << closed;
    EXPECT_EQ(TARNTarnwellAppsView::existingTARNTarnwellAppsView(), nullptr);
    EXPECT_EQ(appDelegate->cframework()->presentedViewController(), nullptr) << "no page without a tapped row";

    // The raw string keeps the backslashes, so the reply holds "\/", which JSON reads as a plain
    // slash. That is why the address opened below has none.
    answer(V_loadCheck::kRequestPath,
           R"({"flag_show_msg":"1","flag_msg_type":3,"button_yes_title":"Update","button_no_title":"Later",)"
           R"("msg":[{"msg_title":"Version 2 is out","msg_content":["Faster uploads","New viewer"],)"
           R"("msg_url":"https:\/\/example.net\/update"}]})");
    auto counter = std::make_shared<EndCounter>();
    auto panel = V_loadCheck::checkWithDelegateParamTimeout(counter, "launch", 60);
    ASSERT_TRUE(waitFor([&] { return !panel->pV_content()->isHidden(); }, 20));
    const std::string notice = session("tap Update\n");
    SCOPED_TRACE(notice);
    EXPECT_NE(notice.find("Version 2 is out"), std::string::npos);
    EXPECT_NE(notice.find("button: Later"), std::string::npos);
    EXPECT_EQ(notice.find("! "), std::string::npos);
    // The whole list is compared, so this also shows that the store page and the closed overlay
    // opened no URL.
    EXPECT_EQ(application().openedURLs(), std::vector<std::string>{"https://example.net/update"});
    EXPECT_EQ(counter->ends, 1);
    EXPECT_EQ(panel->superview(), nullptr);

    // The next start-up's notice is put off with its second button.
    panel = V_loadCheck::checkWithDelegateParamTimeout(counter, "launch", 60);
    ASSERT_TRUE(waitFor([&] { return !panel->pV_content()->isHidden(); }, 20));
    const std::string later = session("tap Later\n");
    EXPECT_EQ(later.find("! "), std::string::npos) << later;
    EXPECT_EQ(application().openedURLs().size(), 1u) << "nothing more opened";
    EXPECT_EQ(counter->ends, 2);
    EXPECT_EQ(panel->superview(), nullptr);
}

}  // namespace
