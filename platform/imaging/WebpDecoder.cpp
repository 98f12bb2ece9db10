/*
 * Turns WebP data into premultiplied RGBA bitmaps through libwebp. Opening reads the header,
 * refuses sizes Bitmap does not allow and counts the frames; that count then chooses between a
 * still decode and an animation decoder kept between calls. The kept decoder and the index of its
 * next frame move together: reading frames in order costs one step each, while going back starts
 * over from the first.
 */
#include "platform/imaging/WebpDecoder.h"

#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>

#include "platform/imaging/ScaledRaster.h"
#include "platform/services/OwnedHandle.h"

namespace platform {

using WebpAnimDecoderHandle = OwnedHandle<WebPAnimDecoder, WebPAnimDecoderDelete>;

struct WebpDecoder::Animation {
    WebpAnimDecoderHandle decoder;
};

namespace {

// The decoder reads from these bytes without copying them, so they must outlive it: bytes_ is
// declared before animation_ and so is destroyed after it.
WebpAnimDecoderHandle makeAnimationDecoder(const std::vector<uint8_t>& bytes) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return nullptr;
    options.color_mode = MODE_rgbA;  // premultiplied
    options.use_threads = 0;
    WebPData data{bytes.data(), bytes.size()};
    return WebpAnimDecoderHandle(WebPAnimDecoderNew(&data, &options));
}

// A still picture into a bitmap of the size asked for, the library scaling
// each row as it decodes it.
std::shared_ptr<Bitmap> decodeStill(const std::vector<uint8_t>& bytes, int width, int height, int minLongSide) {
    int outWidth = 0, outHeight = 0;
    ScaledRaster::outputSize(width, height, minLongSide, outWidth, outHeight);
    auto out = Bitmap::create(outWidth, outHeight);
    WebPDecoderConfig config;
    if (!out || !WebPInitDecoderConfig(&config)) return nullptr;
    if (outWidth != width || outHeight != height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = outWidth;
        config.options.scaled_height = outHeight;
    }
    config.output.colorspace = MODE_RGBA;
    // The library writes straight into the bitmap, so freeing its buffer below leaves these pixels
    // alone. They arrive with straight alpha, hence the multiplication at the end.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out->data();
    config.output.u.RGBA.stride = static_cast<int>(out->bytesPerRow());
    config.output.u.RGBA.size = out->bytesPerRow() * size_t(outHeight);
    const bool decoded = WebPDecode(bytes.data(), bytes.size(), &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    if (!decoded) return nullptr;
    out->premultiplyAlpha();
    return out;
}

}  // namespace

WebpDecoder::WebpDecoder(ImageBytes bytes, int width, int height, size_t frameCount, bool lossless)
    : bytes_(std::move(bytes)), width_(width), height_(height), frameCount_(frameCount), lossless_(lossless) {}

// Defined here, where Animation is complete, as deleting it through its unique_ptr requires.
WebpDecoder::~WebpDecoder() = default;

bool WebpDecoder::matches(const std::vector<uint8_t>& b) {
    return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WEBP", 4) == 0;
}

std::unique_ptr<ImageDecoder> WebpDecoder::open(ImageBytes bytes) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes->data(), bytes->size(), &features) != VP8_STATUS_OK) return nullptr;
    if (!Bitmap::dimensionsAllowed(uint64_t(features.width), uint64_t(features.height))) return nullptr;
    size_t frames = 1;
    if (features.has_animation) {
        WebPData data{bytes->data(), bytes->size()};
        OwnedHandle<WebPDemuxer, WebPDemuxDelete> demux(WebPDemux(&data));
        if (!demux) return nullptr;
        const uint32_t canvasWidth = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
        const uint32_t canvasHeight = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
        if (!Bitmap::dimensionsAllowed(canvasWidth, canvasHeight)) return nullptr;
        frames = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
        if (frames == 0) return nullptr;
    }
    // A lossless picture is decoded whole inside the library (its
    // transforms need every pixel); a lossy one row by row.
    const bool lossless = features.format != 1;
    return std::make_unique<WebpDecoder>(std::move(bytes), features.width, features.height, frames, lossless);
}

// For 1000 x 800 shrunk to 500 x 400, the output takes 800,000 bytes; a lossy still adds 64,000, a
// lossless one 3,200,000. An animation counts 9,600,000 whatever size is asked for.
uint64_t WebpDecoder::workingBytes(size_t index, int minLongSide) const {
    if (index >= frameCount_) return 0;
    const uint64_t whole = uint64_t(width_) * uint64_t(height_) * 4;
    if (frameCount_ > 1) return whole * 3;  // the canvas, the library's previous one, the copy
    int outWidth = 0, outHeight = 0;
    ScaledRaster::outputSize(width_, height_, minLongSide, outWidth, outHeight);
    const uint64_t out = uint64_t(outWidth) * uint64_t(outHeight) * 4;
    return out + (lossless_ ? whole : uint64_t(width_) * 64);
}

std::optional<ImageFrameInfo> WebpDecoder::frameInfo(size_t index) const {
    if (index >= frameCount_) return std::nullopt;
    ImageFrameInfo info;
    info.pixelWidth = width_;
    info.pixelHeight = height_;
    return info;
}

// Animation frames ignore minLongSide and come out at full canvas size.
std::shared_ptr<Bitmap> WebpDecoder::decodeFrame(size_t index, int minLongSide) {
    if (index >= frameCount_) return nullptr;
    if (frameCount_ == 1) return decodeStill(*bytes_, width_, height_, minLongSide);
    auto out = Bitmap::create(width_, height_);
    if (!out) return nullptr;
    // After frame 5, nextFrame_ is 6: asking for 7 takes two steps, asking for 5 again starts
    // over.
    if (!animation_ || nextFrame_ > index) {
        animation_ = std::make_unique<Animation>();
        animation_->decoder = makeAnimationDecoder(*bytes_);
        nextFrame_ = 0;
        if (!animation_->decoder) {
            animation_.reset();
            return nullptr;
        }
    }
    uint8_t* pixels = nullptr;
    int timestamp = 0;
    // Each frame is composed on those before it, so none can be skipped. At least one step runs,
    // which sets pixels.
    while (nextFrame_ <= index) {
        if (!WebPAnimDecoderGetNext(animation_->decoder.get(), &pixels, &timestamp)) {
            // Dropping the decoder makes the next call start from the first frame.
            animation_.reset();
            return nullptr;
        }
        ++nextFrame_;
    }
    // The canvas belongs to the decoder and changes with its next step, hence the copy. One block
    // suffices only while bitmap rows are exactly width x 4 bytes.
    std::memcpy(out->data(), pixels, out->bytesPerRow() * size_t(height_));
    return out;
}

}  // namespace platform
