/*
 * Decodes PNG bytes held in memory in two separate steps. Opening reads only the header, through
 * libpng's simplified reader, and keeps the size as the frame's info; decoding later starts again
 * from the first byte with the full reader. There the rows pass through one row buffer into a
 * ScaledRaster, which shrinks them as they come, and the bitmap is taken from it after the last
 * pass. An error inside libpng comes back by a long jump, so what a decode owns sits in a job that
 * outlives the jump.
 */
#include "platform/imaging/PngDecoder.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/ScaledRaster.h"

namespace platform {
namespace {

// The simplified reader's state, freed on every path; it reads the header.
struct PngImage {
    png_image image;
    PngImage() {
        // libpng refuses an image whose version is not set or whose opaque pointer is not null, so
        // both are settled before the first call.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

bool beginRead(PngImage& png, const std::vector<uint8_t>& bytes) {
    if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size())) return false;
    return Bitmap::dimensionsAllowed(png.image.width, png.image.height);
}

// Everything one row-by-row decode needs, kept out of the frame that calls
// setjmp (libpng reports errors by a jump back there).
struct PngJob {
    const std::vector<uint8_t>* bytes = nullptr;
    size_t position = 0;
    int minLongSide = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> row;
    std::unique_ptr<ScaledRaster> raster;
    ~PngJob() {
        // Runs when decodeFrame lets go of the job, so a decode ended by a long jump frees its
        // reader here too. The info pointer is passed only if one was made.
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void readPngBytes(png_structp png, png_bytep out, size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    // The position never passes the size, so the subtraction cannot wrap. With 100 bytes and
    // position 90, a request for 20 exceeds the 10 left; png_error does not return, so the copy
    // below is not reached.
    if (length > job->bytes->size() - job->position) png_error(png, "file ends early");
    std::memcpy(out, job->bytes->data() + job->position, length);
    job->position += length;
}
// An error handler must not return to libpng: the jump lands at the setjmp in runPngJob, which
// then answers false.
void onPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onPngWarning(png_structp, png_const_charp) {}

// Sets the reader to give 8-bit RGBA rows; answers whether it does.
bool toRgba(png_structp png, png_infop info) {
    // Depth and colour type are those stored in the file. The calls below only register
    // conversions, which take effect at png_read_update_info.
    const int depth = png_get_bit_depth(png, info);
    const int color = png_get_color_type(png, info);
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Rows without alpha get an opaque fourth byte; libpng leaves rows that already have alpha as
    // they are. Sixteen-bit gray without transparency thus goes from 2 bytes a pixel to 1, then 3,
    // then 4.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    return true;
}

// Reads the rows one at a time into a raster of the size asked for, so the
// whole picture is never held; an interlaced picture comes pass by pass.
bool runPngJob(PngJob& job) {
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (!job.png) return false;
    job.info = png_create_info_struct(job.png);
    if (!job.info) return false;
    // Must stand before the first call that reports errors by jumping. The jump skips destructors
    // of locals made after this point, so the raster and the row buffer are kept in the job.
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_set_read_fn(job.png, &job, readPngBytes);
    png_set_user_limits(job.png, Bitmap::kMaxSide, Bitmap::kMaxSide);
    png_read_info(job.png, job.info);
    const png_uint_32 width = png_get_image_width(job.png, job.info);
    const png_uint_32 height = png_get_image_height(job.png, job.info);
    if (!Bitmap::dimensionsAllowed(width, height) || !toRgba(job.png, job.info)) return false;
    const bool interlaced = png_get_interlace_type(job.png, job.info) != PNG_INTERLACE_NONE;
    // Has to come before png_read_update_info. It gives 7 passes for an interlaced picture and 1
    // otherwise.
    const int passes = png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    // The row buffer and the raster both count on 4 bytes a pixel, so a layout of another size is
    // refused before a row is written.
    if (png_get_rowbytes(job.png, job.info) != size_t(width) * 4) return false;
    int outWidth = 0, outHeight = 0;
    ScaledRaster::outputSize(int(width), int(height), job.minLongSide, outWidth, outHeight);
    job.raster = ScaledRaster::create(int(width), int(height), outWidth, outHeight);
    if (!job.raster) return false;
    job.row.assign(size_t(width) * 4, 0);
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            if (DecodeBudget::cancelled()) return false;
            png_read_row(job.png, job.row.data(), nullptr);
            if (!interlaced) {
                job.raster->addRow(int(y), job.row.data());
            } else if (PNG_ROW_IN_INTERLACE_PASS(y, pass) && PNG_PASS_COLS(width, pass) > 0) {
                // Only this pass's columns are handed on, as the rest of the buffer still holds
                // pixels of rows read earlier. Pass 0 gives columns 0, 8, 16 and pass 1 gives 4,
                // 12, 20; a picture 3 wide has no column in pass 1.
                job.raster->addPixels(int(y), PNG_PASS_START_COL(pass), 1 << PNG_PASS_COL_SHIFT(pass),
                                      job.row.data());
            }
        }
    }
    return true;
}

}  // namespace

bool PngDecoder::matches(const std::vector<uint8_t>& b) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return b.size() >= 8 && std::memcmp(b.data(), signature, 8) == 0;
}

std::unique_ptr<ImageDecoder> PngDecoder::open(ImageBytes bytes) {
    PngImage png;
    if (!beginRead(png, *bytes)) return nullptr;
    ImageFrameInfo info;
    info.pixelWidth = static_cast<int>(png.image.width);
    info.pixelHeight = static_cast<int>(png.image.height);
    return std::make_unique<PngDecoder>(std::move(bytes), info);
}

// Uses the same outputSize as the decode, so the estimate follows the real output. For 4000x3000
// with minLongSide 1000 the output is 1000x750: 3,000,000 bytes, plus 20,000 for sums and 64,000
// for rows.
uint64_t PngDecoder::workingBytes(size_t index, int minLongSide) const {
    const auto info = frameInfo(index);
    if (!info) return 0;
    int outWidth = 0, outHeight = 0;
    ScaledRaster::outputSize(info->pixelWidth, info->pixelHeight, minLongSide, outWidth, outHeight);
    // The output, the raster's sums, and the library's rows (a few).
    return uint64_t(outWidth) * uint64_t(outHeight) * 4 + ScaledRaster::workingBytes(outWidth) +
           uint64_t(info->pixelWidth) * 4 * 4;
}

std::shared_ptr<Bitmap> PngDecoder::decodeFrame(size_t index, int minLongSide) {
    if (index != 0) return nullptr;
    PngJob job;
    // Borrowed, not copied: the decoder holds the bytes for as long as the job runs.
    job.bytes = &bytes();
    job.minLongSide = minLongSide;
    if (!runPngJob(job)) return nullptr;
    return job.raster->finish();
}

}  // namespace platform
