// A video decoder's pictures counted against the decode budget through the
// lease: while held, past the room leased, and refused when there is none.
#include <gtest/gtest.h>

#include <cstring>

#include "ImageFixtures.h"
#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/FrameBufferLease.h"
#include "platform/imaging/LibavHandles.h"

namespace {

namespace img = quilltest::images;
using platform::DecodeBudget;
using platform::FrameBufferLease;
using platform::LibavLibrary;

// A JPEG decoded through a decoder that takes its pictures from the lease;
// the frame when one came.
platform::libav::FrameHandle decodeThrough(FrameBufferLease& lease, const std::vector<uint8_t>& jpeg,
                                           platform::libav::CodecHandle& codec) {
    const LibavLibrary& av = *LibavLibrary::get();
    const AVCodec* decoder = av.avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    codec = platform::libav::CodecHandle(av.avcodec_alloc_context3(decoder));
    codec->thread_count = 1;
    lease.install(codec.get());
    if (av.avcodec_open2(codec.get(), decoder, nullptr) < 0) return nullptr;
    platform::libav::PacketHandle packet(av.av_packet_alloc());
    if (av.av_new_packet(packet.get(), int(jpeg.size())) < 0) return nullptr;
    std::memcpy(packet->data, jpeg.data(), jpeg.size());
    platform::libav::FrameHandle frame(av.av_frame_alloc());
    if (av.avcodec_send_packet(codec.get(), packet.get()) < 0 || av.avcodec_receive_frame(codec.get(), frame.get()) < 0)
        return nullptr;
    return frame;
}

TEST(FrameBufferLease, TheDecodersPicturesCountPastTheRoomLeasedAndAreRefusedWithoutRoom) {
    ASSERT_TRUE(LibavLibrary::get());
    // 1024 x 1024 with its colour halved both ways: 1.5 MB of pixels.
    const auto jpeg = img::flatJpegBytes(1024, 1024, img::kRed);
    constexpr uint64_t kPixelBytes = 1024 * 1024 * 3 / 2;
    constexpr uint64_t kLeased = 4096;
    struct Case {
        const char* name;
        uint64_t heldByOthers;
        bool decodes;
    };
    const Case cases[] = {
        {"room beside others", DecodeBudget::kBudgetBytes / 2, true},
        {"no room beside others", DecodeBudget::kBudgetBytes - kLeased, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto others = DecodeBudget::acquire(c.heldByOthers);
        ASSERT_TRUE(others);
        auto lease = FrameBufferLease::acquire(kLeased);
        ASSERT_TRUE(lease);
        {
            platform::libav::CodecHandle codec;
            auto frame = decodeThrough(*lease, jpeg, codec);
            EXPECT_EQ(bool(frame), c.decodes);
            if (frame) {
                // The picture and half as much again for its tables, grown
                // into without waiting.
                EXPECT_GE(lease->picturesBytes(), kPixelBytes * 3 / 2);
                EXPECT_GE(lease->heldBytes(), lease->picturesBytes());
            } else {
                EXPECT_EQ(lease->picturesBytes(), 0u);
                EXPECT_EQ(lease->heldBytes(), kLeased);
            }
            EXPECT_EQ(DecodeBudget::inUse(), c.heldByOthers + lease->heldBytes());
        }
        // The decoder and its frame gone, nothing is counted as held by them;
        // the room stays leased until the lease ends.
        EXPECT_EQ(lease->picturesBytes(), 0u);
        lease.reset();
        others.reset();
        EXPECT_EQ(DecodeBudget::inUse(), 0u);
    }
}

}  // namespace
