/*
 * Checks the photo grid from its layout arithmetic up to its life in a window. The static geometry
 * functions are tested with plain numbers first; then albums of small pictures are written to the
 * library, loaded and shown on a navigation stack, where rows, cells and marks are inspected.
 * Marks live on the photo items, so tiles, bar titles and toolbar have to follow them. The closing
 * tests cover what the grid does with the framework controller and the notification center.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "media/CPhotoListViewController.h"
#include "media/CSongListViewController.h"
#include "media/PHPhotoLibrary.h"
#include "platform/services/NotificationCenter.h"
#include "platform/ui/MFMailComposeViewController.h"
#include "remote/CTaskTabVarViewController.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/Device.h"
#include "platform/ui/UITableView.h"
#include "shell/ShellTestSupport.h"
#include "ImageFixtures.h"
#include "PhotoLibraryFixture.h"

using namespace quilltest;
using platform::NSIndexPath;

namespace {

using Grid = CPhotoListViewController;

TEST(CPhotoListGeometry, TilesPerRowRowCountsAndHeights) {
    // The phone numbers fit a tile 77 wide: five take 385 of 414, four take 308 of 375 where a
    // fifth would not fit, and 77.4 has room for just one. On the pad, six tiles of 115 take 690
    // of 768 and eight take 920 of 1024.
    struct PerRow {
        double width;
        bool phone;
        int64_t tiles;
    } perRow[] = {
        {320, true, 4}, {375, true, 4}, {414, true, 5}, {77.4, true, 1},
        // Narrower than one tile: still one, never a division by zero.
        {50, true, 1}, {0, true, 1}, {768, false, 6}, {1024, false, 8}, {100, false, 1},
    };
    for (const auto& c : perRow) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(Grid::tilesPerRowForWidth(c.width, c.phone), c.tiles);
    }
    // Rows are the items divided by the tiles per row, rounded up: 5 by 4 gives 2. With 17 by 4
    // that is 5, plus the empty row makes 6; with 17 by 1 it is 17 plus 1. A per-row count of 0 is
    // treated as 1, so 3 items give 3 rows.
    struct Rows {
        int64_t items, tiles, rows;
    } rows[] = {
        {0, 4, 0}, {1, 4, 1}, {4, 4, 1}, {5, 4, 2},
        // 16 items fill four rows; the seventeenth adds a fifth and the empty row.
        {16, 4, 4}, {17, 4, 6}, {17, 1, 18}, {3, 0, 3},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(testing::Message() << c.items << " items, " << c.tiles << " per row");
        EXPECT_EQ(Grid::rowCountFor(c.items, c.tiles), c.rows);
    }
    // Phone 320 wide: tile side floor(310 / 4) = 77; the first row has 9 above, others 1.5.
    EXPECT_EQ(Grid::rowHeightFor(0, 5, true, 320), 86.0);
    // The second argument is the number of tile rows. Row 4 is the last of five and still gets 77
    // + 1.5 = 78.5; a row index equal to the count is the empty row, at 50.
    EXPECT_EQ(Grid::rowHeightFor(4, 5, true, 320), 78.5);
    EXPECT_EQ(Grid::rowHeightFor(5, 5, true, 320), 50.0);
    EXPECT_EQ(Grid::rowHeightFor(0, 2, false, 768), 105.0);
    EXPECT_EQ(Grid::rowHeightFor(2, 2, false, 768), 50.0);
}

// Holds the window and the stack of the page under test, so that both live through the test body.
class CPhotoListViewControllerTest : public ShellTest {
protected:
    void TearDown() override {
        // Window and stack are let go before the base fixture takes down what they were built on.
        window.reset();
        nav.reset();
        ShellTest::TearDown();
    }
    // Writes identical red pictures named p0.png, p1.png and so on. Only the names tell them
    // apart, so tests read a tile's name from the loaded items instead of assuming an order.
    void pictures(const std::string& folder, int count) {
        const std::string dir = PHPhotoLibrary::libraryPath() + "/" + folder;
        std::filesystem::create_directories(dir);
        for (int i = 0; i < count; ++i) {
            images::writeFile(dir + "/p" + std::to_string(i) + ".png", images::pngBytes(images::filled(4, 4, images::kRed)));
        }
    }
    // The grid pushed on a phone stack in a window, after its first load.
    std::shared_ptr<Grid> open(std::shared_ptr<PhotoAlbumGroup> group, uint64_t mode = 0, bool settle = true) {
        auto grid = Grid::initViewController();
        // Group and mode are set before the push, because showing the page loads its view and
        // starts the load, which depend on them.
        grid->setAssetsGroup(std::move(group));
        grid->setControllerMode(mode);
        nav = std::make_shared<CNavigationController>(std::make_shared<platform::UIViewController>(), 0);
        window = showInWindow(nav);
        nav->pushViewController(grid, false);
        // Passing settle as false leaves the first load pending, so a test can look at the loading
        // state.
        if (settle) finishAnimations();
        return grid;
    }
    std::string screen() const { return platform::UIDriver(window).screenText(); }
    // Asks the grid directly, so the answer reflects its present state even if the table has not
    // been reloaded.
    static int64_t rows(Grid& grid) { return grid.tableViewNumberOfRowsInSection(*grid.tableView(), 0); }

    std::shared_ptr<CNavigationController> nav;
    std::shared_ptr<platform::UIWindow> window;
};

TEST_F(CPhotoListViewControllerTest, SeventeenItemsGiveFiveTileRowsTaggedByColumnAndAnEmptyLastRow) {
    pictures("Trip", 17);
    auto grid = open(loadedAlbum("Trip"));
    ASSERT_EQ(grid->photoAssetDataArr()->size(), 17u);
    // The count per row follows the table's width, while the tile side below follows the screen's
    // width.
    const double width = grid->tableView()->frame().width();
    const int64_t perRow = Grid::tilesPerRowForWidth(width, true);
    ASSERT_EQ(perRow, 4) << width;
    EXPECT_EQ(rows(*grid), 6);
    auto table = grid->tableView();
    // For a screen 375 wide the side is floor(365 * 0.25) = 91, which makes the first row 100 high
    // and the second 92.5.
    const double side = std::floor((platform::Device::currentDevice().screenWidth() - 10) * 0.25);
    EXPECT_EQ(grid->tableViewHeightForRowAtIndexPath(*table, NSIndexPath(0, 0)), side + 9);
    EXPECT_EQ(grid->tableViewHeightForRowAtIndexPath(*table, NSIndexPath(0, 1)), side + 1.5);
    EXPECT_EQ(grid->tableViewHeightForRowAtIndexPath(*table, NSIndexPath(0, 5)), 50.0);

    // The second row: tiles 4..7 tagged 100..103, placed by column.
    auto cell = grid->tableViewCellForRowAtIndexPath(*table, NSIndexPath(0, 1));
    // Tags restart at 100 in each row while the index runs on: row 1 with 4 per row starts at item
    // 4. With a side of 91 the tiles stand at 2.5, 95, 187.5 and 280, and the last one ends at
    // 371.
    for (int64_t i = 0; i < 4; ++i) {
        auto tile = std::dynamic_pointer_cast<CPhotoAlbumThumbnailView>(cell->contentView()->viewWithTag(100 + i));
        ASSERT_TRUE(tile) << i;
        EXPECT_EQ(tile->index(), 4 + i);
        EXPECT_EQ(tile->frame().x(), 2.5 + static_cast<double>(i) * (side + 1.5));
        EXPECT_EQ(tile->frame().y(), 1.5);
    }
    // The fifth row holds the seventeenth item alone; a reused cell loses its old tiles.
    cell = grid->tableViewCellForRowAtIndexPath(*table, NSIndexPath(0, 4));
    // Item 16 is the first of row 4, so tag 100 is there and 101 is not. A tile left over from a
    // full row would be found under 101.
    EXPECT_TRUE(cell->contentView()->viewWithTag(100));
    EXPECT_FALSE(cell->contentView()->viewWithTag(101));
    EXPECT_EQ(cell->reuseIdentifier(), "Cell");
    cell = grid->tableViewCellForRowAtIndexPath(*table, NSIndexPath(0, 5));
    // The empty row has its own reuse identifier, so it is not handed a cell that once held tiles.
    EXPECT_EQ(cell->reuseIdentifier(), "LastCell");
    EXPECT_FALSE(cell->contentView()->viewWithTag(100));

    const std::string text = screen();
    EXPECT_NE(text.find("tile 0: p"), std::string::npos) << text;
}

TEST_F(CPhotoListViewControllerTest, ATableNarrowerThanATileShowsOneTilePerRow) {
    pictures("Trip", 3);
    auto grid = open(loadedAlbum("Trip"));
    auto table = grid->tableView();
    // Narrowed after the load, so the count per row must be worked out from the current width and
    // not kept from the first layout.
    table->setFrame(platform::Rect(0, 0, 50, table->frame().height()));
    EXPECT_EQ(rows(*grid), 3);
    EXPECT_EQ(grid->cellThumbnailCount(), 1);
    auto cell = grid->tableViewCellForRowAtIndexPath(*table, NSIndexPath(0, 2));
    auto tile = std::dynamic_pointer_cast<CPhotoAlbumThumbnailView>(cell->contentView()->viewWithTag(100));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->index(), 2);
}

TEST_F(CPhotoListViewControllerTest, AnEmptyAlbumShowsNoRowWhileLoadingThenTheNotice) {
    // The load is left pending here. No row appears while it runs, so the notice is not shown for
    // an album whose contents are still unknown.
    auto grid = open(std::make_shared<PhotoAlbumGroup>(), 0, false);
    EXPECT_TRUE(grid->isLoadingData());
    EXPECT_EQ(rows(*grid), 0);
    finishAnimations();
    EXPECT_FALSE(grid->isLoadingData());
    // The single row is the notice. It comes from the grid and not from rowCountFor, which gives 0
    // for 0 items.
    EXPECT_EQ(rows(*grid), 1);
    EXPECT_NE(screen().find("row 0: No photos or videos"), std::string::npos) << screen();
}

TEST_F(CPhotoListViewControllerTest, BrowsingTapsMarkNothingAndSelectModeMarksUntilDone) {
    pictures("Trip", 3);
    auto grid = open(loadedAlbum("Trip"));
    platform::UIDriver driver(window);
    const std::string tile1 = "tile 1: " + grid->photoAssetDataArr()->at(1)->getFileName().value_or("");
    // Browsing: the tap opens the album browser and marks nothing.
    ASSERT_TRUE(driver.tap(tile1)) << driver.lastError();
    finishAnimations();
    ASSERT_TRUE(grid->albumBrowser());
    EXPECT_EQ(nav->topViewController(), grid->albumBrowser());
    for (const auto& item : *grid->photoAssetDataArr()) EXPECT_FALSE(item->isSelected());
    // Back to the grid before select mode is entered, so that the text search and the later taps
    // see its tiles again.
    nav->popViewControllerAnimated(false);
    finishAnimations();
    EXPECT_EQ(screen().find("marked"), std::string::npos) << screen();

    grid->selectBtnClicked();
    finishAnimations();
    ASSERT_TRUE(grid->toolBar());
    // Select mode begins with nothing marked, so Upload stays disabled until the first tap on a
    // tile.
    EXPECT_FALSE(grid->toolBar()->toolBarItemWithTag(Grid::kTagUpload)->isEnable());
    ASSERT_TRUE(driver.tap(tile1)) << driver.lastError();
    finishAnimations();
    EXPECT_TRUE(grid->photoAssetDataArr()->at(1)->isSelected());
    EXPECT_TRUE(grid->toolBar()->toolBarItemWithTag(Grid::kTagUpload)->isEnable());
    EXPECT_TRUE(grid->toolBar()->toolBarItemWithTag(Grid::kTagShare)->isEnable());
    // One mark out of three is enough to turn the button into "Unselect All"; it returns to
    // "Select All" when the last mark is gone.
    EXPECT_EQ(grid->selectAllBarBtnItem()->title(), "Unselect All");
    // The mark survives a reload of the rows; a tap on the marked tile takes it off.
    grid->tableView()->reloadData();
    ASSERT_TRUE(driver.tap(tile1)) << driver.lastError();
    finishAnimations();
    EXPECT_FALSE(grid->photoAssetDataArr()->at(1)->isSelected());
    EXPECT_EQ(grid->selectAllBarBtnItem()->title(), "Select All");

    grid->selectAllBarBtnItemClicked();
    for (const auto& item : *grid->photoAssetDataArr()) EXPECT_TRUE(item->isSelected());
    // Done leaves select mode and also removes the toolbar and clears the marks on the items, so
    // the next selection starts empty.
    grid->doneBtnClicked();
    EXPECT_FALSE(grid->isInSelectMode());
    EXPECT_FALSE(grid->toolBar());
    for (const auto& item : *grid->photoAssetDataArr()) EXPECT_FALSE(item->isSelected());
}

TEST_F(CPhotoListViewControllerTest, APickerPageSelectsFromTheFirstTapAndItsFirstItemFollowsTheMarks) {
    pictures("Trip", 2);
    auto grid = open(loadedAlbum("Trip"), Grid::kModeUploadFrom);
    EXPECT_TRUE(grid->isInSelectMode());
    ASSERT_TRUE(grid->toolBar());
    auto selectAll = grid->toolBar()->toolBarItemWithTag(Grid::kTagSelectAll);
    ASSERT_TRUE(selectAll);
    // Configuration 0 is the face that selects all and 1 the one that unselects all. The index
    // changes with the marks, not with clicks on the item.
    EXPECT_EQ(selectAll->currentConfigIndex(), 0u);
    // On a picker page the toolbar sits in the navigation stack's banner view and not in the
    // grid's own view.
    EXPECT_EQ(grid->toolBar()->superviewPointer(), nav->toolbarBannerView().get());
    platform::UIDriver driver(window);
    const std::string tile0 = "tile 0: " + grid->photoAssetDataArr()->at(0)->getFileName().value_or("");
    ASSERT_TRUE(driver.tap(tile0)) << driver.lastError();
    finishAnimations();
    EXPECT_TRUE(grid->photoAssetDataArr()->at(0)->isSelected());
    EXPECT_EQ(selectAll->currentConfigIndex(), 1u);
    EXPECT_NE(screen().find("Unselect All"), std::string::npos) << screen();
    // The toolbar's first item unselects all; a reload clears every mark too.
    grid->didItemClicked(*selectAll);
    EXPECT_FALSE(grid->photoAssetDataArr()->at(0)->isSelected());
    EXPECT_EQ(selectAll->currentConfigIndex(), 0u);
    grid->didItemClicked(*selectAll);
    EXPECT_TRUE(grid->photoAssetDataArr()->at(1)->isSelected());
    // The marks do not outlast a reload of the album, though they do outlast a reload of the
    // table's rows.
    grid->refresh();
    finishAnimations();
    for (const auto& item : *grid->photoAssetDataArr()) EXPECT_FALSE(item->isSelected());
}

}  // namespace

namespace {

// The grid and the song list share the progress screen's way in and the
// end of a mail sheet: both act on the framework controller.
TEST_F(CPhotoListViewControllerTest, GoHomePresentsTheProgressScreenAndAMailSheetIsDismissed) {
    // A launched application is needed because both screens reach the framework controller through
    // it. Neither screen is pushed anywhere.
    auto app = launch();
    auto framework = app->cframework();
    ASSERT_TRUE(framework);
    // Wraps each screen's two calls in functions, so two separate classes go through the same
    // steps.
    struct Screen {
        const char* name;
        std::function<void()> goHome;
        std::function<void(platform::MFMailComposeViewController&)> mailDone;
    };
    auto grid = Grid::initViewController();
    auto songs = CSongListViewController::initViewController();
    const Screen screens[] = {
        {"grid", [&] { grid->goHome(); },
         [&](platform::MFMailComposeViewController& mail) { grid->mailComposeControllerDidFinishWithResultError(mail, 0, 0); }},
        {"song list", [&] { songs->goHome(); },
         [&](platform::MFMailComposeViewController& mail) { songs->mailComposeControllerDidFinishWithResultError(mail, 0, 0); }},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        screen.goHome();
        finishAnimations();
        auto presented = std::dynamic_pointer_cast<CNavigationController>(framework->presentedViewController());
        ASSERT_TRUE(presented);
        EXPECT_EQ(presented->modalPresentationStyle(), platform::UIModalPresentationStyle::CurrentContext);
        ASSERT_FALSE(presented->viewControllers().empty());
        // The progress screen is one shared controller at the root of the presented stack, so both
        // ways in must end at the same object.
        EXPECT_EQ(presented->viewControllers().front(), CTaskTabVarViewController::sharedProgress());
        // Dismissed before the mail sheet is presented, since the framework controller has to be
        // free to present it.
        framework->dismissViewControllerAnimated(false);
        finishAnimations();

        auto mail = std::make_shared<platform::MFMailComposeViewController>();
        ASSERT_TRUE(framework->presentViewController(mail, false));
        finishAnimations();
        // The grid or song list is told that the mail is finished, although the framework
        // controller presented the sheet. Nothing else here dismisses it.
        screen.mailDone(*mail);
        finishAnimations();
        EXPECT_EQ(framework->presentedViewController(), nullptr);
    }
}

// Replaces the handler with a counter, so the test sees whether the notification arrives without
// running the grid's own reaction.
class ForegroundCountingGrid : public Grid {
public:
    int returns = 0;
    void applicationWillEnterForeground() override { ++returns; }
};

TEST_F(CPhotoListViewControllerTest, TheGridObservesTheReturnToTheForegroundForItsLife) {
    auto grid = std::make_shared<ForegroundCountingGrid>();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.postNotificationName(platform::UIApplication::kWillEnterForegroundNotification);
    EXPECT_EQ(grid->returns, 0) << "observed only once its view has loaded";
    // Asking for the view loads it, and loading is what starts the observation. The earlier post
    // therefore counted 0 and the next one counts 1.
    grid->view();
    center.postNotificationName(platform::UIApplication::kWillEnterForegroundNotification);
    EXPECT_EQ(grid->returns, 1);
    // Drops the test's reference to the grid. The post that follows has no expectation of its own:
    // it passes if the center no longer calls into the destroyed object.
    grid.reset();
    center.postNotificationName(platform::UIApplication::kWillEnterForegroundNotification);
}

}  // namespace
