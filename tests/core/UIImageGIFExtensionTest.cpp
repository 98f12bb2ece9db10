// Animated pictures: frame counts, the GIF play time read with giflib, the
// animated picture of every frame and its cancellation.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "ImageFixtures.h"
#include "ImageFileTest.h"
#include "core/UIImageGIFExtension.h"
#include "platform/services/WorkerThread.h"
#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/UIImage.h"

namespace {

namespace img = quilltest::images;

class UIImageGIFExtensionTest : public quilltest::ImageFileTest {
protected:
    // Three frames with delays of 10, 20 and 0 hundredths.
    std::vector<uint8_t> threeFrames() {
        return img::gifBytes(6, 4, {{0, 0, 6, 4, 0, 10}, {0, 0, 6, 4, 1, 20}, {0, 0, 6, 4, 2, 0}});
    }
};

TEST_F(UIImageGIFExtensionTest, DurationIsTheSumOfTheDelays) {
    const std::string three = write("three.gif", threeFrames());
    EXPECT_DOUBLE_EQ(UIImageGIFExtension::animationDurationPath(three), 0.30);
    EXPECT_DOUBLE_EQ(UIImageGIFExtension::animationDurationUrl("file://" + three), 0.30);
    std::vector<img::GifFrame> ten(10, img::GifFrame{0, 0, 2, 2, 0, 10});
    EXPECT_DOUBLE_EQ(UIImageGIFExtension::animationDurationPath(write("ten.gif", img::gifBytes(2, 2, ten))), 1.0);
    // A file cut inside its third frame answers the delays read before.
    auto cut = threeFrames();
    cut.resize(cut.size() - 8);
    EXPECT_DOUBLE_EQ(UIImageGIFExtension::animationDurationPath(write("cut.gif", cut)), 0.30);
    auto cutEarly = threeFrames();
    cutEarly.resize(13 + 12 + 8 + 10 + 4);  // inside the first frame's pixels
    EXPECT_DOUBLE_EQ(UIImageGIFExtension::animationDurationPath(write("early.gif", cutEarly)), 0.10);
}

TEST_F(UIImageGIFExtensionTest, FilesThatAreNoGifAnswerTheSinglePrecisionTenth) {
    const std::string png = write("p.png", img::pngBytes(img::filled(2, 2, img::kRed)));
    const std::string badScreen = write("bad.gif", std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1});
    for (const std::string& path : {png, badScreen, containerRoot() + "/missing.gif"}) {
        EXPECT_EQ(UIImageGIFExtension::animationDurationPath(path), static_cast<double>(0.1f)) << path;
        EXPECT_EQ(UIImageGIFExtension::animationDurationPath(path), 0.10000000149011612);
    }
}

TEST_F(UIImageGIFExtensionTest, AnimatedTellsFilesOfMoreThanOneFrame) {
    EXPECT_TRUE(UIImageGIFExtension::imageIsAnimatePath(write("three.gif", threeFrames())));
    EXPECT_TRUE(UIImageGIFExtension::imageIsAnimateUrl("file://" + containerRoot() + "/three.gif"));
    EXPECT_FALSE(UIImageGIFExtension::imageIsAnimatePath(write("one.gif", img::gifBytes(2, 2, {{0, 0, 2, 2, 0, 10}}))));
    EXPECT_FALSE(UIImageGIFExtension::imageIsAnimatePath(write("p.png", img::pngBytes(img::filled(2, 2, img::kRed)))));
    EXPECT_FALSE(UIImageGIFExtension::imageIsAnimatePath(containerRoot() + "/missing.gif"));
}

TEST_F(UIImageGIFExtensionTest, AnimatedPictureHoldsEveryFrame) {
    const std::string three = write("three.gif", threeFrames());
    auto animated = UIImageGIFExtension::animatedImageWithAnimatedGIFURLDuration("file://" + three, 99.0);
    ASSERT_TRUE(animated);
    ASSERT_EQ(animated->images().size(), 3u);
    // 10 + 20 + 1: a frame without delay counts one hundredth.
    EXPECT_DOUBLE_EQ(animated->duration(), 0.31);
    EXPECT_EQ(animated->images()[0]->CGImage()->pixel(0, 0), img::kRed);
    EXPECT_EQ(animated->images()[1]->CGImage()->pixel(0, 0), img::kGreen);
    EXPECT_EQ(animated->images()[2]->CGImage()->pixel(0, 0), img::kBlue);
    EXPECT_EQ(animated->size(), (platform::Size{6, 4}));

    // A file cut inside its last frame holds the frames before the damage.
    auto cut = threeFrames();
    cut.resize(cut.size() - 8);
    auto partial = UIImageGIFExtension::animatedImageWithAnimatedGIFDataDuration(cut, 0);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->images().size(), 2u);
    EXPECT_FALSE(UIImageGIFExtension::animatedImageWithAnimatedGIFPathDuration(containerRoot() + "/none.gif", 0));
    // Frames that together would pass the pixel limit: no picture, nothing allocated for them.
    std::vector<img::GifFrame> many(30, img::GifFrame{0, 0, 1, 1, 0, 1});
    auto wide = img::withGifScreenSize(img::gifBytes(1, 1, many), 60000, 60000);
    EXPECT_FALSE(UIImageGIFExtension::animatedImageWithAnimatedGIFDataDuration(wide, 0));
}

TEST_F(UIImageGIFExtensionTest, FramesTooManyToHoldGiveTheFirstAsAStillPicture) {
    // Ten frames of a 4000 x 2600 screen pass the pixel limit together; each
    // alone fits, so the first one is shown still.
    std::vector<img::GifFrame> frames(10, img::GifFrame{0, 0, 1, 1, 1, 5});
    frames[0].colorIndex = 0;
    auto many = img::withGifScreenSize(img::gifBytes(1, 1, frames), 4000, 2600);
    auto still = UIImageGIFExtension::animatedImageWithAnimatedGIFDataDuration(many, 0);
    ASSERT_TRUE(still);
    EXPECT_TRUE(still->images().empty());
    EXPECT_EQ(still->size(), (platform::Size{4000, 2600}));
    EXPECT_EQ(still->CGImage()->pixel(0, 0), img::kRed);
}

// An animation's frames hold their share of the decode budget while they
// live: with no room left beside other pictures held, the next animation
// comes still rather than adding up.
TEST_F(UIImageGIFExtensionTest, AnimationsHoldTheirFramesInTheDecodeBudget) {
    using platform::DecodeBudget;
    std::vector<img::GifFrame> frames(30, img::GifFrame{0, 0, 6, 4, 1, 5});
    frames[0].colorIndex = 0;
    const auto gif = img::gifBytes(6, 4, frames);
    const uint64_t frameBytes = 30 * 6 * 4 * 4;
    {
        // Other pictures hold all but a little: room to decode one frame,
        // not to keep thirty.
        auto others = DecodeBudget::acquire(DecodeBudget::kBudgetBytes - 1000);
        ASSERT_TRUE(others);
        auto still = UIImageGIFExtension::animatedImageWithAnimatedGIFDataDuration(gif, 0);
        ASSERT_TRUE(still);
        EXPECT_TRUE(still->images().empty());
        EXPECT_EQ(still->CGImage()->pixel(0, 0), img::kRed);
    }
    {
        auto animated = UIImageGIFExtension::animatedImageWithAnimatedGIFDataDuration(gif, 0);
        ASSERT_TRUE(animated);
        EXPECT_EQ(animated->images().size(), 30u);
        EXPECT_EQ(DecodeBudget::inUse(), frameBytes);
    }
    EXPECT_EQ(DecodeBudget::inUse(), 0u);
}

TEST_F(UIImageGIFExtensionTest, FramesAreExportedAsNumberedJpegs) {
    const std::string three = write("three.gif", threeFrames());
    const std::string out = containerRoot() + "/pages";
    std::filesystem::create_directory(out);
    auto written = UIImageGIFExtension::exportAnimatePagesFolder(three, out);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 3u);
    const uint32_t colours[3] = {img::kRed, img::kGreen, img::kBlue};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*written)[i], out + "/three(" + std::to_string(i) + ").jpg");
        auto page = platform::UIImage::imageWithContentsOfFile((*written)[i]);
        ASSERT_TRUE(page);
        EXPECT_TRUE(img::near(page->CGImage()->pixel(3, 2), colours[i], 40));
    }
    EXPECT_FALSE(UIImageGIFExtension::exportAnimatePagesFolder(write("t.txt", {'x'}), out));
    // A folder that cannot be written to: nothing written, nothing answered.
    auto none = UIImageGIFExtension::exportAnimatePagesFolder(three, out + "/missing");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(UIImageGIFExtensionTest, ACancelledWorkerEndsBeforeTheFirstFrame) {
    const std::string three = write("three.gif", threeFrames());
    std::atomic<bool> answered{false};
    auto worker = platform::WorkerThread::create("gif", [&] {
        auto image = UIImageGIFExtension::animatedImageWithAnimatedGIFPathDuration(three, 0);
        answered = true;
    });
    worker->cancel();
    worker->start();
    worker->join();
    EXPECT_FALSE(answered.load());
}

}  // namespace
