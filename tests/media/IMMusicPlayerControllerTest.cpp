// The remote-control receiver: placed once below every view, remote
// commands forwarded to the background song player, and a background task
// held only while the application is not active.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "media/IMMusicPlayerController.h"
#include "media/SongPlayController.h"
#include "platform/services/NotificationCenter.h"
#include "platform/ui/MPNowPlayingInfoCenter.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"
#include "shell/ShellTestSupport.h"

namespace {

using platform::UIApplication;
using platform::UIEvent;

// Adds nothing to the base delegate; launching needs a registered class name, and the defaults are
// enough here.
struct QuietDelegate : platform::UIApplicationDelegate {};

// Launches an application with one window, so remote events and state changes reach the receiver
// through the application as they would in use.
class IMMusicPlayerControllerTest : public quilltest::MediaFixture {
protected:
    void SetUp() override {
        MediaFixture::SetUp();
        // Registered before the launch, which finds the delegate class by this name.
        UIApplication::registerDelegateClass("QuietDelegate", [] { return std::make_shared<QuietDelegate>(); });
        ASSERT_TRUE(app().launchWithDelegateClass("QuietDelegate"));
        window = showInWindow(std::make_shared<platform::UIViewController>());
        receiver = IMMusicPlayerController::sharedMusicPlayerController();
    }
    void TearDown() override {
        // The application is ended before the base fixture tears down what it was set up on.
        owner().end<UIApplication>();
        MediaFixture::TearDown();
    }
    static UIApplication& app() { return UIApplication::sharedApplication(); }
    // Wraps the command as the subtype of a remote-control event and returns what the application
    // reports for it.
    bool send(int64_t subtype) { return app().sendRemoteControlEvent(UIEvent{UIEvent::RemoteControl, subtype}); }
    // The background player on one song, started and playing.
    std::shared_ptr<SongPlayController> playing() {
        auto player = SongPlayController::bgPlayer();
        auto item = std::make_shared<SongPlayItem>();
        item->songURL = song("song.m4a", 2);
        item->songItemID = 1;
        // A list of one song, so next and previous have nowhere to go and the playing index can
        // only be 0.
        player->setSongItems({item});
        player->play();
        // Starting depends on the song being loaded, so the loads are settled before the state is
        // checked.
        settleLoads();
        EXPECT_TRUE(player->isPlaying());
        return player;
    }

    std::shared_ptr<platform::UIWindow> window;
    std::shared_ptr<IMMusicPlayerController> receiver;
};

TEST_F(IMMusicPlayerControllerTest, PlacedOnceBelowEveryViewAndReceivingWhenItAppears) {
    // Counted before the first call, so that two calls adding two views would show as before + 2.
    const size_t before = window->subviews().size();
    EXPECT_FALSE(app().isReceivingRemoteControlEvents());
    receiver->makeItDisplay();
    receiver->makeItDisplay();
    ASSERT_EQ(window->subviews().size(), before + 1);
    // Subviews are ordered from back to front, so the first one lies beneath all the others.
    EXPECT_EQ(window->subviews().front(), receiver->view());
    EXPECT_TRUE(receiver->exsit());
    EXPECT_TRUE(app().isReceivingRemoteControlEvents());
    EXPECT_TRUE(receiver->view()->isFirstResponder());
}

// On the pad the view goes below everything of the framework controller's
// view, once, and receives from there.
class IMMusicPlayerControllerOnThePadTest : public quilltest::ShellTest {};

TEST_F(IMMusicPlayerControllerOnThePadTest, PlacedOnceBelowTheFrameworkViewAndReceiving) {
    // The device kind is chosen before the launch, because the launch builds the views for it.
    usePad();
    auto app = launch();
    ASSERT_TRUE(app && app->cframework());
    // Here the container is the framework controller's view, not the window as in the test above.
    auto container = app->cframework()->view();
    const size_t before = container->subviews().size();
    auto receiver = IMMusicPlayerController::sharedMusicPlayerController();
    receiver->makeItDisplay();
    receiver->makeItDisplay();
    ASSERT_EQ(container->subviews().size(), before + 1);
    EXPECT_EQ(container->subviews().front(), receiver->view());
    EXPECT_TRUE(application().isReceivingRemoteControlEvents());
    EXPECT_TRUE(receiver->view()->isFirstResponder());
}

TEST_F(IMMusicPlayerControllerTest, RemoteCommands) {
    receiver->makeItDisplay();
    // Each row starts from a new player, sends its commands in order and then compares only the
    // final state; pause, pause, play therefore ends playing.
    const struct {
        const char* name;
        bool startPlaying;
        std::vector<int64_t> commands;
        bool playingAfter;
    } cases[] = {
        {"before any song every command does nothing", false,
         {UIEvent::RemoteControlPlay, UIEvent::RemoteControlTogglePlayPause, UIEvent::RemoteControlNextTrack,
          UIEvent::RemoteControlPreviousTrack},
         false},
        {"play while playing does nothing", true, {UIEvent::RemoteControlPlay}, true},
        {"pause pauses", true, {UIEvent::RemoteControlPause}, false},
        {"pause while paused does nothing, play resumes", true,
         {UIEvent::RemoteControlPause, UIEvent::RemoteControlPause, UIEvent::RemoteControlPlay}, true},
        {"toggle pauses and resumes", true, {UIEvent::RemoteControlTogglePlayPause}, false},
        {"stop and seeking are ignored", true,
         {UIEvent::RemoteControlStop, UIEvent::RemoteControlBeginSeekingForward, UIEvent::RemoteControlEndSeekingForward},
         true},
        {"next and previous find no other song of a single-song list", true,
         {UIEvent::RemoteControlNextTrack, UIEvent::RemoteControlPreviousTrack}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ended at the start of a row rather than at its end, so no row inherits a song and the
        // player of the last row is still there after the loop.
        owner().end<SongPlayController>();
        auto player = c.startPlaying ? playing() : SongPlayController::bgPlayer();
        for (int64_t command : c.commands) {
            // Ignored commands are expected to report true as well, so the effect has to be read
            // from the player.
            EXPECT_TRUE(send(command));
            // Settled after each command, so the next one meets the finished state and not a load
            // under way.
            settleLoads();
        }
        EXPECT_EQ(player->isPlaying(), c.playingAfter);
        if (c.startPlaying) {
            // The index shows that next and previous stayed on the only song, which the playing
            // state alone would not tell.
            EXPECT_EQ(player->tarnPlayer()->indexPlaying(), 0);
        }
    }
    // Other event types are not remote control.
    EXPECT_TRUE(app().sendRemoteControlEvent(UIEvent{UIEvent::Motion, UIEvent::RemoteControlPause}));
    EXPECT_TRUE(SongPlayController::bgPlayer()->isPlaying());
}

TEST_F(IMMusicPlayerControllerTest, BackgroundTaskWhileNotActive) {
    receiver->makeItDisplay();
    auto& center = platform::NotificationCenter::defaultCenter();
    // The count is taken right after the action and before the clean-up, so 1 means a task is
    // still held and 0 that the action itself ended it.
    const struct {
        const char* name;
        std::function<void()> act;
        size_t openTasks;
    } cases[] = {
        {"resigning begins a task", [&] { app().enterBackground(); }, 1},
        {"becoming active again ends it at once",
         [&] {
             app().enterBackground();
             app().enterForeground();
         },
         0},
        {"resigning twice ends the held task before it begins the next",
         [&] {
             // Posting the notification directly leaves the application's state alone, which
             // allows two resignations in a row. A first task left open would make the count 2.
             center.postNotificationName(UIApplication::kWillResignActiveNotification);
             center.postNotificationName(UIApplication::kWillResignActiveNotification);
         },
         1},
        {"a task whose time runs out is ended by its expiry",
         [&] {
             app().enterBackground();
             // One second past the budget makes the expiry run while the application is still in
             // the background.
             platform::RunLoop::main().advanceBy(UIApplication::kDefaultBackgroundTimeBudget + 1);
             // Checked before the return to the foreground, which would end a held task too and
             // hide whether the expiry had done it.
             EXPECT_EQ(receiver->oldTaskId(), UIApplication::kBackgroundTaskInvalid);
             app().enterForeground();
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(app().openBackgroundTaskCount(), c.openTasks);
        // The receiver's own ID must agree with the application's count: valid exactly while a
        // task is open.
        EXPECT_EQ(receiver->oldTaskId() != UIApplication::kBackgroundTaskInvalid, c.openTasks > 0);
        // Only the rows that really entered the background are brought back; the row with posted
        // notifications never left the active state.
        if (app().applicationState() == UIApplication::State::Background) app().enterForeground();
        // Ends the task held after the posted resignations, for which no return to the foreground
        // takes place.
        center.postNotificationName(UIApplication::kDidBecomeActiveNotification);
        // The next row counts from zero, so a leftover task stops the test instead of distorting
        // later counts.
        ASSERT_EQ(app().openBackgroundTaskCount(), 0u);
    }
    // Asked once after the loop, so it covers all the rows, the expired task included.
    EXPECT_TRUE(app().endRequests().empty());
}

// The now-playing record holds what it was told last: title, artist and
// duration, and the artwork only when a picture came, so a song without one
// does not show the one before.
TEST_F(IMMusicPlayerControllerTest, NowPlayingInformationIsReplacedWhole) {
    using platform::MPNowPlayingInfoCenter;
    using platform::PlistValue;
    auto picture = platform::UIImage::imageWithCGImage(
        std::make_shared<platform::Bitmap>(quilltest::images::filled(30, 20, quilltest::images::kRed)));
    // The first call fills every entry, artwork included, so that the second has something to
    // leave behind.
    receiver->setBackgroudMediaInfoAndTitleAndArtistPlayDuration(picture, "Album", "Artist", 201.5);
    auto info = MPNowPlayingInfoCenter::defaultCenter()->nowPlayingInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->at(MPNowPlayingInfoCenter::kAlbumTitle).stringValue(), "Album");
    EXPECT_EQ(info->at(MPNowPlayingInfoCenter::kArtist).stringValue(), "Artist");
    // 201.5 has an exact binary form, so comparing for equality needs no tolerance.
    EXPECT_EQ(info->at(MPNowPlayingInfoCenter::kPlaybackDuration).realValue(), 201.5);
    EXPECT_TRUE(info->count(MPNowPlayingInfoCenter::kArtwork));

    // No picture is given this time; merging the new values into the old record would keep the
    // first song's artwork.
    receiver->setBackgroudMediaInfoAndTitleAndArtistPlayDuration(nullptr, "Other", "", 3);
    // Read again, because the check must see the record as it stands after the second call.
    info = MPNowPlayingInfoCenter::defaultCenter()->nowPlayingInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->at(MPNowPlayingInfoCenter::kAlbumTitle).stringValue(), "Other");
    EXPECT_FALSE(info->count(MPNowPlayingInfoCenter::kArtwork));
}

}  // namespace
