#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/imaging/Bitmap.h"

// Small pictures and videos that tests write for themselves, in every format
// the platform reads, and damaged variants of them.
namespace quilltest::images {

// A bitmap whose pixels are given as 0xRRGGBBAA, rows top first.
platform::Bitmap bitmapOf(int width, int height, const std::vector<uint32_t>& pixels);
// A bitmap of one colour.
platform::Bitmap filled(int width, int height, uint32_t color);

std::vector<uint8_t> pngBytes(const platform::Bitmap& bitmap);
// Best quality, full colour resolution; `exifTag` 1..8 writes that
// orientation in an EXIF block (1 writes none).
std::vector<uint8_t> jpegBytes(const platform::Bitmap& bitmap, int exifTag = 1);
// A JPEG whose EXIF block holds DateTimeOriginal ("2020:01:02 03:04:05").
std::vector<uint8_t> jpegBytesWithDate(const platform::Bitmap& bitmap, const std::string& dateTimeOriginal);
// A JPEG whose headers read but whose scan names Huffman tables that are not
// there, so that no picture decodes from it.
std::vector<uint8_t> undecodableJpegBytes(const platform::Bitmap& bitmap);
std::vector<uint8_t> webpBytes(const platform::Bitmap& bitmap);  // lossless
std::vector<uint8_t> tiffBytes(const platform::Bitmap& bitmap, int orientationTag = 1);
std::vector<uint8_t> heicBytes(const platform::Bitmap& bitmap);
// A HEIC whose Exif block holds DateTimeOriginal ("2020:01:02 03:04:05").
std::vector<uint8_t> heicBytesWithDate(const platform::Bitmap& bitmap, const std::string& dateTimeOriginal);
// 24 bits a pixel, rows bottom-up (or top-down, with a negative height).
std::vector<uint8_t> bmpBytes(const platform::Bitmap& bitmap, bool topDown = false);

// One frame of a GIF: a rectangle of the screen filled with one palette
// colour, its delay in hundredths (absent: no graphic-control block).
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    int colorIndex = 0;
    int delay = -1;  // -1: no graphic-control block
    int disposal = 0;
    int transparentIndex = -1;
};
// A GIF of a 4-colour palette: 0 red, 1 green, 2 blue, 3 white.
std::vector<uint8_t> gifBytes(int width, int height, const std::vector<GifFrame>& frames);
// A one-frame interlaced GIF of that palette, one colour per row.
std::vector<uint8_t> interlacedGifBytes(int width, const std::vector<int>& rowColors);

// A video of `seconds` seconds at 10 frames a second (MPEG-4 in MP4), each
// second one solid colour: red, green, blue, then white. A creation time
// ("2021-03-04T05:06:07.000000Z") becomes the container's creation_time.
void writeVideo(const std::string& path, int seconds, int width, int height, const std::string& creationTime = {});

// A mono song of `seconds` seconds (0: none, no samples): AAC in an MPEG-4 file (.m4a), MP3,
// 16-bit PCM in WAVE (little-endian) or AIFF (big-endian), a 440 Hz tone or
// silence (small even when long). `encrypted` (AAC only) encrypts its
// samples with the MPEG-4 writer's CENC AES-CTR scheme, so the file is
// protected content. `container` names another writer for the codec's
// packets (a libavformat muxer name, e.g. "wav" for AAC in WAVE). Tags
// ("title", "artist", "album", "genre", "composer", ...) are written as the
// bytes given; a cover (PNG or JPEG bytes) becomes the song's attached
// picture.
enum class SongCodec { aac, mp3, pcmWave, pcmAiff };
struct SongOptions {
    SongCodec codec = SongCodec::aac;
    bool silent = false;
    bool encrypted = false;
    std::string container = {};
};
struct SongTags {
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<uint8_t> cover;
};
void writeSong(const std::string& path, int seconds, SongOptions options = {}, const SongTags& tags = SongTags());

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A movie of one track (as writeVideo or writeSong write MP4 and M4A) whose
// tables claim `samples` samples of one byte each, all in its first chunk:
// the time table's first entry, the first chunk run and the size table say
// so. The file keeps its size and stays well-formed.
std::vector<uint8_t> withClaimedSamples(std::vector<uint8_t> movie, uint32_t samples);
// The same movie whose size table lists its sizes one by one and claims
// `samples` of them, more than the box holds.
std::vector<uint8_t> withOverlongSizeTable(std::vector<uint8_t> movie, uint32_t samples);
// The bytes of a file.
std::vector<uint8_t> readFile(const std::string& path);

// Palette of the colours above, and a test whether a pixel is near a colour
// (each component within the tolerance).
inline constexpr uint32_t kRed = platform::rgba(255, 0, 0);
inline constexpr uint32_t kGreen = platform::rgba(0, 255, 0);
inline constexpr uint32_t kBlue = platform::rgba(0, 0, 255);
inline constexpr uint32_t kWhite = platform::rgba(255, 255, 255);
inline constexpr uint32_t kBlack = platform::rgba(0, 0, 0);
inline constexpr uint32_t kYellow = platform::rgba(255, 255, 0);
bool near(uint32_t pixel, uint32_t color, int tolerance = 24);

// The PNG's IHDR (or JPEG's SOF, GIF's screen) rewritten to announce the
// given size, checksum kept valid; the pixel data is left as it was.
std::vector<uint8_t> withPngSize(std::vector<uint8_t> png, uint32_t width, uint32_t height);
std::vector<uint8_t> withJpegSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height);
// The BMP's header rewritten to announce the given size.
std::vector<uint8_t> withBmpSize(std::vector<uint8_t> bmp, uint32_t width, uint32_t height);
std::vector<uint8_t> withGifScreenSize(std::vector<uint8_t> gif, uint16_t width, uint16_t height);
// A little-endian TIFF (as tiffBytes writes) whose width and height tags say
// the given size.
std::vector<uint8_t> withTiffSize(std::vector<uint8_t> tiff, uint32_t width, uint32_t height);

// A JPEG of one colour (0xRRGGBBAA, alpha left out) as cameras write it:
// baseline, its colour halved in resolution both ways, the library's default
// quality (10000 x 10000 is some 1.5 MB).
std::vector<uint8_t> flatJpegBytes(int width, int height, uint32_t color);
// A JPEG in CMYK as print software writes it (Adobe's inverted inks: 255 is
// no ink), every pixel the given C, M, Y, K bytes.
std::vector<uint8_t> cmykJpegBytes(int width, int height, const uint8_t cmyk[4]);

// Pictures made to cost: few bytes on disk announcing many pixels.
// A grey PNG, 8 bits a pixel, each pixel the function's value; Adam7
// interlaced when asked.
std::vector<uint8_t> greyPngBytes(int width, int height, bool interlaced, const std::function<uint8_t(int x, int y)>& grey);
// A black PNG of one bit a pixel (10000 x 10000 is some 12 KB).
std::vector<uint8_t> blankBitPngBytes(int width, int height);
// A white page of one bit a pixel in one strip, CCITT group 4 (10000 x
// 10000 is some 200 bytes).
std::vector<uint8_t> blankG4TiffBytes(int width, int height);
// A HEIC whose primary picture is a grid of columns x rows tiles, every
// tile the same coded grey square of tileSide (one copy of its data in the
// file), shown as width x height: 10000 x 10000 of 512-pixel tiles is some
// 20 KB.
std::vector<uint8_t> heicGridBytes(int tileSide, int columns, int rows, int width, int height);
// A flat grey progressive JPEG whose last scan is written again
// `extraScans` times (each a few bytes that the decoder still works
// through the whole picture for).
std::vector<uint8_t> manyScanJpegBytes(int width, int height, int extraScans);

}  // namespace quilltest::images
