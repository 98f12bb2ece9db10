/*
 * Reads HEIF pictures through libheif, keeping no library state between calls. Opening a picture
 * parses its headers, notes the size and drops the context; decoding parses the same bytes again
 * through the same helper. The decoded RGBA rows then pass one by one through a ScaledRaster,
 * which produces the bitmap at its output size.
 */
#include "platform/imaging/HeifDecoder.h"

#include <cstring>
#include <mutex>

#include <libheif/heif.h>

#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/ScaledRaster.h"
#include "platform/services/OwnedHandle.h"

namespace platform {
namespace {

using HeifContext = OwnedHandle<heif_context, heif_context_free>;
using HeifHandle = OwnedHandle<heif_image_handle, heif_image_handle_release>;
using HeifImage = OwnedHandle<heif_image, heif_image_release>;

// The primary picture's handle, with its context, once its size is known to
// be allowed.
struct OpenHeif {
    // Declared before the handle so that it is destroyed after it: members are destroyed in
    // reverse order, and the handle belongs to this context.
    HeifContext context;
    HeifHandle handle;
};

// The context reads straight from the given bytes without copying them, so they must outlive the
// opened context. On false, whatever was already opened stays with its owners and is released by
// them.
bool openHeif(const std::vector<uint8_t>& bytes, OpenHeif& open) {
    HeifDecoder::initLibrary();
    open.context.reset(heif_context_alloc());
    if (!open.context) return false;
    heif_context_set_maximum_image_size_limit(open.context.get(), static_cast<int>(Bitmap::kMaxSide));
    // Tiles are decoded on the calling thread: callers already run pictures
    // side by side on their own few threads.
    heif_context_set_max_decoding_threads(open.context.get(), 0);
    if (heif_context_read_from_memory_without_copy(open.context.get(), bytes.data(), bytes.size(), nullptr).code !=
        heif_error_Ok)
        return false;
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(open.context.get(), &handle).code != heif_error_Ok) return false;
    open.handle.reset(handle);
    return Bitmap::dimensionsAllowed(uint64_t(heif_image_handle_get_width(handle)),
                                     uint64_t(heif_image_handle_get_height(handle)));
}

}  // namespace

void HeifDecoder::initLibrary() {
    // Process-wide: the library's own global start-up, once.
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

bool HeifDecoder::matches(const std::vector<uint8_t>& b) {
    // Four bytes of box size come first, then the type at 4 and the major brand at 8, hence the
    // minimum of 12. The compatible brands that follow are not consulted.
    if (b.size() < 12 || std::memcmp(b.data() + 4, "ftyp", 4) != 0) return false;
    static const char* brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"};
    for (const char* brand : brands)
        if (std::memcmp(b.data() + 8, brand, 4) == 0) return true;
    return false;
}

std::unique_ptr<ImageDecoder> HeifDecoder::open(ImageBytes bytes) {
    OpenHeif heif;
    if (!openHeif(*bytes, heif)) return nullptr;
    ImageFrameInfo info;
    // These sizes already include the file's own rotation, so the orientation is left at its
    // default of 0, up.
    info.pixelWidth = heif_image_handle_get_width(heif.handle.get());
    info.pixelHeight = heif_image_handle_get_height(heif.handle.get());
    return std::make_unique<HeifDecoder>(std::move(bytes), info);
}

uint64_t HeifDecoder::workingBytes(size_t index, int minLongSide) const {
    const auto info = frameInfo(index);
    if (!info) return 0;
    // The library decodes the whole picture, whatever size is asked for: its
    // planes as coded (up to three bytes a pixel) and their RGBA besides.
    const uint64_t pixels = uint64_t(info->pixelWidth) * uint64_t(info->pixelHeight);
    int outWidth = 0, outHeight = 0;
    ScaledRaster::outputSize(info->pixelWidth, info->pixelHeight, minLongSide, outWidth, outHeight);
    // Seven is three coded bytes plus four of RGBA: 4000 x 3000 pixels count as 84,000,000 bytes,
    // and a 1000 x 750 result would add 3,000,000.
    return pixels * 7 + uint64_t(outWidth) * uint64_t(outHeight) * 4;
}

std::shared_ptr<Bitmap> HeifDecoder::decodeFrame(size_t index, int minLongSide) {
    if (index != 0) return nullptr;
    OpenHeif heif;
    if (!openHeif(bytes(), heif)) return nullptr;
    heif_image* decoded = nullptr;
    if (heif_decode_image(heif.handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
            .code != heif_error_Ok)
        return nullptr;
    HeifImage image(decoded);
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    // Cancellation is checked only once the library's decode has returned. The stride must cover
    // width RGBA pixels, since whole rows are handed to addRow below.
    if (!plane || stride < width * 4 || DecodeBudget::cancelled()) return nullptr;
    int outWidth = 0, outHeight = 0;
    ScaledRaster::outputSize(width, height, minLongSide, outWidth, outHeight);
    auto raster = ScaledRaster::create(width, height, outWidth, outHeight);
    if (!raster) return nullptr;
    for (int y = 0; y < height; ++y) raster->addRow(y, plane + size_t(stride) * size_t(y));
    return raster->finish();
}

}  // namespace platform
