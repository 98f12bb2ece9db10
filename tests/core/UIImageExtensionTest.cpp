// The redraw into a box, upright for every orientation, its errors and the
// cancellation points; mirrors, turns, crops and scales.
#include <gtest/gtest.h>

#include <atomic>

#include "ImageFixtures.h"
#include "ImageFileTest.h"
#include "core/UIImageExtension.h"
#include "platform/services/Device.h"
#include "platform/services/WorkerThread.h"
#include "platform/imaging/ImageOrientation.h"
#include "platform/imaging/UIImage.h"
#include "platform/imaging/BitmapContext.h"
#include "platform/imaging/NSCache.h"
#include "platform/services/NotificationCenter.h"
#include "platform/ui/UIApplication.h"

namespace {

namespace img = quilltest::images;
using platform::Bitmap;
using platform::Rect;
using platform::Size;
using platform::UIImage;

class UIImageExtensionTest : public quilltest::ImageFileTest {};

// The picture as shown: 2 wide, 3 high, six distinct colours.
const uint32_t kShown[3][2] = {{img::kRed, img::kGreen}, {img::kBlue, img::kWhite}, {img::kBlack, img::kYellow}};

// Stored pixels for an EXIF orientation, built from what each tag means
// (where stored row 0 and column 0 are shown) rather than from the drawing
// code under test.
Bitmap storedFor(int tag) {
    // W and H are the size as shown. Tags 5 to 8 include a quarter turn, so their stored bitmap is
    // 3 wide and 2 high.
    const int W = 2, H = 3;
    const bool sideways = tag >= 5;
    const int sw = sideways ? H : W, sh = sideways ? W : H;
    std::vector<uint32_t> pixels(size_t(sw * sh));
    for (int v = 0; v < sh; ++v)
        for (int u = 0; u < sw; ++u) {
            // For the stored column u and row v, x and y are the place where that pixel is shown.
            // With tag 6 the stored pixel (0, 0) gives x = 2 - 1 - 0 = 1 and y = 0, the green one
            // at the top right.
            int x = 0, y = 0;
            switch (tag) {
                case 1: x = u; y = v; break;
                case 2: x = W - 1 - u; y = v; break;
                case 3: x = W - 1 - u; y = H - 1 - v; break;
                case 4: x = u; y = H - 1 - v; break;
                case 5: x = v; y = u; break;
                case 6: x = W - 1 - v; y = u; break;
                case 7: x = W - 1 - v; y = H - 1 - u; break;
                case 8: x = v; y = H - 1 - u; break;
            }
            pixels[size_t(v * sw + u)] = kShown[y][x];
        }
    return img::bitmapOf(sw, sh, pixels);
}

// The ASSERT macros need a function returning void and leave just this helper, not the calling
// test. The size is asserted before the pixels are read, so the loops stay inside the bitmap.
void expectShown(const UIImage& image, int tolerance) {
    ASSERT_TRUE(image.CGImage());
    const Bitmap& b = *image.CGImage();
    ASSERT_EQ(b.width(), 2);
    ASSERT_EQ(b.height(), 3);
    // The pixels themselves must have been turned; a result that still carried an orientation
    // would pass the picture on unturned.
    EXPECT_EQ(image.imageOrientation(), platform::UIImageOrientationUp);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_TRUE(img::near(b.pixel(x, y), kShown[y][x], tolerance))
                << "at " << x << "," << y << ": " << std::hex << b.pixel(x, y);
}

TEST_F(UIImageExtensionTest, EveryOrientationIsRedrawnUpright) {
    for (int tag = 1; tag <= 8; ++tag) {
        SCOPED_TRACE("EXIF orientation " + std::to_string(tag));
        // In memory: the stored pixels with their orientation.
        auto image = UIImage::imageWithCGImage(std::make_shared<Bitmap>(storedFor(tag)), 1.0,
                                               platform::orientationFromExif(tag));
        // The size is reported as shown, so it is 2 x 3 even for tags whose stored bitmap is 3 x
        // 2.
        EXPECT_EQ(image->size(), (Size{2, 3}));
        Size box{2, 3};
        // An empty Rect selects the whole picture, and a null error pointer is allowed. The box
        // equals the shown size, so nothing is scaled and the colours must match exactly.
        auto upright = UIImageExtension::imageWithImageInRectSizeErrMsg(image, Rect(), &box, nullptr);
        ASSERT_TRUE(upright);
        expectShown(*upright, 0);
        // From a JPEG file whose EXIF block carries the orientation.
        const std::string path = write("o" + std::to_string(tag) + ".jpg", img::jpegBytes(storedFor(tag), tag));
        Size fileBox{2, 3};
        auto fromFile = UIImageExtension::imageWithPathInRectSizeErrMsg(path, Rect(), &fileBox, nullptr);
        ASSERT_TRUE(fromFile);
        // JPEG is lossy, and neighbouring pixels of different colours affect one another in so
        // small a picture, hence the wide tolerance.
        expectShown(*fromFile, 48);
    }
}

TEST_F(UIImageExtensionTest, RedrawFitsTheBoxKeepingTheAspectRatio) {
    struct Case {
        int width, height;
        Size box;
        Size expected;
    };
    // The smaller of the two side ratios decides. For 640 x 480 in a box of 68 the width is the
    // limit, and the height is 68 * 480 / 640 = 51.
    const Case cases[] = {
        {3000, 1000, {2048, 2048}, {2048, 682}},
        {1000, 3000, {2048, 2048}, {682, 2048}},
        {100, 50, {400, 400}, {400, 200}},  // enlarged too
        {640, 480, {68, 68}, {68, 51}},
    };
    for (const Case& c : cases) {
        auto image = UIImage::imageWithCGImage(std::make_shared<Bitmap>(img::filled(c.width, c.height, img::kBlue)));
        // The box is both input and output: the call replaces it with the size really drawn, so
        // the table's constant entry has to be copied first.
        Size box = c.box;
        std::string error;
        auto out = UIImageExtension::imageWithImageInRectSizeErrMsg(image, Rect(), &box, &error);
        ASSERT_TRUE(out) << c.width << "x" << c.height;
        EXPECT_EQ(box, c.expected);
        EXPECT_EQ(out->size(), c.expected);
        EXPECT_EQ(out->CGImage()->pixel(int(c.expected.width) / 2, int(c.expected.height) / 2), img::kBlue);
        // A successful redraw leaves the caller's message untouched.
        EXPECT_TRUE(error.empty());
    }
}

TEST_F(UIImageExtensionTest, RedrawErrors) {
    auto image = UIImage::imageWithCGImage(std::make_shared<Bitmap>(img::filled(10, 10, img::kRed)));
    // The same string serves the whole test and is cleared between calls, so a message left by an
    // earlier failure cannot satisfy a later check.
    std::string error;
    // No size argument: a 0 x 0 box.
    EXPECT_FALSE(UIImageExtension::imageWithImageInRectSizeErrMsg(image, Rect(), nullptr, &error));
    EXPECT_EQ(error, UIImageExtension::kErrorFailedToCreateContext);
    // A box too large for any bitmap.
    error.clear();
    // A million points each way would mean 1e12 pixels, so creating the bitmap has to fail and be
    // reported.
    Size huge{1e6, 1e6};
    EXPECT_FALSE(UIImageExtension::imageWithImageInRectSizeErrMsg(image, Rect(), &huge, &error));
    EXPECT_EQ(error, UIImageExtension::kErrorFailedToCreateContext);
    // A rectangle of no width: no division by zero, the context error.
    error.clear();
    Size box{50, 50};
    // A width of 0.5 is less than one whole pixel and counts as none.
    EXPECT_FALSE(UIImageExtension::imageWithImageInRectSizeErrMsg(image, Rect(0, 0, 0.5, 10), &box, &error));
    EXPECT_EQ(error, UIImageExtension::kErrorFailedToCreateContext);
    // No picture, a missing file, a file that is no picture.
    error.clear();
    EXPECT_FALSE(UIImageExtension::imageWithImageInRectSizeErrMsg(nullptr, Rect(), &box, &error));
    EXPECT_EQ(error, UIImageExtension::kErrorFailedToLoadFile);
    error.clear();
    EXPECT_FALSE(UIImageExtension::imageWithPathInRectSizeErrMsg(containerRoot() + "/none.png", Rect(), &box, &error));
    EXPECT_EQ(error, UIImageExtension::kErrorFailedToLoadFile);
    error.clear();
    const std::string text = write("notes.png", {'t', 'e', 'x', 't'});
    // The URL form must end in the same load error as the path form when the file exists but holds
    // text.
    EXPECT_FALSE(UIImageExtension::imageWithUrlInRectSizeErrMsg("file://" + text, Rect(), &box, &error));
    EXPECT_EQ(error, UIImageExtension::kErrorFailedToLoadFile);
}

TEST_F(UIImageExtensionTest, ZeroBoxMeansTheMainScreen) {
    // The device is shared by the process and this size is not restored here, so a test relying on
    // the screen size should set its own.
    platform::Device::currentDevice().setScreenSize(320, 480);
    auto image = UIImage::imageWithCGImage(std::make_shared<Bitmap>(img::filled(100, 100, img::kRed)));
    // A box of 0 x 0 passed by address stands for the screen, unlike a null pointer, which is an
    // error. The square picture is then limited by the screen's width of 320.
    Size box{};
    ASSERT_TRUE(UIImageExtension::imageWithImageInRectSizeErrMsg(image, Rect(), &box, nullptr));
    EXPECT_EQ(box, (Size{320, 320}));
}

TEST_F(UIImageExtensionTest, CropMirrorTurnAndScale) {
    // 2 x 3 upright picture of the six colours.
    auto image = UIImage::imageWithCGImage(std::make_shared<Bitmap>(storedFor(1)));
    // The rectangle counts from the top left: column 1, starting at row 1, two rows high. That
    // leaves white above yellow.
    auto crop = UIImageExtension::cropImageRectErrMsg(image, Rect(1, 1, 1, 2), nullptr);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->size(), (Size{1, 2}));
    EXPECT_EQ(crop->CGImage()->pixel(0, 0), img::kWhite);
    EXPECT_EQ(crop->CGImage()->pixel(0, 1), img::kYellow);

    auto upDown = UIImageExtension::mirroUpDownImageWithImage(image);
    ASSERT_TRUE(upDown);
    // The bottom row, black and yellow, has moved to the top.
    EXPECT_EQ(upDown->CGImage()->pixel(0, 0), img::kBlack);
    auto leftRight = UIImageExtension::mirroLeftRightImageWithImage(image);
    ASSERT_TRUE(leftRight);
    // The columns have changed places, so the green of the top right is now at the top left.
    EXPECT_EQ(leftRight->CGImage()->pixel(0, 0), img::kGreen);
    auto left = UIImageExtension::rotateLeftImageWithImage(image);
    ASSERT_TRUE(left);
    // A quarter turn swaps the sides: 2 x 3 becomes 3 x 2. The new top row is the old right
    // column, green, white and yellow.
    EXPECT_EQ(left->size(), (Size{3, 2}));
    EXPECT_EQ(left->CGImage()->pixel(0, 0), img::kGreen);   // the top right comes to the top left
    EXPECT_EQ(left->CGImage()->pixel(0, 1), img::kRed);
    auto right = UIImageExtension::rotateRightImageWithImage(image);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->CGImage()->pixel(0, 0), img::kBlack);  // the bottom left comes to the top left
    EXPECT_EQ(right->CGImage()->pixel(2, 0), img::kRed);

    // The bitmap is stored 3 x 2 and shown 2 x 3. Its first stored pixel is green, so the red
    // expected at the top left after scaling proves that the orientation was applied.
    auto sideways = UIImage::imageWithCGImage(std::make_shared<Bitmap>(storedFor(6)), 1.0,
                                              platform::UIImageOrientationRight);
    // Width is doubled and height kept, filling 4 x 3 exactly; fitting into a box would have left
    // the picture at 2 x 3.
    auto scaled = UIImageExtension::scaleImageSizeErrMsg(sideways, Size{4, 3}, nullptr);  // aspect not kept
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->size(), (Size{4, 3}));
    EXPECT_EQ(scaled->CGImage()->pixel(0, 0), img::kRed);
    EXPECT_EQ(scaled->CGImage()->pixel(3, 2), img::kYellow);
    std::string error;
    EXPECT_FALSE(UIImageExtension::scaleImageSizeErrMsg(nullptr, Size{4, 3}, &error));
    EXPECT_EQ(error, UIImageExtension::kErrorFailedToLoadFile);
}

TEST_F(UIImageExtensionTest, ACancelledWorkerEndsInTheRedrawWithoutAnAnswer) {
    auto image = UIImage::imageWithCGImage(std::make_shared<Bitmap>(img::filled(400, 300, img::kRed)));
    // Both flags are captured by reference and written on the worker, so they must outlive it; the
    // join below ensures that.
    std::atomic<bool> answered{false}, reached{false};
    auto worker = platform::WorkerThread::create("redraw", [&] {
        reached = true;
        Size box{100, 100};
        auto out = UIImageExtension::imageWithImageInRectSizeErrMsg(image, Rect(), &box, nullptr);
        answered = true;  // not reached: the first cancellation point ends the thread
        (void)out;
    });
    // Cancelling before the start makes the outcome independent of timing: the request is already
    // pending when the redraw begins.
    worker->cancel();
    worker->start();
    worker->join();
    // Without this check the test would also pass if the worker had never run its body.
    EXPECT_TRUE(reached.load());
    EXPECT_FALSE(answered.load());
    EXPECT_TRUE(worker->isFinished());
}

TEST_F(UIImageExtensionTest, ThumbnailsOfPicturesAndVideos) {
    // Orientation 8 turns the 400 x 300 bitmap, so it is shown as 300 x 400. Fitted to 68 the
    // height is the limit, and the width is 68 * 300 / 400 = 51.
    const std::string photo = write("photo.jpg", img::jpegBytes(img::filled(400, 300, img::kGreen), 8));
    auto thumb = UIImageExtension::imageWithThumbnailAtPathMaxSize(photo, 68);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), (Size{51, 68}));  // shown upright: a quarter turn
    EXPECT_TRUE(img::near(thumb->CGImage()->pixel(25, 34), img::kGreen, 40));
    EXPECT_FALSE(UIImageExtension::imageWithThumbnailAtPathMaxSize(containerRoot() + "/none.jpg", 68));
    const std::string bitmap = write("scan.bmp", img::bmpBytes(img::filled(340, 170, img::kRed)));
    auto bmpThumb = UIImageExtension::imageWithThumbnailAtPathMaxSize(bitmap, 68);
    ASSERT_TRUE(bmpThumb);
    // One fifth of 340 x 170. BMP is stored without loss, so the colour check below needs no
    // widened tolerance.
    EXPECT_EQ(bmpThumb->size(), (Size{68, 34}));
    EXPECT_TRUE(img::near(bmpThumb->CGImage()->pixel(34, 17), img::kRed));

    const std::string clip = containerRoot() + "/clip.mp4";
    img::writeVideo(clip, 10, 96, 64);
    auto frame = UIImageExtension::imageWithVideoThumbnailAtPathMaxSize(clip, 68);
    ASSERT_TRUE(frame);
    // 96 x 64 fitted to 68 gives a height of 68 * 64 / 96 = 45.33, cut down to 45.
    EXPECT_EQ(frame->size(), (Size{68, 45}));
    EXPECT_TRUE(img::near(frame->CGImage()->pixel(34, 22), img::kGreen, 40));  // the second second is green
    EXPECT_FALSE(UIImageExtension::imageWithVideoThumbnailAtPathMaxSize(photo + ".missing", 68));
}

}  // namespace

namespace {

// Draws red over the left half of the picture and counts its calls.
struct HalfRed {
    // Counts how often a picture was really drawn, which tells a cached answer from a new one.
    int calls = 0;
    // The returned block keeps a pointer to this object, so the object must outlive the block's
    // use.
    UIImageExtension::DrawingBlock block() {
        return [this](platform::BitmapContext& context, Size size) {
            ++calls;
            // A single red pixel is stretched over the area. The size received is in points, so
            // the block need not know the screen's scale.
            context.drawImage(img::filled(1, 1, img::kRed), Rect(0, 0, size.width / 2, size.height));
        };
    }
};

TEST_F(UIImageExtensionTest, ADrawnPictureIsTransparentButForWhatTheBlockDrew) {
    // At scale 2 a picture of 10 x 4 points has 20 x 8 pixels, while its reported size stays in
    // points.
    platform::Device::currentDevice().setScreenScale(2.0);
    HalfRed red;
    auto image = UIImageExtension::imageForSizeWithDrawingBlock(Size{10, 4}, red.block());
    ASSERT_TRUE(image);
    EXPECT_EQ(red.calls, 1);
    EXPECT_EQ(image->scale(), 2.0);
    EXPECT_EQ(image->size(), (Size{10, 4}));
    ASSERT_TRUE(image->CGImage());
    EXPECT_EQ(image->CGImage()->width(), 20);
    EXPECT_EQ(image->CGImage()->height(), 8);
    EXPECT_EQ(image->CGImage()->pixel(0, 0), img::kRed);
    // Zero means that alpha is zero too. The pixel is the bottom right one, in the half the block
    // leaves alone.
    EXPECT_EQ(image->CGImage()->pixel(19, 7), 0u) << "undrawn pixels stay transparent";
    EXPECT_EQ(UIImageExtension::imageForSizeWithDrawingBlock(Size{0, 4}, red.block()), nullptr);
    EXPECT_EQ(red.calls, 1) << "nothing to draw into, no call";
}

TEST_F(UIImageExtensionTest, TheDrawingCacheDrawsOncePerIdentifierAndSize) {
    // The cache and the application each have a constant for this notification. They must hold the
    // same text, or a posted memory warning would not empty the cache.
    EXPECT_STREQ(platform::NSCache::kMemoryWarningNotification,
                 platform::UIApplication::kDidReceiveMemoryWarningNotification);
    HalfRed red;
    auto first = UIImageExtension::imageWithIdentifierForSizeAndDrawingBlock("badge", Size{4, 4}, red.block());
    auto again = UIImageExtension::imageWithIdentifierForSizeAndDrawingBlock("badge", Size{4, 4}, red.block());
    EXPECT_EQ(red.calls, 1);
    // Equal pointers: the second call returns the stored picture itself, not another one that
    // looks the same.
    EXPECT_EQ(first, again);
    EXPECT_EQ(UIImageExtension::drawingCache(), UIImageExtension::drawingCache());

    // The same identifier at another size is drawn at that size.
    auto larger = UIImageExtension::imageWithIdentifierForSizeAndDrawingBlock("badge", Size{8, 8}, red.block());
    EXPECT_EQ(red.calls, 2);
    EXPECT_EQ(larger->size(), (Size{8, 8}));

    // Nothing drawn, nothing kept.
    UIImageExtension::imageWithIdentifierForSizeAndDrawingBlock("empty", Size{0, 0}, red.block());
    // The two entries are "badge" at 4 x 4 and at 8 x 8. The exact count relies on the shared
    // cache having been empty when the test began.
    EXPECT_EQ(UIImageExtension::drawingCache()->count(), 2u);

    // A memory warning empties it: the next call draws again.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        platform::UIApplication::kDidReceiveMemoryWarningNotification);
    UIImageExtension::imageWithIdentifierForSizeAndDrawingBlock("badge", Size{4, 4}, red.block());
    // Two earlier drawings and this one make three; without the emptying the count would have
    // stayed at 2.
    EXPECT_EQ(red.calls, 3);

    // Bounded: past its count the picture used longest ago is drawn again.
    for (size_t i = 0; i < UIImageExtension::kDrawingCacheCount; ++i)
        UIImageExtension::imageWithIdentifierForSizeAndDrawingBlock("n" + std::to_string(i), Size{1, 1}, red.block());
    // These new names alone fill the cache to its limit, so the older "badge" entry must have been
    // pushed out.
    EXPECT_EQ(UIImageExtension::drawingCache()->count(), UIImageExtension::kDrawingCacheCount);
    // Taken after the loop, whose number of drawings depends on kDrawingCacheCount, so the check
    // below does not depend on that constant.
    const int before = red.calls;
    UIImageExtension::imageWithIdentifierForSizeAndDrawingBlock("badge", Size{4, 4}, red.block());
    EXPECT_EQ(red.calls, before + 1);
}

TEST_F(UIImageExtensionTest, TheDrawingCacheServesAPictureOnlyAtTheExactSizeItWasDrawnFor) {
    // Sizes that differ past a short printed form: each is drawn for itself.
    const struct {
        Size first, second;
    } cases[] = {
        {{10, 10}, {10.00001, 10}},
        {{10, 10}, {10, 10.00001}},
        {{1000.25, 1}, {1000.2500001, 1}},
        {{0.1, 0.2}, {0.1 + 1e-15, 0.2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.second.width << "x" << c.second.height);
        // The cache outlives tests and loop rounds, and the same identifier and sizes recur, so it
        // is emptied to make both sizes start undrawn.
        UIImageExtension::drawingCache()->removeAllObjects();
        std::vector<Size> drawn;
        // Notes the size it is asked for and draws nothing; a blank picture is still a picture and
        // is cached like any other.
        auto block = [&drawn](platform::BitmapContext&, Size size) { drawn.push_back(size); };
        auto first = UIImageExtension::imageWithIdentifierForSizeAndDrawingBlock("badge", c.first, block);
        auto second = UIImageExtension::imageWithIdentifierForSizeAndDrawingBlock("badge", c.second, block);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first, second);
        // Compares the exact doubles in order, so the block must receive the requested size
        // without rounding.
        EXPECT_EQ(drawn, (std::vector<Size>{c.first, c.second}));
        // Each size is served again from the cache, as its own picture.
        EXPECT_EQ(UIImageExtension::imageWithIdentifierForSizeAndDrawingBlock("badge", c.first, block), first);
        EXPECT_EQ(UIImageExtension::imageWithIdentifierForSizeAndDrawingBlock("badge", c.second, block), second);
        // Still two drawings after four calls, which shows that the last two were answered from
        // the cache.
        EXPECT_EQ(drawn.size(), 2u);
    }
}

}  // namespace
