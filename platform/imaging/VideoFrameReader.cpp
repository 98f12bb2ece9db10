#include "platform/imaging/VideoFrameReader.h"

#include <algorithm>
#include <cmath>

#include "platform/imaging/ImageOrientation.h"
#include "platform/imaging/ImageSource.h"
#include "platform/imaging/LibavHandles.h"
#include "platform/imaging/MediaFileOpener.h"

namespace platform {
namespace {

using libav::CodecHandle;
using libav::FormatHandle;
using libav::FrameHandle;
using libav::PacketHandle;
using libav::ScaleHandle;

// The orientation that turns a frame of the stream upright, from its
// display matrix (quarter turns only).
int streamOrientation(const LibavLibrary& av, const AVStream* stream) {
    size_t size = 0;
    const uint8_t* matrix = av.av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t)) return UIImageOrientationUp;
    const double degrees = av.av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(degrees)) return UIImageOrientationUp;
    // The matrix turns counter-clockwise by `degrees`; showing the frame
    // upright takes that turn.
    const int quarter = ((static_cast<int>(std::lround(degrees / 90.0)) % 4) + 4) % 4;
    switch (quarter) {
        case 1: return UIImageOrientationLeft;   // shown a quarter turn counter-clockwise
        case 2: return UIImageOrientationDown;
        case 3: return UIImageOrientationRight;  // shown a quarter turn clockwise
        default: return UIImageOrientationUp;
    }
}

// Decodes until the first frame at or after `target` (in stream time); the
// last frame seen when the stream ends first.
FrameHandle frameAt(const LibavLibrary& av, AVFormatContext* format, AVCodecContext* codec, int streamIndex, int64_t target) {
    PacketHandle packet(av.av_packet_alloc());
    FrameHandle frame(av.av_frame_alloc());
    FrameHandle kept(av.av_frame_alloc());
    if (!packet || !frame || !kept) return nullptr;
    bool haveKept = false;
    bool draining = false;
    for (;;) {
        if (!draining) {
            const int read = av.av_read_frame(format, packet.get());
            if (read < 0) {
                draining = true;
                av.avcodec_send_packet(codec, nullptr);
            } else {
                const bool ours = packet->stream_index == streamIndex;
                if (ours && av.avcodec_send_packet(codec, packet.get()) < 0) {
                    av.av_packet_unref(packet.get());
                    continue;  // a damaged packet; the next one may decode
                }
                av.av_packet_unref(packet.get());
                if (!ours) continue;
            }
        }
        for (;;) {
            const int got = av.avcodec_receive_frame(codec, frame.get());
            if (got == AVERROR(EAGAIN)) break;
            if (got < 0) return haveKept ? std::move(kept) : nullptr;  // end of stream or a decoder failure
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
    FormatHandle format = MediaFileOpener::open(path);
    if (!format) return nullptr;
    const LibavLibrary& av = *LibavLibrary::get();
    const AVCodec* decoder = nullptr;
    const int streamIndex = av.av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || !decoder) return nullptr;
    AVStream* stream = format->streams[streamIndex];
    CodecHandle codec(av.avcodec_alloc_context3(decoder));
    if (!codec || av.avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) return nullptr;
    codec->thread_count = 1;
    if (!Bitmap::dimensionsAllowed(uint64_t(std::max(codec->width, 0)), uint64_t(std::max(codec->height, 0))))
        return nullptr;
    if (av.avcodec_open2(codec.get(), decoder, nullptr) < 0) return nullptr;

    const AVRational base = stream->time_base;
    if (base.num <= 0 || base.den <= 0) return nullptr;
    int64_t target = av.av_rescale_q(static_cast<int64_t>(std::llround(seconds * AV_TIME_BASE)), AV_TIME_BASE_Q, base);
    if (stream->start_time != AV_NOPTS_VALUE) target += stream->start_time;
    if (av.av_seek_frame(format.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD) >= 0)
        av.avcodec_flush_buffers(codec.get());

    FrameHandle frame = frameAt(av, format.get(), codec.get(), streamIndex, target);
    if (!frame || frame->width <= 0 || frame->height <= 0 ||
        !Bitmap::dimensionsAllowed(uint64_t(frame->width), uint64_t(frame->height)))
        return nullptr;

    // Shrink first (in stored orientation), then turn upright.
    const int orientation = streamOrientation(av, stream);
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
