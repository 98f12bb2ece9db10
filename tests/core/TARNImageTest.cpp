// Shrinking of pictures and picture files to 2048 points, animated files
// kept animated.
#include <gtest/gtest.h>

#include "ImageFixtures.h"
#include "ImageFileTest.h"
#include "core/TARNImage.h"
#include "platform/imaging/UIImage.h"

namespace {

namespace img = quilltest::images;
using platform::Bitmap;
using platform::Size;
using platform::UIImage;

// Adds in-memory pictures to the file writing of the base class, so the same sizes can be tried
// both as objects and as files.
class TARNImageTest : public quilltest::ImageFileTest {
protected:
    static std::shared_ptr<UIImage> picture(int width, int height) {
        return UIImage::imageWithCGImage(std::make_shared<Bitmap>(img::filled(width, height, img::kRed)));
    }
};

TEST_F(TARNImageTest, LargePicturesAreRedrawnToFit2048) {
    struct Case {
        int width, height;
        Size expected;
    };
    // The longer side becomes 2048 and the other follows in proportion, cut down to a whole
    // number: 1000 * 2048 / 3000 = 682.67 gives 682. A side of 2049 is just past the limit.
    const Case cases[] = {{3000, 1000, {2048, 682}}, {1000, 3000, {682, 2048}}, {2049, 2049, {2048, 2048}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto image = picture(c.width, c.height);
        auto reduced = TARNImage::reduceImageWithUIImage(image);
        ASSERT_TRUE(reduced);
        EXPECT_EQ(reduced->size(), c.expected);
        // With 2048 as its maximum this must agree with the fixed-limit call above; the two differ
        // only for pictures that already fit.
        auto smaller = TARNImage::reducedImageMaxSize(image, 2048);
        ASSERT_TRUE(smaller);
        EXPECT_EQ(smaller->size(), c.expected);
    }
    const std::string wide = write("wide.png", img::pngBytes(img::filled(3000, 1000, img::kBlue)));
    auto fromFile = TARNImage::reduceImageFilePath(wide);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->size(), (Size{2048, 682}));
    // The point lies well inside the 2048 x 682 result, away from edges where scaling could blend
    // colours, so the colour must match exactly.
    EXPECT_EQ(fromFile->CGImage()->pixel(1000, 300), img::kBlue);
    auto capped = TARNImage::reducedImageFileMaxSize(wide, 300.9);  // the maximum is used as a whole number
    ASSERT_TRUE(capped);
    // 300.9 is cut to 300, and a third of that is the height of 100.
    EXPECT_EQ(capped->size(), (Size{300, 100}));
    EXPECT_TRUE(TARNImage::canReduceImageFileMaxSize(wide, 2048));
}

TEST_F(TARNImageTest, PicturesThatFitAreLeftAlone) {
    auto image = picture(2048, 1536);
    // The very same object comes back, since shared pointers compare by address. The call with a
    // maximum returns nothing instead, so its callers must take an empty result to mean "keep what
    // you have".
    EXPECT_EQ(TARNImage::reduceImageWithUIImage(image), image);
    EXPECT_FALSE(TARNImage::reducedImageMaxSize(image, 2048));
    const std::string fits = write("fits.png", img::pngBytes(img::filled(2048, 1536, img::kRed)));
    // Given a path, this call must still deliver a picture, so a fitting file is loaded at its own
    // size. 2048 itself counts as fitting.
    auto loaded = TARNImage::reduceImageFilePath(fits);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), (Size{2048, 1536}));
    EXPECT_FALSE(TARNImage::reducedImageFileMaxSize(fits, 2048));
    EXPECT_FALSE(TARNImage::canReduceImageFileMaxSize(fits, 2048));
    // A one-frame GIF is a still picture.
    const std::string still = write("still.gif", img::gifBytes(8, 8, {{0, 0, 8, 8, 1, 10}}));
    auto gif = TARNImage::reduceImageFilePath(still);
    ASSERT_TRUE(gif);
    EXPECT_TRUE(gif->images().empty());
    EXPECT_FALSE(TARNImage::canReduceImageFileMaxSize(still, 2048));
}

TEST_F(TARNImageTest, AnimatedFilesStayAnimatedWhateverTheirSize) {
    struct Case {
        const char* name;
        int side;
    };
    // One side is far below the limit and the other above it; neither may be scaled, since
    // redrawing into one bitmap would lose the frames.
    for (const Case& c : {Case{"small.gif", 16}, Case{"large.gif", 2100}}) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, img::gifBytes(c.side, c.side, {{0, 0, c.side, c.side, 0, 10},
                                                                             {0, 0, c.side, c.side, 1, 10}}));
        for (auto reduced : {TARNImage::reduceImageFilePath(path), TARNImage::reducedImageFileMaxSize(path, 2048)}) {
            ASSERT_TRUE(reduced);
            EXPECT_EQ(reduced->images().size(), 2u);
            // GIF delays are counted in hundredths of a second: two frames of 10 make 0.2 seconds.
            EXPECT_DOUBLE_EQ(reduced->duration(), 0.2);
            EXPECT_EQ(reduced->size(), (Size{double(c.side), double(c.side)}));
        }
        // True even for the 16-pixel file, so for animated files this answer does not promise a
        // smaller picture, just that the file calls return one.
        EXPECT_TRUE(TARNImage::canReduceImageFileMaxSize(path, 2048));
    }
}

TEST_F(TARNImageTest, FilesThatAreNoPictureGiveNothing) {
    // The name ends in .jpg but the content is plain text, so the content has to decide. The
    // missing file must end the same way, without an exception.
    const std::string text = write("notes.jpg", {'n', 'o', 't', 'e', 's'});
    const std::string missing = containerRoot() + "/missing.png";
    for (const std::string& path : {text, missing}) {
        EXPECT_FALSE(TARNImage::reduceImageFilePath(path));
        EXPECT_FALSE(TARNImage::reducedImageFileMaxSize(path, 10));
        EXPECT_FALSE(TARNImage::canReduceImageFileMaxSize(path, 10));
    }
    // A null picture is a permitted argument and gives a null result.
    EXPECT_FALSE(TARNImage::reduceImageWithUIImage(nullptr));
}

}  // namespace
