/*
 * Makes the image, song and video files the tests feed to decoders. One group encodes a bitmap or
 * a computed pattern through the platform's encoder, an image library or hand-written headers;
 * songs and videos come from a separate tool run as a child process. The with... functions take
 * finished bytes and overwrite size or count fields in place, so that a file claims something
 * other than what it holds. Failures found by require become exceptions, so a test does not go on
 * with a half-made fixture.
 */
#include "ImageFixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "LeakCheckPause.h"

#include "platform/imaging/ImageEncoder.h"
#include "platform/imaging/ImageOrientation.h"
#include "platform/imaging/UIImage.h"

namespace quilltest::images {
namespace {

// UIImage is handed shared ownership of a copy, so the caller's bitmap need not outlive it.
std::shared_ptr<const platform::Bitmap> shared(const platform::Bitmap& b) {
    return std::make_shared<platform::Bitmap>(b);
}

// Turns a failed step into a std::runtime_error whose text names the step, such as "image fixture:
// png".
void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("image fixture: ") + what);
}

// Straight-alpha RGBA, as the WebP and HEIF encoders take it.
std::vector<uint8_t> straight(const platform::Bitmap& b) {
    // The copy keeps the bitmap's row stride, so callers must step through it by bytesPerRow and
    // not by width * 4.
    std::vector<uint8_t> out(b.data(), b.data() + b.bytesPerRow() * size_t(b.height()));
    // Undoes the alpha multiplication with rounding: colour 64 at alpha 128 gives (64 * 255 + 64)
    // / 128 = 128. Alpha 0 yields 0 instead of a division by zero, and min caps a colour that is
    // larger than its alpha.
    for (size_t i = 0; i < out.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            out[i + c] = out[i + 3] ? uint8_t(std::min(255, (out[i + c] * 255 + out[i + 3] / 2) / out[i + 3])) : 0;
    return out;
}

}  // namespace

platform::Bitmap bitmapOf(int width, int height, const std::vector<uint32_t>& pixels) {
    platform::Bitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The list runs row by row from the top, with red in the highest byte and alpha in the
            // lowest. A list that is too short makes at() throw; surplus entries are ignored.
            // Values are stored as given, with no multiplication by alpha.
            const uint32_t p = pixels.at(size_t(y) * size_t(width) + size_t(x));
            uint8_t* o = b.row(y) + size_t(x) * 4;
            o[0] = uint8_t(p >> 24);
            o[1] = uint8_t(p >> 16);
            o[2] = uint8_t(p >> 8);
            o[3] = uint8_t(p);
        }
    return b;
}

platform::Bitmap filled(int width, int height, uint32_t color) {
    // Written straight into the bitmap: no list of pixels as large again.
    platform::Bitmap b(width, height);
    const uint8_t pixel[4] = {uint8_t(color >> 24), uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color)};
    for (int y = 0; y < height; ++y) {
        uint8_t* o = b.row(y);
        for (int x = 0; x < width; ++x, o += 4) std::memcpy(o, pixel, 4);
    }
    return b;
}

std::vector<uint8_t> pngBytes(const platform::Bitmap& bitmap) {
    auto bytes = platform::ImageEncoder::PNGRepresentation(platform::UIImage(shared(bitmap), 1.0, 0));
    require(bytes.has_value(), "png");
    return *bytes;
}

std::vector<uint8_t> jpegBytes(const platform::Bitmap& bitmap, int exifTag) {
    // The EXIF tag is turned into the image's orientation here and is not written by this
    // function; the encoder receives it as part of the image.
    platform::UIImage image(shared(bitmap), 1.0, platform::orientationFromExif(exifTag));
    auto bytes = platform::ImageEncoder::JPEGRepresentation(image, 1.0);
    require(bytes.has_value(), "jpeg");
    return *bytes;
}

namespace {
// An EXIF block ("Exif\0\0" and the TIFF data) holding DateTimeOriginal.
std::vector<uint8_t> exifDateBlock(const std::string& dateTimeOriginal) {
    ExifData* exif = exif_data_new();
    require(exif != nullptr, "exif");
    // The byte order is set while the data is still empty, so the entry and the saved block agree
    // on it.
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    ExifEntry* entry = exif_entry_new();
    exif_content_add_entry(exif->ifd[EXIF_IFD_EXIF], entry);
    entry->tag = EXIF_TAG_DATE_TIME_ORIGINAL;
    entry->format = EXIF_FORMAT_ASCII;
    // The count includes the closing NUL of an ASCII field: a date of 19 characters has 20
    // components. The zeroed allocation below supplies that NUL, since memcpy copies the text
    // alone.
    entry->components = dateTimeOriginal.size() + 1;
    entry->size = unsigned(entry->components);
    entry->data = static_cast<unsigned char*>(calloc(1, entry->size));
    std::memcpy(entry->data, dateTimeOriginal.data(), dateTimeOriginal.size());
    // The directory took its own reference when the entry was added, so this one is given up;
    // freeing the ExifData later releases the entry.
    exif_entry_unref(entry);
    unsigned char* block = nullptr;
    unsigned int blockSize = 0;
    exif_data_save_data(exif, &block, &blockSize);
    exif_data_unref(exif);
    // More than 6 bytes means that something follows the "Exif" prefix, which heicBytesWithDate
    // skips. The upper limit keeps the block, with its two length bytes, inside the 16-bit length
    // of a JPEG segment.
    require(block != nullptr && blockSize > 6 && blockSize + 2 < 0xFFFF, "exif block");
    std::vector<uint8_t> bytes(block, block + blockSize);
    free(block);
    return bytes;
}
}  // namespace

// Splices the EXIF block into an ordinary JPEG as a segment of its own. The segment's length
// counts its own two bytes but not the marker: a block of 100 bytes is announced as 102, or 00 66.
std::vector<uint8_t> jpegBytesWithDate(const platform::Bitmap& bitmap, const std::string& dateTimeOriginal) {
    auto jpeg = jpegBytes(bitmap);
    const auto block = exifDateBlock(dateTimeOriginal);
    // APP1 right after the start-of-image marker.
    std::vector<uint8_t> app1 = {0xFF, 0xE1, uint8_t((block.size() + 2) >> 8), uint8_t((block.size() + 2) & 0xFF)};
    app1.insert(app1.end(), block.begin(), block.end());
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

// Leaves the frame header, and so the picture's size, as it was, but spoils the first scan header.
// A reader can still learn the dimensions, while the scan names Huffman tables other than those it
// was coded with.
std::vector<uint8_t> undecodableJpegBytes(const platform::Bitmap& bitmap) {
    auto bytes = jpegBytes(bitmap);
    for (size_t i = 2; i + 4 < bytes.size(); ++i) {
        if (bytes[i] != 0xFF || bytes[i + 1] != 0xDA) continue;
        // Start of scan: length, component count, then a selector byte per component.
        const size_t components = bytes[i + 4];
        // Component entries are two bytes, an id and a table selector, starting at i + 5. With
        // three components the bytes at i + 6, i + 8 and i + 10 change; 0x33 names table 3 for
        // both DC and AC.
        for (size_t c = 0; c < components && i + 6 + 2 * c < bytes.size(); ++c) bytes[i + 6 + 2 * c] = 0x33;
        break;
    }
    return bytes;
}

std::vector<uint8_t> webpBytes(const platform::Bitmap& bitmap) {
    uint8_t* out = nullptr;
    const auto pixels = straight(bitmap);
    // The encoder allocates the output itself and returns its size, 0 on failure. The buffer must
    // go back through WebPFree, so it is copied into the vector first.
    const size_t size = WebPEncodeLosslessRGBA(pixels.data(), bitmap.width(), bitmap.height(),
                                               int(bitmap.bytesPerRow()), &out);
    require(size > 0, "webp");
    std::vector<uint8_t> bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

std::vector<uint8_t> tiffBytes(const platform::Bitmap& bitmap, int orientationTag) {
    char name[] = "/tmp/quill-tiff-XXXXXX";
    // mkstemp creates the file and so reserves a unique name. The descriptor is closed at once
    // because libtiff opens the file again by that name.
    const int fd = mkstemp(name);
    require(fd >= 0, "tiff temp");
    close(fd);
    TIFF* tiff = TIFFOpen(name, "w");
    require(tiff, "tiff open");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(bitmap.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(bitmap.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The bitmap's colours are already multiplied by alpha, which is what associated alpha means,
    // so the rows are written directly without straight().
    const uint16_t extra[] = {EXTRASAMPLE_ASSOCALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(orientationTag));
    // The whole picture is one strip, filled by the scanlines in order from the top.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(bitmap.height()));
    for (int y = 0; y < bitmap.height(); ++y)
        require(TIFFWriteScanline(tiff, const_cast<uint8_t*>(bitmap.row(y)), uint32_t(y), 0) >= 0, "tiff row");
    // Closing writes the directory and the remaining data, so it must come before the file is read
    // back.
    TIFFClose(tiff);
    std::ifstream in(name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(name);
    return bytes;
}

std::vector<uint8_t> bmpBytes(const platform::Bitmap& bitmap, bool topDown) {
    const auto pixels = straight(bitmap);
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes (15 + 3)
    // & ~3 = 16.
    const uint32_t rowBytes = (uint32_t(bitmap.width()) * 3 + 3) & ~3u;
    const uint32_t dataBytes = rowBytes * uint32_t(bitmap.height());
    std::vector<uint8_t> out;
    auto le16 = [&](uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    auto le32 = [&](uint32_t v) { le16(v & 0xFFFF); le16(v >> 16); };
    out.push_back('B');
    out.push_back('M');
    le32(14 + 40 + dataBytes);
    le32(0);
    le32(14 + 40);
    le32(40);
    le32(uint32_t(bitmap.width()));
    // A negative height, stored as its two's complement, tells the reader that the first row in
    // the file is the top one. The loop below picks its rows to match.
    le32(topDown ? uint32_t(-bitmap.height()) : uint32_t(bitmap.height()));
    le16(1);   // planes
    le16(24);  // bits per pixel
    le32(0);   // no compression
    le32(dataBytes);
    le32(2835);
    le32(2835);
    le32(0);
    le32(0);
    for (int i = 0; i < bitmap.height(); ++i) {
        // Bottom-up order starts with the last row: at height 3, i = 0, 1, 2 reads rows 2, 1, 0.
        const int y = topDown ? i : bitmap.height() - 1 - i;
        const uint8_t* row = pixels.data() + bitmap.bytesPerRow() * size_t(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            // The format wants blue, green, red; alpha is dropped, so a transparent pixel is
            // stored as plain black.
            out.push_back(row[x * 4 + 2]);
            out.push_back(row[x * 4 + 1]);
            out.push_back(row[x * 4]);
        }
        out.resize(out.size() + (rowBytes - uint32_t(bitmap.width()) * 3), 0);
    }
    return out;
}

// Width and height sit at 18 and 22: after the 14-byte file header and the 4-byte size of the info
// header. They are little-endian. The pixel data and the size fields keep their old values, and
// the input must reach at least to byte 25.
std::vector<uint8_t> withBmpSize(std::vector<uint8_t> bmp, uint32_t width, uint32_t height) {
    for (int i = 0; i < 4; ++i) {
        bmp[18 + i] = uint8_t(width >> (8 * i));
        bmp[22 + i] = uint8_t(height >> (8 * i));
    }
    return bmp;
}

// An empty date makes the shared function skip the EXIF step.
std::vector<uint8_t> heicBytes(const platform::Bitmap& bitmap) { return heicBytesWithDate(bitmap, {}); }

std::vector<uint8_t> heicBytesWithDate(const platform::Bitmap& bitmap, const std::string& dateTimeOriginal) {
    // The system's x265 encoder leaks a little on every encoding; the leak is
    // the library's (ImageEncoder's HEIC writer steps round it the same way).
    quilltest::LeakCheckPause libraryLeak;
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    require(heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code == heif_error_Ok,
            "heic encoder");
    heif_encoder_set_lossless(encoder, 1);
    heif_image* image = nullptr;
    heif_image_create(bitmap.width(), bitmap.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &image);
    heif_image_add_plane(image, heif_channel_interleaved, bitmap.width(), bitmap.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // The plane's stride is the library's choice and may differ from the bitmap's, so the rows are
    // copied one at a time, each side stepping by its own stride.
    const auto pixels = straight(bitmap);
    for (int y = 0; y < bitmap.height(); ++y)
        std::memcpy(plane + size_t(y) * size_t(stride), pixels.data() + bitmap.bytesPerRow() * size_t(y), bitmap.bytesPerRow());
    heif_image_handle* handle = nullptr;
    require(heif_context_encode_image(ctx, image, encoder, nullptr, &handle).code == heif_error_Ok, "heic encode");
    if (!dateTimeOriginal.empty()) {
        // The library writes the block's offset before the TIFF data.
        const auto block = exifDateBlock(dateTimeOriginal);
        // Skips the 6-byte "Exif" prefix, which belongs to the JPEG form of the block. This needs
        // the handle of the encoded image, so it comes after encoding and before the handle is
        // released.
        require(heif_context_add_exif_metadata(ctx, handle, block.data() + 6, int(block.size() - 6)).code ==
                    heif_error_Ok,
                "heic exif");
    }
    heif_image_handle_release(handle);
    heif_encoder_release(encoder);
    heif_image_release(image);
    std::vector<uint8_t> bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    // A lambda without captures converts to the C callback the library wants, so the output vector
    // travels through the user pointer. It appends, and would thus also cope with data delivered
    // in pieces.
    writer.write = [](heif_context*, const void* data, size_t size, void* user) {
        auto* out = static_cast<std::vector<uint8_t>*>(user);
        out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    require(heif_context_write(ctx, &writer, &bytes).code == heif_error_Ok, "heic write");
    heif_context_free(ctx);
    return bytes;
}

namespace {

// Writes a GIF of the 4-colour palette; each frame's rows come from
// rowColour(frame, row) and go out in interlaced order when asked.
std::vector<uint8_t> writeGif(int width, int height, const std::vector<GifFrame>& frames, bool interlaced,
                              const std::function<int(const GifFrame&, int)>& rowColour) {
    std::vector<uint8_t> bytes;
    int error = 0;
    // giflib hands the first argument back as UserData. Returning the full size tells it that the
    // bytes were taken.
    GifFileType* gif = EGifOpen(&bytes, [](GifFileType* g, const GifByteType* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(g->UserData);
        out->insert(out->end(), data, data + size);
        return size;
    }, &error);
    require(gif, "gif open");
    const GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    ColorMapObject* palette = GifMakeMapObject(4, colors);
    // The graphics control blocks written below belong to GIF89a. The version must be chosen
    // before the screen descriptor, because the file's signature is written along with it.
    EGifSetGifVersion(gif, true);
    require(EGifPutScreenDesc(gif, width, height, 2, 0, palette) == GIF_OK, "gif screen");
    static const int offsets[4] = {0, 4, 2, 1};
    static const int steps[4] = {8, 8, 4, 2};
    for (const GifFrame& f : frames) {
        // A negative delay leaves out the whole control block, so the frame's disposal and
        // transparent index are not written either.
        if (f.delay >= 0) {
            GraphicsControlBlock gcb{};
            gcb.DelayTime = f.delay;
            gcb.DisposalMode = f.disposal;
            gcb.TransparentColor = f.transparentIndex;
            GifByteType block[4];
            EGifGCBToExtension(&gcb, block);
            require(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block) == GIF_OK, "gif gcb");
        }
        require(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, interlaced, nullptr) == GIF_OK, "gif desc");
        std::vector<int> order;
        // Lists the rows in the order they go into the file. Interlaced, a frame of 5 rows gives
        // 0, then 4, then 2, then 1 and 3; otherwise a single pass gives 0 to 4.
        for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
            for (int y = interlaced ? offsets[pass] : 0; y < f.height; y += interlaced ? steps[pass] : 1)
                order.push_back(y);
        for (int y : order) {
            // The colour is asked for by the row's place in the picture, not by its place in the
            // file, and fills the full width.
            std::vector<GifPixelType> line(size_t(f.width), GifPixelType(rowColour(f, y)));
            require(EGifPutLine(gif, line.data(), f.width) == GIF_OK, "gif line");
        }
    }
    // Closing appends the GIF trailer through the callback, so the bytes are complete only after
    // this call. The palette is still ours to free, since the screen descriptor took a copy.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(palette);
    return bytes;
}

}  // namespace

std::vector<uint8_t> gifBytes(int width, int height, const std::vector<GifFrame>& frames) {
    return writeGif(width, height, frames, false, [](const GifFrame& f, int) { return f.colorIndex; });
}

// The height is the number of entries: one palette index from 0 to 3 for each row, listed from top
// to bottom whatever the order in the file.
std::vector<uint8_t> interlacedGifBytes(int width, const std::vector<int>& rowColors) {
    const int height = static_cast<int>(rowColors.size());
    return writeGif(width, height, {GifFrame{0, 0, width, height, 0, 10, 0, -1}}, true,
                    [&](const GifFrame&, int y) { return rowColors.at(size_t(y)); });
}

namespace {

// Runs the fixtures' encoder, a tool beside the test executable, so the
// test processes themselves never load the video libraries at start-up.
void runVideoWriter(const std::vector<std::string>& toolArgs) {
    std::error_code error;
    // /proc/self/exe links to the running test executable, so the tool is found beside it whatever
    // the working directory.
    const auto tool = std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "quill_video_writer";
    require(!error, "own executable path");
    std::vector<std::string> args = {tool.string()};
    args.insert(args.end(), toolArgs.begin(), toolArgs.end());
    std::vector<char*> argv;
    // The pointers refer into the strings of args, so args must be complete before this loop and
    // must not change until the child has been started. The const_cast is there because argv is
    // declared with non-const strings.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns an error number directly, 0 on success. The child inherits the test's
    // environment.
    require(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0, "start the video writer");
    int status = 0;
    // A signal can interrupt the wait, in which case it is simply repeated; another error fails
    // the fixture. Waiting here means the output file is finished when the caller goes on.
    while (waitpid(child, &status, 0) < 0)
        require(errno == EINTR, "wait for the video writer");
    // A child killed by a signal counts as failed just like one with a non-zero exit code.
    require(WIFEXITED(status) && WEXITSTATUS(status) == 0, "video writer");
}

}  // namespace

void writeVideo(const std::string& path, int seconds, int width, int height, const std::string& creationTime) {
    // The tool takes these by position, so the optional creation time must come last.
    std::vector<std::string> args = {path, std::to_string(seconds), std::to_string(width), std::to_string(height)};
    if (!creationTime.empty()) args.push_back(creationTime);
    runVideoWriter(args);
}

void writeSong(const std::string& path, int seconds, SongOptions options, const SongTags& extras) {
    const char* codec = options.codec == SongCodec::mp3       ? "mp3"
                        : options.codec == SongCodec::pcmWave ? "pcm_s16le"
                        : options.codec == SongCodec::pcmAiff ? "pcm_s16be"
                                                              : "aac";
    // The leading "--audio" sets this call apart from writeVideo's, which starts with the path.
    std::vector<std::string> args = {"--audio", path, std::to_string(seconds), codec,
                                     options.silent ? "silent" : "tone"};
    if (options.encrypted) args.push_back("encrypt");
    if (!options.container.empty()) args.push_back("format=" + options.container);
    // Key and value travel as one argument, "key=value". No shell is involved, so spaces and
    // quotes in a tag need no escaping.
    for (const auto& [key, value] : extras.tags) {
        args.push_back("--tag");
        args.push_back(key + "=" + value);
    }
    // The tool reads the cover from a file, so one is put next to the song for the length of the
    // run. It is removed after runVideoWriter returns, by which time the child has ended.
    const std::string coverPath = path + ".cover";
    if (!extras.cover.empty()) {
        writeFile(coverPath, extras.cover);
        args.push_back("--cover");
        args.push_back(coverPath);
    }
    runVideoWriter(args);
    if (!extras.cover.empty()) std::filesystem::remove(coverPath);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The stream's state covers both a file that could not be opened and a failed write.
    require(bool(out), "write file");
}

namespace {
// Where the first box of the type starts in the file (its size field).
size_t movieBoxAt(const std::vector<uint8_t>& file, const char* type) {
    // Scans for the four letters at any depth instead of walking the boxes, starting at 4 because
    // the size stands before the type.
    for (size_t i = 4; i + 12 <= file.size(); ++i) {
        if (std::memcmp(file.data() + i, type, 4) != 0) continue;
        const size_t size = size_t(file[i - 4]) << 24 | size_t(file[i - 3]) << 16 | size_t(file[i - 2]) << 8 | file[i - 1];
        // The letters may also turn up by chance inside media data. A size of at least 20, enough
        // for the header, version and two fields, that also ends within the file weeds out such
        // matches.
        if (size >= 20 && i - 4 + size <= file.size()) return i - 4;
    }
    require(false, "movie box");
    return 0;
}
// Overwrites four bytes, most significant first. It does no bounds check of its own and relies on
// the offsets that movieBoxAt has vetted.
void putMovie32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}
}  // namespace

// Rewrites the three tables so that they agree on one chunk of `samples` samples of one byte each.
// Box sizes stay as they are, so the file keeps its length and old entries past the first are
// merely no longer counted.
std::vector<uint8_t> withClaimedSamples(std::vector<uint8_t> movie, uint32_t samples) {
    // Each table: size, type, version and flags, then its fields.
    const size_t stts = movieBoxAt(movie, "stts"), stsc = movieBoxAt(movie, "stsc"), stsz = movieBoxAt(movie, "stsz");
    putMovie32(movie, stts + 12, 1);
    // The run's sample count; the duration of a sample, in the next field at + 20, is kept.
    putMovie32(movie, stts + 16, samples);
    putMovie32(movie, stsc + 12, 1);
    putMovie32(movie, stsc + 16, 1);
    putMovie32(movie, stsc + 20, samples);
    // A sample size of 1 applies to all samples, so no list of sizes is expected behind the count.
    putMovie32(movie, stsz + 12, 1);
    putMovie32(movie, stsz + 16, samples);
    return movie;
}

std::vector<uint8_t> withOverlongSizeTable(std::vector<uint8_t> movie, uint32_t samples) {
    const size_t stsz = movieBoxAt(movie, "stsz");
    // A sample size of 0 means that a list of 4-byte sizes follows. The box keeps its old size, so
    // a count of 1,000 calls for 4,000 bytes that the box need not have.
    putMovie32(movie, stsz + 12, 0);
    putMovie32(movie, stsz + 16, samples);
    return movie;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    require(bool(in), "read file");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares the four 8-bit channels one by one, alpha included, and the tolerance itself still
// passes: 0x80 and 0x83 are near at tolerance 3.
bool near(uint32_t pixel, uint32_t color, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((pixel >> shift) & 0xFF), b = int((color >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

std::vector<uint8_t> withPngSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    // Signature (8), IHDR length (4), "IHDR" (4), width, height; CRC over type and data.
    auto put32 = [&](size_t at, uint32_t v) {
        png[at] = uint8_t(v >> 24); png[at + 1] = uint8_t(v >> 16); png[at + 2] = uint8_t(v >> 8); png[at + 3] = uint8_t(v);
    };
    put32(16, width);
    put32(20, height);
    // Must follow the two writes above. The checksum runs from byte 12 over the 4 type bytes and
    // 13 data bytes, 17 in all, and is stored right after them at 12 + 17 = 29.
    put32(29, uint32_t(crc32(0, png.data() + 12, 17)));
    return png;
}

std::vector<uint8_t> withJpegSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
    // Walks from segment to segment, starting behind the 2-byte start-of-image marker. A segment's
    // length includes its own two bytes but not the marker, hence the step of 2 + length.
    for (size_t i = 2; i + 9 < jpeg.size();) {
        require(jpeg[i] == 0xFF, "jpeg marker");
        const uint8_t marker = jpeg[i + 1];
        const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        // These are the baseline, extended and progressive frame headers. One byte of sample
        // precision precedes the size, and the height comes before the width.
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg[i + 5] = uint8_t(height >> 8); jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8); jpeg[i + 8] = uint8_t(width);
            return jpeg;
        }
        i += 2 + length;
    }
    require(false, "jpeg without SOF");
    return jpeg;
}

// The screen size follows the 6-byte signature, little-endian. The sizes in the frames' own
// descriptors are left alone, so the screen and its frames may then disagree.
std::vector<uint8_t> withGifScreenSize(std::vector<uint8_t> gif, uint16_t width, uint16_t height) {
    gif[6] = uint8_t(width); gif[7] = uint8_t(width >> 8);
    gif[8] = uint8_t(height); gif[9] = uint8_t(height >> 8);
    return gif;
}

}  // namespace quilltest::images

namespace quilltest::images {

std::vector<uint8_t> withTiffSize(std::vector<uint8_t> tiff, uint32_t width, uint32_t height) {
    // The readers below assume the least significant byte first, so a file that begins with the
    // big-endian mark is refused.
    require(tiff.size() > 8 && tiff[0] == 'I', "little-endian tiff");
    auto get16 = [&](size_t at) { return uint32_t(tiff.at(at)) | uint32_t(tiff.at(at + 1)) << 8; };
    auto get32 = [&](size_t at) { return get16(at) | get16(at + 2) << 16; };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) tiff.at(at + size_t(i)) = uint8_t(v >> (8 * i));
    };
    const size_t ifd = get32(4);
    const uint32_t entries = get16(ifd);
    for (uint32_t i = 0; i < entries; ++i) {
        // A directory is a 2-byte count followed by 12-byte entries: tag, type, count and value at
        // offsets 0, 2, 4 and 8.
        const size_t entry = ifd + 2 + 12 * size_t(i);
        const uint32_t tag = get16(entry);
        if (tag != 256 && tag != 257) continue;
        // The width or height may have been stored as a 16-bit SHORT. Making it a LONG gives room
        // for the full 32 bits, which still fit in the entry's value field.
        tiff.at(entry + 2) = 4;  // LONG
        tiff.at(entry + 3) = 0;
        put32(entry + 8, tag == 256 ? width : height);
    }
    return tiff;
}

namespace {
// A JPEG of one row repeated, compressed in memory; `configure` sets what
// differs from the library's defaults.
std::vector<uint8_t> jpegOfRepeatedRow(int width, int height, int components, J_COLOR_SPACE space,
                                       const std::vector<uint8_t>& row, void (*configure)(jpeg_compress_struct&)) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library allocates the buffer and may replace it as it grows; pointer and size are final
    // after jpeg_finish_compress. Destroying the compressor does not free it, so free is called
    // below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    // Has to run after jpeg_set_defaults, which would otherwise undo its settings, and before
    // compression starts.
    configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> line(row);
    // The same line is fed in until the height is reached, so a very tall picture needs no more
    // input memory than one row.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = line.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}
}  // namespace

std::vector<uint8_t> flatJpegBytes(int width, int height, uint32_t color) {
    std::vector<uint8_t> row(size_t(width) * 3);
    // Takes red, green and blue from the top three bytes of the colour, by shifts of 24, 16 and 8;
    // the alpha byte is ignored.
    for (size_t x = 0; x < size_t(width); ++x)
        for (int c = 0; c < 3; ++c) row[x * 3 + size_t(c)] = uint8_t(color >> (24 - 8 * c));
    return jpegOfRepeatedRow(width, height, 3, JCS_RGB, row, [](jpeg_compress_struct&) {});
}

std::vector<uint8_t> cmykJpegBytes(int width, int height, const uint8_t cmyk[4]) {
    std::vector<uint8_t> row(size_t(width) * 4);
    for (int x = 0; x < width; ++x) std::memcpy(row.data() + size_t(x) * 4, cmyk, 4);
    // Quality 100 keeps the decoded inks close to the four bytes given.
    return jpegOfRepeatedRow(width, height, 4, JCS_CMYK, row,
                             [](jpeg_compress_struct& cinfo) { jpeg_set_quality(&cinfo, 100, TRUE); });
}

}  // namespace quilltest::images

namespace quilltest::images {
namespace {

void pngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    auto be32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
    };
    be32(uint32_t(data.size()));
    // The checksum covers the type and the data but not the length, so its start is noted after
    // the length has been written.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    be32(uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// A PNG of grey rows as given (each row's bytes, filter 0 added here).
std::vector<uint8_t> greyPng(int width, int height, int bitDepth, bool interlaced, const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    for (uint32_t v : {uint32_t(width), uint32_t(height)})
        for (int i = 3; i >= 0; --i) header.push_back(uint8_t(v >> (8 * i)));
    // Ends the 13 header bytes: the bit depth, colour type 0 for grey, the standard compression
    // and filter methods, and 1 for Adam7 interlacing.
    header.insert(header.end(), {uint8_t(bitDepth), 0, 0, 0, uint8_t(interlaced ? 1 : 0)});
    pngChunk(out, "IHDR", header);
    // compressBound gives a size that is large enough in the worst case. compress2 then replaces
    // it with the real length, to which the buffer is cut.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> deflated(size);
    require(compress2(deflated.data(), &size, raw.data(), uLong(raw.size()), 9) == Z_OK, "png deflate");
    deflated.resize(size);
    pngChunk(out, "IDAT", deflated);
    pngChunk(out, "IEND", {});
    return out;
}

}  // namespace

// Lays the pixels out in file order and calls grey with their true coordinates. Interlaced, an 8 x
// 8 picture begins with a pass holding just (0, 0), and seven passes together visit each pixel
// once.
std::vector<uint8_t> greyPngBytes(int width, int height, bool interlaced,
                                  const std::function<uint8_t(int x, int y)>& grey) {
    static const int startX[7] = {0, 4, 0, 2, 0, 1, 0}, startY[7] = {0, 0, 4, 0, 2, 0, 1};
    static const int stepX[7] = {8, 8, 4, 4, 2, 2, 1}, stepY[7] = {8, 8, 8, 4, 4, 2, 2};
    std::vector<uint8_t> raw;
    const int passes = interlaced ? 7 : 1;
    for (int p = 0; p < passes; ++p) {
        const int x0 = interlaced ? startX[p] : 0, y0 = interlaced ? startY[p] : 0;
        const int dx = interlaced ? stepX[p] : 1, dy = interlaced ? stepY[p] : 1;
        // A pass without columns must add no rows at all, not even their filter bytes. At width 3,
        // the second pass starts at column 4 and is skipped; a pass that starts below the last row
        // ends by itself.
        if (x0 >= width) continue;
        for (int y = y0; y < height; y += dy) {
            // Filter type 0, so the bytes that follow are the plain grey values. greyPng
            // compresses what it is given and relies on this byte being there.
            raw.push_back(0);
            for (int x = x0; x < width; x += dx) raw.push_back(grey(x, y));
        }
    }
    return greyPng(width, height, 8, interlaced, raw);
}

std::vector<uint8_t> blankBitPngBytes(int width, int height) {
    // One filter byte and the pixels at eight to a byte, rounded up: a width of 10 takes 1 + 2 = 3
    // bytes. The zeros serve as filter type 0 and as black pixels.
    const size_t rowBytes = 1 + (size_t(width) + 7) / 8;
    return greyPng(width, height, 1, false, std::vector<uint8_t>(rowBytes * size_t(height), 0));
}

std::vector<uint8_t> blankG4TiffBytes(int width, int height) {
    char name[] = "/tmp/quill-g4-XXXXXX";
    const int fd = mkstemp(name);
    require(fd >= 0, "tiff temp");
    close(fd);
    TIFF* tiff = TIFFOpen(name, "w");
    require(tiff, "tiff open");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    // Eight pixels to a byte, rounded up. Under the MINISWHITE setting above, zero bits are white.
    std::vector<uint8_t> row((size_t(width) + 7) / 8, 0);
    for (int y = 0; y < height; ++y)
        require(TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) >= 0, "tiff row");
    TIFFClose(tiff);
    std::ifstream in(name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(name);
    return bytes;
}

// Encodes a plain grey progressive JPEG once and then repeats its last scan, so the decoder's work
// grows with extraScans while the picture stays small.
std::vector<uint8_t> manyScanJpegBytes(int width, int height, int extraScans) {
    const std::vector<uint8_t> bytes =
        jpegOfRepeatedRow(width, height, 1, JCS_GRAYSCALE, std::vector<uint8_t>(size_t(width), 128),
                          [](jpeg_compress_struct& cinfo) { jpeg_simple_progression(&cinfo); });
    // The last scan runs from its start-of-scan marker to the end of image.
    size_t lastScan = 0;
    // Keeps the last match. Within coded data an FF byte is followed by 00 or a restart marker, so
    // FF DA there cannot be mistaken for a start of scan.
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) lastScan = i;
    require(lastScan > 0 && bytes.size() >= 2, "progressive scans");
    const std::vector<uint8_t> scan(bytes.begin() + long(lastScan), bytes.end() - 2);
    // The end-of-image marker is left off here and from the scan, so that the copies join
    // directly; it is put back once at the end.
    std::vector<uint8_t> out(bytes.begin(), bytes.end() - 2);
    for (int i = 0; i < extraScans; ++i) out.insert(out.end(), scan.begin(), scan.end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

}  // namespace quilltest::images

namespace quilltest::images {
namespace {

void putBE(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}
std::vector<uint8_t> isoBox(const char* type, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
    putBE(out, 8 + payload.size(), 4);
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
// Puts a version byte and three zero flag bytes before the payload; isoBox then counts them in the
// size.
std::vector<uint8_t> isoFullBox(const char* type, int version, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> body = {uint8_t(version), 0, 0, 0};
    body.insert(body.end(), payload.begin(), payload.end());
    return isoBox(type, body);
}
// A box of the file by its type, searched for anywhere (its whole bytes).
std::vector<uint8_t> findBox(const std::vector<uint8_t>& file, const char* type) {
    for (size_t i = 4; i + 4 <= file.size(); ++i) {
        if (std::memcmp(file.data() + i, type, 4) != 0) continue;
        const size_t size = size_t(file[i - 4]) << 24 | size_t(file[i - 3]) << 16 | size_t(file[i - 2]) << 8 | file[i - 1];
        // Accepts a match only when the four bytes before it form a size that covers the header
        // and ends within the file. The copy returned includes the 8-byte header.
        if (size >= 8 && i - 4 + size <= file.size()) return {file.begin() + long(i - 4), file.begin() + long(i - 4 + size)};
    }
    require(false, "heic box");
    return {};
}

}  // namespace

// Encodes one grey tile and describes a grid whose tiles all point at those same coded bytes, so
// the file hardly grows with the picture it declares. Item 1 is the grid and items 2 onwards are
// the tiles: 2 columns and 3 rows make items 1 to 7. Ids and counts are written in 16 bits, so the
// tile count must stay below 65,535.
std::vector<uint8_t> heicGridBytes(int tileSide, int columns, int rows, int width, int height) {
    const auto tile = heicBytes(filled(tileSide, tileSide, platform::rgba(128, 128, 128)));
    const auto hvcC = findBox(tile, "hvcC");
    const auto tileMdat = findBox(tile, "mdat");
    // Drops the 8-byte box header, since the coded bytes get a new mdat at the end.
    const std::vector<uint8_t> coded(tileMdat.begin() + 8, tileMdat.end());
    const int tiles = columns * rows;
    const auto ispe = [](int w, int h) {
        std::vector<uint8_t> p;
        putBE(p, uint64_t(w), 4);
        putBE(p, uint64_t(h), 4);
        return isoFullBox("ispe", 0, p);
    };
    const auto meta = [&](uint32_t dataOffset) {
        std::vector<uint8_t> hdlr(4, 0);
        hdlr.insert(hdlr.end(), {'p', 'i', 'c', 't'});
        hdlr.resize(hdlr.size() + 13, 0);
        std::vector<uint8_t> pitm;
        putBE(pitm, 1, 2);
        // 0x44 gives offsets and lengths 4 bytes each, and the zero byte says that neither base
        // offsets nor extent indexes are stored.
        std::vector<uint8_t> iloc = {0x44, 0x00};
        putBE(iloc, uint64_t(tiles) + 1, 2);
        // The grid item uses construction method 1, which counts its offset within the idat box;
        // its 8 bytes are the `grid` vector below. The tiles use method 0, an offset from the
        // start of the file.
        putBE(iloc, 1, 2), putBE(iloc, 1, 2), putBE(iloc, 0, 2), putBE(iloc, 1, 2), putBE(iloc, 0, 4), putBE(iloc, 8, 4);
        for (int t = 0; t < tiles; ++t) {
            putBE(iloc, uint64_t(t) + 2, 2), putBE(iloc, 0, 2), putBE(iloc, 0, 2), putBE(iloc, 1, 2);
            putBE(iloc, dataOffset, 4), putBE(iloc, coded.size(), 4);
        }
        std::vector<uint8_t> iinf;
        putBE(iinf, uint64_t(tiles) + 1, 2);
        for (int id = 1; id <= tiles + 1; ++id) {
            std::vector<uint8_t> infe;
            putBE(infe, uint64_t(id), 2), putBE(infe, 0, 2);
            infe.insert(infe.end(), {'h', 'v', 'c', '1'});
            // The type stands behind the 2-byte id and the 2-byte protection index, hence offset
            // 4.
            if (id == 1) std::memcpy(infe.data() + 4, "grid", 4);
            infe.push_back(0);
            const auto entry = isoFullBox("infe", 2, infe);
            iinf.insert(iinf.end(), entry.begin(), entry.end());
        }
        std::vector<uint8_t> dimg;
        putBE(dimg, 1, 2), putBE(dimg, uint64_t(tiles), 2);
        // The references list the tiles in the order in which the grid is filled, row by row.
        for (int t = 0; t < tiles; ++t) putBE(dimg, uint64_t(t) + 2, 2);
        const auto iref = isoFullBox("iref", 0, isoBox("dimg", dimg));
        // Properties are numbered from 1 by their order here: 1 is the decoder configuration, 2
        // the tile's size and 3 the whole picture's size. The associations below depend on this
        // order.
        std::vector<uint8_t> ipco = hvcC;
        for (const auto& p : {ispe(tileSide, tileSide), ispe(width, height)}) ipco.insert(ipco.end(), p.begin(), p.end());
        std::vector<uint8_t> ipma;
        putBE(ipma, uint64_t(tiles) + 1, 4);
        putBE(ipma, 1, 2), ipma.push_back(1), ipma.push_back(3);
        // Two properties for a tile: 0x81 is property 1 with the essential bit set, and 0x02 is
        // the tile's size without it.
        for (int t = 0; t < tiles; ++t) putBE(ipma, uint64_t(t) + 2, 2), ipma.insert(ipma.end(), {2, 0x81, 0x02});
        auto iprp = isoBox("ipco", ipco);
        const auto ipmaBox = isoFullBox("ipma", 0, ipma);
        iprp.insert(iprp.end(), ipmaBox.begin(), ipmaBox.end());
        // Rows and columns are stored less one in a byte each, so neither may exceed 256. The zero
        // flags select the 16-bit width and height that follow.
        std::vector<uint8_t> grid = {0, 0, uint8_t(rows - 1), uint8_t(columns - 1)};
        putBE(grid, uint64_t(width), 2), putBE(grid, uint64_t(height), 2);
        std::vector<uint8_t> body;
        for (const auto& part : {isoFullBox("hdlr", 0, hdlr), isoFullBox("pitm", 0, pitm), isoFullBox("iloc", 1, iloc),
                                 isoFullBox("iinf", 0, iinf), iref, isoBox("iprp", iprp), isoBox("idat", grid)})
            body.insert(body.end(), part.begin(), part.end());
        return isoFullBox("meta", 0, body);
    };
    std::vector<uint8_t> out = isoBox("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'});
    // The offset is written with a fixed width, so a first build with offset 0 has the final size.
    // The coded bytes then start after ftyp, meta and the 8-byte mdat header.
    const size_t metaSize = meta(0).size();
    const auto metaBox = meta(uint32_t(out.size() + metaSize + 8));
    out.insert(out.end(), metaBox.begin(), metaBox.end());
    const auto mdat = isoBox("mdat", coded);
    out.insert(out.end(), mdat.begin(), mdat.end());
    return out;
}

}  // namespace quilltest::images
