#include "platform/imaging/WebpDecoder.h"

#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>

#include "platform/services/OwnedHandle.h"

namespace platform {

using WebpAnimDecoderHandle = OwnedHandle<WebPAnimDecoder, WebPAnimDecoderDelete>;

struct WebpDecoder::Animation {
    WebpAnimDecoderHandle decoder;
};

namespace {

WebpAnimDecoderHandle makeAnimationDecoder(const std::vector<uint8_t>& bytes) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return nullptr;
    options.color_mode = MODE_rgbA;  // premultiplied
    options.use_threads = 0;
    WebPData data{bytes.data(), bytes.size()};
    return WebpAnimDecoderHandle(WebPAnimDecoderNew(&data, &options));
}

}  // namespace

WebpDecoder::WebpDecoder(ImageBytes bytes, int width, int height, size_t frameCount)
    : bytes_(std::move(bytes)), width_(width), height_(height), frameCount_(frameCount) {}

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
    return std::make_unique<WebpDecoder>(std::move(bytes), features.width, features.height, frames);
}

std::optional<ImageFrameInfo> WebpDecoder::frameInfo(size_t index) const {
    if (index >= frameCount_) return std::nullopt;
    ImageFrameInfo info;
    info.pixelWidth = width_;
    info.pixelHeight = height_;
    return info;
}

std::shared_ptr<Bitmap> WebpDecoder::decodeFrame(size_t index, int) {
    if (index >= frameCount_) return nullptr;
    auto out = Bitmap::create(width_, height_);
    if (!out) return nullptr;
    if (frameCount_ == 1) {
        if (!WebPDecodeRGBAInto(bytes_->data(), bytes_->size(), out->data(), out->bytesPerRow() * size_t(height_),
                                static_cast<int>(out->bytesPerRow())))
            return nullptr;
        out->premultiplyAlpha();
        return out;
    }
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
    while (nextFrame_ <= index) {
        if (!WebPAnimDecoderGetNext(animation_->decoder.get(), &pixels, &timestamp)) {
            animation_.reset();
            return nullptr;
        }
        ++nextFrame_;
    }
    std::memcpy(out->data(), pixels, out->bytesPerRow() * size_t(height_));
    return out;
}

}  // namespace platform
