// Frames of videos through VideoFrameReader: the frame at a time, upright
// and shrunk; no frame from files that hold no video; a reading bounded in
// the frames it decodes, the size it decodes them at and the budget it holds;
// and a reading that ends when its decode is cancelled.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "ImageFixtures.h"
#include "OnePictureMovie.h"
#include "TestContainer.h"
#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/ImageSource.h"
#include "platform/imaging/VideoFrameReader.h"
#include "platform/services/WorkerThread.h"

namespace {

namespace img = quilltest::images;
using platform::DecodeBudget;
using platform::ImageSource;
using platform::VideoFrameReader;

class VideoFrameReaderTest : public quilltest::TestContainer {};

TEST_F(VideoFrameReaderTest, FrameAtOneSecondUprightAndShrunk) {
    const std::string path = containerRoot() + "/clip.mp4";
    img::writeVideo(path, 3, 160, 96);
    auto frame = VideoFrameReader::copyFrameAtTime(path, 1.0, 68, 68);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 68);
    EXPECT_EQ(frame->height(), 41);
    EXPECT_TRUE(img::near(frame->pixel(34, 20), img::kGreen, 40)) << std::hex << frame->pixel(34, 20);
    auto start = VideoFrameReader::copyFrameAtTime(path, 0.0, 0, 0);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->width(), 160);
    EXPECT_TRUE(img::near(start->pixel(80, 48), img::kRed, 40));
    // Past the end: the last frame.
    auto late = VideoFrameReader::copyFrameAtTime(path, 30.0, 68, 68);
    ASSERT_TRUE(late);
    EXPECT_TRUE(img::near(late->pixel(34, 20), img::kBlue, 40));
}

TEST_F(VideoFrameReaderTest, FilesWithoutVideoGiveNoFrame) {
    const std::string missing = containerRoot() + "/none.mp4";
    EXPECT_FALSE(VideoFrameReader::copyFrameAtTime(missing, 1.0, 68, 68));
    const std::string text = containerRoot() + "/notes.mp4";
    img::writeFile(text, {'n', 'o', 't', ' ', 'a', ' ', 'v', 'i', 'd', 'e', 'o'});
    EXPECT_FALSE(VideoFrameReader::copyFrameAtTime(text, 1.0, 68, 68));
    const std::string pipe = containerRoot() + "/pipe.mp4";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(VideoFrameReader::copyFrameAtTime(pipe, 1.0, 68, 68));  // returns, does not wait
    EXPECT_FALSE(ImageSource::createWithPath(pipe));
    const std::string cut = containerRoot() + "/cut.mp4";
    img::writeVideo(cut, 2, 64, 48);
    std::filesystem::resize_file(cut, 200);
    EXPECT_FALSE(VideoFrameReader::copyFrameAtTime(cut, 1.0, 68, 68));
}

// Frames converted at the size they decoded at, a width that is no whole
// number of the converter's blocks: each comes whole, and the converter
// writes nothing past the picture (which broke the heap where it did).
TEST_F(VideoFrameReaderTest, FramesAtTheirOwnSizeComeWhole) {
    struct Case {
        int width, height, box;
        int outWidth, outHeight;
    };
    const Case cases[] = {
        {40, 30, 68, 40, 30},
        {24, 16, 68, 24, 16},
        {32, 24, 8, 8, 6},  // decoded at a quarter of each side
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " in " + std::to_string(c.box));
        const std::string path = containerRoot() + "/small.mp4";
        img::writeVideo(path, 1, c.width, c.height);
        for (int reading = 0; reading < 4; ++reading) {
            auto frame = VideoFrameReader::copyFrameAtTime(path, 0.0, c.box, c.box);
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->width(), c.outWidth);
            EXPECT_EQ(frame->height(), c.outHeight);
            for (int y = 0; y < c.outHeight; ++y)
                for (int x : {0, c.outWidth - 1})
                    ASSERT_TRUE(img::near(frame->pixel(x, y), img::kRed, 60)) << x << ", " << y << ": " << std::hex << frame->pixel(x, y);
        }
    }
}

// Movies of JPEG frames 1 ns apart, only the first a key frame: a time past
// their frames is never reached, and the reading stops a few frames past the
// key frame; a movie shorter than that gives its last frame.
TEST_F(VideoFrameReaderTest, AReadingStopsAFewFramesPastItsKeyFrame) {
    const auto red = img::flatJpegBytes(64, 64, img::kRed);
    const auto blue = img::flatJpegBytes(64, 64, img::kBlue);
    struct Case {
        const char* name;
        std::vector<img::FrameRun> runs;
        double seconds;
        uint32_t color;
    };
    const Case cases[] = {
        {"twenty red, then blue", {{red, 20}, {blue, 280}}, 1.0, img::kRed},
        {"twenty red, then blue, at the start", {{red, 20}, {blue, 280}}, 0.0, img::kRed},
        {"three red, three blue", {{red, 3}, {blue, 3}}, 1.0, img::kBlue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = containerRoot() + "/runs.mov";
        img::writeFile(path, img::jpegFramesMovie(64, 64, c.runs));
        auto frame = VideoFrameReader::copyFrameAtTime(path, c.seconds, 68, 68);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width(), 64);
        EXPECT_TRUE(img::near(frame->pixel(32, 32), c.color, 40)) << std::hex << frame->pixel(32, 32);
    }
}

// The resident high-water mark of this process, from the moment it was reset.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
uint64_t peakMemory() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// 300 frames of a picture of 100 million pixels (150 MB decoded whole): the
// thumbnail is decoded at an eighth of each side, and the process's peak
// stays far below one whole picture.
TEST_F(VideoFrameReaderTest, AHundredMegapixelFrameIsDecodedReducedForAThumbnail) {
    const std::string path = containerRoot() + "/huge.mov";
    img::writeFile(path, img::onePictureMovie());
    resetPeakMemory();
    const uint64_t before = peakMemory();
    auto frame = VideoFrameReader::copyFrameAtTime(path, 1.0, 68, 68);
    const uint64_t peak = peakMemory();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 68);
    EXPECT_EQ(frame->height(), 68);
    EXPECT_TRUE(img::near(frame->pixel(34, 34), 0x3070B0FF, 40)) << std::hex << frame->pixel(34, 34);
    EXPECT_LT(peak - before, 100ull << 20) << (peak - before) / (1024 * 1024) << " MB";
    EXPECT_EQ(DecodeBudget::inUse(), 0u);
}

// A progressive JPEG's decoder keeps the coefficients of the whole picture
// whatever it reduces: a small one decodes, a large one finds no room beside
// what other decodes hold and gives no frame, where a baseline one of the
// same size still decodes reduced.
TEST_F(VideoFrameReaderTest, ProgressiveFramesTakeRoomForTheirCoefficients) {
    struct Case {
        const char* name;
        int side;
        bool progressive;
        bool decodes;
    };
    const Case cases[] = {
        {"small progressive", 64, true, true},
        {"large progressive", 2000, true, false},
        {"large baseline", 2000, false, true},
    };
    // Room for what a reduced reading holds, not for a large picture's
    // coefficients.
    auto others = DecodeBudget::acquire(DecodeBudget::kBudgetBytes - (64ull << 20));
    ASSERT_TRUE(others);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = containerRoot() + "/scans.mov";
        const auto picture = c.progressive ? img::manyScanJpegBytes(c.side, c.side, 0)
                                           : img::flatJpegBytes(c.side, c.side, img::kWhite);
        img::writeFile(path, img::jpegFramesMovie(c.side, c.side, {{picture, 3}}));
        EXPECT_EQ(bool(VideoFrameReader::copyFrameAtTime(path, 1.0, 68, 68)), c.decodes);
    }
    others.reset();
    EXPECT_EQ(DecodeBudget::inUse(), 0u);
}

// With the budget full a reading waits for room; cancelled meanwhile (its
// worker, or the job it runs in on a shared worker) it ends with no frame,
// and once there is room it gives its frame.
TEST_F(VideoFrameReaderTest, AReadingWaitsForRoomAndEndsWhenCancelled) {
    const std::string path = containerRoot() + "/clip.mp4";
    img::writeVideo(path, 1, 64, 48);
    auto all = DecodeBudget::acquire(DecodeBudget::kBudgetBytes);
    ASSERT_TRUE(all);
    struct Case {
        const char* name;
        bool workerCancelled;
    };
    for (const Case c : {Case{"the worker cancelled", true}, Case{"the job cancelled", false}}) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> jobCancelled{false};
        std::shared_ptr<platform::Bitmap> frame = std::make_shared<platform::Bitmap>(1, 1);
        auto worker = platform::WorkerThread::create("frame", [&] {
            DecodeBudget::Cancellation cancellation(jobCancelled);
            frame = VideoFrameReader::copyFrameAtTime(path, 0.0, 68, 68);
        });
        ASSERT_TRUE(worker->start());
        if (c.workerCancelled) worker->cancel();
        else jobCancelled = true;
        worker->join();
        EXPECT_FALSE(frame);
    }
    std::shared_ptr<platform::Bitmap> frame;
    auto worker = platform::WorkerThread::create("frame", [&] { frame = VideoFrameReader::copyFrameAtTime(path, 0.0, 68, 68); });
    ASSERT_TRUE(worker->start());
    all.reset();
    worker->join();
    EXPECT_TRUE(frame);
    EXPECT_EQ(DecodeBudget::inUse(), 0u);
}

}  // namespace
