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

#include "HostileMedia.h"
#include "ImageFixtures.h"
#include "TestContainer.h"
#include "TestEnvironment.h"
#include "platform/imaging/MediaDemuxSession.h"
#include "platform/imaging/MediaProbeClient.h"
#include "platform/services/OwnedHandle.h"

namespace {

namespace img = quilltest::images;
using platform::MediaDemuxSession;

// The media probe's executable named for a while (its own again after).
class ProbeExecutable {
public:
    explicit ProbeExecutable(const std::string& path) {
        const char* was = std::getenv("QUILLMERE_MEDIA_PROBE");
        if (was) before_ = was;
        ::setenv("QUILLMERE_MEDIA_PROBE", path.c_str(), 1);
    }
    ~ProbeExecutable() { ::setenv("QUILLMERE_MEDIA_PROBE", before_.c_str(), 1); }

private:
    std::string before_ = quilltest::mediaProbePath();
};

// This process's most resident memory so far.
uint64_t peakMemoryBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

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
        auto format = MediaDemuxSession::open(path(c.name), &error);
        ASSERT_TRUE(format) << error;
        EXPECT_EQ(format->tracks().tracks.size(), 1u);
        EXPECT_NEAR(double(format->tracks().durationMicroseconds) / 1e6, c.seconds, 0.2);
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
        EXPECT_FALSE(MediaDemuxSession::open(path(name), &error));  // returns at once, also for the pipe
        EXPECT_FALSE(error.empty());
    }
}

// Files whose few bytes make the media library build gigabytes of index:
// each is opened first by the media probe, within its bounds, and refused
// there before this process opens it. Ordinary files beside them open,
// among them a minute of QuickTime PCM sound as recorders write it.
TEST_F(MediaFileOpenerTest, FilesCostingTheLibraryPastTheProbesBoundAreRefusedAndOrdinaryOnesOpen) {
    img::writeSong(path("song.m4a"), 2);
    img::writeVideo(path("clip.mp4"), 1, 32, 32);
    const auto song = img::readFile(path("song.m4a"));
    const auto clip = img::readFile(path("clip.mp4"));
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"claims.m4a", img::withClaimedSamples(song, 60'000'000)},
        {"claims.mp4", img::withClaimedSamples(clip, 60'000'000)},
        {"edits.m4a", img::editListSong()},
        {"chunks.mov", img::pcmChunksMovie(true)},
        {"chunks-no-handler.mov", img::pcmChunksMovie(false)},
        {"reference.m4a", img::tablesInTrackReference()},
        {"fragments.mp4", img::manyTracksAndFragments()},
        {"packets.caf", img::cafPackets(30'000'000)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        img::writeFile(path(c.name), c.bytes);
        std::string error;
        EXPECT_FALSE(MediaDemuxSession::open(path(c.name), &error));
        EXPECT_EQ(error, platform::MediaProbeAnswer::kOutOfBounds);
        std::filesystem::remove(path(c.name));
    }
    img::writeFile(path("under.m4a"), img::withClaimedSamples(song, 1'000'000));
    img::writeFile(path("minute.mov"), img::pcmMovieBytes(60, false));
    img::writeFile(path("camera.mov"), img::pcmMovieBytes(60, true));
    const struct {
        const char* name;
        unsigned streams;
        double seconds;
    } opened[] = {{"under.m4a", 1, 0}, {"minute.mov", 1, 60}, {"camera.mov", 2, 60}};
    for (const auto& c : opened) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto format = MediaDemuxSession::open(path(c.name), &error);
        ASSERT_TRUE(format) << error;
        EXPECT_EQ(format->tracks().tracks.size(), c.streams);
        if (c.seconds > 0) {
            EXPECT_NEAR(double(format->tracks().durationMicroseconds) / 1e6, c.seconds, 0.5);
        }
    }
    EXPECT_LT(peakMemoryBytes(), 500ull << 20);
}

// A file renamed over the one asked for while it is being opened (here
// when the probe starts, by a stand-in that then runs the real probe): what
// opens is the file that was asked for, read through the one descriptor,
// never the name again.
TEST_F(MediaFileOpenerTest, AFileSwappedInDuringTheOpeningIsNotWhatOpens) {
    img::writeSong(path("song.m4a"), 2);
    img::writeFile(path("other.m4a"), img::tablesInTrackReference());
    const std::string standIn = path("probe.sh");
    writeText("probe.sh", "#!/bin/sh\nmv -f '" + path("other.m4a") + "' '" + path("song.m4a") + "'\nexec '" +
                              quilltest::mediaProbePath() + "'\n");
    ASSERT_EQ(chmod(standIn.c_str(), 0755), 0);
    // No probe is waiting: the next opening starts one.
    platform::MediaProbeClient::forgetAnswers();
    ProbeExecutable probe(standIn);

    std::string error;
    auto format = MediaDemuxSession::open(path("song.m4a"), &error);
    ASSERT_TRUE(format) << error;
    EXPECT_FALSE(std::filesystem::exists(path("other.m4a")));
    EXPECT_NEAR(double(format->tracks().durationMicroseconds) / 1e6, 2, 0.2);
}

// A probe that cannot be started opens nothing and is not remembered. One
// that ends without an answer (here stand-ins that end at once) makes the
// file one that cannot be read, remembered as it is on disk until it
// changes, only where the file's cost ended it (its processor time ran out,
// the library faulted); one ended from outside, or that exits by itself, is
// no verdict on the file: the next opening asks the probe again.
TEST_F(MediaFileOpenerTest, AProbeThatIsMissingOrEndsRefusesTheFileUntilItChangesOnlyWhenTheFileEndedIt) {
    img::writeSong(path("song.m4a"), 2);
    platform::MediaProbeClient::forgetAnswers();
    std::string error;
    {
        ProbeExecutable probe(path("missing-probe"));
        EXPECT_FALSE(MediaDemuxSession::open(path("song.m4a"), &error));
        EXPECT_EQ(error, "The media probe cannot be started.");
    }
    // Each ends once the request has come (a byte of it read from its
    // socket), as a probe the file ends does: one that ended before the
    // request was sent would be no verdict on the file.
    const auto standIn = [&](const std::string& name, const std::string& end) {
        const std::string script = path(name);
        std::ofstream(script) << "#!/bin/sh\nulimit -c 0\nhead -c 1 <&3 >/dev/null\n" << end << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        return script;
    };
    struct Row {
        const char* name;
        const char* end;
        bool ofTheFile;
    };
    const Row rows[] = {
        {"exits", "exit 0", false},
        {"killed", "kill -KILL $$", false},
        {"terminated", "kill -TERM $$", false},
        {"out-of-time", "kill -XCPU $$", true},
        {"aborted", "kill -ABRT $$", true},
        {"faulted", "kill -SEGV $$", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        img::writeSong(path("song.m4a"), 2);
        platform::MediaProbeClient::forgetAnswers();  // and the real probes waiting
        {
            ProbeExecutable probe(standIn(row.name, row.end));
            EXPECT_FALSE(MediaDemuxSession::open(path("song.m4a"), &error));
            EXPECT_EQ(error, row.ofTheFile ? platform::MediaProbeAnswer::kOutOfBounds
                                           : platform::MediaProbeAnswer::kProbeStopped);
        }
        // The real probe again: the file that ended the other is still
        // refused as it was; one that did not end it opens.
        EXPECT_EQ(bool(MediaDemuxSession::open(path("song.m4a"), &error)), !row.ofTheFile) << error;
    }
    // Written anew, the refused file opens.
    img::writeSong(path("song.m4a"), 2);
    EXPECT_TRUE(MediaDemuxSession::open(path("song.m4a"), &error)) << error;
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
    EXPECT_FALSE(MediaDemuxSession::open(path("list.mp4"), &error));
    EXPECT_FALSE(error.empty());
    char events[4096];
    EXPECT_LT(read(watch.get(), events, sizeof events), 0) << "the named file was opened";
    EXPECT_EQ(errno, EAGAIN);
}

}  // namespace
