// The full-screen video screen: presented over a screen, it shows its
// player's state, and "Done" pauses and dismisses it.
#include "platform/ui/AVPlayerViewController.h"

#include <gtest/gtest.h>

#include "ImageFixtures.h"
#include "UITestSupport.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/WorkerThread.h"

using namespace platform;

namespace {

class AVPlayerViewControllerTest : public quilltest::UITest {
protected:
    // Runs the main loop until no worker is live, for at most 20 seconds, before the base class
    // takes the screen down. Turning the loop, rather than just sleeping, lets work that workers
    // hand to the main thread go on.
    void TearDown() override {
        RunLoop::main().runUntil([] { return WorkerThread::liveCount() == 0; }, 20.0);
        UITest::TearDown();
    }
};

TEST_F(AVPlayerViewControllerTest, PresentedFullScreenItPlaysAndDoneDismissesAndPauses) {
    const std::string clip = containerRoot() + "/clip.mp4";
    quilltest::images::writeVideo(clip, 2, 32, 24);
    struct Case {
        const char* name;
        bool withPlayer;
        std::string shown;
    } cases[] = {{"a video", true, "Video playing"}, {"no player", false, "No video"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<UIViewController>();
        auto window = showInWindow(root);
        UIDriver driver(window);
        auto screen = std::make_shared<AVPlayerViewController>();
        // Stays empty in the second case, so the screen is presented with no player set.
        std::shared_ptr<AVPlayer> player;
        if (c.withPlayer) {
            player = AVPlayer::playerWithPlayerItem(AVPlayerItem::playerItemWithAsset(AVURLAsset::URLAssetWithURL(clip)));
            screen->setPlayer(player);
            player->play();
        }
        ASSERT_TRUE(root->presentViewController(screen, true));
        EXPECT_EQ(screen->modalPresentationStyle(), UIModalPresentationStyle::FullScreen);
        finishAnimations();
        // With no player this holds at once. With one it waits for the item to leave Unknown; a
        // failed load would end the wait too, so the text check below decides whether the video
        // plays.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !player || player->currentItem()->status() != AVPlayerItemStatus::Unknown; }, 20.0));
        const std::string text = driver.screenText();
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        ASSERT_TRUE(driver.tap("Done")) << driver.screenText();
        finishAnimations();
        EXPECT_FALSE(root->presentedViewController());
        // A rate of 0 means paused: play() was called above, so "Done" must have stopped it.
        if (player) {
            EXPECT_EQ(player->rate(), 0.0f);
        }
    }
}

}  // namespace
