// Console sessions of the real executable in the photo library, as a person
// meets it from the home menu: the system's question, the album list, a
// pull after a new picture came, a chosen album, and a refusal.
#include "ImageFixtures.h"
#include "QuillmereChild.h"
#include "TestContainer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using quilltest::ConsoleSession;
namespace images = quilltest::images;

class QuillmerePhotoLibrary : public quilltest::TestContainer {
protected:
    std::string library() const { return containerRoot() + "/PhotoLibrary"; }
    void put(const std::string& relative, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(std::filesystem::path(library() + "/" + relative).parent_path());
        images::writeFile(library() + "/" + relative, bytes);
    }
    static std::string lastScreen(const std::string& text) {
        const size_t at = text.rfind("--- screen ---");
        return at == std::string::npos ? std::string() : text.substr(at);
    }
};

TEST_F(QuillmerePhotoLibrary, TheQuestionThenTheAlbumsWithTheirCountsAPullAndAChosenAlbum) {
    const auto png = images::pngBytes(images::filled(16, 12, images::kRed));
    put("saved.png", png);
    put("broken.jpg", images::undecodableJpegBytes(images::filled(16, 12, images::kBlue)));
    put("Trip/a.png", png);
    put("Trip/b.png", png);
    images::writeVideo(library() + "/Trip/clip.mp4", 1, 32, 24, "2021-03-04T05:06:07Z");
    put("Zoo/z.png", png);

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 1: Photo Albums"));
    ASSERT_TRUE(session.step("tap Photo Albums", "Would Like to Access Your Photos")) << session.output();
    std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("alert button: Don't Allow"), std::string::npos) << screen;
    ASSERT_TRUE(session.step("alert OK", "row 3: Zoo | 1")) << session.output();
    screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("title: Photo Albums"), std::string::npos) << screen;
    // The damaged JPEG is listed: its header reads, its picture does not.
    EXPECT_NE(screen.find("row 0: Saved Photos | 2"), std::string::npos) << screen;
    EXPECT_NE(screen.find("row 1: Videos | 1"), std::string::npos) << screen;
    EXPECT_NE(screen.find("row 2: Trip | 3"), std::string::npos) << screen;

    // A picture arrives; a pull reads the library again.
    put("Zoo/y.png", png);
    ASSERT_TRUE(session.step("pull", "row 3: Zoo | 2")) << session.output();
    ASSERT_TRUE(session.step("tap Trip | 3", "title: Trip")) << session.output();

    // Asked once: the list opens at once the next time.
    ASSERT_TRUE(session.step("back", "row 2: Trip | 3")) << session.output();
    ASSERT_TRUE(session.step("back", "row 1: Photo Albums")) << session.output();
    ASSERT_TRUE(session.step("tap Photo Albums", "row 0: Saved Photos | 2")) << session.output();
    EXPECT_EQ(session.sinceLastCommand().find("Would Like to Access"), std::string::npos) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
}

TEST_F(QuillmerePhotoLibrary, AnAlbumsGridShowsItsTilesAndMarksThemInSelectMode) {
    const auto png = images::pngBytes(images::filled(16, 12, images::kRed));
    put("Trip/a.png", png);
    put("Trip/b.png", png);
    // b.png is the newer picture, so the grid shows it first. Written right
    // after a.png, it can carry the same time, which would order them by name.
    std::filesystem::last_write_time(library() + "/Trip/a.png",
                                     std::filesystem::last_write_time(library() + "/Trip/b.png") - std::chrono::minutes(1));
    images::writeVideo(library() + "/Trip/clip.mp4", 3, 32, 24, "2021-03-04T05:06:07Z");

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 1: Photo Albums"));
    ASSERT_TRUE(session.step("tap Photo Albums", "Would Like to Access Your Photos")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "Trip | 3")) << session.output();
    ASSERT_TRUE(session.step("tap Trip | 3", "tile 2:")) << session.output();
    std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("title: Trip"), std::string::npos) << screen;
    EXPECT_NE(screen.find("tile 0: b.png"), std::string::npos) << screen;
    EXPECT_NE(screen.find("tile 1: a.png"), std::string::npos) << screen;
    // The duration text keeps its leading space: " 0:03" for three seconds.
    EXPECT_NE(screen.find("tile 2: clip.mp4 |  0:03"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("marked"), std::string::npos) << screen;

    // Browsing: a tap opens the album browser and marks nothing. Select:
    // taps mark and unmark.
    // A tile is tapped by its number or its name.
    ASSERT_TRUE(session.step("tile 1", "label: Open In")) << session.output();
    ASSERT_TRUE(session.step("tap Back", "tile 1: a.png")) << session.output();
    EXPECT_EQ(lastScreen(session.sinceLastCommand()).find("marked"), std::string::npos) << session.output();
    ASSERT_TRUE(session.step("tap Select", "Select All")) << session.output();
    // Share and upload wait for a mark.
    screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("button: (upload_d) (disabled)"), std::string::npos) << screen;
    ASSERT_TRUE(session.step("tap a.png", "tile 1: a.png (marked)")) << session.output();
    screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("Unselect All"), std::string::npos) << screen;
    EXPECT_NE(screen.find("button: (upload)\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("button: (share)\n"), std::string::npos) << screen;
    ASSERT_TRUE(session.step("tap tile 1", "--- screen ---")) << session.output();
    EXPECT_EQ(lastScreen(session.sinceLastCommand()).find("marked"), std::string::npos) << session.output();
    ASSERT_TRUE(session.step("tap Select All", "tile 0: b.png (marked)")) << session.output();
    screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("tile 1: a.png (marked)"), std::string::npos) << screen;
    const size_t video = screen.find("tile 2: clip.mp4");
    ASSERT_NE(video, std::string::npos) << screen;
    EXPECT_NE(screen.substr(video, screen.find('\n', video) - video).find("(marked)"), std::string::npos) << screen;
    // Done leaves select mode and clears the marks.
    ASSERT_TRUE(session.step("tap Done", "--- screen ---")) << session.output();
    screen = lastScreen(session.sinceLastCommand());
    EXPECT_EQ(screen.find("marked"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Select"), std::string::npos) << screen;
    EXPECT_EQ(session.finish(), 0) << session.output();
}

// A tile's tap prints the album browser once it shows the picture with its
// bars, never the half-opened browser before it (an empty screen while the
// picture is read, or the picture alone while it zooms into place), for a
// small picture and for a large one that takes a while to read.
TEST_F(QuillmerePhotoLibrary, ATilesTapPrintsTheBrowserOnlyOnceItShowsThePicture) {
    put("Trip/small.png", images::pngBytes(images::filled(16, 12, images::kRed)));
    put("Trip/large.png", images::pngBytes(images::filled(3000, 2000, images::kRed)));

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 1: Photo Albums"));
    ASSERT_TRUE(session.step("tap Photo Albums", "Would Like to Access Your Photos")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "Trip | 2")) << session.output();
    ASSERT_TRUE(session.step("tap Trip | 2", "tile 1:")) << session.output();
    for (const std::string name : {"small.png", "large.png"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(session.step("tap " + name, "label: Open In")) << session.output();
        const std::string printed = session.sinceLastCommand();
        // Every screen printed since the tap has its title: the grid's or the browser's.
        for (size_t at = printed.find("--- screen ---\n"); at != std::string::npos;
             at = printed.find("--- screen ---\n", at + 1)) {
            const std::string screen = printed.substr(at, printed.find("\n---\n", at) - at);
            EXPECT_NE(screen.find("\ntitle: "), std::string::npos) << printed;
        }
        const std::string browser = lastScreen(printed);
        EXPECT_NE(browser.find("title: " + name), std::string::npos) << browser;
        EXPECT_NE(browser.find("label: Picture "), std::string::npos) << browser;
        ASSERT_TRUE(session.step("tap Back", "title: Trip")) << session.output();
    }
    EXPECT_EQ(session.finish(), 0) << session.output();
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

// Select, two tiles, Upload: the exported copies go to the location picker;
// after it closes, a marked tile's Share opens the share sheet.
TEST_F(QuillmerePhotoLibrary, MarkedTilesAreUploadedThroughThePickerAndShared) {
    const auto png = images::pngBytes(images::filled(16, 12, images::kRed));
    put("Trip/a.png", png);
    put("Trip/b.png", png);
    put("Trip/c.png", png);
    // One time for all three: the grid orders them by name.
    for (const char* name : {"Trip/b.png", "Trip/c.png"}) {
        std::filesystem::last_write_time(library() + "/" + name, std::filesystem::last_write_time(library() + "/Trip/a.png"));
    }

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 1: Photo Albums"));
    ASSERT_TRUE(session.step("tap Photo Albums", "Would Like to Access Your Photos")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "Trip | 3")) << session.output();
    ASSERT_TRUE(session.step("tap Trip | 3", "tile 2:")) << session.output();
    ASSERT_TRUE(session.step("tap Select", "Select All")) << session.output();
    ASSERT_TRUE(session.step("tap tile 0: a.png", "tile 0: a.png (marked)")) << session.output();
    ASSERT_TRUE(session.step("tap tile 2: c.png", "tile 2: c.png (marked)")) << session.output();
    ASSERT_TRUE(session.step("tap Upload", "title: Upload To", 60000)) << session.output();
    ASSERT_TRUE(session.step("tap (close)", "title: Trip")) << session.output();
    // The export cleared the marks.
    EXPECT_EQ(lastScreen(session.sinceLastCommand()).find("(marked)"), std::string::npos) << session.output();
    ASSERT_TRUE(session.step("tap tile 1: b.png", "tile 1: b.png (marked)")) << session.output();
    ASSERT_TRUE(session.step("tap Share", "label: Share 1 item", 60000)) << session.output();
    ASSERT_TRUE(session.step("tap Cancel", "title: Trip")) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

// A tile opens the album browser: a finger on the picture hides and shows
// its bars, pages turn, Open In offers the exported
// file to an application that opens its kind (or says none does), Share
// opens the sheet, and Back returns to the grid.
TEST_F(QuillmerePhotoLibrary, ATileOpensTheBrowserWhichPagesOpensInSharesAndGoesBack) {
    setenv("QUILLMERE_OPEN_IN_APPS", "Viewer:jpg", 1);
    const auto red = images::filled(16, 12, images::kRed);
    put("Trip/a.png", images::pngBytes(red));
    put("Trip/b.jpg", images::jpegBytes(red));
    put("Trip/c.png", images::pngBytes(red));
    for (const char* name : {"Trip/b.jpg", "Trip/c.png"}) {
        std::filesystem::last_write_time(library() + "/" + name, std::filesystem::last_write_time(library() + "/Trip/a.png"));
    }

    ConsoleSession session(containerRoot());
    unsetenv("QUILLMERE_OPEN_IN_APPS");
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 1: Photo Albums"));
    ASSERT_TRUE(session.step("tap Photo Albums", "Would Like to Access Your Photos")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "Trip | 3")) << session.output();
    ASSERT_TRUE(session.step("tap Trip | 3", "tile 2:")) << session.output();
    ASSERT_TRUE(session.step("tap tile 0: a.png", "label: Open In")) << session.output();
    std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("title: a.png"), std::string::npos) << screen;
    EXPECT_NE(screen.find("label: Share"), std::string::npos) << screen;
    // A finger on the picture hides the navigation bar and the toolbar
    // together; the next one shows both again.
    ASSERT_TRUE(session.step("touch", "--- screen ---\nlabel: Picture 16 x 12\n---\n")) << session.output();
    screen = lastScreen(session.sinceLastCommand());
    EXPECT_EQ(screen.find("title:"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Open In"), std::string::npos) << screen;
    ASSERT_TRUE(session.step("touch", "label: Open In")) << session.output();
    EXPECT_NE(lastScreen(session.sinceLastCommand()).find("title: a.png"), std::string::npos) << session.output();

    // The JPEG opens in the application registered for it.
    ASSERT_TRUE(session.step("page right", "title: b.jpg")) << session.output();
    ASSERT_TRUE(session.step("tap Open In", "alert button: Viewer", 60000)) << session.output();
    ASSERT_TRUE(session.step("alert Viewer", "(open in) Viewer: b.jpg")) << session.output();
    ASSERT_TRUE(session.waitFor("title: b.jpg")) << session.output();
    // No application opens a PNG.
    ASSERT_TRUE(session.step("page right", "title: c.png")) << session.output();
    ASSERT_TRUE(session.step("tap Open In", "No application can open this file.", 60000)) << session.output();
    ASSERT_TRUE(session.step("alert OK", "title: c.png")) << session.output();

    ASSERT_TRUE(session.step("tap Share", "label: Share 1 item")) << session.output();
    ASSERT_TRUE(session.step("tap Cancel", "title: c.png")) << session.output();
    ASSERT_TRUE(session.step("tap Back", "title: Trip")) << session.output();
    screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("tile 2: c.png"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Open In"), std::string::npos) << screen;
    EXPECT_EQ(session.finish(), 0) << session.output();
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

// A picture whose data is damaged cannot be exported: Open In in the
// album browser ends in an error alert that names the picture.
TEST_F(QuillmerePhotoLibrary, AFailedOpenInNamesThePictureThatCouldNotBeExported) {
    setenv("QUILLMERE_OPEN_IN_APPS", "Viewer:jpg", 1);
    put("Trip/broken.jpg", images::undecodableJpegBytes(images::filled(16, 12, images::kBlue)));

    ConsoleSession session(containerRoot());
    unsetenv("QUILLMERE_OPEN_IN_APPS");
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 1: Photo Albums"));
    ASSERT_TRUE(session.step("tap Photo Albums", "Would Like to Access Your Photos")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "Trip | 1")) << session.output();
    ASSERT_TRUE(session.step("tap Trip | 1", "tile 0:")) << session.output();
    ASSERT_TRUE(session.step("tap tile 0: broken.jpg", "label: Open In")) << session.output();
    ASSERT_TRUE(session.step("tap Open In", "alert: Error", 60000)) << session.output();
    ASSERT_TRUE(session.waitFor("alert button: OK")) << session.output();
    const std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("message: These pictures or videos could not be exported:\nmessage: broken.jpg\n"),
              std::string::npos)
        << screen;
    ASSERT_TRUE(session.step("alert OK", "title: broken.jpg")) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
}

// The answers are kept as the device keeps them: the next start asks
// nothing, opens the allowed photo library at once and gives the refused
// music library's message.
TEST_F(QuillmerePhotoLibrary, TheAnswersAreKeptForTheNextStart) {
    put("Trip/a.png", images::pngBytes(images::filled(8, 8, images::kRed)));
    {
        ConsoleSession first(containerRoot());
        ASSERT_TRUE(first.waitFor("row 1: Photo Albums"));
        ASSERT_TRUE(first.step("tap Photo Albums", "Would Like to Access Your Photos")) << first.output();
        ASSERT_TRUE(first.step("alert OK", "Trip | 1")) << first.output();
        ASSERT_TRUE(first.step("back", "row 2: Music Library")) << first.output();
        ASSERT_TRUE(first.step("tap Music Library", "Would Like to Access Your Music")) << first.output();
        ASSERT_TRUE(first.step("alert Don't Allow", "may not use your music")) << first.output();
        ASSERT_EQ(first.finish(), 0) << first.output();
    }
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 1: Photo Albums"));
    ASSERT_TRUE(session.step("tap Photo Albums", "Trip | 1")) << session.output();
    ASSERT_TRUE(session.step("back", "row 2: Music Library")) << session.output();
    ASSERT_TRUE(session.step("tap Music Library", "may not use your music")) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
    EXPECT_EQ(session.output().find("Would Like to Access"), std::string::npos) << session.output();
}

TEST_F(QuillmerePhotoLibrary, DontAllowGivesTheRefusal) {
    put("saved.png", images::pngBytes(images::filled(8, 8, images::kRed)));
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 1: Photo Albums"));
    ASSERT_TRUE(session.step("tap Photo Albums", "Would Like to Access Your Photos")) << session.output();
    ASSERT_TRUE(session.step("alert Don't Allow", "may not use your photos")) << session.output();
    EXPECT_EQ(session.sinceLastCommand().find("title: Photo Albums"), std::string::npos) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
}

}  // namespace

namespace {

// A picture's browser on the phone draws its own back button (the arrow and
// the word Back in its navigation bar): the console's back finds it as a
// finger would.
TEST_F(QuillmerePhotoLibrary, BackOnAPictureTakesTheBackButtonItShows) {
    put("Trip/a.png", images::pngBytes(images::filled(16, 12, images::kRed)));
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 1: Photo Albums"));
    ASSERT_TRUE(session.step("tap Photo Albums", "Would Like to Access Your Photos")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "Trip | 1")) << session.output();
    ASSERT_TRUE(session.step("tap Trip | 1", "tile 0:")) << session.output();
    ASSERT_TRUE(session.step("tap tile 0: a.png", "label: Open In")) << session.output();
    const std::string picture = lastScreen(session.sinceLastCommand());
    ASSERT_NE(picture.find("button: (back_button)\nlabel: Back\n"), std::string::npos) << picture;
    ASSERT_TRUE(session.step("back", "title: Trip")) << session.output();
    EXPECT_NE(lastScreen(session.sinceLastCommand()).find("tile 0: a.png"), std::string::npos) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

}  // namespace
