// The player without sound on the driven clock: time follows the clock
// times the rate, the end stops it and is posted, periodic observers tick
// while time moves, and an item that cannot play fails.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "TestContainer.h"
#include "platform/imaging/AVPlayer.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"

namespace {

namespace img = quilltest::images;
using platform::AVPlayer;
using platform::AVPlayerItem;
using platform::AVPlayerItemStatus;
using platform::CMTimeGetSeconds;
using platform::RunLoop;

// Drives a player through play, pause, seek, item replacement and failure on the main run loop's
// driven clock, which the tests move with advanceBy, so positions can be checked to a millionth of
// a second. SetUp switches the clock before a test makes its player. Each test writes its media
// into the container, turns the loop with runUntil until the item's status settles, and advances
// the clock to see what playback did. Observers append to or count in the test's own locals, which
// are compared after the advance.
class AVPlayerTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        RunLoop::main().useDrivenClock();
    }
    std::string path(const std::string& name) const { return containerRoot() + "/" + name; }
    // A player on the file, its item settled (ready or failed).
    std::shared_ptr<AVPlayer> playerFor(const std::string& name) {
        auto item = AVPlayerItem::playerItemWithAsset(platform::AVURLAsset::URLAssetWithURL(path(name)));
        auto player = AVPlayer::playerWithPlayerItem(item);
        // Failed ends the wait as well as ReadyToPlay, so a caller that needs a playable item
        // checks the status itself. After a timeout the player is still returned, with its item
        // Unknown.
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return item->status() != AVPlayerItemStatus::Unknown; }, 20.0));
        return player;
    }
    double now(const AVPlayer& player) const { return CMTimeGetSeconds(player.currentTime()); }
};

TEST_F(AVPlayerTest, TimeFollowsTheClockAndStopsAtTheEnd) {
    img::writeSong(path("song.m4a"), 2);
    auto player = playerFor("song.m4a");
    auto item = player->currentItem();
    ASSERT_EQ(item->status(), AVPlayerItemStatus::ReadyToPlay);
    EXPECT_NEAR(CMTimeGetSeconds(item->duration()), 2.0, 0.1);
    int ends = 0;
    auto token = std::make_shared<int>();
    // The handler's checks fix the order at the end: the rate is already 0 when the notification
    // arrives, and its object is the item, not the player.
    platform::NotificationCenter::defaultCenter().addObserver(
        token, AVPlayerItem::kDidPlayToEndTimeNotification, [&](const platform::Notification& n) {
            EXPECT_EQ(n.object.get(), item.get());
            EXPECT_EQ(player->rate(), 0.0f);
            ++ends;
        });

    EXPECT_EQ(now(*player), 0.0);
    RunLoop::main().advanceBy(1.0);  // paused: time stands
    EXPECT_EQ(now(*player), 0.0);
    player->play();
    RunLoop::main().advanceBy(0.5);
    EXPECT_NEAR(now(*player), 0.5, 1e-6);
    player->setRate(0.0f);
    RunLoop::main().advanceBy(5.0);
    EXPECT_NEAR(now(*player), 0.5, 1e-6);
    // From 1.0 in a song of about 2 seconds, advancing 10 overshoots the end by about 9. The
    // position must stop at the duration and the end be posted once.
    player->seekToTime(platform::CMTimeMakeWithSeconds(1.0, 1000));
    player->play();
    RunLoop::main().advanceBy(10.0);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player->rate(), 0.0f);
    // Compared with the item's own duration, since the written song may differ from 2.0 by up to
    // the 0.1 allowed above.
    EXPECT_NEAR(now(*player), CMTimeGetSeconds(item->duration()), 1e-6);
    EXPECT_EQ(player->currentItem(), item);  // the finished item stays
}

TEST_F(AVPlayerTest, PeriodicObserverTicksWhileTimeMovesAndRefusesABadInterval) {
    img::writeSong(path("song.m4a"), 2);
    auto player = playerFor("song.m4a");
    std::vector<double> ticks;
    auto token = player->addPeriodicTimeObserverForInterval(platform::CMTimeMakeWithSeconds(0.5, 1000000000),
                                                            [&](platform::CMTime t) { ticks.push_back(CMTimeGetSeconds(t)); });
    ASSERT_TRUE(token);
    RunLoop::main().advanceBy(2.0);
    EXPECT_TRUE(ticks.empty());  // paused
    player->play();
    // 1.2 seconds pass the marks at 0.5 and 1.0 but not 1.5, hence two ticks.
    RunLoop::main().advanceBy(1.2);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_NEAR(ticks[0], 0.5, 1e-6);
    EXPECT_NEAR(ticks[1], 1.0, 1e-6);
    player->removeTimeObserver(token);
    // This takes the position to 1.8, past the mark at 1.5, so an observer still registered would
    // add a third tick.
    RunLoop::main().advanceBy(0.6);
    EXPECT_EQ(ticks.size(), 2u);

    // Intervals that would tick without end are refused.
    for (double bad : {0.0, -1.0, double(INFINITY), double(NAN)}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(player->addPeriodicTimeObserverForInterval(platform::CMTimeMakeWithSeconds(bad, 1000000000),
                                                                [](platform::CMTime) {}));
    }
    // Zero shows both that the removed observer is gone and that the refused ones left nothing
    // registered.
    EXPECT_EQ(player->timeObserverCount(), 0u);
}

TEST_F(AVPlayerTest, ItemsThatCannotPlayFailAndObservationsEndWithTheirToken) {
    img::writeSong(path("locked.m4a"), 1, {.encrypted = true});
    std::ofstream(path("broken.m4a")) << "not a song";
    for (const char* name : {"locked.m4a", "broken.m4a"}) {
        SCOPED_TRACE(name);
        auto item = AVPlayerItem::playerItemWithAsset(platform::AVURLAsset::URLAssetWithURL(path(name)));
        std::vector<AVPlayerItemStatus> seen;
        auto observation = item->observeStatus([&](AVPlayerItemStatus s) { seen.push_back(s); });
        std::vector<AVPlayerItemStatus> dropped;
        auto ended = item->observeStatus([&](AVPlayerItemStatus s) { dropped.push_back(s); });
        // Dropped before the item settles, yet its list holds Unknown below: registering reports
        // the current status at once, and only the later change to Failed is missed.
        ended.reset();
        auto player = AVPlayer::playerWithPlayerItem(item);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return item->status() != AVPlayerItemStatus::Unknown; }, 20.0));
        EXPECT_EQ(seen, (std::vector{AVPlayerItemStatus::Unknown, AVPlayerItemStatus::Failed}));
        EXPECT_EQ(dropped, (std::vector{AVPlayerItemStatus::Unknown}));
        ASSERT_TRUE(item->error());
        EXPECT_FALSE(item->duration().isValid());
        player->play();
        RunLoop::main().advanceBy(1.0);
        EXPECT_EQ(now(*player), 0.0);
    }
}

TEST_F(AVPlayerTest, ReplacingTheItemStartsFromItsBeginningAndIsObserved) {
    img::writeSong(path("a.m4a"), 2);
    img::writeSong(path("b.mp3"), 2, {.codec = img::SongCodec::mp3});
    auto player = playerFor("a.m4a");
    std::vector<std::shared_ptr<AVPlayerItem>> items;
    auto observation = player->observeCurrentItem([&](const std::shared_ptr<AVPlayerItem>& i) { items.push_back(i); });
    player->play();
    RunLoop::main().advanceBy(1.0);
    auto next = AVPlayerItem::playerItemWithAsset(platform::AVURLAsset::URLAssetWithURL(path("b.mp3")));
    player->replaceCurrentItemWithPlayerItem(next);
    EXPECT_EQ(now(*player), 0.0);
    // No second play follows: the rate set for the first item carries over. The wait for loading
    // adds nothing to the position, so advancing 0.5 gives 0.5.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return next->status() == AVPlayerItemStatus::ReadyToPlay; }, 20.0));
    RunLoop::main().advanceBy(0.5);
    EXPECT_NEAR(now(*player), 0.5, 1e-6);
    player->replaceCurrentItemWithPlayerItem(nullptr);
    // The first entry is a.m4a's item, reported on registration; then come the replacement and the
    // null that empties the player.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1], next);
    EXPECT_FALSE(items[2]);
}

}  // namespace
