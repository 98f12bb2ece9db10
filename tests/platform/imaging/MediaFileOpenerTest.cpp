// Opening song and video files: the containers that open, and files from
// the user's folders that must not (a playlist that names another file, text,
// an empty file, a pipe).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ImageFixtures.h"
#include "TestContainer.h"
#include "platform/imaging/MediaFileOpener.h"
#include "platform/services/OwnedHandle.h"

namespace {

namespace img = quilltest::images;
using platform::MediaFileOpener;

class MediaFileOpenerTest : public quilltest::TestContainer {
protected:
    std::string path(const std::string& name) const { return containerRoot() + "/" + name; }
    void writeText(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
};

TEST_F(MediaFileOpenerTest, SongsAndVideosOpenWithTheirStreams) {
    img::writeSong(path("song.m4a"), 2);
    img::writeSong(path("song.mp3"), 2, {.codec = img::SongCodec::mp3});
    img::writeVideo(path("clip.mp4"), 3, 64, 48);
    const struct {
        const char* name;
        double seconds;
    } cases[] = {{"song.m4a", 2}, {"song.mp3", 2}, {"clip.mp4", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto format = MediaFileOpener::open(path(c.name), &error);
        ASSERT_TRUE(format) << error;
        EXPECT_EQ(format->nb_streams, 1u);
        EXPECT_NEAR(double(format->duration) / AV_TIME_BASE, c.seconds, 0.2);
    }
}

TEST_F(MediaFileOpenerTest, FilesThatAreNoSongOrVideoFailWithAReason) {
    writeText("notes.m4a", "not a song at all, only some text\n");
    writeText("empty.m4a", "");
    ASSERT_EQ(mkfifo(path("pipe.m4a").c_str(), 0600), 0);
    img::writeSong(path("cut.m4a"), 2);
    std::filesystem::resize_file(path("cut.m4a"), 100);
    for (const char* name : {"notes.m4a", "empty.m4a", "pipe.m4a", "cut.m4a", "missing.m4a"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(MediaFileOpener::open(path(name), &error));  // returns at once, also for the pipe
        EXPECT_FALSE(error.empty());
    }
}

// Sample tables that claim far more samples than the file holds would make
// the library's per-sample index gigabytes large: such a movie is refused
// before the library reads it. Files of hours of sound stay open.
TEST_F(MediaFileOpenerTest, MoviesClaimingMoreSamplesThanCanBeIndexedAreRefused) {
    img::writeSong(path("song.m4a"), 2);
    img::writeVideo(path("clip.mp4"), 1, 32, 32);
    const auto song = img::readFile(path("song.m4a"));
    const auto clip = img::readFile(path("clip.mp4"));
    img::writeFile(path("claims.m4a"), img::withClaimedSamples(song, 60'000'000));
    img::writeFile(path("claims.mp4"), img::withClaimedSamples(clip, 60'000'000));
    img::writeFile(path("overlong.m4a"), img::withOverlongSizeTable(song, 25'000'000));
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"claims.m4a", "more samples"}, {"claims.mp4", "more samples"}, {"overlong.m4a", "more entries"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(MediaFileOpener::open(path(c.name), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Just under the bound, and a minute of uncompressed sound in a
    // QuickTime movie: one table entry per sample but indexed per chunk.
    img::writeFile(path("under.m4a"), img::withClaimedSamples(song, 1'000'000));
    img::writeSong(path("pcm.mov"), 60, {.codec = img::SongCodec::pcmAiff, .silent = true, .container = "mov"});
    for (const char* name : {"under.m4a", "pcm.mov"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_TRUE(MediaFileOpener::open(path(name), &error)) << error;
    }
}

// A playlist named .mp4 names a file of the same folder. Opened without
// limits, the playlist reader would open that file; here it must fail before
// anything it names is touched.
TEST_F(MediaFileOpenerTest, PlaylistNamedLikeAVideoDoesNotReadTheFileItNames) {
    img::writeVideo(path("secret.ts"), 1, 32, 32);
    writeText("list.mp4",
              "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
              "#EXTINF:1.0,\n" +
                  path("secret.ts") + "\n#EXT-X-ENDLIST\n");
    platform::UniqueFd watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(inotify_add_watch(watch.get(), path("secret.ts").c_str(), IN_OPEN | IN_ACCESS), 0);

    std::string error;
    EXPECT_FALSE(MediaFileOpener::open(path("list.mp4"), &error));
    EXPECT_FALSE(error.empty());
    char events[4096];
    EXPECT_LT(read(watch.get(), events, sizeof events), 0) << "the named file was opened";
    EXPECT_EQ(errno, EAGAIN);
}

}  // namespace
