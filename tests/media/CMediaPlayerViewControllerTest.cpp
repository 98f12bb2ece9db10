// The viewer hub's media player: it starts by itself, reports its end and
// its steps to the hub, pauses and resumes, fails files it cannot play with
// the error the hub stops on, drags silently, and keeps its control bar in
// place and fades it on a tap.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "media/CMediaPlayerViewController.h"
#include "media/StageReelPlaybackViewController.h"
#include "platform/driver/UIDriver.h"
#include "platform/ui/UISlider.h"

namespace {

using quilltest::MediaFixture;

// Records what the player reports, as short lines.
class RecordingHub : public CMediaPlayerPlaybackDelegate, public CMediaPlayerViewDelegate {
public:
    void playerPlaybackBeginPlay(CMediaPlayerViewController&) override { events.push_back("begin"); }
    // The step tells the hub where to go next: 0 for a file played to its end, 1 for next and -1
    // for previous.
    void playerPlaybackEndPlayAndNextDurationIndex(CMediaPlayerViewController&, int64_t step) override {
        events.push_back("end " + std::to_string(step));
    }
    // The line keeps just the domain, so the cases compare easily; the whole error is kept aside
    // for its code and description.
    void playerPlaybackLoadFailed(CMediaPlayerViewController&, const platform::Error& error) override {
        events.push_back("failed " + error.domain);
        lastError = error;
    }
    // Counted apart from the events, because the number of ticks depends on the time played and
    // would break the exact comparison of the lists.
    void playerPlaybackAtTime(CMediaPlayerViewController&, const platform::CMTime&) override { ++ticks; }
    void VideoViewSingleTapped(CMediaPlayerViewController&) override { events.push_back("single tap"); }
    void AudioViewDoubleTapped(CMediaPlayerViewController&) override { events.push_back("double tap"); }
    std::vector<std::string> events;
    platform::Error lastError;
    int ticks = 0;
};

// Holds one player at a time in its window. A test calls show(), then started() before it relies
// on the playing time.
class CMediaPlayerViewControllerTest : public MediaFixture {
protected:
    // A player on the file (none: no URL) shown in a key window.
    std::shared_ptr<CMediaPlayerViewController> show(const std::optional<std::string>& file, bool video = false) {
        // The URL, the kind and both delegates are set before the window shows the player. Loading
        // the view starts playback by itself, so a delegate set later could miss the first event.
        player = CMediaPlayerViewController::init();
        if (file) player->setURL(*file);
        player->setIsVideo(video);
        player->setPlaybackDelegate(hub);
        player->setVideoViewDelegate(hub);
        window = showInWindow(player);
        return player;
    }
    // Playing, its item ready: time moves from here.
    bool started() {
        // The state alone is not enough: the item must be ready as well. The player is tested for
        // null before its item is asked for, since none exists until the file has loaded.
        return waitFor([&] {
            return player->controlState() == CMediaPlaybackCore::kStatePlaying && player->mPlayer() &&
                   player->mPlayer()->currentItem()->status() == platform::AVPlayerItemStatus::ReadyToPlay;
        });
    }
    std::string buttonImage() const {
        // The image's name tells which action the button offers: the play image while stopped or
        // paused, the stop image while playing. A button without an image gives an empty string.
        auto image = player->mPlayControlView()->playBtnImageView.lock()->image();
        return image ? image->name() : "";
    }
    // Needs a live player, so call it after started() and not after a stop, which leaves mPlayer()
    // null.
    double position() const { return platform::CMTimeGetSeconds(player->mPlayer()->currentTime()); }
    bool tap(const std::string& title) { return driver.tap(title); }
    // The hub's events less the start of playback, which comes whenever the
    // song's loading worker ends (late in a slow sanitizer build).
    std::vector<std::string> taps() const {
        std::vector<std::string> events;
        for (const auto& event : hub->events)
            if (event != "begin") events.push_back(event);
        return events;
    }

    // Handed to the player as both delegates by show(). A test that wants a fresh record must
    // replace it before calling show().
    std::shared_ptr<RecordingHub> hub = std::make_shared<RecordingHub>();
    std::shared_ptr<CMediaPlayerViewController> player;
    std::shared_ptr<platform::UIWindow> window;
    platform::UIDriver driver;
};

// Each case opens its file, acts, and is then compared on three things: the hub's complete events
// in order, the control state and the button's image.
TEST_F(CMediaPlayerViewControllerTest, PlaybackCases) {
    // Two seconds long, so the advance of 3.0 s in the second case runs past its end.
    const std::string m4a = song("song.m4a", 2);
    const std::string locked = song("locked.m4a", 2, {.encrypted = true});
    const std::string broken = text("broken.m4a", "no song here");
    const std::string clip = path("clip.mp4");
    quilltest::images::writeVideo(clip, 3, 64, 48);
    // An ASSERT inside act leaves just that lambda; the comparisons after it still run and the
    // loop goes on to the next case.
    const struct {
        const char* name;
        std::optional<std::string> file;
        bool video;
        std::function<void()> act;
        std::vector<std::string> events;
        int32_t state;
        const char* image;
    } cases[] = {
        {"a video starts by itself 0.1 s after its view loaded", clip, true,
         [this] {
             // Half of the 0.1 s delay: nothing may have been reported yet.
             platform::RunLoop::main().advanceBy(0.05);
             EXPECT_TRUE(hub->events.empty());
             EXPECT_TRUE(started());
             EXPECT_EQ(player->mPlaybackView()->player(), player->mPlayer());
         },
         {"begin"}, CMediaPlaybackCore::kStatePlaying, CMediaPlayerViewController::kStopImage},
        {"a file played to its end reports step 0 and plays again from its start", m4a, false,
         [this] {
             ASSERT_TRUE(started());
             platform::RunLoop::main().advanceBy(3.0);
             EXPECT_EQ(hub->events, (std::vector<std::string>{"begin", "end 0"}));
             EXPECT_EQ(buttonImage(), CMediaPlayerViewController::kPlayImage);
             // A button without text is found by its image's name in parentheses, so this tap also
             // needs the play image to be showing.
             EXPECT_TRUE(tap("(" + std::string(CMediaPlayerViewController::kPlayImage) + ")"));
             ASSERT_TRUE(started());
             // The position is back at 0 and not at the 2 s where the song ended.
             EXPECT_EQ(position(), 0.0);
         },
         {"begin", "end 0", "begin"}, CMediaPlaybackCore::kStatePlaying, CMediaPlayerViewController::kStopImage},
        {"next reports +1 after stopping, without seeking", m4a, false,
         [this] {
             ASSERT_TRUE(started());
             platform::RunLoop::main().advanceBy(0.5);
             EXPECT_TRUE(tap("(media_play_control_next_iphone_p)"));
             // Next stops the player completely: the player object is gone, and the state is
             // stopped rather than paused.
             EXPECT_FALSE(player->mPlayer());
         },
         {"begin", "end 1"}, CMediaPlaybackCore::kStateStopped, CMediaPlayerViewController::kPlayImage},
        {"previous reports -1 after stopping", m4a, false,
         [this] {
             ASSERT_TRUE(started());
             EXPECT_TRUE(tap("(media_play_control_pre_iphone_p)"));
         },
         {"begin", "end -1"}, CMediaPlaybackCore::kStateStopped, CMediaPlayerViewController::kPlayImage},
        {"pausing reports nothing, resuming reports a begin", m4a, false,
         [this] {
             ASSERT_TRUE(started());
             platform::RunLoop::main().advanceBy(0.5);
             EXPECT_TRUE(tap("(" + std::string(CMediaPlayerViewController::kStopImage) + ")"));
             EXPECT_EQ(player->controlState(), CMediaPlaybackCore::kStatePaused);
             EXPECT_EQ(buttonImage(), CMediaPlayerViewController::kPlayImage);
             // Longer than the whole 2 s song, so a player that was not really paused would reach
             // its end and report it.
             platform::RunLoop::main().advanceBy(5.0);
             EXPECT_NEAR(position(), 0.5, 1e-6);
             EXPECT_TRUE(tap("(" + std::string(CMediaPlayerViewController::kPlayImage) + ")"));
             platform::RunLoop::main().advanceBy(0.25);
             // 0.5 s before the pause and 0.25 s after it: resuming continues from where it
             // paused.
             EXPECT_NEAR(position(), 0.75, 1e-6);
         },
         {"begin", "begin"}, CMediaPlaybackCore::kStatePlaying, CMediaPlayerViewController::kStopImage},
        {"no URL: \"URL Empty\", the state unchanged", std::nullopt, false,
         [this] { platform::RunLoop::main().advanceBy(0.2); },
         {"failed URL Empty"}, CMediaPlaybackCore::kStateNew, CMediaPlayerViewController::kPlayImage},
        {"a protected file is not playable: \"StitchedStreamPlayer\", no begin", locked, false,
         [this] {
             // The failure arrives after the file has been examined, so the case waits for the
             // first event instead of advancing a fixed time.
             ASSERT_TRUE(waitFor([&] { return !hub->events.empty(); }));
             EXPECT_EQ(hub->lastError.code, 0);
             EXPECT_FALSE(hub->lastError.localizedDescription.empty());
         },
         {"failed StitchedStreamPlayer"}, CMediaPlaybackCore::kStateNew, CMediaPlayerViewController::kPlayImage},
        {"a damaged file fails its tracks", broken, false,
         [this] { ASSERT_TRUE(waitFor([&] { return !hub->events.empty(); })); },
         {"failed AVFoundationErrorDomain"}, CMediaPlaybackCore::kStateNew, CMediaPlayerViewController::kPlayImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case, made before show() passes it to the player, so events of an
        // earlier case cannot mix in.
        hub = std::make_shared<RecordingHub>();
        show(c.file, c.video);
        c.act();
        EXPECT_EQ(hub->events, c.events);
        EXPECT_EQ(player->controlState(), c.state);
        EXPECT_EQ(buttonImage(), c.image);
        // Stopped after the comparisons, because stopping changes the state and the button they
        // look at.
        player->stop();
        window.reset();
        // Lets the loading workers end before the next case starts its own.
        waitFor([] { return platform::WorkerThread::liveCount() == 0; });
    }
}

TEST_F(CMediaPlayerViewControllerTest, DraggingTheSliderIsSilentAndRestoresTheRate) {
    // At 200 s the song is long enough that neither the 20 s played nor the drag to the middle
    // comes near its end.
    show(song("long.m4a", 200, {.silent = true}));
    ASSERT_TRUE(started());
    auto slider = player->mPlayControlView()->controlSliderBar.lock();
    ASSERT_TRUE(slider->isEnabled());
    // The slider follows the time: 0.5 x 200 s / its width per step.
    platform::RunLoop::main().advanceBy(20.0);
    // 20 s of 200 s is 0.1 of the slider. The tolerance allows for the slider moving in steps.
    EXPECT_NEAR(slider->value(), 0.1, 0.01);
    EXPECT_GT(hub->ticks, 0);
    // A rate other than the usual 1, so that restoring the old rate can be told from simply
    // starting again.
    player->mPlayer()->setRate(1.5f);
    slider->touchDown();
    EXPECT_TRUE(player->isScrubbing());
    EXPECT_EQ(player->mPlayer()->rate(), 0.0f);
    // The rate is 0 during the drag, yet the player still counts as playing, so rate alone must
    // not be used to decide that.
    EXPECT_TRUE(player->isPlaying());
    slider->setValue(0.5f);
    // The value is set and the event sent by hand, as two steps, because the seek hangs on the
    // event.
    slider->sendActionsForControlEvents(platform::UIControlEventValueChanged);
    // Half of the 200 s song.
    EXPECT_NEAR(position(), 100.0, 0.05);
    platform::RunLoop::main().advanceBy(1.0);
    EXPECT_NEAR(position(), 100.0, 0.05);  // silent while dragged
    // Lifting the finger outside the slider must end the drag too, or the player would stay silent
    // at rate 0.
    slider->touchUpOutside();
    EXPECT_FALSE(player->isScrubbing());
    EXPECT_EQ(player->mPlayer()->rate(), 1.5f);
    // The periodic observer is in place after the drag, so the slider can follow the time again.
    EXPECT_TRUE(player->playbackCore().hasTimeObserver());
}

TEST_F(CMediaPlayerViewControllerTest, ControlBarSitsAboveTheBottomAndATapFadesIt) {
    show(song("song.m4a"));
    auto root = player->view();
    root->setFrame(platform::Rect(0, 0, 320, 480));
    root->layoutIfNeeded();
    // Called directly, so that the bar and the picture are placed for the 320 by 480 frame just
    // given.
    player->viewDidLayoutSubviews();
    auto bar = player->mPlayControlView();
    EXPECT_EQ(bar->frame().size.width, 301);
    // The bar's lower edge is 100 points above the bottom, at 380; with a height of 91 its top is
    // at 289.
    EXPECT_EQ(bar->frame().origin.y + bar->frame().size.height, 480 - 100);
    EXPECT_EQ(bar->center().x, 160);
    EXPECT_EQ(player->mediaImageView()->center().y, 240);

    // The taps are recognised on the playback view from here, so this comes before the first one.
    player->addViewGesture();
    // A y of 100 is well above the bar's top at 289, so the tap lands on the picture and not on a
    // control.
    ASSERT_TRUE(driver.tapAt(player->mPlaybackView(), platform::Point{160, 100}));
    EXPECT_EQ(taps(), (std::vector<std::string>{"single tap"}));
    platform::RunLoop::main().advanceBy(0.15);
    // At 0.15 s the fade is still running, and the bar counts as hidden only when it is over, here
    // by 0.35 s.
    EXPECT_FALSE(bar->isHidden());
    platform::RunLoop::main().advanceBy(0.2);
    EXPECT_TRUE(bar->isHidden());
    ASSERT_TRUE(driver.tapAt(player->mPlaybackView(), platform::Point{160, 100}));
    platform::RunLoop::main().advanceBy(0.15);
    EXPECT_TRUE(bar->isHidden());  // back only at the end of the fade
    platform::RunLoop::main().advanceBy(0.2);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->alpha(), 1.0);
    ASSERT_TRUE(driver.tapAt(player->mPlaybackView(), platform::Point{160, 100}, 2));
    // Two quick taps give one double tap and no further single tap; the two single taps are those
    // that hid the bar and brought it back.
    EXPECT_EQ(taps(), (std::vector<std::string>{"single tap", "single tap", "double tap"}));
}

// The phone and the pad each load their own form of the control bar's and the
// sample screen's interface files, and the audio screen shows its own music
// picture.
TEST_F(CMediaPlayerViewControllerTest, EachDeviceLoadsItsOwnFormsOfTheFiles) {
    // One row for each device. The bar keeps its height of 91 on both, while its width, its
    // background and the music picture change.
    const struct {
        platform::DeviceIdiom idiom;
        double fileWidth;  // the bar as its file makes it
        platform::Size bar;
        const char* background;
        platform::Size picture;
        const char* pictureName;
        const char* sampleFile;
        double sampleWidth;
    } cases[] = {
        {platform::DeviceIdiom::Phone, 301, {301, 91}, "media_play_control_bg_iphone_p", {145, 169},
         "detail_view_music_player_bg_icon", "StageReelPlaybackView", 320},
        {platform::DeviceIdiom::Pad, 615, {615, 91}, "media_play_control_bg_ipad_l_h", {269, 315},
         "pad_detail_view_music_player_bg_icon", "StageReelPlaybackView-iPad", 768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sampleFile);
        // Set before anything is made, because each view picks its interface file while it is
        // being created.
        platform::Device::currentDevice().setUserInterfaceIdiom(c.idiom);
        // Made without an owner, this is the bar as the file gives it, before a player has placed
        // or sized it.
        EXPECT_EQ(CMediaPlayControlView::allocWithControlViewOwner({})->frame().size.width, c.fileWidth);

        // No file is needed, as the views are there whether or not anything plays.
        show(std::nullopt);
        auto bar = player->mPlayControlView();
        EXPECT_EQ(bar->frame().size.width, c.bar.width);
        EXPECT_EQ(bar->frame().size.height, c.bar.height);
        EXPECT_EQ(bar->backgroundImageView.lock()->image()->name(), c.background);
        EXPECT_EQ(player->mediaImageView()->frame().size.width, c.picture.width);
        EXPECT_EQ(player->mediaImageView()->frame().size.height, c.picture.height);
        EXPECT_EQ(player->mediaImageView()->image()->name(), c.pictureName);
        window.reset();

        auto sample = StageReelPlaybackViewController::init();
        EXPECT_EQ(sample->nibName(), c.sampleFile);
        EXPECT_EQ(sample->view()->bounds().size.width, c.sampleWidth);
        // The sample screen's outlets must be connected in both files, not just in the one for the
        // phone.
        EXPECT_TRUE(sample->mScrubber.lock());
        EXPECT_TRUE(sample->mPlaybackView);
    }
}

// The periodic observer's interval: a duration of 0, a slider of width 0 or
// no finite duration take 0.1 s instead of 0 (which would spin the loop),
// +infinity or not a number.
TEST(CMediaPlaybackCoreTest, ObserverIntervalIsAlwaysFiniteAndPositive) {
    // Half the duration divided by the width: 0.5 x 200 / 200 is 0.5 s and 0.5 x 2 / 100 is 0.01
    // s. A duration of -4 would give -0.01 s, so it takes 0.1 s as well.
    const struct {
        double duration, width, interval;
    } cases[] = {
        {200.0, 200.0, 0.5}, {2.0, 100.0, 0.01}, {0.0, 200.0, 0.1},     {2.0, 0.0, 0.1},
        {0.0, 0.0, 0.1},     {NAN, 200.0, 0.1},  {INFINITY, 200.0, 0.1}, {-4.0, 200.0, 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.duration) + " / " + std::to_string(c.width));
        EXPECT_DOUBLE_EQ(CMediaPlaybackCore::observerInterval(c.duration, c.width), c.interval);
    }
}

// Where a drag of the slider seeks: its value's place in its range times the
// duration; nowhere without a valid, finite duration or with an empty range
// (0/0 would give a time that is not a number).
TEST(CMediaPlaybackCoreTest, ScrubbingSeeksWithinTheDurationOrNowhere) {
    // Not a number marks the cases without a seek. It is unequal even to itself, so it has to be
    // tested with isnan and not with ==.
    const double none = NAN;
    // With a range from 1 to 3 the value 2 lies at (2 - 1) / (3 - 1) = 0.5, which is 100 s of 200
    // s. A duration of 0 is valid and seeks to 0, unlike a missing or endless one.
    const struct {
        const char* name;
        platform::CMTime duration;
        float minimum, maximum, value;
        double seconds;  // none: no seek
    } cases[] = {
        {"the middle", platform::CMTimeMakeWithSeconds(200, 600), 0, 1, 0.5f, 100},
        {"a range that does not start at 0", platform::CMTimeMakeWithSeconds(200, 600), 1, 3, 2, 100},
        {"the end", platform::CMTimeMakeWithSeconds(2, 600), 0, 1, 1, 2},
        {"a duration of 0", platform::CMTimeMakeWithSeconds(0, 600), 0, 1, 0.5f, 0},
        {"no duration", platform::kCMTimeInvalid, 0, 1, 0.5f, none},
        {"an endless duration", platform::CMTimeMakeWithSeconds(INFINITY, 600), 0, 1, 0.5f, none},
        {"an empty range", platform::CMTimeMakeWithSeconds(200, 600), 0, 0, 0, none},
        {"an empty range away from 0", platform::CMTimeMakeWithSeconds(200, 600), 2, 2, 2, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto slider = std::make_shared<platform::UISlider>(platform::Rect(0, 0, 200, 23));
        // Both ends of the range are set before the value, so that the value is placed in the
        // case's own range.
        slider->setMaximumValue(c.maximum);
        slider->setMinimumValue(c.minimum);
        slider->setValue(c.value);
        const auto time = CMediaPlaybackCore::scrubbedTime(c.duration, *slider);
        // Stops the test on a mismatch, so a seek where none belongs is never compared with a
        // number that does not exist.
        ASSERT_EQ(time.has_value(), !std::isnan(c.seconds));
        if (time) {
            EXPECT_TRUE(time->isNumeric());
            EXPECT_NEAR(platform::CMTimeGetSeconds(*time), c.seconds, 1e-6);
        }
    }
}

}  // namespace
