// Decoding of every picture format through ImageSource, the header checks
// that refuse oversized or damaged files, and thumbnails.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "ImageFixtures.h"
#include "SanitizerBuild.h"
#include "TestEnvironment.h"
#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/ImageSource.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/FileManager.h"
#include "platform/services/WorkerThread.h"

namespace {

namespace img = quilltest::images;
using platform::Bitmap;
using platform::ImageSource;

// 3 x 2 picture: red green blue / white black yellow.
Bitmap sixColours() {
    return img::bitmapOf(3, 2, {img::kRed, img::kGreen, img::kBlue, img::kWhite, img::kBlack, img::kYellow});
}

struct Format {
    const char* name;
    std::function<std::vector<uint8_t>(const Bitmap&)> encode;
    int tolerance;  // lossy formats differ a little
};

const Format kFormats[] = {
    {"png", img::pngBytes, 0},
    {"jpeg", [](const Bitmap& b) { return img::jpegBytes(b); }, 40},
    {"webp", img::webpBytes, 0},
    {"tiff", [](const Bitmap& b) { return img::tiffBytes(b); }, 0},
    {"heic", img::heicBytes, 40},
    {"bmp", [](const Bitmap& b) { return img::bmpBytes(b); }, 0},
    {"bmp top-down", [](const Bitmap& b) { return img::bmpBytes(b, true); }, 0},
};

// The six colours as 16 x 16 blocks (48 x 32), so that lossy formats keep
// each block's colour at its centre.
Bitmap sixBlocks() {
    const Bitmap colours = sixColours();
    Bitmap out(48, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) std::memcpy(out.row(y) + x * 4, colours.row(y / 16) + (x / 16) * 4, 4);
    return out;
}

TEST(ImageSource, EveryFormatDecodesToItsPixels) {
    const Bitmap original = sixBlocks();
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        auto source = ImageSource::createWithData(format.encode(original));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->count(), 1u);
        auto info = source->propertiesAtIndex(0);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->pixelWidth, 48);
        EXPECT_EQ(info->pixelHeight, 32);
        auto pixels = source->createImageAtIndex(0);
        ASSERT_TRUE(pixels);
        ASSERT_EQ(pixels->width(), 48);
        ASSERT_EQ(pixels->height(), 32);
        for (int y = 8; y < 32; y += 16)
            for (int x = 8; x < 48; x += 16)
                EXPECT_TRUE(img::near(pixels->pixel(x, y), original.pixel(x, y), format.tolerance))
                    << "pixel " << x << "," << y << " is " << std::hex << pixels->pixel(x, y);
    }
}

TEST(ImageSource, TranslucentPixelsArePremultiplied) {
    const Bitmap half = img::bitmapOf(1, 1, {platform::rgba(100, 50, 25, 128)});
    for (const Format& format : {kFormats[0], kFormats[2]}) {
        SCOPED_TRACE(format.name);
        auto source = ImageSource::createWithData(format.encode(half));
        ASSERT_TRUE(source);
        auto pixels = source->createImageAtIndex(0);
        ASSERT_TRUE(pixels);
        // Files keep straight alpha (199, 100, 50); the source answers the
        // premultiplied pixel again.
        EXPECT_TRUE(img::near(pixels->pixel(0, 0), platform::rgba(100, 50, 25, 128), 2));
    }
}

TEST(ImageSource, GifFramesAreComposedWithTheirDelays) {
    // Frame 0 fills the screen red; frame 1 paints the left half green and is
    // then cleared to transparent; frame 2 paints the bottom row blue over it.
    const auto bytes = img::gifBytes(4, 2, {{0, 0, 4, 2, 0, 10, 0},
                                            {0, 0, 2, 2, 1, 20, 2 /* to background */},
                                            {0, 1, 4, 1, 2, -1}});
    auto source = ImageSource::createWithData(bytes);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->count(), 3u);
    EXPECT_DOUBLE_EQ(*source->propertiesAtIndex(0)->gifDelayTime, 0.10);
    EXPECT_DOUBLE_EQ(*source->propertiesAtIndex(1)->gifDelayTime, 0.20);
    EXPECT_FALSE(source->propertiesAtIndex(2)->gifDelayTime);  // no control block

    auto second = source->createImageAtIndex(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pixel(0, 0), img::kGreen);
    EXPECT_EQ(second->pixel(3, 0), img::kRed);
    auto third = source->createImageAtIndex(2);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->pixel(0, 0), 0u);  // disposed to background
    EXPECT_EQ(third->pixel(3, 0), img::kRed);
    EXPECT_EQ(third->pixel(0, 1), img::kBlue);
    // Going back starts again from the first frame.
    auto first = source->createImageAtIndex(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixel(0, 0), img::kRed);
}

TEST(ImageSource, InterlacedGifRowsLandInPlace) {
    std::vector<int> rows;
    for (int y = 0; y < 11; ++y) rows.push_back(y % 4);
    auto source = ImageSource::createWithData(img::interlacedGifBytes(3, rows));
    ASSERT_TRUE(source);
    auto pixels = source->createImageAtIndex(0);
    ASSERT_TRUE(pixels);
    const uint32_t palette[4] = {img::kRed, img::kGreen, img::kBlue, img::kWhite};
    for (int y = 0; y < 11; ++y) EXPECT_EQ(pixels->pixel(1, y), palette[y % 4]) << "row " << y;
}

TEST(ImageSource, TransparentGifIndexLeavesWhatIsUnder) {
    const auto bytes = img::gifBytes(2, 1, {{0, 0, 2, 1, 0, 5}, {0, 0, 1, 1, 3, 5, 0, 3 /* white clear */}});
    auto source = ImageSource::createWithData(bytes);
    ASSERT_TRUE(source);
    auto second = source->createImageAtIndex(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pixel(0, 0), img::kRed);
}

// Damaged files: each must give no source or no picture, and never crash.
TEST(ImageSource, DamagedFilesGiveNoPicture) {
    const Bitmap picture = img::filled(64, 48, img::kGreen);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    for (const Format& format : kFormats) {
        auto whole = format.encode(picture);
        cases.push_back({format.name, std::vector<uint8_t>(whole.begin(), whole.begin() + 12)});
        auto garbled = whole;
        for (size_t i = garbled.size() / 3; i < garbled.size(); ++i) garbled[i] = uint8_t(i * 131);
        cases.push_back({format.name, garbled});
    }
    auto gif = img::gifBytes(8, 8, {{0, 0, 8, 8, 1, 10}});
    cases.push_back({"gif cut in its pixels", std::vector<uint8_t>(gif.begin(), gif.end() - 6)});
    cases.push_back({"gif frame beyond 65535", [&] {
                         auto g = img::gifBytes(8, 8, {{0, 0, 8, 8, 1, 10}});
                         // Image descriptor after header (13), palette (12), GCE (8): width at +5.
                         g[13 + 12 + 8 + 5] = 0xFF;
                         g[13 + 12 + 8 + 6] = 0xFF;
                         return g;
                     }()});
    cases.push_back({"empty", {}});
    cases.push_back({"text", {'h', 'e', 'l', 'l', 'o'}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = ImageSource::createWithData(c.bytes);
        if (!source) continue;
        for (size_t i = 0; i < source->count(); ++i) {
            auto pixels = source->createImageAtIndex(i);
            if (pixels) {  // a decoder may get past damage; what it gives is whole
                EXPECT_EQ(pixels->width(), source->propertiesAtIndex(i)->pixelWidth);
            }
        }
    }
}

TEST(ImageSource, HeadersAnnouncingHugePicturesAreRefusedBeforeDecoding) {
    const Bitmap tiny = img::filled(4, 4, img::kRed);
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"png 65535 x 65535", img::withPngSize(img::pngBytes(tiny), 65535, 65535)},
        {"png 1000000 wide", img::withPngSize(img::pngBytes(tiny), 1000000, 1)},
        {"jpeg 65535 x 65535", img::withJpegSize(img::jpegBytes(tiny), 65535, 65535)},
        {"gif screen 65535 x 65535", img::withGifScreenSize(img::gifBytes(4, 4, {{0, 0, 4, 4, 0, 1}}), 65535, 65535)},
        {"tiff 100000 x 100000", img::withTiffSize(img::tiffBytes(tiny), 100000, 100000)},
        {"tiff 20000 x 20000", img::withTiffSize(img::tiffBytes(tiny), 20000, 20000)},
        {"bmp 65535 x 65535", img::withBmpSize(img::bmpBytes(tiny), 65535, 65535)},
        {"bmp 100000 wide", img::withBmpSize(img::bmpBytes(tiny), 100000, 1)},
        {"bmp -65536 high (top-down)", img::withBmpSize(img::bmpBytes(tiny), 4, uint32_t(-65536))},
        {"bmp 0 x 0", img::withBmpSize(img::bmpBytes(tiny), 0, 0)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ImageSource::createWithData(bytes));
        EXPECT_FALSE(platform::UIImage::imageWithData(bytes));
    }
    // Just under the limits is still a picture header the source accepts.
    EXPECT_TRUE(ImageSource::createWithData(img::withPngSize(img::pngBytes(tiny), 10000, 10000)));
}

TEST(ImageSource, CmykJpegComesOutInRgb) {
    const uint8_t red[4] = {255, 0, 0, 255};      // no cyan, full magenta and yellow, no black
    const uint8_t grey[4] = {255, 255, 255, 128};  // half black
    for (const auto& [ink, expected] : {std::pair{red, img::kRed}, std::pair{grey, platform::rgba(128, 128, 128)}}) {
        auto source = ImageSource::createWithData(img::cmykJpegBytes(16, 16, ink));
        ASSERT_TRUE(source);
        auto pixels = source->createImageAtIndex(0);
        ASSERT_TRUE(pixels);
        EXPECT_TRUE(img::near(pixels->pixel(8, 8), expected, 8)) << std::hex << pixels->pixel(8, 8);
    }
}

TEST(ImageSource, JpegOrientationComesFromItsExifBlock) {
    for (int tag = 1; tag <= 8; ++tag) {
        auto source = ImageSource::createWithData(img::jpegBytes(sixColours(), tag));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->propertiesAtIndex(0)->orientation, platform::orientationFromExif(tag)) << tag;
    }
    auto tiff = ImageSource::createWithData(img::tiffBytes(sixColours(), 6));
    ASSERT_TRUE(tiff);
    EXPECT_EQ(tiff->propertiesAtIndex(0)->orientation, platform::UIImageOrientationRight);
}

TEST(ImageSource, ThumbnailIsUprightAndBounded) {
    // A 300 x 200 picture stored a quarter turn off (EXIF 6): shown 200 x 300,
    // its left column red, the rest blue.
    Bitmap stored = img::filled(300, 200, img::kBlue);
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 20; ++y) std::memcpy(stored.row(y) + x * 4, "\xFF\x00\x00\xFF", 4);
    auto source = ImageSource::createWithData(img::jpegBytes(stored, 6));
    ASSERT_TRUE(source);
    auto thumb = source->createThumbnailAtIndex(0, 68);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 45);
    EXPECT_EQ(thumb->height(), 68);
    // Stored top rows become the shown right column.
    EXPECT_TRUE(img::near(thumb->pixel(44, 34), img::kRed, 60));
    EXPECT_TRUE(img::near(thumb->pixel(0, 34), img::kBlue, 60));
    // Never enlarged.
    auto small = ImageSource::createWithData(img::pngBytes(img::filled(10, 5, img::kRed)))->createThumbnailAtIndex(0, 68);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 10);
    EXPECT_EQ(small->height(), 5);
}

// Left half red, right half blue.
Bitmap twoHalves(int width, int height) {
    Bitmap b = img::filled(width, height, img::kBlue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x) std::memcpy(b.row(y) + x * 4, "\xFF\x00\x00\xFF", 4);
    return b;
}

TEST(ImageSource, LargePicturesDecodeShrunkKeepingTheirPixels) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t left, right;
    };
    const Bitmap halves = twoHalves(400, 200);
    const auto greyHalves = [](int x, int) { return uint8_t(x < 200 ? 0 : 255); };
    const std::vector<Case> cases{
        {"png", img::pngBytes(halves), img::kRed, img::kBlue},
        {"png interlaced", img::greyPngBytes(400, 200, true, greyHalves), img::kBlack, img::kWhite},
        {"png grey", img::greyPngBytes(400, 200, false, greyHalves), img::kBlack, img::kWhite},
        {"tiff", img::tiffBytes(halves), img::kRed, img::kBlue},
        {"jpeg", img::jpegBytes(halves), img::kRed, img::kBlue},
        {"webp", img::webpBytes(halves), img::kRed, img::kBlue},
        {"bmp", img::bmpBytes(halves), img::kRed, img::kBlue},
        {"heic", img::heicBytes(halves), img::kRed, img::kBlue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = ImageSource::createWithData(c.bytes);
        ASSERT_TRUE(source);
        auto small = source->createImageAtIndex(0, 100);
        ASSERT_TRUE(small);
        EXPECT_GE(small->width(), 100);
        EXPECT_LT(small->width(), 400);
        EXPECT_EQ(small->width(), 2 * small->height());
        EXPECT_TRUE(img::near(small->pixel(small->width() / 4, small->height() / 2), c.left, 40));
        EXPECT_TRUE(img::near(small->pixel(small->width() * 3 / 4, small->height() / 2), c.right, 40));
        auto whole = source->createImageAtIndex(0);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->width(), 400);
        EXPECT_TRUE(img::near(whole->pixel(199, 100), c.left, 40));
        EXPECT_TRUE(img::near(whole->pixel(200, 100), c.right, 40));
    }
}

// A few bytes that announce 100 million pixels: a thumbnail comes from
// rows read one band at a time, never from the whole picture.
TEST(ImageSource, PicturesOfAHundredMillionPixelsGiveThumbnails) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t colour;
    };
    // The checkers make each pixel cost many times over, so the sanitizer
    // builds take 3000 x 3000: still read row by row into a raster shrunk
    // from each row, the TIFF in more than one band of rows (the last one
    // short), as at full size.
    const int side = quilltest::sanitizerBuild() ? 3000 : 10000;
    const std::vector<Case> cases{
        {"one-bit png", img::blankBitPngBytes(side, side), img::kBlack},
        {"group 4 tiff", img::blankG4TiffBytes(side, side), img::kWhite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.bytes.size(), 20000u);
        auto source = ImageSource::createWithData(c.bytes);
        ASSERT_TRUE(source);
        auto thumb = source->createThumbnailAtIndex(0, 68);
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->width(), 68);
        EXPECT_EQ(thumb->pixel(34, 34), c.colour);
        EXPECT_EQ(platform::DecodeBudget::inUse(), 0u);
    }
}

// libheif decodes a grid whole: a few KB announcing 100 million pixels
// would need more than the decode budget, so it gives no picture without
// being decoded; a small grid decodes as its tiles.
TEST(ImageSource, AHeicGridPastTheDecodeBudgetIsRefusedUndecoded) {
    auto small = ImageSource::createWithData(img::heicGridBytes(64, 2, 2, 128, 100));
    ASSERT_TRUE(small);
    auto picture = small->createImageAtIndex(0);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 128);
    EXPECT_EQ(picture->height(), 100);

    const auto huge = img::heicGridBytes(512, 20, 20, 10000, 10000);
    EXPECT_LT(huge.size(), 40000u);
    auto source = ImageSource::createWithData(huge);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->propertiesAtIndex(0)->pixelWidth, 10000);
    EXPECT_FALSE(source->createThumbnailAtIndex(0, 68));
    EXPECT_FALSE(source->createImageAtIndex(0));
}

TEST(ImageSource, AJpegOfEndlessScansIsRefused) {
    auto source = ImageSource::createWithData(img::manyScanJpegBytes(640, 480, 2000));
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->createImageAtIndex(0));
    // The scans real encoders write decode.
    auto few = ImageSource::createWithData(img::manyScanJpegBytes(64, 48, 20));
    ASSERT_TRUE(few);
    EXPECT_TRUE(few->createImageAtIndex(0));
}

TEST(ImageSource, ADecodeOnACancelledWorkerGivesNoPicture) {
    const auto bytes = img::blankBitPngBytes(4000, 4000);
    std::shared_ptr<Bitmap> decoded = std::make_shared<Bitmap>(1, 1);
    auto worker = platform::WorkerThread::create("decode", [&] {
        decoded = ImageSource::createWithData(bytes)->createImageAtIndex(0, 100);
    });
    worker->cancel();
    worker->start();
    worker->join();
    EXPECT_FALSE(decoded);
    EXPECT_TRUE(ImageSource::createWithData(bytes)->createImageAtIndex(0, 100));
}

// A fuzzed TIFF of 190 bytes announcing 1027 x 65311 plain RGB pixels whose
// strips lie past its end (the fuzzing build spent seconds on each run of
// it): whether whole, shrunk or as a thumbnail it gives no picture, holds
// nothing of the decode budget afterwards, and a cancelled worker's decode
// stops with none.
TEST(ImageSource, ATinyTiffOfManyMegapixelsWithNoPixelDataGivesNoPicture) {
    const auto read = platform::FileManager::readFile(quilltest::dataPath("images/67-megapixel-tiff-in-190-bytes.tif"));
    ASSERT_TRUE(read);
    const std::vector<uint8_t> bytes = *read;
    ASSERT_EQ(bytes.size(), 190u);
    auto source = ImageSource::createWithData(bytes);
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->createImageAtIndex(0));
    EXPECT_FALSE(source->createImageAtIndex(0, 16));
    EXPECT_FALSE(source->createThumbnailAtIndex(0, 68));
    EXPECT_EQ(platform::DecodeBudget::inUse(), 0u);

    std::shared_ptr<Bitmap> decoded = std::make_shared<Bitmap>(1, 1);
    auto worker = platform::WorkerThread::create("decode", [&] {
        decoded = ImageSource::createWithData(bytes)->createImageAtIndex(0);
    });
    worker->cancel();
    worker->start();
    worker->join();
    EXPECT_FALSE(decoded);
    EXPECT_EQ(platform::DecodeBudget::inUse(), 0u);
}

}  // namespace
