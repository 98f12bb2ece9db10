#include "platform/imaging/VideoFrameReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/FrameBufferLease.h"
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
// Frames decoded past the first (the key frame the reading starts from)
// before the last one is taken, whatever time was asked for: a picture near
// the time, without decoding on towards a time the frames may never reach.
constexpr int kFramesPastKeyFrame = 8;
// Packets sent after a frame without the next one coming: far more than a
// decoder holds back to put its frames in order, or than damaged ones.
constexpr size_t kPacketsPastFrame = 64;

// What a decoded picture of 8 bits a component, its colour halved both ways
// as videos have it, takes a pixel, with its rows aligned and the tables a
// decoder keeps beside it (FrameBufferLease counts half as much again): the
// room a reading waits for is that of two such pictures, the one decoded and
// the one it refers to; the decoder's pictures are counted as they come.
constexpr uint64_t kPictureBytesPerPixel = 3;

// A side of a picture decoded at a reduction (each step halves it, rounding up).
int reduced(int side, int reduction) { return static_cast<int>((int64_t(side) + (int64_t(1) << reduction) - 1) >> reduction); }

// Stored pixels fitted so that, shown upright, they fit maxWidth x maxHeight
// (0: no limit); never enlarged.
struct Fit {
    int width = 0, height = 0;
};
Fit fitted(int width, int height, bool sideways, int maxWidth, int maxHeight) {
    const double shownW = sideways ? height : width;
    const double shownH = sideways ? width : height;
    double factor = 1.0;
    if (maxWidth > 0) factor = std::min(factor, maxWidth / shownW);
    if (maxHeight > 0) factor = std::min(factor, maxHeight / shownH);
    return {std::max(1, static_cast<int>(std::lround(width * factor))),
            std::max(1, static_cast<int>(std::lround(height * factor)))};
}

// The largest reduction the decoder offers that still decodes the picture at
// least as large as it is wanted.
int reductionFor(const AVCodec& decoder, int width, int height, Fit wanted) {
    int reduction = 0;
    while (reduction < decoder.max_lowres && reduced(width, reduction + 1) >= wanted.width &&
           reduced(height, reduction + 1) >= wanted.height)
        ++reduction;
    return reduction;
}

// A JPEG written progressively: its decoder keeps the coefficients of the
// whole picture until the last scan, whatever reduction it decodes at (128
// bytes a block of 8 x 8 of each of up to four components: 8 bytes a pixel).
// A start-of-frame marker of a progressive kind anywhere in the packet counts.
constexpr uint64_t kJpegCoefficientBytes = 8;
bool progressiveJpeg(const std::string& data) {
    for (size_t at = data.find('\xFF'); at != std::string::npos && at + 1 < data.size(); at = data.find('\xFF', at + 1)) {
        const auto marker = static_cast<unsigned char>(data[at + 1]);
        if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE) return true;
    }
    return false;
}

// Shrinks each decoded frame at once into a picture of the size it is wanted
// at, so that no frame is kept at the size it decoded at.
class FrameShrinker {
public:
    FrameShrinker(const LibavLibrary& av, int reduction, int fullWidth, int fullHeight, bool sideways, int maxWidth,
                  int maxHeight)
        : av_(av), reduction_(reduction), fullWidth_(fullWidth), fullHeight_(fullHeight), sideways_(sideways),
          maxWidth_(maxWidth), maxHeight_(maxHeight) {}

    std::shared_ptr<Bitmap> shrink(const AVFrame& frame) {
        // The frame's size undecoded, as far as the reported size allows.
        const int width = static_cast<int>(std::min<int64_t>(int64_t(frame.width) << reduction_, fullWidth_));
        const int height = static_cast<int>(std::min<int64_t>(int64_t(frame.height) << reduction_, fullHeight_));
        const Fit out = fitted(width, height, sideways_, maxWidth_, maxHeight_);
        if (!scaler_ || frame.width != fromWidth_ || frame.height != fromHeight_ || frame.format != fromFormat_ ||
            out.width != out_.width || out.height != out_.height) {
            scaler_ = ScaleHandle(av_.sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                                     out.width, out.height, AV_PIX_FMT_RGBA, SWS_AREA, nullptr, nullptr,
                                                     nullptr));
            fromWidth_ = frame.width;
            fromHeight_ = frame.height;
            fromFormat_ = frame.format;
            out_ = out;
        }
        if (!scaler_) return nullptr;
        auto stored = Bitmap::create(out.width, out.height);
        if (!stored) return nullptr;
        // The library may write a row in blocks of 16 pixels past its end (a
        // frame converted at its own size, 40 pixels wide, wrote 48): rows of
        // no whole number of blocks are scaled into rows padded to them, with
        // a row to spare, and copied out of them.
        const bool padded = !wholeBlocks(out.width);
        const size_t stride = padded ? paddedRowBytes(out.width) : stored->bytesPerRow();
        if (padded) scratch_.assign(stride * (size_t(out.height) + 1), 0);
        uint8_t* planes[4] = {padded ? scratch_.data() : stored->data(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(stride), 0, 0, 0};
        if (av_.sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) != out.height)
            return nullptr;
        for (int y = 0; padded && y < out.height; ++y)
            std::memcpy(stored->row(y), scratch_.data() + stride * size_t(y), stored->bytesPerRow());
        return stored;
    }

    // Blocks of 32 pixels: twice the largest the library writes at once.
    static bool wholeBlocks(int width) { return width % 32 == 0; }
    static size_t paddedRowBytes(int width) { return (size_t(width) + 31) / 32 * 32 * 4; }

private:
    const LibavLibrary& av_;
    const int reduction_, fullWidth_, fullHeight_;
    const bool sideways_;
    const int maxWidth_, maxHeight_;
    ScaleHandle scaler_;
    int fromWidth_ = 0, fromHeight_ = 0, fromFormat_ = -1;
    Fit out_;
    std::vector<uint8_t> scratch_;
};

// Where and how far a reading goes: the stream, the time wanted (in stream
// time), whether it is reached by a seek, and the largest frame and packet
// the stream may have.
struct Reading {
    int stream = -1;
    int64_t target = 0;
    bool seek = false;
    int maxFrameWidth = 0, maxFrameHeight = 0;
    uint64_t maxPacket = 0;
    // For a JPEG stream, the room its decoder's coefficients take for the
    // largest picture it allows; 0 for other codecs.
    uint64_t jpegCoefficients = 0;
    FrameBufferLease* lease = nullptr;
};

// Decodes the stream's packets, as the probe hands them over from the key
// frame before the target on, until the first frame at or after the target,
// or the frame kFramesPastKeyFrame past the first, each shrunk as it comes;
// the last one made when the stream ends or its decoder fails first. Packets
// and frames larger than the reported picture are refused. Null when no
// frame came, or when the decode is cancelled (the screen that wanted the
// picture went away, or the application ends).
std::shared_ptr<Bitmap> frameAt(const LibavLibrary& av, MediaDemuxSession& session, AVCodecContext* codec,
                                const Reading& reading, FrameShrinker& shrinker) {
    FrameHandle frame(av.av_frame_alloc());
    if (!frame) return nullptr;
    std::shared_ptr<Bitmap> kept;
    int frames = 0;
    MediaPackets::Request request;
    request.streams = {reading.stream};
    // A time at the stream's start is read from there, without a seek.
    request.seek = reading.seek;
    request.seekStream = reading.stream;
    request.seekTimestamp = reading.target;
    std::optional<MediaPackets> batch;
    size_t next = 0;
    size_t sent = 0;
    bool draining = false;
    bool coefficientsHeld = false;
    for (;;) {
        if (DecodeBudget::cancelled()) return nullptr;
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
                if (++sent > (kept ? kPacketsPastFrame : kPacketsWithoutFrame)) return kept;
                const MediaPackets::Packet& given = batch->packets[next++];
                if (given.data.size() > reading.maxPacket) return nullptr;
                // The first progressive JPEG takes room for the coefficients
                // its decoder then keeps; one that finds none is skipped as a
                // damaged packet is.
                if (reading.jpegCoefficients && !coefficientsHeld && progressiveJpeg(given.data)) {
                    if (!reading.lease->reserve(reading.jpegCoefficients)) continue;
                    coefficientsHeld = true;
                }
                PacketHandle packet = MediaDemuxSession::packetOf(av, given);
                if (!packet) return nullptr;
                // A damaged packet is skipped; the next one may decode.
                if (av.avcodec_send_packet(codec, packet.get()) < 0) continue;
            }
        }
        for (;;) {
            const int got = av.avcodec_receive_frame(codec, frame.get());
            if (got == AVERROR(EAGAIN)) break;
            if (got < 0) return kept;  // end of stream or a decoder failure
            if (frame->width <= 0 || frame->height <= 0 || frame->width > reading.maxFrameWidth ||
                frame->height > reading.maxFrameHeight)
                return nullptr;
            const int64_t pts = frame->best_effort_timestamp;
            auto shrunk = shrinker.shrink(*frame);
            av.av_frame_unref(frame.get());
            if (!shrunk) return nullptr;
            kept = std::move(shrunk);
            sent = 0;
            if (pts == AV_NOPTS_VALUE || pts >= reading.target || ++frames > kFramesPastKeyFrame) return kept;
        }
    }
}

}  // namespace

std::shared_ptr<Bitmap> VideoFrameReader::copyFrameAtTime(const std::string& path, double seconds, int maxWidth,
                                                          int maxHeight) {
    auto session = MediaDemuxSession::open(path);
    if (!session || DecodeBudget::cancelled()) return nullptr;
    const LibavLibrary& av = *LibavLibrary::get();
    const int streamIndex = session->tracks().bestDecodableVideo;
    if (streamIndex < 0) return nullptr;
    const MediaTracks::Track& track = session->tracks().tracks[size_t(streamIndex)];
    const AVCodec* decoder = av.avcodec_find_decoder(static_cast<AVCodecID>(track.codecId));
    if (!decoder || !track.timeBaseValid() || track.width <= 0 || track.height <= 0 ||
        !Bitmap::dimensionsAllowed(uint64_t(track.width), uint64_t(track.height)))
        return nullptr;
    const int orientation = streamOrientation(track.rotation);
    const bool sideways = orientationIsSideways(orientation);
    // Decoded as small as the decoder can while still at least the size
    // wanted; the room for the decoder's first pictures and the small one
    // made of them (scaled, into padded rows where needed, and turned
    // upright) is waited for before anything is allocated.
    const Fit wanted = fitted(track.width, track.height, sideways, maxWidth, maxHeight);
    const int reduction = reductionFor(*decoder, track.width, track.height, wanted);
    Reading reading;
    reading.stream = streamIndex;
    reading.maxFrameWidth = reduced(track.width, reduction);
    reading.maxFrameHeight = reduced(track.height, reduction);
    reading.maxPacket = largestPacket(track.width, track.height);
    const uint64_t picture = (uint64_t(reading.maxFrameWidth) + 64) * (uint64_t(reading.maxFrameHeight) + 64) *
                             kPictureBytesPerPixel;
    const uint64_t shown = uint64_t(wanted.width) * uint64_t(wanted.height) * 4;
    const uint64_t padded = FrameShrinker::wholeBlocks(wanted.width)
                                ? 0
                                : FrameShrinker::paddedRowBytes(wanted.width) * (uint64_t(wanted.height) + 1);
    const uint64_t expected = 2 * picture + shown * (orientation == UIImageOrientationUp ? 1 : 2) + padded;
    auto lease = FrameBufferLease::acquire(expected);
    if (!lease) return nullptr;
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
    codec->lowres = reduction;
    lease->install(codec.get());
    reading.lease = lease.get();
    if (decoder->id == AV_CODEC_ID_MJPEG) reading.jpegCoefficients = uint64_t(codec->max_pixels) * kJpegCoefficientBytes;
    if (av.avcodec_open2(codec.get(), decoder, nullptr) < 0) return nullptr;

    reading.target = av.av_rescale_q(static_cast<int64_t>(std::llround(seconds * AV_TIME_BASE)), AV_TIME_BASE_Q,
                                     track.timeBase());
    if (track.startTime != AV_NOPTS_VALUE) reading.target += track.startTime;
    reading.seek = seconds > 0;

    FrameShrinker shrinker(av, reduction, track.width, track.height, sideways, maxWidth, maxHeight);
    auto stored = frameAt(av, *session, codec.get(), reading, shrinker);
    if (!stored || orientation == UIImageOrientationUp) return stored;
    return drawUpright(*stored, orientation, sideways ? stored->height() : stored->width(),
                       sideways ? stored->width() : stored->height());
}

}  // namespace platform
