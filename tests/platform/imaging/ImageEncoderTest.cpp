// Pictures written as HEIC: what reads back, which way up, and the file's
// own kind.
#include <gtest/gtest.h>

#include <cstring>

#include "ImageFixtures.h"
#include "platform/imaging/ImageEncoder.h"
#include "platform/imaging/ImageOrientation.h"
#include "platform/imaging/UIImage.h"

namespace {

namespace img = quilltest::images;
using platform::ImageEncoder;
using platform::UIImage;

// 16 x 8, left half red, right half blue.
std::shared_ptr<const platform::Bitmap> halves() {
    std::vector<uint32_t> pixels;
    // Pixels go in row by row from the top, 8 rows of 16, so each row is eight red then eight
    // blue.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) pixels.push_back(x < 8 ? img::kRed : img::kBlue);
    return std::make_shared<platform::Bitmap>(img::bitmapOf(16, 8, pixels));
}

// Each picture is encoded with its orientation and read back through UIImage. The turn must then
// be in the pixels, with nothing left for the orientation to say.
TEST(ImageEncoderTest, HeicHoldsThePictureUprightWhateverItsOrientation) {
    const struct {
        int orientation;
        int width, height;
        // Corners as shown, not as stored: Down is a half turn, which brings the blue right half
        // to the left, so blue is expected at the top left.
        uint32_t topLeft, bottomRight;
    } cases[] = {
        {platform::UIImageOrientationUp, 16, 8, img::kRed, img::kBlue},
        // Stored a quarter turn clockwise: shown 8 wide, 16 high, red on top.
        {platform::UIImageOrientationRight, 8, 16, img::kRed, img::kBlue},
        {platform::UIImageOrientationDown, 16, 8, img::kBlue, img::kRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const auto bytes = ImageEncoder::HEICRepresentation(*UIImage::imageWithCGImage(halves(), 1.0, c.orientation), 0.9);
        ASSERT_TRUE(bytes);
        // The comparison below reads bytes 4 to 11, so at least 12 must be there.
        ASSERT_GT(bytes->size(), 12u);
        // An ISO media file starts with a four-byte box size, then the box type ftyp and the major
        // brand, here heic.
        EXPECT_EQ(std::memcmp(bytes->data() + 4, "ftypheic", 8), 0);
        const auto back = UIImage::imageWithData(*bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->imageOrientation(), platform::UIImageOrientationUp);
        const auto& pixels = *back->CGImage();
        // Sizes are asserted before any pixel is read, because the positions below are worked out
        // from the expected ones.
        ASSERT_EQ(pixels.width(), c.width);
        ASSERT_EQ(pixels.height(), c.height);
        // One pixel in from the corner, with a tolerance of 40 because the encoding is lossy. For
        // the 8 x 16 case the opposite sample is at 6, 14.
        EXPECT_TRUE(img::near(pixels.pixel(1, 1), c.topLeft, 40)) << std::hex << pixels.pixel(1, 1);
        EXPECT_TRUE(img::near(pixels.pixel(c.width - 2, c.height - 2), c.bottomRight, 40))
            << std::hex << pixels.pixel(c.width - 2, c.height - 2);
    }
}

TEST(ImageEncoderTest, HeicKeepsTransparencyAndWritesNothingWithoutPixels) {
    auto clear = std::make_shared<platform::Bitmap>(img::filled(8, 8, platform::rgba(0, 0, 0, 0)));
    const auto bytes = ImageEncoder::HEICRepresentation(*UIImage::imageWithCGImage(clear), 0.9);
    ASSERT_TRUE(bytes);
    const auto back = UIImage::imageWithData(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->CGImage()->pixel(3, 3) & 0xff, 0u);  // alpha
    // An image with no bitmap gives an empty result, not an empty file.
    EXPECT_FALSE(ImageEncoder::HEICRepresentation(UIImage(nullptr, 1.0, 0), 0.9));
}

}  // namespace
