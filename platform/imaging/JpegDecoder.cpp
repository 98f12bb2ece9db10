#include "platform/imaging/JpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <libexif/exif-data.h>

#include "platform/imaging/DecodeBudget.h"
#include "platform/services/OwnedHandle.h"
#include "platform/imaging/ImageOrientation.h"

namespace platform {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the setjmp of the call that started the work. Warnings
// (damaged data the library can get past) are not printed.
struct DecoderJpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The library's own working memory (a progressive picture keeps all its
// coefficients) has a ceiling; past it the decode fails.
constexpr long kMaxWorkingMemory = 384L * 1024 * 1024;
// Real encoders write a dozen scans or so; a file of thousands of empty ones
// would hold the decode for minutes.
constexpr int kMaxScans = 100;

void onDecoderJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<DecoderJpegError*>(info->err)->jump, 1); }
void onJpegMessage(j_common_ptr) {}

// Called as the library works through the input: a decode past the scan
// limit, or whose worker was cancelled, ends there.
void onJpegProgress(j_common_ptr info) {
    if (!info->is_decompressor) return;
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(info);
    if (cinfo->input_scan_number > kMaxScans || DecodeBudget::cancelled()) onDecoderJpegError(info);
}


using ExifDataHandle = OwnedHandle<ExifData, exif_data_unref>;

int orientationOfExif(const uint8_t* data, size_t size) {
    ExifDataHandle exif(exif_data_new_from_data(data, static_cast<unsigned>(size)));
    if (!exif) return UIImageOrientationUp;
    ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2)
        return UIImageOrientationUp;
    return orientationFromExif(exif_get_short(entry->data, exif_data_get_byte_order(exif.get())));
}

// Everything one decode needs, kept out of the frame that calls setjmp so
// that nothing there changes between setjmp and a jump back.
struct JpegJob {
    const std::vector<uint8_t>* bytes = nullptr;
    bool headerOnly = false;
    int minLongSide = 0;
    ImageFrameInfo info;
    bool progressive = false;
    jpeg_progress_mgr progress{};
    std::shared_ptr<Bitmap> out;
    std::vector<uint8_t> cmykRow;
};

void readScanlines(jpeg_decompress_struct& cinfo, JpegJob& job) {
    const bool cmyk = cinfo.out_color_space == JCS_CMYK;
    if (cmyk) job.cmykRow.resize(static_cast<size_t>(cinfo.output_width) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW row = cmyk ? job.cmykRow.data() : job.out->row(y);
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (!cmyk) continue;
        // Adobe writes CMYK inverted; each ink then scales its channel.
        uint8_t* o = job.out->row(y);
        const uint8_t* p = job.cmykRow.data();
        for (JDIMENSION x = 0; x < cinfo.output_width; ++x, p += 4, o += 4) {
            o[0] = static_cast<uint8_t>(p[0] * p[3] / 255);
            o[1] = static_cast<uint8_t>(p[1] * p[3] / 255);
            o[2] = static_cast<uint8_t>(p[2] * p[3] / 255);
            o[3] = 255;
        }
    }
}

// The largest of 1/8, 1/4, 1/2 that keeps the long side at least the size
// asked for (1 when no size is asked for).
unsigned scaleDenominator(unsigned width, unsigned height, int minLongSide) {
    if (minLongSide <= 0) return 1;
    const unsigned longSide = std::max(width, height);
    unsigned denom = 8;
    while (denom > 1 && (longSide + denom - 1) / denom < static_cast<unsigned>(minLongSide)) denom /= 2;
    return denom;
}

bool runJpegJob(JpegJob& job) {
    jpeg_decompress_struct cinfo;
    DecoderJpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onDecoderJpegError;
    error.manager.output_message = onJpegMessage;
    job.progress.progress_monitor = onJpegProgress;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &job.progress;
    cinfo.mem->max_memory_to_use = kMaxWorkingMemory;
    jpeg_mem_src(&cinfo, job.bytes->data(), static_cast<unsigned long>(job.bytes->size()));
    if (job.headerOnly) jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    if (!Bitmap::dimensionsAllowed(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (job.headerOnly) {
        job.info.pixelWidth = static_cast<int>(cinfo.image_width);
        job.info.pixelHeight = static_cast<int>(cinfo.image_height);
        job.progressive = cinfo.progressive_mode;
        for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
            if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::equal(m->data, m->data + 6, "Exif\0\0")) {
                job.info.orientation = orientationOfExif(m->data, m->data_length);
                break;
            }
        }
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    cinfo.scale_num = 1;
    cinfo.scale_denom = scaleDenominator(cinfo.image_width, cinfo.image_height, job.minLongSide);
    jpeg_start_decompress(&cinfo);
    job.out = Bitmap::create(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    if (!job.out) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    readScanlines(cinfo, job);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

bool JpegDecoder::matches(const std::vector<uint8_t>& b) {
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

std::unique_ptr<ImageDecoder> JpegDecoder::open(ImageBytes bytes) {
    JpegJob job;
    job.bytes = bytes.get();
    job.headerOnly = true;
    if (!runJpegJob(job)) return nullptr;
    return std::make_unique<JpegDecoder>(std::move(bytes), job.info, job.progressive);
}

uint64_t JpegDecoder::workingBytes(size_t index, int minLongSide) const {
    const auto info = frameInfo(index);
    if (!info) return 0;
    const uint64_t width = uint64_t(info->pixelWidth), height = uint64_t(info->pixelHeight);
    const unsigned denom = scaleDenominator(unsigned(width), unsigned(height), minLongSide);
    const uint64_t out = ((width + denom - 1) / denom) * ((height + denom - 1) / denom) * 4;
    // A progressive picture keeps every coefficient (two bytes each, up to
    // three components) until its last scan.
    const uint64_t coefficients = progressive_ ? std::min<uint64_t>(width * height * 6, kMaxWorkingMemory) : 0;
    return out + coefficients;
}

std::shared_ptr<Bitmap> JpegDecoder::decodeFrame(size_t index, int minLongSide) {
    if (index != 0) return nullptr;
    JpegJob job;
    job.bytes = &bytes();
    job.minLongSide = minLongSide;
    if (!runJpegJob(job)) return nullptr;
    return job.out;
}

}  // namespace platform
