// Console sessions of the real executable with pictures made to cost: an
// animated GIF of too many frames to hold, and pictures whose headers
// announce far more pixels than their few bytes suggest. Each is opened as a
// person would (Files, the viewer, the photo album) while the session keeps
// watch on the application's peak memory, how long the screen takes to
// answer, and how soon it ends after the input does.
#include "HostileConsoleTest.h"
#include "ImageFixtures.h"
#include "SanitizerBuild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using quilltest::ConsoleSession;
namespace images = quilltest::images;

class QuillmereHostilePictures : public quilltest::HostileConsoleTest {};

TEST_F(QuillmereHostilePictures, AGifOfTooManyFramesShowsItsFirstFrameStill) {
    // 783 frames of 640 x 421: together past what one picture may hold.
    std::vector<images::GifFrame> frames(783, images::GifFrame{0, 0, 640, 421, 1, 4});
    frames[0].colorIndex = 2;
    images::writeFile(documents() + "/long.gif", images::gifBytes(640, 421, frames));

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(openFromFiles(session, "long.gif")) << session.output();
    ASSERT_TRUE(showsWithin(session, "label: Picture 640 x 421")) << session.output();
    const uint64_t peak = session.peakMemoryBytes();
    finish(session);
    expectBounded(peak);
}

// The side of the pictures announcing a hundred million pixels. The
// application under the checkers spends many times as long on each pixel,
// so the sanitizer build takes 3000: still past the 2048 box the viewer and
// the album browser read pictures shrunk into, each TIFF read in more than
// one band of rows, each decode leasing about as much of the decode budget
// as at full size (the same 2048-pixel output, bands of the same bytes).
// The release-like build proves the memory bound at full size.
int hugeSide() { return quilltest::sanitizerBuild(quilltest::quillmereBinary()) ? 3000 : 10000; }

// Dated a minute apart in the order given, so that Files lists them so.
void writeInOrder(const std::string& folder, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    const auto now = std::filesystem::file_time_type::clock::now();
    int age = 0;
    for (const auto& [name, bytes] : files) {
        images::writeFile(folder + "/" + name, bytes);
        std::filesystem::last_write_time(folder + "/" + name, now - std::chrono::minutes(++age));
    }
}

// Four 12 KB one-bit PNGs and three 200-byte group 4 TIFFs, each announcing
// 10000 x 10000: Files makes their thumbnails, the viewer pages through all.
TEST_F(QuillmereHostilePictures, PicturesOfAHundredMillionPixelsPageWithinTheMemoryBound) {
    const auto png = images::blankBitPngBytes(hugeSide(), hugeSide());
    const auto tiff = images::blankG4TiffBytes(hugeSide(), hugeSide());
    writeInOrder(documents(), {{"p1.png", png}, {"p2.png", png}, {"p3.png", png}, {"p4.png", png},
                               {"t1.tif", tiff}, {"t2.tif", tiff}, {"t3.tif", tiff}});

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(openFromFiles(session, "p1.png")) << session.output();
    ASSERT_TRUE(showsWithin(session, "label: Picture 2048 x 2048")) << session.output();
    for (const char* name : {"p2.png", "p3.png", "p4.png", "t1.tif", "t2.tif", "t3.tif"}) {
        ASSERT_TRUE(session.step("page right", std::string("title: ") + name)) << session.output();
        ASSERT_TRUE(showsWithin(session, "label: Picture 2048 x 2048")) << name << session.output();
    }
    ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
    const uint64_t peak = session.peakMemoryBytes();
    finish(session);
    expectBounded(peak);
}

// An album of four such TIFFs: the grid's tiles and the album browser's pages.
TEST_F(QuillmereHostilePictures, AnAlbumOfHugeTiffsShowsWithinTheMemoryBound) {
    const std::string album = containerRoot() + "/PhotoLibrary/Scans";
    std::filesystem::create_directories(album);
    const auto tiff = images::blankG4TiffBytes(hugeSide(), hugeSide());
    writeInOrder(album, {{"a.tif", tiff}, {"b.tif", tiff}, {"c.tif", tiff}, {"d.tif", tiff}});

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 1: Photo Albums"));
    ASSERT_TRUE(session.step("tap Photo Albums", "Would Like to Access Your Photos")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "Scans | 4")) << session.output();
    ASSERT_TRUE(session.step("tap Scans | 4", "tile 3:")) << session.output();
    const std::string grid = lastScreen(session.sinceLastCommand());
    const size_t tile = grid.find("tile 0: ");
    ASSERT_NE(tile, std::string::npos) << grid;
    // The browser shows its bars once its first page is read, which the
    // sanitizer build on a loaded machine took past the usual 30 s for.
    ASSERT_TRUE(session.step("tap " + grid.substr(tile, grid.find('\n', tile) - tile), "label: Open In", 180000))
        << session.output();
    ASSERT_TRUE(showsWithin(session, "label: Picture")) << session.output();
    for (int page = 0; page < 3; ++page) {
        session.send("page right");
        ASSERT_TRUE(session.waitFor("--- screen ---")) << session.output();
        ASSERT_TRUE(showsWithin(session, "label: Picture")) << session.output();
    }
    const uint64_t peak = session.peakMemoryBytes();
    finish(session);
    expectBounded(peak);
}

// Two 20 KB HEIC grids of 400 tiles announcing 10000 x 10000: the library
// decodes a grid only whole, which would pass the decode budget, so Files
// and the viewer show them without a picture instead of decoding them.
TEST_F(QuillmereHostilePictures, HeicGridsOfAHundredMillionPixelsStayWithinTheMemoryBound) {
    const auto grid = images::heicGridBytes(512, 20, 20, 10000, 10000);
    writeInOrder(documents(), {{"g1.heic", grid}, {"g2.heic", grid}});

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(openFromFiles(session, "g1.heic")) << session.output();
    ASSERT_TRUE(showsWithin(session, "title: g1.heic")) << session.output();
    ASSERT_TRUE(session.step("page right", "title: g2.heic")) << session.output();
    ASSERT_TRUE(showsWithin(session, "title: g2.heic")) << session.output();
    EXPECT_EQ(lastScreen(session.sinceLastCommand()).find("Picture"), std::string::npos) << session.output();
    const uint64_t peak = session.peakMemoryBytes();
    finish(session);
    expectBounded(peak);
}

// A 90 KB progressive JPEG of 9,000 scans that each take the decoder through
// the whole picture: its thumbnail and its page give up, and the end of the
// input ends the application at once.
TEST_F(QuillmereHostilePictures, AJpegOfEndlessScansNeitherHoldsTheScreenNorTheExit) {
    writeInOrder(documents(), {{"scans.jpg", images::manyScanJpegBytes(4000, 3000, 9000)}});

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(openFromFiles(session, "scans.jpg")) << session.output();
    ASSERT_TRUE(showsWithin(session, "title: scans.jpg")) << session.output();
    const uint64_t peak = session.peakMemoryBytes();
    finish(session);
    expectBounded(peak);
}

}  // namespace
