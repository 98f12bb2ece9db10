/*
 * Checks a single photo tile apart from the real grid: its size per device, what a tap does to its
 * mark, how its layers are stacked and how it reads as text on screen. A fake grid acts as the
 * delegate, answering whether selecting is on and counting the reports it gets. A tap fires the
 * tile's button, the tile consults the grid, and the mark and the counts are then compared
 * together. The last test puts two tiles in a window, where the driver finds them by their text.
 */
#include <gtest/gtest.h>

#include "PhotoLibraryFixture.h"
#include "media/CPhotoAlbumThumbnailView.h"
#include "media/PhotoAssetReader.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/Device.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

using namespace quilltest;

namespace {

// A grid that says whether it is selecting (or does not say at all).
struct FakeGrid : CPhotoAlbumThumbnailViewDelegate {
    std::optional<bool> selecting;
    // Counts instead of flags, so that a tap reported twice would fail the comparison.
    int selected = 0, unselected = 0;
    std::optional<bool> CPhotoAlbumThumbnailViewInSelectMode(CPhotoAlbumThumbnailView&) override { return selecting; }
    void CPhotoAlbumThumbnailViewSelected(CPhotoAlbumThumbnailView&) override { ++selected; }
    void CPhotoAlbumThumbnailViewUnSelected(CPhotoAlbumThumbnailView&) override { ++unselected; }
};

class CPhotoAlbumThumbnailViewTest : public PhotoLibraryFixture {
protected:
    void TearDown() override {
        PhotoLibraryFixture::TearDown();
    }
};

TEST_F(CPhotoAlbumThumbnailViewTest, TileSizesByDevice) {
    // The phone tile is a square, a quarter of the screen width less 10, rounded down: (375 - 10)
    // / 4 = 91.25 gives 91, and 320 gives 77.5 and so 77. The pad tile is wider than it is high.
    struct Case {
        platform::DeviceIdiom idiom;
        double screenWidth;
        double width, height;
    } cases[] = {
        {platform::DeviceIdiom::Phone, 375, 91, 91},
        {platform::DeviceIdiom::Phone, 320, 77, 77},
        {platform::DeviceIdiom::Phone, 414, 101, 101},
        {platform::DeviceIdiom::Pad, 1024, 115, 90},
    };
    for (const auto& c : cases) {
        // The device has to be set before the tile is built: the frame is read right after init,
        // with no layout pass between.
        auto& device = platform::Device::currentDevice();
        device.setUserInterfaceIdiom(c.idiom);
        device.setScreenSize(c.screenWidth, 800);
        for (bool plain : {true, false}) {
            auto tile = CPhotoAlbumThumbnailView::initWithIsPlain(plain);
            EXPECT_EQ(tile->frame().size.width, c.width) << c.screenWidth;
            EXPECT_EQ(tile->frame().size.height, c.height) << c.screenWidth;
            EXPECT_EQ(tile->index(), -1);
            // The button lies over everything.
            EXPECT_EQ(tile->subviews().back(), tile->selectBtn());
            EXPECT_EQ(bool(tile->videoSignView()), !plain);
        }
    }
}

TEST_F(CPhotoAlbumThumbnailViewTest, ATapMarksOnlyWhileSelectingAndAlwaysUnmarks) {
    // The grid's answer matters for an unmarked tile. With false the tap is still reported as
    // selected but draws no mark; with no answer it is neither drawn nor reported. A marked tile
    // loses its mark and reports that whatever the answer.
    struct Case {
        std::optional<bool> selecting;
        bool marked;
        bool markedAfter;
        int selected, unselected;
    } cases[] = {
        {false, false, false, 1, 0},
        {true, false, true, 1, 0},
        {false, true, false, 0, 1},
        {true, true, false, 0, 1},
        {std::nullopt, false, false, 0, 0},  // a grid that does not say
        {std::nullopt, true, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.selecting.value_or(-1)) + (c.marked ? " marked" : ""));
        auto grid = std::make_shared<FakeGrid>();
        grid->selecting = c.selecting;
        auto tile = CPhotoAlbumThumbnailView::initWithIsPlain(true);
        tile->setDelegate(grid);
        // Marks the tile without telling the grid, which is why the marked cases expect zero
        // selected reports.
        if (c.marked) tile->setSelectedViews();
        tile->selectBtn()->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
        EXPECT_EQ(bool(tile->selectedIndicatorImgView()), c.markedAfter);
        EXPECT_EQ(grid->selected, c.selected);
        EXPECT_EQ(grid->unselected, c.unselected);
    }
}

TEST_F(CPhotoAlbumThumbnailViewTest, TheMarkSitsInTheCornerBelowTheButtonAndTheStripAtTheBottom) {
    auto tile = CPhotoAlbumThumbnailView::initWithIsPlain(false);
    tile->setSelectedViews();
    const auto& views = tile->subviews();
    ASSERT_GE(views.size(), 3u);
    EXPECT_EQ(views[views.size() - 2], tile->selectedIndicatorImgView());
    EXPECT_EQ(views[views.size() - 3], tile->selectedTransluteImgView());
    // The mark is 22 square and starts at 91 - 33 = 58, so it ends at 80 and leaves 11 free on the
    // right and below.
    EXPECT_EQ(tile->selectedIndicatorImgView()->frame(), platform::Rect(91 - 33, 91 - 33, 22, 22));
    tile->setFrame(platform::Rect(0, 0, 91, 120));
    tile->layoutIfNeeded();
    tile->layoutSubviews();
    // The strip has to follow a new tile height: 120 - 19.5 puts its top at 100.5.
    EXPECT_EQ(tile->videoSignView()->frame().origin.y, 120 - 19.5);
    tile->resetSelectedViews();
    EXPECT_FALSE(tile->selectedIndicatorImgView());
    EXPECT_EQ(tile->subviews().back(), tile->selectBtn());
}

TEST_F(CPhotoAlbumThumbnailViewTest, ATileReadsWithItsNameVideoLabelAndMarkAndIsTappedByThatText) {
    auto picture = PhotoAssetReader::readAsset(putPicture("a.png", images::kRed, 400, 300), "a.png");
    auto grid = std::make_shared<FakeGrid>();
    grid->selecting = true;
    auto root = std::make_shared<platform::UIViewController>();
    auto window = std::make_shared<platform::UIWindow>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto plain = CPhotoAlbumThumbnailView::initWithIsPlain(true);
    plain->setIndex(0);
    plain->setDelegate(grid);
    plain->setThumbnailImage(picture);
    auto video = CPhotoAlbumThumbnailView::initWithIsPlain(false);
    video->setIndex(1);
    video->setDelegate(grid);
    video->videoTimeLabel()->setText("0:02");
    video->setThumbnailImage(picture);
    root->view()->addSubview(plain);
    root->view()->addSubview(video);
    platform::UIDriver driver(window);
    EXPECT_NE(driver.screenText().find("tile 0: a.png\n"), std::string::npos) << driver.screenText();
    // The grid is selecting, so this one tap both marks the tile, which adds the suffix to its
    // text, and sends one selected report.
    ASSERT_TRUE(driver.tap("tile 1: a.png | 0:02")) << driver.lastError();
    EXPECT_NE(driver.screenText().find("tile 1: a.png | 0:02 (marked)"), std::string::npos) << driver.screenText();
    EXPECT_EQ(grid->selected, 1);
    // The thumbnail comes at the tile's size in pixels (scale 2), fitted.
    ASSERT_TRUE(runUntil([&] {
        auto image = plain->thumbnailImgView()->image();
        return image && image->size().width == 182;
    }));
    // The 400 by 300 picture fitted to a width of 182 would be 136.5 high, and arrives as 137.
    EXPECT_EQ(plain->thumbnailImgView()->image()->size().height, 137);
    window.reset();
}

}  // namespace
