// The background song player on the driven clock: lists with and without
// URLs, the end of a song and of the list, songs that fail, pausing, the
// progress notifications, and a song of no duration that must not spin.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "media/SongPlayController.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/PlistValue.h"
#include "platform/ui/AVAudioSession.h"
#include "platform/ui/DialogView.h"

namespace {

using platform::PlistValue;

// Turns the player's notifications into short strings, so that a test can compare a whole playback
// as one ordered list. In those lists state 1 follows a start, 0 the end of a song and 2 a pause.
class SongPlayControllerTest : public quilltest::MediaFixture {
protected:
    void SetUp() override {
        MediaFixture::SetUp();
        // The four names share one observer key, so a single removeObserver call takes them all
        // back.
        for (const char* name : {SongPlayController::kPlaybackStateDidChange, SongPlayController::kNowPlayingItemDidChange,
                                 SongPlayController::kProgressNotification,
                                 SongPlayController::kPrepareFileFailedNotification})
            platform::NotificationCenter::defaultCenter().addObserver(
                key, name, [this](const platform::Notification& n) { record(n); });
        songA = song("a.m4a", 2);
        songB = song("b.mp3", 2, {.codec = quilltest::images::SongCodec::mp3});
        songC = song("c.m4a", 1);
        player = SongPlayController::bgPlayer();
    }
    void TearDown() override {
        // The callbacks hold a bare pointer to this fixture, so they go before the base class
        // tears down and before the fixture is destroyed.
        platform::NotificationCenter::defaultCenter().removeObserver(key.get());
        MediaFixture::TearDown();
    }
    // "state N", "now ID", "failed ID" (or the URL); progress only counted.
    void record(const platform::Notification& n) {
        // The cast is unchecked: the posted object has to be a plist dictionary or null. A missing
        // key reads as "-", and a value that is neither an integer nor a string as "?".
        auto object = std::static_pointer_cast<PlistValue::Dictionary>(n.object);
        auto field = [&](const char* k) -> std::string {
            if (!object || !object->count(k)) return "-";
            const PlistValue& v = object->at(k);
            return v.isInteger() ? std::to_string(*v.integerValue()) : v.stringValue().value_or("?");
        };
        const auto id = [&] { return field(SongPlayController::kPlayItemIDKey) != "-" ? field(SongPlayController::kPlayItemIDKey)
                                                                                     : field(SongPlayController::kPlayItemURLKey); };
        if (n.name == SongPlayController::kPlaybackStateDidChange)
            log.push_back("state " + field(SongPlayController::kPlaybackStateKey));
        else if (n.name == SongPlayController::kNowPlayingItemDidChange)
            log.push_back("now " + id());
        else if (n.name == SongPlayController::kPrepareFileFailedNotification)
            log.push_back("failed " + id());
        else
            progress.push_back(*object->at(SongPlayController::kPlayItemTimeKey).realValue());
    }
    static std::shared_ptr<SongPlayItem> item(std::optional<std::string> url, uint64_t id) {
        auto i = std::make_shared<SongPlayItem>();
        i->songURL = std::move(url);
        i->songItemID = id;
        return i;
    }
    std::vector<std::string> alerts() const {
        std::vector<std::string> texts;
        for (auto& d : platform::DialogView::shownDialogs()) texts.push_back(d->title() + ": " + d->message());
        return texts;
    }

    // Only the address matters, as the identity under which the observers are registered; the
    // number is never read.
    std::shared_ptr<int> key = std::make_shared<int>(0);
    std::vector<std::string> log;
    std::vector<double> progress;
    std::string songA, songB, songC;
    std::shared_ptr<SongPlayController> player;
};

TEST_F(SongPlayControllerTest, PlayListCases) {
    const std::string broken = text("broken.m4a", "not a song");
    const std::string locked = song("locked.m4a", 1, {.encrypted = true});
    // The member log holds the expected entries, while log inside the lambdas is the fixture's
    // recorded one. The lambdas reach player through the fixture, so they see the new player that
    // the loop below makes for each case.
    const struct {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> log;
    } cases[] = {
        {"a song without URL is left out: the first, then the third",
         [&] {
             // Item 2 has no URL and is dropped, so the third song moves up to index 1 but keeps
             // its id, which is why the log says "now 3". The two songs last 2 s and 1 s, so 4.5 s
             // in all reaches the end of the list.
             player->setSongItems({item(songA, 1), item(std::nullopt, 2), item(songC, 3)});
             player->play();
             run(0.5);
             // An ASSERT here leaves only the lambda; the loop still compares the log afterwards.
             ASSERT_EQ(player->tarnPlayer()->avPlayItems().size(), 2u);
             EXPECT_EQ(player->tarnPlayer()->avPlayItems()[1]->index, 1);
             EXPECT_EQ(player->tarnPlayer()->avPlayItems()[1]->itemUrl, songC);
             run(4.0);
         },
         {"state 1", "now 1", "state 0", "state 1", "now 3", "state 0"}},
        {"pause while nothing plays and a second play while playing change nothing",
         [&] {
             player->setSongItems({item(songA, 1)});
             player->pause();
             player->play();
             run(0.5);
             player->play();
             run(0.5);
             EXPECT_TRUE(player->isPlaying());
         },
         {"state 1", "now 1"}},
        {"next on the last song and previous on the first do nothing",
         [&] {
             // The calls come 0.5 s apart, well inside the 2 s songs, so a change of index can
             // only come from next or previous. Skipping posts no "state 0", unlike a song that
             // runs to its end.
             player->setSongItems({item(songA, 1), item(songB, 2)});
             player->play();
             run(0.5);
             player->previous();
             run(0.5);
             EXPECT_EQ(player->tarnPlayer()->indexPlaying(), 0);
             player->next();
             run(0.5);
             EXPECT_EQ(player->tarnPlayer()->indexPlaying(), 1);
             player->next();
             run(0.5);
             EXPECT_EQ(player->tarnPlayer()->indexPlaying(), 1);
             EXPECT_TRUE(player->isPlaying());
         },
         {"state 1", "now 1", "state 1", "now 2"}},
        {"a song that fails posts its id and the next one plays",
         [&] {
             // The broken file never posts state 1: it shows its alert and posts its id, and then
             // the list moves on to id 8, which ends within the 2 s.
             player->setSongItems({item(broken, 7), item(songC, 8)});
             player->play();
             run(2.0);
             EXPECT_EQ(alerts(), (std::vector<std::string>{"PlayMusic: Reason 2: Cannot Open"}));
         },
         {"failed 7", "state 1", "now 8", "state 0"}},
        {"a protected song shows reason 1 and the player stays",
         [&] {
             // Unlike a file that cannot be opened, a protected song neither posts a failure nor
             // moves on to the next item, so the log stays empty.
             player->setSongItems({item(locked, 9), item(songC, 10)});
             player->play();
             run(2.0);
             EXPECT_EQ(alerts(), (std::vector<std::string>{"PlayMusic: Reason 1: asset.playable == NO"}));
             EXPECT_EQ(player->tarnPlayer()->playerState(), TarnAVPlayer::kStateNew);
         },
         {}},
        {"pause posts state 2 0.1 s later",
         [&] {
             player->setSongItems({item(songA, 1)});
             player->play();
             run(0.5);
             player->pause();
             // Runs what is due without moving the clock, which shows that the pause has not been
             // posted yet; the 0.1 s step after it brings the post.
             platform::RunLoop::main().runUntilIdle();
             EXPECT_EQ(log.back(), "now 1");
             platform::RunLoop::main().advanceBy(0.1);
         },
         {"state 1", "now 1", "state 2"}},
        {"an empty list leaves the old one, and play resumes it",
         [&] {
             player->setSongItems({item(songA, 1)});
             player->play();
             run(0.5);
             player->pause();
             platform::RunLoop::main().advanceBy(0.1);
             // The empty list is ignored, so play goes on with the paused song: "state 1" appears
             // again but no second "now 1".
             player->setSongItems({});
             EXPECT_FALSE(player->readyNewPlay());
             player->play();
             run(0.2);
             EXPECT_EQ(player->tarnPlayer()->avPlayItems().size(), 1u);
         },
         {"state 1", "now 1", "state 2", "state 1"}},
        {"play after the end of the list plays the last song again",
         [&] {
             player->setSongItems({item(songA, 1), item(songC, 3)});
             player->play();
             run(4.0);
             EXPECT_EQ(player->tarnPlayer()->playerState(), TarnAVPlayer::kStateStopped);
             // The list has run out after 3 s. Playing again starts at index 1, the last song, not
             // at the first, and announces it anew with "now 3".
             player->play();
             run(0.5);
             EXPECT_EQ(player->tarnPlayer()->indexPlaying(), 1);
         },
         {"state 1", "now 1", "state 0", "state 1", "now 3", "state 0", "state 1", "now 3"}},
        {"play without a list starts and posts nothing",
         [&] {
             player->play();
             run(1.0);
             // Nothing starts, yet the audio session is already in the playback category.
             EXPECT_EQ(player->tarnPlayer()->playerState(), TarnAVPlayer::kStateNew);
             EXPECT_EQ(platform::AVAudioSession::sharedInstance()->category(),
                       platform::AVAudioSession::kCategoryPlayback);
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a new player and no dialogs from the one before. Otherwise alerts()
        // would list old messages and the cases that expect kStateNew would see a used player. The
        // log is cleared last, so posts from the changeover do not count.
        owner().end<SongPlayController>();
        owner().end<platform::DialogView::Layer>();
        player = SongPlayController::bgPlayer();
        log.clear();
        c.act();
        EXPECT_EQ(log, c.log);
    }
}

TEST_F(SongPlayControllerTest, ProgressOfALongSongEveryHalfSecond) {
    const std::string longSong = song("long.m4a", 200, {.silent = true});
    player->setSongItems({item(longSong, 5)});
    player->play();
    // Loading is finished and its progress posts are dropped before the clock is moved, so the
    // ticks below are counted from a known start.
    settleLoads();
    progress.clear();
    // 0.5 x the duration (200 s and the encoder's few milliseconds) / 200.
    platform::RunLoop::main().advanceBy(2.01);
    ASSERT_EQ(progress.size(), 4u);
    for (size_t i = 0; i < progress.size(); ++i) EXPECT_NEAR(progress[i], 0.5 * (i + 1), 0.01);
}

// The MPEG-4 file's movie, track and media headers rewritten to a duration
// of 0 (version 0 boxes, as the writer makes them).
void zeroDurations(const std::string& file) {
    // Opening for both reading and writing keeps the contents. The buffer iterators read to the
    // end without setting the stream's end flag, so the seeks below work without clearing it.
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
    const struct {
        const char* box;
        size_t offset;  // of the duration, after the box type
    } fields[] = {{"mvhd", 16}, {"tkhd", 20}, {"mdhd", 16}};
    // In version 0, mvhd and mdhd have four 4-byte fields before the duration, so 16 bytes, and
    // tkhd has five, so 20. The 4 added in the seek steps over the box type itself. Only the first
    // box of each type is changed, and a missing one ends this function but not the calling test.
    for (const auto& f : fields) {
        const size_t at = bytes.find(f.box);
        ASSERT_NE(at, std::string::npos) << f.box;
        io.seekp(static_cast<std::streamoff>(at + 4 + f.offset));
        io.write("\0\0\0\0", 4);
    }
}

// A song whose headers give a duration of 0: the observer's interval falls
// back to 0.1 s instead of 0, which would spin the loop, and the list goes on.
TEST_F(SongPlayControllerTest, ASongOfNoDurationDoesNotSpin) {
    const std::string empty = song("empty.m4a", 1);
    zeroDurations(empty);
    player->setSongItems({item(empty, 4), item(songC, 5)});
    player->play();
    settleLoads();
    // Confirms that the rewritten headers took effect: the duration is a valid time of 0, not an
    // unknown one, so the fallback interval is really what runs.
    const auto duration = player->tarnPlayer()->playerItemDuration();
    EXPECT_TRUE(duration.isValid());
    EXPECT_EQ(platform::CMTimeGetSeconds(duration), 0.0);
    run(2.0);
    // Exactly one "now 5" means that the list got past the empty song and started the next one
    // once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "now 5"), 1) << ::testing::PrintToString(log)
                                                                << ::testing::PrintToString(alerts());
}

}  // namespace
