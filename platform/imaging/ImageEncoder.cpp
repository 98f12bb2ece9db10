/*
 * Turns a UIImage's bitmap into the bytes of a picture file, giving no value when there is no
 * bitmap or a library step fails. PNG and HEIC first undo the premultiplied alpha in a copy of the
 * pixels, while JPEG reads the bitmap's rows directly. Orientation takes three routes: PNG does
 * not record it, JPEG stores it as an EXIF tag, and HEIC has the pixels redrawn upright before
 * encoding.
 */
#include "platform/imaging/ImageEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/imaging/Bitmap.h"
#include "platform/imaging/HeifDecoder.h"
#include "platform/imaging/ImageSource.h"
#include "platform/imaging/ImageOrientation.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/OwnedHandle.h"

namespace platform {
namespace {

// Straight (not premultiplied) RGBA of a bitmap, as the file formats keep it.
std::vector<uint8_t> straightAlpha(const Bitmap& bitmap) {
    std::vector<uint8_t> out(bitmap.data(), bitmap.data() + bitmap.bytesPerRow() * size_t(bitmap.height()));
    for (size_t i = 0; i < out.size(); i += 4) {
        const unsigned a = out[i + 3];
        if (a == 255) continue;
        // Divides by alpha with rounding: a stored 64 at alpha 128 gives (64 * 255 + 64) / 128 =
        // 128. The cap at 255 covers a colour larger than its alpha, and alpha 0 gives black
        // instead of a division by zero.
        for (int c = 0; c < 3; ++c) out[i + c] = a ? static_cast<uint8_t>(std::min(255u, (out[i + c] * 255 + a / 2) / a)) : 0;
    }
    return out;
}

// The EXIF block (APP1) with one entry, the orientation tag.
std::vector<uint8_t> exifOrientationBlock(int tag) {
    // IFD offsets count from the "II" that follows the six-byte Exif prefix. The SHORT value sits
    // at the low end of its four-byte field, so tag 6 is written as 6, 0, 0, 0; tags 1 to 8 fit in
    // the one byte used.
    return {'E', 'x', 'i', 'f', 0, 0,
            'I', 'I', 42, 0, 8, 0, 0, 0,                        // little-endian header, IFD at 8
            1, 0,                                               // one entry
            0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<uint8_t>(tag), 0, 0, 0,  // orientation, SHORT, 1
            0, 0, 0, 0};                                        // no next IFD
}

// The manager must stay the first member: libjpeg hands back only a pointer to it, which
// onJpegError casts to the whole struct to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};
// Replaces libjpeg's default handler, which ends the process. An error_exit handler must not
// return to the library, so it jumps back to the setjmp in runJpegWrite.
void onJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

struct JpegWriteJob {
    const Bitmap* bitmap = nullptr;
    int quality = 90;
    int exifTag = 1;
    // Starts null so that jpeg_mem_dest allocates the output itself; after a successful write, it
    // and size describe the finished file, and the caller frees it.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

bool runJpegWrite(JpegWriteJob& job) {
    jpeg_compress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    // Set before the first library call that can fail. A jump from onJpegError arrives here with
    // 1, and the write ends with false.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &job.buffer, &job.size);
    cinfo.image_width = static_cast<JDIMENSION>(job.bitmap->width());
    cinfo.image_height = static_cast<JDIMENSION>(job.bitmap->height());
    cinfo.input_components = 4;
    // The fourth byte of each pixel is skipped, so alpha is dropped without a separate RGB copy.
    // The input colour space has to be set before jpeg_set_defaults, which chooses the file's
    // colour space from it.
    cinfo.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job.quality, TRUE);
    // Must follow jpeg_set_defaults, which fills comp_info and otherwise leaves the chroma at half
    // resolution in both directions.
    if (job.quality >= 90)  // full colour resolution for the best qualities
        for (int i = 0; i < cinfo.num_components; ++i) cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    // Tag 1 means upright, which readers assume anyway, so no block is written. A marker has to go
    // after jpeg_start_compress and before the first scanline.
    if (job.exifTag != 1) {
        const auto exif = exifOrientationBlock(job.exifTag);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    }
    // jpeg_write_scanlines advances next_scanline itself, so the loop needs no counter of its own.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(job.bitmap->row(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

using HeifWriteContext = OwnedHandle<heif_context, heif_context_free>;
using HeifEncoderHandle = OwnedHandle<heif_encoder, heif_encoder_release>;
using HeifWriteImage = OwnedHandle<heif_image, heif_image_release>;
using HeifWriteHandle = OwnedHandle<heif_image_handle, heif_image_handle_release>;

// libheif may deliver the file in several pieces, so each one is appended to the vector passed as
// user data.
heif_error appendHeifBytes(heif_context*, const void* data, size_t size, void* user) {
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

}  // namespace

std::optional<std::vector<uint8_t>> ImageEncoder::PNGRepresentation(const UIImage& image) {
    const auto& bitmap = image.CGImage();
    if (!bitmap) return std::nullopt;
    const auto pixels = straightAlpha(*bitmap);
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(bitmap->width());
    png.height = static_cast<png_uint_32>(bitmap->height());
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no memory given, this call only reports the size needed; the second call writes into a
    // buffer of that size. The row stride of 0 means tightly packed rows, so the bitmap's rows
    // must have no padding.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr)) return std::nullopt;
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, pixels.data(), 0, nullptr)) return std::nullopt;
    out.resize(size);
    return out;
}

std::optional<std::vector<uint8_t>> ImageEncoder::JPEGRepresentation(const UIImage& image, double quality) {
    const auto& bitmap = image.CGImage();
    if (!bitmap) return std::nullopt;
    // JPEG has no alpha: the picture is written over black, as premultiplied
    // pixels already are.
    JpegWriteJob job;
    job.bitmap = bitmap.get();
    // Quality 0.9 becomes 90, which is also where runJpegWrite turns to full colour resolution;
    // 0.894 becomes 89 and stays below it.
    job.quality = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    job.exifTag = exifFromOrientation(image.imageOrientation());
    const bool ok = runJpegWrite(job);
    // libjpeg allocated this memory with malloc, so it goes back through free once the bytes are
    // copied into the result.
    std::unique_ptr<unsigned char, decltype(&std::free)> buffer(job.buffer, &std::free);
    if (!ok || !job.buffer) return std::nullopt;
    return std::vector<uint8_t>(job.buffer, job.buffer + job.size);
}

std::optional<std::vector<uint8_t>> ImageEncoder::HEICRepresentation(const UIImage& image, double quality) {
    const auto& stored = image.CGImage();
    if (!stored) return std::nullopt;
    // The file keeps no orientation of ours: the picture is drawn upright.
    std::shared_ptr<const Bitmap> upright = stored;
    if (image.imageOrientation() != UIImageOrientationUp) {
        // A quarter turn swaps the sides: 4000 x 3000 stored pixels marked Right are drawn into a
        // 3000 x 4000 bitmap.
        const bool sideways = orientationIsSideways(image.imageOrientation());
        upright = drawUpright(*stored, image.imageOrientation(), sideways ? stored->height() : stored->width(),
                              sideways ? stored->width() : stored->height());
        if (!upright) return std::nullopt;
    }
    const auto pixels = straightAlpha(*upright);
    bool opaque = true;
    // One pixel with alpha below 255 settles the question, so the scan stops there.
    for (size_t i = 3; i < pixels.size() && opaque; i += 4) opaque = pixels[i] == 255;

    // The system's x265 encoder under libheif leaks about a kilobyte on every
    // encoding; the leak is the library's, not this program's to free.
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler encoderLeak;
#endif
    // Must come before the encoder lookup, because libheif's encoders register during this
    // start-up.
    HeifDecoder::initLibrary();
    HeifWriteContext context(heif_context_alloc());
    if (!context) return std::nullopt;
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return std::nullopt;
    HeifEncoderHandle encoder(rawEncoder);
    heif_encoder_set_lossless(encoder.get(), 0);
    heif_encoder_set_lossy_quality(encoder.get(), std::clamp(static_cast<int>(std::lround(quality * 100)), 0, 100));

    const int width = upright->width();
    const int height = upright->height();
    // An opaque picture gets no alpha plane.
    const heif_chroma chroma = opaque ? heif_chroma_interleaved_RGB : heif_chroma_interleaved_RGBA;
    const int channels = opaque ? 3 : 4;
    heif_image* rawImage = nullptr;
    if (heif_image_create(width, height, heif_colorspace_RGB, chroma, &rawImage).code != heif_error_Ok)
        return std::nullopt;
    HeifWriteImage heifImage(rawImage);
    if (heif_image_add_plane(rawImage, heif_channel_interleaved, width, height, 8).code != heif_error_Ok)
        return std::nullopt;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(rawImage, heif_channel_interleaved, &stride);
    if (!plane) return std::nullopt;
    const size_t rowBytes = upright->bytesPerRow();
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = pixels.data() + rowBytes * size_t(y);
        uint8_t* to = plane + size_t(stride) * size_t(y);
        // The plane's stride may exceed its pixel bytes, so each row is located by stride. Copying
        // three of every four bytes leaves out the alpha of an opaque picture.
        for (int x = 0; x < width; ++x)
            std::memcpy(to + size_t(x) * channels, from + size_t(x) * 4, size_t(channels));
    }
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_encode_image(context.get(), rawImage, encoder.get(), nullptr, &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    HeifWriteHandle handle(rawHandle);
    std::vector<uint8_t> out;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = appendHeifBytes;
    if (heif_context_write(context.get(), &writer, &out).code != heif_error_Ok || out.empty()) return std::nullopt;
    return out;
}

}  // namespace platform
