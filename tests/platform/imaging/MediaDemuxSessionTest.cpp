// A file's packets taken from the media probe: a stream hands over what the
// batches do, in the same order; a stream stopped before its end ends the
// probe in the middle of it, so that the session reads nothing more and the
// next session, which may take a probe that waited, reads its file whole.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "HostileMedia.h"
#include "ImageFixtures.h"
#include "TestContainer.h"
#include "platform/imaging/MediaDemuxSession.h"

namespace {

namespace img = quilltest::images;
using platform::MediaDemuxSession;
using platform::MediaPackets;

using Seen = std::tuple<int, int64_t, int64_t, int64_t, int, bool, std::string>;

Seen seen(const MediaPackets::PacketView& p) {
    return {p.stream, p.pts, p.dts, p.duration, p.flags, p.encrypted, std::string(p.data)};
}

MediaPackets::Request everyStream(const MediaDemuxSession& session) {
    MediaPackets::Request request;
    for (size_t i = 0; i < session.tracks().tracks.size(); ++i) request.streams.push_back(int(i));
    return request;
}

class MediaDemuxSessionTest : public quilltest::TestContainer {
protected:
    std::string path(const std::string& name) const { return containerRoot() + "/" + name; }

    // Every packet, batch by batch.
    std::vector<Seen> byBatches(const std::string& file) {
        std::vector<Seen> packets;
        auto session = MediaDemuxSession::open(file);
        EXPECT_TRUE(session);
        if (!session) return packets;
        for (;;) {
            const auto batch = session->read(everyStream(*session));
            EXPECT_TRUE(batch && batch->end != MediaPackets::End::Failed);
            if (!batch) break;
            for (const auto& p : batch->packets)
                packets.push_back(seen({p.stream, p.pts, p.dts, p.duration, p.flags, p.encrypted, p.data}));
            if (batch->end != MediaPackets::End::More) break;
        }
        return packets;
    }
    // The packets of a stream, stopped after `most` of them.
    std::vector<Seen> byStream(MediaDemuxSession& session, size_t most, MediaDemuxSession::StreamEnd* end) {
        std::vector<Seen> packets;
        *end = session.stream(everyStream(session), [&](const MediaPackets::PacketView& p, AVBufferRef*) {
            packets.push_back(seen(p));
            return packets.size() < most;
        });
        return packets;
    }
};

TEST_F(MediaDemuxSessionTest, AStreamHandsOverTheBatchesPacketsAndOneStoppedLeavesNoProbeAmidIt) {
    // Some 3 MB of sound and pictures: several batches, more than the
    // probe has read ahead when the stream is stopped.
    img::writeFile(path("camera.mov"), img::pcmMovieBytes(30, true));
    const auto batches = byBatches(path("camera.mov"));
    ASSERT_GT(batches.size(), 30u);
    MediaDemuxSession::StreamEnd end{};
    {
        auto session = MediaDemuxSession::open(path("camera.mov"));
        ASSERT_TRUE(session);
        EXPECT_EQ(byStream(*session, SIZE_MAX, &end), batches);
        EXPECT_EQ(end, MediaDemuxSession::StreamEnd::EndOfFile);
    }
    {
        auto session = MediaDemuxSession::open(path("camera.mov"));
        ASSERT_TRUE(session);
        const auto first = byStream(*session, 1, &end);
        EXPECT_EQ(end, MediaDemuxSession::StreamEnd::Stopped);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first.front(), batches.front());
        EXPECT_FALSE(session->read(everyStream(*session)));
        EXPECT_EQ(byStream(*session, SIZE_MAX, &end).size(), 0u);
        EXPECT_EQ(end, MediaDemuxSession::StreamEnd::Failed);
    }
    // The next file, as a stream and as batches.
    img::writeVideo(path("clip.mp4"), 2, 64, 48);
    const auto clip = byBatches(path("clip.mp4"));
    ASSERT_FALSE(clip.empty());
    auto session = MediaDemuxSession::open(path("clip.mp4"));
    ASSERT_TRUE(session);
    EXPECT_EQ(byStream(*session, SIZE_MAX, &end), clip);
    EXPECT_EQ(end, MediaDemuxSession::StreamEnd::EndOfFile);
}

}  // namespace
