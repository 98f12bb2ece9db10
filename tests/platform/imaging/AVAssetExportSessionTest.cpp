// Passthrough export of songs and videos into new files: the packets and
// duration kept, the codecs each output type refuses, an output that is
// already there, damaged and missing sources, packets the muxer would hold
// all at once, a library URL and a cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "HostileMedia.h"
#include "ImageFixtures.h"
#include "TestContainer.h"
#include "WrittenMedia.h"
#include "platform/imaging/AVAssetExportSession.h"
#include "platform/imaging/LibavHandles.h"
#include "platform/imaging/MediaInput.h"
#include "platform/imaging/VideoFrameReader.h"
#include "platform/services/PlatformHooks.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"

namespace {

namespace img = quilltest::images;
using platform::AVAssetExportSession;
using platform::AVURLAsset;
using Status = platform::AVAssetExportSessionStatus;

// What an export must keep of a file: the bytes of every audio and video
// packet in order, and the duration.
struct MediaContent {
    // Bytes of the audio and video packets joined in the order they are read, across streams, so a
    // change in how the streams interleave shows up as well as a lost or altered packet.
    std::string payload;
    size_t packets = 0;
    double seconds = 0;
    // Filled from the input format, so this names the demuxer that recognised the file when it was
    // read back.
    std::string muxer;
};

// Reads the file from start to end without decoding. Gives nullopt if it cannot be opened, so
// callers must test the result before using it.
std::optional<MediaContent> contentOf(const std::string& path) {
    auto format = quilltest::images::openWrittenMedia(path);
    if (!format) return std::nullopt;
    const auto& av = *platform::LibavLibrary::get();
    MediaContent content;
    // The container duration is counted in units of AV_TIME_BASE, a million to the second: 2000000
    // becomes 2.0.
    content.seconds = double(format->duration) / AV_TIME_BASE;
    content.muxer = format->iformat->name;
    platform::libav::PacketHandle packet(av.av_packet_alloc());
    // A negative result means end of file or a read error, and both end the loop. A file that
    // breaks off halfway therefore yields a shorter payload rather than nullopt.
    while (av.av_read_frame(format.get(), packet.get()) >= 0) {
        const auto type = format->streams[packet->stream_index]->codecpar->codec_type;
        // Packets of other stream kinds, such as data or subtitles, are passed over and count
        // neither in the payload nor in the total.
        if (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) {
            content.payload.append(reinterpret_cast<const char*>(packet->data), size_t(packet->size));
            ++content.packets;
        }
        // Each packet read holds a reference to its buffer. It is dropped here for skipped packets
        // too, because the next read reuses the same packet and would leak the old data.
        av.av_packet_unref(packet.get());
    }
    return content;
}

class AVAssetExportSessionTest : public quilltest::TestContainer {
protected:
    std::string path(const std::string& name) const { return containerRoot() + "/" + name; }

    // Exports and waits for the completion, which must come on a worker.
    std::shared_ptr<AVAssetExportSession> exported(const std::string& url, const std::string& output,
                                                  const std::string& type) {
        auto session = AVAssetExportSession::exportSessionWithAssetPresetName(AVURLAsset::URLAssetWithURL(url),
                                                                              platform::AVAssetExportPresetPassthrough);
        EXPECT_TRUE(session);
        if (!session) return nullptr;
        session->setOutputURL(output);
        session->setOutputFileType(type);
        // Shared with the handler rather than held on the stack: if the wait below times out, this
        // function returns while the handler may still run later and store into the flag.
        auto done = std::make_shared<std::atomic<bool>>(false);
        const auto caller = std::this_thread::get_id();
        // Captures copies only, so the handler depends on nothing in this stack frame. The thread
        // check runs inside it because that is where the delivering thread can be seen.
        session->exportAsynchronouslyWithCompletionHandler([done, caller] {
            EXPECT_NE(std::this_thread::get_id(), caller);
            done->store(true);
        });
        // Runs the main loop while waiting, for up to 30 seconds. After a timeout the session is
        // still returned, and the caller's status checks then fail as well.
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return done->load(); }, 30.0));
        return session;
    }
};

TEST_F(AVAssetExportSessionTest, PacketsAndDurationAreKept) {
    img::writeSong(path("song.m4a"), 2);
    img::writeSong(path("song.wav"), 2, {.codec = img::SongCodec::pcmWave});
    img::writeSong(path("song.aiff"), 2, {.codec = img::SongCodec::pcmAiff});
    img::writeVideo(path("clip.mp4"), 2, 64, 48);
    // The clip is exported to two types. One demuxer name covers the whole MP4 and QuickTime
    // family, so readsAs tells that family from WAVE and AIFF but not M4A from M4V.
    const struct {
        const char* source;
        const char* type;
        const char* readsAs;  // the demuxer that reads the result
    } cases[] = {
        {"song.m4a", platform::AVFileTypeAppleM4A, "mov,mp4,m4a,3gp,3g2,mj2"},
        {"song.wav", platform::AVFileTypeWAVE, "wav"},
        {"song.aiff", platform::AVFileTypeAIFF, "aiff"},
        {"clip.mp4", platform::AVFileTypeQuickTimeMovie, "mov,mp4,m4a,3gp,3g2,mj2"},
        {"clip.mp4", platform::AVFileTypeAppleM4V, "mov,mp4,m4a,3gp,3g2,mj2"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " as " + c.type);
        // The counter gives each case its own file, out0, out1 and so on, since an export onto an
        // existing file is refused.
        const std::string output = path("out" + std::to_string(n++) + "." + c.type);
        auto session = exported(path(c.source), output, c.type);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->status(), Status::Completed);
        EXPECT_FALSE(session->error());
        EXPECT_EQ(session->progress(), 1.0f);
        const auto source = contentOf(path(c.source));
        const auto result = contentOf(output);
        // Both optionals are dereferenced below, so the test has to stop here if either file could
        // not be read.
        ASSERT_TRUE(source && result);
        EXPECT_EQ(result->muxer, c.readsAs);
        // Without this, two files with no packets at all would compare as equal.
        EXPECT_GT(source->packets, 0u);
        // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the raw media
        // bytes.
        EXPECT_TRUE(result->payload == source->payload) << result->payload.size() << " vs " << source->payload.size();
        // Within one video frame: the writer of the source counts no
        // duration for its last frame, the copy keeps the packet's own.
        EXPECT_NEAR(result->seconds, source->seconds, 0.11);
    }
}

TEST_F(AVAssetExportSessionTest, FailuresLeaveNoOutputAndKeepAFileThatWasThere) {
    img::writeSong(path("song.m4a"), 1);
    // The container already matches the requested type here, so what gets refused is the codec
    // inside it.
    img::writeSong(path("aac-in-wave.wav"), 1, {.container = "wav"});
    img::writeVideo(path("clip.mp4"), 1, 32, 32);
    std::ofstream(path("damaged.m4a")) << "no song in here";
    std::ofstream(path("taken.m4a")) << "kept";
    // The muxer would hold every picture until the second sound packet.
    img::writeInterleavingMovie(path("interleaving.mov"), 200'000);
    // Five refusals for the type asked for, two sources that cannot be opened, an output folder
    // that does not exist, and one source that needs too much held in memory.
    const struct {
        const char* source;
        const char* output;
        const char* type;
        int64_t code;
    } cases[] = {
        {"song.m4a", "a.wav", platform::AVFileTypeWAVE, AVAssetExportSession::kErrorIncompatible},
        {"aac-in-wave.wav", "b.wav", platform::AVFileTypeWAVE, AVAssetExportSession::kErrorIncompatible},
        {"song.m4a", "c.aiff", platform::AVFileTypeAIFF, AVAssetExportSession::kErrorIncompatible},
        {"clip.mp4", "d.m4a", platform::AVFileTypeAppleM4A, AVAssetExportSession::kErrorIncompatible},
        {"song.m4a", "e.mp3", "mp3", AVAssetExportSession::kErrorIncompatible},
        {"damaged.m4a", "f.m4a", platform::AVFileTypeAppleM4A, AVAssetExportSession::kErrorCannotOpen},
        {"missing.m4a", "g.m4a", platform::AVFileTypeAppleM4A, AVAssetExportSession::kErrorCannotOpen},
        {"song.m4a", "no-such-folder/h.m4a", platform::AVFileTypeAppleM4A, AVAssetExportSession::kErrorCannotWrite},
        {"interleaving.mov", "i.mov", platform::AVFileTypeQuickTimeMovie, AVAssetExportSession::kErrorOutOfMemory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.output);
        auto session = exported(path(c.source), path(c.output), c.type);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->status(), Status::Failed);
        ASSERT_TRUE(session->error());
        EXPECT_EQ(session->error()->code, c.code);
        EXPECT_EQ(session->error()->domain, AVAssetExportSession::kErrorDomain);
        // access returns 0 when the path exists, so a nonzero result shows that the failed export
        // left nothing behind.
        EXPECT_NE(access(path(c.output).c_str(), F_OK), 0);
    }
    // Kept out of the table because here the output must still exist afterwards, with its old
    // content.
    auto session = exported(path("song.m4a"), path("taken.m4a"), platform::AVFileTypeAppleM4A);
    EXPECT_EQ(session->status(), Status::Failed);
    EXPECT_EQ(session->error()->code, AVAssetExportSession::kErrorFileAlreadyExists);
    std::string kept;
    std::getline(std::ifstream(path("taken.m4a")), kept);
    EXPECT_EQ(kept, "kept");
}

TEST_F(AVAssetExportSessionTest, LibraryUrlsGoThroughTheResolverAndOnlyPassthroughIsOffered) {
    img::writeSong(path("song.m4a"), 1);
    // The resolver has to be in place before the exports start. It knows one item and answers
    // nullopt for any other URL.
    platform::PlatformHooks::change([&](platform::PlatformHooks& hooks) {
        hooks.assetURLResolver = [&](const std::string& url) -> std::optional<std::string> {
            if (url == "library://item/7") return path("song.m4a");
            return std::nullopt;
        };
    });
    EXPECT_EQ(exported("library://item/7", path("a.m4a"), platform::AVFileTypeAppleM4A)->status(), Status::Completed);
    // An unresolved library URL ends with the same code as a missing file.
    EXPECT_EQ(exported("library://item/8", path("b.m4a"), platform::AVFileTypeAppleM4A)->error()->code,
              AVAssetExportSession::kErrorCannotOpen);
    // An unknown preset or a null asset gives no session at all, instead of one that fails later.
    EXPECT_FALSE(AVAssetExportSession::exportSessionWithAssetPresetName(AVURLAsset::URLAssetWithURL(path("song.m4a")),
                                                                        "AVAssetExportPresetHighestQuality"));
    EXPECT_FALSE(AVAssetExportSession::exportSessionWithAssetPresetName(nullptr, platform::AVAssetExportPresetPassthrough));
}

TEST_F(AVAssetExportSessionTest, ACancelledExportEndsCancelledWithoutItsFile) {
    img::writeSong(path("song.m4a"), 1);
    auto session = AVAssetExportSession::exportSessionWithAssetPresetName(AVURLAsset::URLAssetWithURL(path("song.m4a")),
                                                                          platform::AVAssetExportPresetPassthrough);
    session->setOutputURL(path("out.m4a"));
    session->setOutputFileType(platform::AVFileTypeAppleM4A);
    EXPECT_EQ(session->status(), Status::Unknown);
    // Cancelling before the start makes the outcome certain: a short export might otherwise finish
    // before the cancel arrives. It also shows that the request is remembered until the export
    // begins.
    session->cancelExport();
    std::atomic<int> completions{0};
    session->exportAsynchronouslyWithCompletionHandler([&] { ++completions; });
    session->exportAsynchronouslyWithCompletionHandler([&] { ++completions; });  // a second start does nothing
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return completions.load() > 0; }, 20.0));
    // The first completion has arrived, but a wrongly started second export could still deliver
    // another. Waiting until no worker is live gives it time to show up before the count is
    // checked.
    platform::RunLoop::main().runUntil([] { return platform::WorkerThread::liveCount() == 0; }, 20.0);
    EXPECT_EQ(completions.load(), 1);
    EXPECT_EQ(session->status(), Status::Cancelled);
    EXPECT_NE(access(path("out.m4a").c_str(), F_OK), 0);
}

}  // namespace

// The frame reader, the asset's load and the export take a file's tracks and
// packets from the media probe: this process opens no container itself (the
// outputs are read back by the test only after the count is taken).
TEST_F(AVAssetExportSessionTest, TheFrameTheLoadAndTheExportParseNoContainerHere) {
    img::writeVideo(path("clip.mp4"), 2, 64, 48);
    img::writeSong(path("song.m4a"), 2);
    // Taken after the fixtures are written, so any opening done while making them is not counted.
    const uint64_t before = platform::MediaInput::openings();

    EXPECT_TRUE(platform::VideoFrameReader::copyFrameAtTime(path("clip.mp4"), 1.0, 32, 32));
    auto asset = AVURLAsset::URLAssetWithURL(path("song.m4a"));
    std::atomic<bool> loaded{false};
    asset->loadValuesAsynchronouslyForKeys({"tracks", "playable"}, [&] { loaded = true; });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return loaded.load(); }, 30.0));
    EXPECT_TRUE(asset->playable());
    // The song is two seconds long, and anything from 1.8 to 2.2 passes.
    EXPECT_NEAR(platform::CMTimeGetSeconds(asset->duration()), 2.0, 0.2);
    for (const auto& [source, type] : {std::pair{"song.m4a", platform::AVFileTypeAppleM4A},
                                       std::pair{"clip.mp4", platform::AVFileTypeQuickTimeMovie}}) {
        SCOPED_TRACE(source);
        auto session = exported(path(source), path(std::string("copy.") + type), type);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->status(), Status::Completed);
    }
    // An unchanged counter covers all the steps above together: the frame copy, the asset load and
    // both exports.
    EXPECT_EQ(platform::MediaInput::openings(), before);
}
