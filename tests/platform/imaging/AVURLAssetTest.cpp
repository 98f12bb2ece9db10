// Media assets read from the user's files: keys loaded on a worker, what a
// song, a video, a protected song and files that are no media answer.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "ImageFixtures.h"
#include "TestContainer.h"
#include "platform/imaging/AVURLAsset.h"
#include "platform/imaging/CMTime.h"
#include "platform/services/PlatformHooks.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"

namespace {

namespace img = quilltest::images;
using platform::AVKeyValueStatus;
using platform::AVURLAsset;

// Loads assets from files written into the container and checks what their keys and properties
// answer after a load has finished, failed or been cancelled, or before one was asked for. Loading
// runs on a worker: a test starts it with loadValuesAsynchronouslyForKeys, turns the main run loop
// until the completion has set an atomic flag, then reads the answers. The loaded helper packs
// these steps for the tests that need nothing in between. Two tests change PlatformHooks, one to
// hold a worker in the middle of a load, the other to map URLs to files. The last test needs no
// asset and checks the conversion between seconds and CMTime.
class AVURLAssetTest : public quilltest::TestContainer {
protected:
    std::string path(const std::string& name) const { return containerRoot() + "/" + name; }
    // Loads "tracks" and "playable" and waits for the completion.
    std::shared_ptr<AVURLAsset> loaded(const std::string& url) {
        auto asset = AVURLAsset::URLAssetWithURL(url);
        // The completion holds its own reference to the flag, so one that arrives after the wait
        // below has given up still writes to live memory. It is atomic because the completion runs
        // off the main thread.
        auto done = std::make_shared<std::atomic<bool>>(false);
        asset->loadValuesAsynchronouslyForKeys({"tracks", "playable"}, [done] {
            EXPECT_FALSE(platform::RunLoop::isMainThread());
            done->store(true);
        });
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return done->load(); }, 20.0));
        return asset;
    }
};

TEST_F(AVURLAssetTest, KeysOfMediaAndOfFilesThatAreNone) {
    img::writeSong(path("song.m4a"), 2);
    img::writeSong(path("song.mp3"), 2, {.codec = img::SongCodec::mp3});
    img::writeVideo(path("clip.mp4"), 3, 64, 48);
    img::writeSong(path("locked.m4a"), 2, {.encrypted = true});
    std::ofstream(path("notes.m4a")) << "only text\n";
    std::ofstream(path("empty.m4a"));
    // Cut off before its index: the song's header is there, its tracks are not.
    img::writeSong(path("cut.m4a"), 2);
    std::filesystem::resize_file(path("cut.m4a"), 300);
    img::writeVideo(path("target.ts"), 1, 32, 32);
    // A playlist under a media file's name. The segment it lists really exists, so the expected
    // failure is not owed to a missing target: the playlist itself must not count as media.
    std::ofstream(path("list.mp4")) << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" << path("target.ts")
                                    << "\n#EXT-X-ENDLIST\n";
    // Loaded tracks do not imply playable: locked.m4a has its tracks and its 2.0 seconds, but can
    // be neither played nor exported. Where the tracks fail, the other answers are false and the
    // duration is NaN. missing.m4a is never written.
    const struct {
        const char* name;
        AVKeyValueStatus tracks;
        bool playable, protectedContent, exportable, video;
        double seconds;  // NaN: no duration
    } cases[] = {
        {"song.m4a", AVKeyValueStatus::Loaded, true, false, true, false, 2.0},
        {"song.mp3", AVKeyValueStatus::Loaded, true, false, true, false, 2.0},
        {"clip.mp4", AVKeyValueStatus::Loaded, true, false, true, true, 3.0},
        {"locked.m4a", AVKeyValueStatus::Loaded, false, true, false, false, 2.0},
        {"notes.m4a", AVKeyValueStatus::Failed, false, false, false, false, NAN},
        {"empty.m4a", AVKeyValueStatus::Failed, false, false, false, false, NAN},
        {"cut.m4a", AVKeyValueStatus::Failed, false, false, false, false, NAN},
        {"list.mp4", AVKeyValueStatus::Failed, false, false, false, false, NAN},
        {"missing.m4a", AVKeyValueStatus::Failed, false, false, false, false, NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto asset = loaded(path(c.name));
        std::optional<platform::Error> error;
        EXPECT_EQ(asset->statusOfValueForKey("tracks", &error), c.tracks);
        // An error is filled in exactly when the key failed; a loaded key leaves it empty.
        EXPECT_EQ(error.has_value(), c.tracks == AVKeyValueStatus::Failed);
        if (error) {
            EXPECT_EQ(error->domain, AVURLAsset::kErrorDomain);
            EXPECT_FALSE(error->localizedDescription.empty());
        }
        EXPECT_EQ(asset->playable(), c.playable);
        EXPECT_EQ(asset->hasProtectedContent(), c.protectedContent);
        EXPECT_EQ(asset->exportable(), c.exportable);
        EXPECT_EQ(asset->hasVideo(), c.video);
        const double seconds = platform::CMTimeGetSeconds(asset->duration());
        // NaN compares unequal to everything, itself included, so a missing duration needs a check
        // of its own.
        if (std::isnan(c.seconds))
            EXPECT_TRUE(std::isnan(seconds)) << seconds;
        else
            EXPECT_NEAR(seconds, c.seconds, 0.2);
    }
}

TEST_F(AVURLAssetTest, AKeyNeverAskedForIsUnknownAndAnUnknownKeyFails) {
    img::writeSong(path("song.m4a"), 1);
    auto asset = AVURLAsset::URLAssetWithURL(path("song.m4a"));
    // Asking for a status or a property does not start a load; before one, the properties give
    // their empty answers.
    EXPECT_EQ(asset->statusOfValueForKey("tracks"), AVKeyValueStatus::Unknown);
    EXPECT_FALSE(asset->playable());
    EXPECT_FALSE(asset->duration().isValid());
    std::atomic<bool> done{false};
    // One request mixes a good key with an unknown one. The bad key fails alone: tracks still
    // loads and the completion still runs.
    asset->loadValuesAsynchronouslyForKeys({"tracks", "lyrics"}, [&] { done = true; });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return done.load(); }, 20.0));
    EXPECT_EQ(asset->statusOfValueForKey("tracks"), AVKeyValueStatus::Loaded);
    EXPECT_EQ(asset->statusOfValueForKey("lyrics"), AVKeyValueStatus::Failed);
}

// A load held on its worker is cancelled: its keys answer cancelled and the
// completion runs once, also when the worker gets on after the cancel.
TEST_F(AVURLAssetTest, CancellingAHeldLoad) {
    img::writeSong(path("song.m4a"), 1);
    std::mutex mutex;
    std::condition_variable cv;
    bool held = false, release = false;
    platform::PlatformHooks::change([&](platform::PlatformHooks& hooks) {
        // Runs on the worker and blocks it there. It uses the test's locals by reference, so they
        // must outlive the worker.
        hooks.assetLoad = [&](const std::string&) {
            std::unique_lock lock(mutex);
            held = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        };
    });
    auto asset = AVURLAsset::URLAssetWithURL(path("song.m4a"));
    std::atomic<int> completions{0};
    asset->loadValuesAsynchronouslyForKeys({"tracks"}, [&] { ++completions; });
    {
        std::unique_lock lock(mutex);
        // Without this wait the cancel could come before the worker has entered the hook, and the
        // test would not cover a load under way.
        cv.wait(lock, [&] { return held; });
    }
    EXPECT_EQ(asset->statusOfValueForKey("tracks"), AVKeyValueStatus::Loading);
    asset->cancelLoading();
    // The worker is still blocked here, so the cancelled status comes from cancelLoading itself
    // and does not wait for the load to return.
    EXPECT_EQ(asset->statusOfValueForKey("tracks"), AVKeyValueStatus::Cancelled);
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so the change cannot fall between the worker's check of release and
        // its going to sleep, where the notify would be lost.
        release = true;
    }
    cv.notify_all();
    // Once no worker is left, a second completion would already have been counted and a late
    // result would already have replaced the cancelled status.
    platform::RunLoop::main().runUntil([] { return platform::WorkerThread::liveCount() == 0; }, 20.0);
    EXPECT_EQ(completions.load(), 1);
    EXPECT_EQ(asset->statusOfValueForKey("tracks"), AVKeyValueStatus::Cancelled);
}

TEST_F(AVURLAssetTest, OtherSchemesGoThroughTheResolver) {
    img::writeSong(path("song.m4a"), 1);
    // Without a resolver the URL fails. The same URL plays further down because loaded makes a new
    // asset, which asks the hook.
    EXPECT_EQ(loaded("library://item/7")->statusOfValueForKey("tracks"), AVKeyValueStatus::Failed);
    platform::PlatformHooks::change([&](platform::PlatformHooks& hooks) {
        hooks.assetURLResolver = [&](const std::string& url) -> std::optional<std::string> {
            if (url == "library://item/7") return path("song.m4a");
            return std::nullopt;
        };
    });
    EXPECT_TRUE(loaded("library://item/7")->playable());
    // The resolver answers nullopt for this URL, which ends as a failed key.
    EXPECT_EQ(loaded("library://item/8")->statusOfValueForKey("tracks"), AVKeyValueStatus::Failed);
}

TEST(CMTimeTest, SecondsAndBackWithoutUndefinedConversions) {
    using platform::CMTime;
    // Valid and numeric differ for the infinities, which are valid times without a number; NaN and
    // a scale of 0 give no valid time. 1.5 at a scale of 1000000000 is 1500000000 units and comes
    // back exactly, while 1e300 at that scale exceeds 64 bits and becomes infinity.
    const struct {
        double seconds;
        int32_t scale;
        bool valid, numeric;
        double back;  // NaN: none
    } cases[] = {
        {1.5, 1000000000, true, true, 1.5},
        {0.0, 600, true, true, 0.0},
        {NAN, 1000000000, false, false, NAN},
        {INFINITY, 1000000000, true, false, INFINITY},
        {-INFINITY, 1000000000, true, false, -INFINITY},
        {1e300, 1000000000, true, false, INFINITY},  // too large for 64 bits
        {2.0, 0, false, false, NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const CMTime t = platform::CMTimeMakeWithSeconds(c.seconds, c.scale);
        EXPECT_EQ(t.isValid(), c.valid);
        EXPECT_EQ(t.isNumeric(), c.numeric);
        const double back = platform::CMTimeGetSeconds(t);
        if (std::isnan(c.back))
            EXPECT_TRUE(std::isnan(back));
        else
            EXPECT_EQ(back, c.back);
    }
}

}  // namespace
