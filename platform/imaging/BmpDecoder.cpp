#include "platform/imaging/BmpDecoder.h"

#include <cstdlib>
#include <cstring>

#include "platform/imaging/LibavHandles.h"
#include "platform/imaging/ScaledRaster.h"

namespace platform {
namespace {

using libav::CodecHandle;
using libav::FrameHandle;
using libav::PacketHandle;
using libav::ScaleHandle;

constexpr size_t kFileHeaderSize = 14;

uint32_t readLE16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t readLE32(const uint8_t* p) { return readLE16(p) | readLE16(p + 2) << 16; }

// Width and height as the header announces them; absent for a header that
// is too short or of no known size.
std::optional<std::pair<uint64_t, uint64_t>> announcedSize(const std::vector<uint8_t>& b) {
    if (b.size() < kFileHeaderSize + 4) return std::nullopt;
    const uint32_t headerSize = readLE32(b.data() + kFileHeaderSize);
    const uint8_t* h = b.data() + kFileHeaderSize;
    if (headerSize == 12) {  // the oldest header: 16-bit sizes
        if (b.size() < kFileHeaderSize + 12) return std::nullopt;
        return std::pair<uint64_t, uint64_t>{readLE16(h + 4), readLE16(h + 6)};
    }
    if (headerSize < 40 || b.size() < kFileHeaderSize + 40) return std::nullopt;
    // Signed: a negative height stores the rows top-down.
    const int64_t width = static_cast<int32_t>(readLE32(h + 4));
    const int64_t height = static_cast<int32_t>(readLE32(h + 8));
    if (width <= 0 || height == 0) return std::nullopt;
    return std::pair<uint64_t, uint64_t>{uint64_t(width), uint64_t(std::llabs(height))};
}

}  // namespace

bool BmpDecoder::matches(const std::vector<uint8_t>& b) { return b.size() >= 2 && b[0] == 'B' && b[1] == 'M'; }

std::unique_ptr<ImageDecoder> BmpDecoder::open(ImageBytes bytes) {
    auto size = announcedSize(*bytes);
    if (!size || !Bitmap::dimensionsAllowed(size->first, size->second)) return nullptr;
    ImageFrameInfo info;
    info.pixelWidth = static_cast<int>(size->first);
    info.pixelHeight = static_cast<int>(size->second);
    return std::make_unique<BmpDecoder>(std::move(bytes), info);
}

uint64_t BmpDecoder::workingBytes(size_t index, int minLongSide) const {
    const auto info = frameInfo(index);
    if (!info) return 0;
    int outWidth = 0, outHeight = 0;
    ScaledRaster::outputSize(info->pixelWidth, info->pixelHeight, minLongSide, outWidth, outHeight);
    // The library's decoded frame (up to four bytes a pixel) and the output.
    return uint64_t(info->pixelWidth) * uint64_t(info->pixelHeight) * 4 +
           uint64_t(outWidth) * uint64_t(outHeight) * 4;
}

std::shared_ptr<Bitmap> BmpDecoder::decodeFrame(size_t index, int minLongSide) {
    if (index != 0) return nullptr;
    const LibavLibrary* library = LibavLibrary::get();
    if (!library) return nullptr;
    const LibavLibrary& av = *library;
    const auto info = frameInfo(0);
    const AVCodec* decoder = av.avcodec_find_decoder(AV_CODEC_ID_BMP);
    if (!decoder || !info) return nullptr;
    CodecHandle codec(av.avcodec_alloc_context3(decoder));
    if (!codec) return nullptr;
    codec->thread_count = 1;
    if (av.avcodec_open2(codec.get(), decoder, nullptr) < 0) return nullptr;

    // The decoder reads the whole file, headers included, from one packet
    // (with the padding libavcodec asks for after it).
    PacketHandle packet(av.av_packet_alloc());
    FrameHandle frame(av.av_frame_alloc());
    if (!packet || !frame || bytes().size() > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return nullptr;
    if (av.av_new_packet(packet.get(), static_cast<int>(bytes().size())) < 0) return nullptr;
    std::memcpy(packet->data, bytes().data(), bytes().size());
    if (av.avcodec_send_packet(codec.get(), packet.get()) < 0) return nullptr;
    if (av.avcodec_receive_frame(codec.get(), frame.get()) < 0) return nullptr;
    // The frame must be the picture the header announced and was checked for.
    if (frame->width != info->pixelWidth || frame->height != info->pixelHeight) return nullptr;

    // Shrunk on the way out when a smaller picture is asked for.
    int outWidth = 0, outHeight = 0;
    ScaledRaster::outputSize(frame->width, frame->height, minLongSide, outWidth, outHeight);
    auto out = Bitmap::create(outWidth, outHeight);
    if (!out) return nullptr;
    const bool same = outWidth == frame->width && outHeight == frame->height;
    ScaleHandle scaler(av.sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                      outWidth, outHeight, AV_PIX_FMT_RGBA, same ? SWS_POINT : SWS_AREA, nullptr,
                                      nullptr, nullptr));
    if (!scaler) return nullptr;
    uint8_t* planes[4] = {out->data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(out->bytesPerRow()), 0, 0, 0};
    if (av.sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) != outHeight)
        return nullptr;
    out->premultiplyAlpha();
    return out;
}

}  // namespace platform
