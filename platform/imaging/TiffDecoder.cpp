/*
 * Reads TIFF pages from memory through libtiff, which sees the byte vector as a read-only file by
 * way of callbacks. Opening walks the page directories once and notes each page's size,
 * orientation and strip or tile size. Decoding opens the bytes afresh, goes to the page asked for
 * and passes its rows, band by band, to a ScaledRaster. Since each decode has a handle and a
 * position of its own, decodes share only the bytes and the page lists, which they do not change.
 */
#include "platform/imaging/TiffDecoder.h"

#include <algorithm>
#include <cstring>

#include <tiffio.h>

#include "platform/services/OwnedHandle.h"
#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/ImageOrientation.h"
#include "platform/imaging/ScaledRaster.h"

namespace platform {
namespace {

// libtiff reads the file from memory through these callbacks.
struct TiffMemory {
    const std::vector<uint8_t>* bytes = nullptr;
    toff_t position = 0;
};

// Gives what is left when less remains than was asked for: at position 90 of 100 bytes, a request
// for 20 yields 10. At or past the end it gives 0.
tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* m = static_cast<TiffMemory*>(handle);
    if (size <= 0 || m->position >= m->bytes->size()) return 0;
    const size_t n = std::min<size_t>(static_cast<size_t>(size), m->bytes->size() - m->position);
    std::memcpy(buffer, m->bytes->data() + m->position, n);
    m->position += n;
    return static_cast<tmsize_t>(n);
}
tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* m = static_cast<TiffMemory*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = m->position;
    else if (whence == SEEK_END) base = m->bytes->size();
    // Checked before adding, as a wrapped sum would land at a wrong place in the file. A position
    // past the end is accepted; the next read there gives 0.
    if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
    m->position = base + offset;
    return m->position;
}
// Nothing to close: the bytes belong to the decoder, not to the library's handle.
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return static_cast<TiffMemory*>(handle)->bytes->size(); }
// A nonzero answer tells libtiff the message has been dealt with, so its global handlers are not
// called.
int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

using TiffHandle = OwnedHandle<TIFF, TIFFClose>;
using TiffOptions = OwnedHandle<TIFFOpenOptions, TIFFOpenOptionsFree>;

// An open file; the memory it reads lives as long as the handle.
struct OpenTiff {
    // Declared before the handle so that it is destroyed after it, as the library may still use
    // the callbacks while closing. libtiff keeps this member's address, so an OpenTiff is made on
    // the heap and stays in place.
    TiffMemory memory;
    TiffHandle tiff;
};

std::unique_ptr<OpenTiff> openTiff(const std::vector<uint8_t>& bytes) {
    auto open = std::make_unique<OpenTiff>();
    open->memory.bytes = &bytes;
    TiffOptions options(TIFFOpenOptionsAlloc());
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiffQuiet, nullptr);
    // No single allocation of the library may exceed what a picture of the
    // largest allowed size needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(Bitmap::kMaxPixels * 4));
    // The "m" turns memory mapping off, which is why the two mapping callbacks can be null.
    open->tiff.reset(TIFFClientOpenExt("memory", "rm", &open->memory, tiffRead, tiffWrite, tiffSeek, tiffClose,
                                       tiffSize, nullptr, nullptr, options.get()));
    if (!open->tiff) return nullptr;
    return open;
}

// Whether any of a strip's bytes lie in the file: the library cannot read
// one that has none there.
bool stripHeld(TIFF* tiff, uint32_t strip, uint64_t fileSize) {
    int error = 0;
    const uint64_t count = TIFFGetStrileByteCountWithErr(tiff, strip, &error);
    if (error || count == 0) return false;
    const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, strip, &error);
    // One byte inside the file is enough. In a file of 1000 bytes, a strip of 50 at offset 990
    // counts as held, while one at offset 1000 does not.
    return !error && offset < fileSize;
}

}  // namespace

bool TiffDecoder::matches(const std::vector<uint8_t>& b) {
    // The number after the byte order mark is 42 for classic TIFF and 43 for BigTIFF, its two
    // bytes stored in the order that the mark names.
    return b.size() >= 4 && ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
                             (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43)));
}

std::unique_ptr<ImageDecoder> TiffDecoder::open(ImageBytes bytes) {
    auto file = openTiff(*bytes);
    if (!file) return nullptr;
    std::vector<ImageFrameInfo> pages;
    std::vector<uint64_t> chunks;
    // A page without an allowed size ends the walk instead of being skipped, so a frame's index
    // stays equal to its directory number, which decodeFrame relies on. The pages before it remain
    // usable.
    do {
        uint32_t width = 0, height = 0;
        uint16_t orientation = ORIENTATION_TOPLEFT;
        if (!TIFFGetField(file->tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
            !TIFFGetField(file->tiff.get(), TIFFTAG_IMAGELENGTH, &height) ||
            !Bitmap::dimensionsAllowed(width, height))
            break;
        // A page without the tag gets the default, top-left.
        TIFFGetFieldDefaulted(file->tiff.get(), TIFFTAG_ORIENTATION, &orientation);
        ImageFrameInfo info;
        info.pixelWidth = static_cast<int>(width);
        info.pixelHeight = static_cast<int>(height);
        info.orientation = orientationFromExif(orientation);
        pages.push_back(info);
        // The library decodes a whole strip or tile into one buffer.
        TIFF* tiff = file->tiff.get();
        // Pushed in step with pages, because workingBytes looks up both lists by the same index.
        chunks.push_back(uint64_t(std::max<int64_t>(0, TIFFIsTiled(tiff) ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff))));
    } while (pages.size() < kMaxPages && TIFFReadDirectory(file->tiff.get()));
    if (pages.empty()) return nullptr;
    return std::make_unique<TiffDecoder>(std::move(bytes), std::move(pages), std::move(chunks));
}

std::optional<ImageFrameInfo> TiffDecoder::frameInfo(size_t index) const {
    if (index >= pages_.size()) return std::nullopt;
    return pages_[index];
}

uint64_t TiffDecoder::workingBytes(size_t index, int minLongSide) const {
    if (index >= pages_.size()) return 0;
    const ImageFrameInfo& page = pages_[index];
    int outWidth = 0, outHeight = 0;
    ScaledRaster::outputSize(page.pixelWidth, page.pixelHeight, minLongSide, outWidth, outHeight);
    const uint64_t band = uint64_t(page.pixelWidth) * uint64_t(bandRows(page.pixelWidth, page.pixelHeight)) * 4;
    return uint64_t(outWidth) * uint64_t(outHeight) * 4 + ScaledRaster::workingBytes(outWidth) + band * 2 +
           chunkBytes_[index];
}

int TiffDecoder::bandRows(int width, int height) {
    // At width 4000 a row takes 16,000 bytes, so a band has 2097 rows and a page of 3000 rows is
    // read as 2097 and 903. A row larger than the whole band size still gives 1, which keeps the
    // band loops moving. The width must not be zero.
    return std::clamp(static_cast<int>(kBandBytes / (uint64_t(width) * 4)), 1, height);
}

std::shared_ptr<Bitmap> TiffDecoder::decodeFrame(size_t index, int minLongSide) {
    if (index >= pages_.size()) return nullptr;
    auto file = openTiff(*bytes_);
    if (!file || !TIFFSetDirectory(file->tiff.get(), static_cast<tdir_t>(index))) return nullptr;
    // libtiff writes its reason for a refusal here and expects room for 1024 characters; the text
    // is not used.
    char message[1024] = {};
    if (!TIFFRGBAImageOK(file->tiff.get(), message)) return nullptr;
    TIFFRGBAImage image;
    // The 0 asks libtiff to go on past data that fails to decode where it can, so a damaged page
    // may still give a picture.
    if (!TIFFRGBAImageBegin(&image, file->tiff.get(), 0, message)) return nullptr;
    // Frees the reader's state on every return below. Being declared after the file, it runs
    // before the file is closed.
    struct Ender {
        TIFFRGBAImage* image;
        ~Ender() { TIFFRGBAImageEnd(image); }
    } ender{&image};
    // The sizes used from here on are the ones this reader reports, so they are checked again
    // before the casts and the buffers.
    if (!Bitmap::dimensionsAllowed(image.width, image.height)) return nullptr;
    // The stored rows as they are, top first: the orientation is the
    // picture's, applied when it is drawn.
    image.orientation = ORIENTATION_TOPLEFT;
    // Left at the reader's default, rows would come bottom first, but the raster needs them top
    // first.
    image.req_orientation = ORIENTATION_TOPLEFT;
    const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    const int rows = bandRows(width, height);
    // A band whose first strip the file does not hold fails to read, and a
    // failed band leaves no picture: decided before the output is made.
    if (!TIFFIsTiled(file->tiff.get()))
        for (int y = 0; y < height; y += rows)
            if (!stripHeld(file->tiff.get(), TIFFComputeStrip(file->tiff.get(), static_cast<uint32_t>(y), 0),
                           bytes_->size()))
                return nullptr;
    int outWidth = 0, outHeight = 0;
    ScaledRaster::outputSize(width, height, minLongSide, outWidth, outHeight);
    // Already premultiplied by the reader.
    auto raster = ScaledRaster::create(width, height, outWidth, outHeight, true);
    if (!raster) return nullptr;
    // A band of rows at a time, so the whole picture is never held.
    std::vector<uint32_t> band(size_t(width) * size_t(rows));
    std::vector<uint8_t> row(size_t(width) * 4);
    for (int y = 0; y < height; y += rows) {
        if (DecodeBudget::cancelled()) return nullptr;
        // The last band may be shorter: only its own rows are read and handed on, so older rows
        // left in the buffer are not used.
        const int count = std::min(rows, height - y);
        image.row_offset = y;
        if (!TIFFRGBAImageGet(&image, band.data(), image.width, static_cast<uint32_t>(count))) return nullptr;
        for (int r = 0; r < count; ++r) {
            // Each pixel is one packed 32-bit value; the macros take out its parts by shifting, so
            // the byte order of the machine does not matter.
            const uint32_t* p = band.data() + size_t(r) * size_t(width);
            uint8_t* o = row.data();
            for (int x = 0; x < width; ++x, ++p) {
                *o++ = static_cast<uint8_t>(TIFFGetR(*p));
                *o++ = static_cast<uint8_t>(TIFFGetG(*p));
                *o++ = static_cast<uint8_t>(TIFFGetB(*p));
                *o++ = static_cast<uint8_t>(TIFFGetA(*p));
            }
            // The row number counts from the top of the page and rises across bands, as addRow
            // requires.
            raster->addRow(y + r, row.data());
        }
    }
    return raster->finish();
}

}  // namespace platform
