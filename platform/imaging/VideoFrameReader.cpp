#include "platform/imaging/VideoFrameReader.h"

#include <algorithm>
#include <cmath>

#include "platform/imaging/ImageOrientation.h"
#include "platform/imaging/ImageSource.h"
#include "platform/imaging/LibavHandles.h"
#include "platform/imaging/MediaDemuxSession.h"

namespace platform {
namespace {

using libav::CodecHandle;
using libav::FrameHandle;
using libav::PacketHandle;
using libav::ScaleHandle;

// The orientation that turns a frame of the stream upright, from its
// display matrix's turn (quarter turns only).
int streamOrientation(const std::optional<double>& rotation) {
    if (!rotation) return UIImageOrientationUp;
    // The matrix turns counter-clockwise by the degrees; showing the frame
    // upright takes that turn.
    const int quarter = ((static_cast<int>(std::lround(*rotation / 90.0)) % 4) + 4) % 4;
    switch (quarter) {
        case 1: return UIImageOrientationLeft;   // shown a quarter turn counter-clockwise
        case 2: return UIImageOrientationDown;
        case 3: return UIImageOrientationRight;  // shown a quarter turn clockwise
        default: return UIImageOrientationUp;
    }
}

// A packet larger than a whole uncompressed picture of the reported size
// (with room for headers) is no packet of that picture.
uint64_t largestPacket(int width, int height) { return uint64_t(width) * uint64_t(height) * 4 + (1u << 20); }

// Packets read from the key frame before the time without a frame decoded,
// after which the video counts as one without a frame there: far more than
// the longest run between key frames of a camera's or encoder's video.
constexpr size_t kPacketsWithoutFrame = 8192;

// Decodes the stream's packets, as the probe hands them over from the key
// frame before `target` on, until the first frame at or after `target` (in
// stream time); the last frame seen when the stream ends first. Packets and
// frames larger than the reported picture are refused.
FrameHandle frameAt(const LibavLibrary& av, MediaDemuxSession& session, AVCodecContext* codec, int streamIndex,
                    int64_t target, bool seek, int width, int height) {
    FrameHandle frame(av.av_frame_alloc());
    FrameHandle kept(av.av_frame_alloc());
    if (!frame || !kept) return nullptr;
    bool haveKept = false;
    MediaPackets::Request request;
    request.streams = {streamIndex};
    // A time at the stream's start is read from there, without a seek.
    request.seek = seek;
    request.seekStream = streamIndex;
    request.seekTimestamp = target;
    std::optional<MediaPackets> batch;
    size_t next = 0;
    size_t sent = 0;
    bool draining = false;
    for (;;) {
        if (!draining) {
            if (!batch || next == batch->packets.size()) {
                if (batch && batch->end != MediaPackets::End::More) {
                    draining = true;
                } else {
                    batch = session.read(request);
                    request.seek = false;
                    next = 0;
                    if (!batch) return nullptr;
                    continue;
                }
            }
            if (draining) {
                av.avcodec_send_packet(codec, nullptr);
            } else {
                if (++sent > kPacketsWithoutFrame && !haveKept) return nullptr;
                const MediaPackets::Packet& given = batch->packets[next++];
                if (given.data.size() > largestPacket(width, height)) return nullptr;
                PacketHandle packet = MediaDemuxSession::packetOf(av, given);
                if (!packet) return nullptr;
                // A damaged packet is skipped; the next one may decode.
                if (av.avcodec_send_packet(codec, packet.get()) < 0) continue;
            }
        }
        for (;;) {
            const int got = av.avcodec_receive_frame(codec, frame.get());
            if (got == AVERROR(EAGAIN)) break;
            if (got < 0) return haveKept ? std::move(kept) : nullptr;  // end of stream or a decoder failure
            if (frame->width > width || frame->height > height) return nullptr;
            const int64_t pts = frame->best_effort_timestamp;
            av.av_frame_unref(kept.get());
            av.av_frame_move_ref(kept.get(), frame.get());
            haveKept = true;
            if (pts == AV_NOPTS_VALUE || pts >= target) return kept;
        }
    }
}

}  // namespace

std::shared_ptr<Bitmap> VideoFrameReader::copyFrameAtTime(const std::string& path, double seconds, int maxWidth,
                                                          int maxHeight) {
    auto session = MediaDemuxSession::open(path);
    if (!session) return nullptr;
    const LibavLibrary& av = *LibavLibrary::get();
    const int streamIndex = session->tracks().bestDecodableVideo;
    if (streamIndex < 0) return nullptr;
    const MediaTracks::Track& track = session->tracks().tracks[size_t(streamIndex)];
    const AVCodec* decoder = av.avcodec_find_decoder(static_cast<AVCodecID>(track.codecId));
    if (!decoder || !track.timeBaseValid() || track.width <= 0 || track.height <= 0 ||
        !Bitmap::dimensionsAllowed(uint64_t(track.width), uint64_t(track.height)))
        return nullptr;
    // The decoder is set up from the probe's parameters and bounded by the
    // picture size it reported.
    libav::ParametersHandle parameters(av.avcodec_parameters_alloc());
    CodecHandle codec(av.avcodec_alloc_context3(decoder));
    if (!parameters || !codec || !track.fillParameters(av, parameters.get()) ||
        av.avcodec_parameters_to_context(codec.get(), parameters.get()) < 0)
        return nullptr;
    codec->thread_count = 1;
    // The library checks its pictures and scratch buffers (rows aligned, a
    // few rows of blocks) against this; what the reported size needs fits.
    codec->max_pixels = std::max<int64_t>((int64_t(track.width) + 64) * (int64_t(track.height) + 64) * 4, 1 << 20);
    codec->pkt_timebase = track.timeBase();
    if (av.avcodec_open2(codec.get(), decoder, nullptr) < 0) return nullptr;

    int64_t target = av.av_rescale_q(static_cast<int64_t>(std::llround(seconds * AV_TIME_BASE)), AV_TIME_BASE_Q,
                                     track.timeBase());
    if (track.startTime != AV_NOPTS_VALUE) target += track.startTime;

    FrameHandle frame = frameAt(av, *session, codec.get(), streamIndex, target, seconds > 0, track.width, track.height);
    if (!frame || frame->width <= 0 || frame->height <= 0 ||
        !Bitmap::dimensionsAllowed(uint64_t(frame->width), uint64_t(frame->height)))
        return nullptr;

    // Shrink first (in stored orientation), then turn upright.
    const int orientation = streamOrientation(track.rotation);
    const bool sideways = orientationIsSideways(orientation);
    const double shownW = sideways ? frame->height : frame->width;
    const double shownH = sideways ? frame->width : frame->height;
    double factor = 1.0;
    if (maxWidth > 0) factor = std::min(factor, maxWidth / shownW);
    if (maxHeight > 0) factor = std::min(factor, maxHeight / shownH);
    const int storedW = std::max(1, static_cast<int>(std::lround(frame->width * factor)));
    const int storedH = std::max(1, static_cast<int>(std::lround(frame->height * factor)));
    auto stored = Bitmap::create(storedW, storedH);
    if (!stored) return nullptr;
    ScaleHandle scaler(av.sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), storedW,
                                      storedH, AV_PIX_FMT_RGBA, SWS_AREA, nullptr, nullptr, nullptr));
    if (!scaler) return nullptr;
    uint8_t* planes[4] = {stored->data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(stored->bytesPerRow()), 0, 0, 0};
    if (av.sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) != storedH)
        return nullptr;
    if (orientation == UIImageOrientationUp) return stored;
    return drawUpright(*stored, orientation, sideways ? storedH : storedW, sideways ? storedW : storedH);
}

}  // namespace platform
