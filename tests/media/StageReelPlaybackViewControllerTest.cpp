// The sample player screen: its own delegate, its view hidden when it
// stops at the end, failures reported without a begin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "media/StageReelPlaybackViewController.h"

namespace {

// Keeps begin, end and failures in one ordered list, a failure by its error domain. Time reports
// are only counted, so their number cannot disturb the comparison of events.
class Recorder : public AVPlayerPlaybackDelegate {
public:
    void playerPlaybackBeginPlay(StageReelPlaybackViewController&) override { events.push_back("begin"); }
    void playerPlaybackEndPlay(StageReelPlaybackViewController&) override { events.push_back("end"); }
    void playerPlaybackLoadFailed(StageReelPlaybackViewController&, const platform::Error& e) override {
        events.push_back("failed " + e.domain);
    }
    void playerPlaybackAtTime(StageReelPlaybackViewController&, const platform::CMTime&) override { ++ticks; }
    std::vector<std::string> events;
    int ticks = 0;
};

class StageReelPlaybackViewControllerTest : public quilltest::MediaFixture {};

// Each row takes a new screen through the same steps: URL, delegate, window, play. Only the song
// that plays to its end hides the view; both failures leave it visible and the state at kStateNew.
TEST_F(StageReelPlaybackViewControllerTest, EndsHiddenAndFailsWithoutABegin) {
    const std::string good = song("song.m4a", 2);
    const std::string locked = song("locked.m4a", 1, {.encrypted = true});
    const struct {
        const char* name;
        std::optional<std::string> file;
        std::vector<std::string> events;
        bool hidden;
        int32_t state;
    } cases[] = {
        {"a song played to its end stops, hides and reports the end", good, {"begin", "end"}, true,
         CMediaPlaybackCore::kStateStopped},
        {"a protected song reports the failure and no begin", locked, {"failed StitchedStreamPlayer"}, false,
         CMediaPlaybackCore::kStateNew},
        {"no URL", std::nullopt, {"failed URL Empty"}, false, CMediaPlaybackCore::kStateNew},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The test has to hold the recorder itself, as the screen does not keep its delegate
        // alive.
        auto recorder = std::make_shared<Recorder>();
        auto screen = StageReelPlaybackViewController::init();
        if (c.file) screen->setURL(*c.file);
        screen->setPlaybackDelegate(recorder);
        auto window = showInWindow(screen);
        ASSERT_TRUE(screen->mScrubber.lock());
        screen->play();
        // With no URL there is no player, so the first event is enough. With one, the item's
        // status must also have left Unknown, otherwise the clock would move while loading is
        // still open.
        waitFor([&] {
            return !recorder->events.empty() && (!screen->mPlayer() || screen->mPlayer()->currentItem()->status() !=
                                                                           platform::AVPlayerItemStatus::Unknown);
        });
        // Longer than the 2 s song, so its end is reached; in the failing rows it leaves time for
        // a wrong late begin to show.
        platform::RunLoop::main().advanceBy(3.0);
        EXPECT_EQ(recorder->events, c.events);
        EXPECT_EQ(screen->view()->isHidden(), c.hidden);
        EXPECT_EQ(screen->controlState(), c.state);
        if (c.hidden) {
            EXPECT_GT(recorder->ticks, 0);
        }
    }
}

// Reports go only to a delegate that still lives.
TEST_F(StageReelPlaybackViewControllerTest, AGoneDelegateHearsNothing) {
    auto screen = StageReelPlaybackViewController::init();
    screen->setURL(song("song.m4a", 1));
    {
        auto recorder = std::make_shared<Recorder>();
        screen->setPlaybackDelegate(recorder);
    }
    auto window = showInWindow(screen);
    screen->play();
    // No recorder is left to ask, so the wait looks at the screen's own state and at the player
    // item.
    ASSERT_TRUE(waitFor([&] {
        return screen->controlState() == CMediaPlaybackCore::kStatePlaying &&
               screen->mPlayer()->currentItem()->status() == platform::AVPlayerItemStatus::ReadyToPlay;
    }));
    // Twice the length of the song: it must run to its end and stop with nobody listening.
    platform::RunLoop::main().advanceBy(2.0);
    EXPECT_EQ(screen->controlState(), CMediaPlaybackCore::kStateStopped);
}

}  // namespace
