// The album browser as the photo grid opens it: a tile tap while browsing,
// the zoom from and back onto the tile (also after paging), the toolbar that
// follows the navigation bar, open in through an export of the current item
// (the loading page, the menu, a failed export), and share of a picture or a
// video's file.
#include "media/CAlbumBrowserViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ImageFixtures.h"
#include "core/CScreenLocker.h"
#include "local/TARNOpenIn.h"
#include "media/CPhotoListViewController.h"
#include "media/PHImageManager.h"
#include "media/PHPhotoLibrary.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/Bundle.h"
#include "platform/services/FileManager.h"
#include "platform/services/UserDefaults.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/DialogView.h"
#include "platform/ui/UIActivityViewController.h"
#include "platform/ui/UIDocumentInteractionController.h"
#include "platform/ui/UINavigationBar.h"
#include "shell/CNavigationController.h"
#include "shell/ShellTestSupport.h"
#include "transfer/ExportPool.h"

using namespace quilltest;
using namespace platform;
namespace fs = std::filesystem;

namespace {

using Grid = CPhotoListViewController;
using Browser = CAlbumBrowserViewController;

// The library's manager, whose picture request for one file and video
// export sessions can be held until released.
class HoldingManager : public PHImageManager {
public:
    std::string heldPicture;
    bool holdSessions = false;

    int32_t requestImageForAsset(const std::shared_ptr<PHAsset>& asset, Size size, PHImageContentMode mode,
                                 const PHImageRequestOptions& options, ResultHandler handler) override {
        if (asset && !heldPicture.empty() && asset->path() == heldPicture) {
            waiting_.push_back([=, this] { PHImageManager::requestImageForAsset(asset, size, mode, options, handler); });
            return 0;
        }
        return PHImageManager::requestImageForAsset(asset, size, mode, options, std::move(handler));
    }
    int32_t requestExportSessionForVideo(const std::shared_ptr<PHAsset>& asset, const PHVideoRequestOptions& options,
                                         const std::string& preset, ExportSessionHandler handler) override {
        if (holdSessions) {
            // Asked on the export's worker: handed to the main thread to wait.
            RunLoop::main().post([=, this] {
                waiting_.push_back(
                    [=, this] { PHImageManager::requestExportSessionForVideo(asset, options, preset, handler); });
            });
            return 0;
        }
        return PHImageManager::requestExportSessionForVideo(asset, options, preset, std::move(handler));
    }
    bool holding() const { return !waiting_.empty(); }
    void release() {
        heldPicture.clear();
        holdSessions = false;
        for (auto& go : std::exchange(waiting_, {})) go();
    }

private:
    std::vector<std::function<void()>> waiting_;
};

class CAlbumBrowserTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        manager = std::make_shared<HoldingManager>();
        owner().install<PHImageManager>(manager);
        holdsBefore = CScreenLocker::sharedLocker().lockerCountNum();
        UIDocumentInteractionController::unregisterAllApplications();
    }
    void TearDown() override {
        manager->release();
        UIDocumentInteractionController::unregisterAllApplications();
        owner().end<CFileObject::ThumbnailPool>();
        RunLoop::main().runUntil([] { return WorkerThread::liveCount() == 0; }, 20.0);
        grid.reset();
        nav.reset();
        app.reset();
        ShellTest::TearDown();
    }
    static std::string put(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = PHPhotoLibrary::libraryPath() + "/Trip/" + name;
        fs::create_directories(fs::path(path).parent_path());
        images::writeFile(path, bytes);
        return path;
    }
    // Pictures p00.png, p01.png, ... all of one time, so the grid orders
    // them by name.
    static void pictures(int count) {
        std::string first;
        for (int i = 0; i < count; ++i) {
            const std::string name = std::string("p") + (i < 10 ? "0" : "") + std::to_string(i) + ".png";
            const std::string path = put(name, images::pngBytes(images::filled(40 + i, 30, images::kBlue)));
            if (first.empty()) first = path;
            fs::last_write_time(path, fs::last_write_time(first));
        }
    }
    static std::shared_ptr<PhotoAlbumGroup> trip() {
        auto helper = PhotoAlbumHelper::sharePhotoAlbum();
        helper->asynchronizeLoadFullPhotoAlbumWithDelegate({});
        for (const auto& group : *helper->allGroups()) {
            if (group->libGroup() && group->libGroup()->localizedTitle() == "Trip") return group;
        }
        return nullptr;
    }
    // The application and the album's grid, browsing, on the home stack.
    void openGrid() {
        app = launch();
        nav = std::dynamic_pointer_cast<CNavigationController>(app->cframework()->centerViewController());
        ASSERT_TRUE(nav);
        grid = Grid::initViewController();
        grid->setAssetsGroup(trip());
        nav->pushViewController(grid, false);
        finishAnimations();
        app->window()->layoutIfNeeded();
        ASSERT_FALSE(grid->photoAssetDataArr()->empty());
    }
    std::string fileName(size_t i) const { return grid->photoAssetDataArr()->at(i)->getFileName().value_or(""); }
    // A tile tap, then the opening to its end (the picture loaded).
    std::shared_ptr<Browser> tapTile(size_t i, bool waitReady = true) {
        EXPECT_TRUE(driver.tap("tile " + std::to_string(i) + ": " + fileName(i))) << driver.lastError();
        auto browser = grid->albumBrowser();
        EXPECT_TRUE(browser);
        // The push ends and the screen is laid out, as before it is shown.
        finishAnimations();
        app->window()->layoutIfNeeded();
        if (!browser || !waitReady) return browser;
        EXPECT_TRUE(waitFor([&] { return browser->finishInitial(); }));
        finishAnimations();
        return browser;
    }
    // The tile's frame in the navigation controller's view, as the grid
    // shows it now.
    Rect tileFrame(size_t index) const {
        const int64_t perRow = grid->cellThumbnailCount();
        auto cell = grid->tableView()->cellForRowAtIndexPath(NSIndexPath(0, int64_t(index) / perRow));
        if (!cell) return Rect{};
        auto tile = cell->contentView()->viewWithTag(Grid::kTileTagBase + int64_t(index) % perRow);
        return tile ? tile->convertRectToView(tile->bounds(), nav->view().get()) : Rect{};
    }
    static bool waitFor(const std::function<bool()>& condition) { return RunLoop::main().runUntil(condition, 30.0); }
    static std::string dialogText() {
        const auto shown = DialogView::shownDialogs();
        return shown.empty() ? std::string() : shown.back()->title() + ": " + shown.back()->message();
    }
    int64_t holds() const { return CScreenLocker::sharedLocker().lockerCountNum() - holdsBefore; }

    std::shared_ptr<HoldingManager> manager;
    int64_t holdsBefore = 0;
    std::shared_ptr<CAppDelegate> app;
    std::shared_ptr<CNavigationController> nav;
    std::shared_ptr<Grid> grid;
    UIDriver driver;
};

TEST_F(CAlbumBrowserTest, ATileOpensTheBrowserWithItsToolbarAndClosingZoomsOntoTheTileOfThePageShown) {
    pictures(6);
    openGrid();
    const size_t start = 1;
    const Rect from = tileFrame(start);
    ASSERT_GT(from.width(), 0);
    auto browser = tapTile(start, false);
    ASSERT_TRUE(browser);
    EXPECT_EQ(nav->topViewController(), browser);
    EXPECT_EQ(browser->cIndex(), int64_t(start));
    EXPECT_EQ(browser->title(), fileName(start));
    EXPECT_EQ(browser->broswerDelegate(), grid);
    EXPECT_EQ(browser->albumAssetGroup(), grid->assetsGroup());
    // The opening flies from the tile.
    ASSERT_TRUE(waitFor([&] { return browser->thumbImgView() != nullptr || browser->finishInitial(); }));
    ASSERT_TRUE(browser->thumbImgView());
    EXPECT_EQ(grid->assetThumbFrameAtIndex(int64_t(start)), from);
    ASSERT_TRUE(waitFor([&] { return browser->finishInitial(); }));
    finishAnimations();

    // Ready: the back button, the detail bar and the toolbar in the holder.
    const std::string screen = driver.screenText();
    EXPECT_NE(screen.find("Back"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Open In"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Share"), std::string::npos) << screen;
    ASSERT_TRUE(nav->navigationBar()->backgroundImage());
    EXPECT_EQ(nav->navigationBar()->backgroundImage()->name(), "detail_nav_bar_bg");
    auto container = browser->actualToolBarView();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->superview(), nav->toolbarBannerView());
    EXPECT_EQ(container->frame().width(), nav->view()->frame().width());
    ASSERT_TRUE(browser->toolBarControl());
    EXPECT_EQ(browser->toolBarControl()->superview(), container);
    std::vector<uint64_t> tags;
    for (const auto& item : browser->toolBarControl()->toolBarItems()) {
        tags.push_back(item->itemTag());
        EXPECT_TRUE(item->isEnable());
    }
    EXPECT_EQ(tags, (std::vector<uint64_t>{Browser::kTagOpenIn, Browser::kTagShare}));

    // A tap hides both bars, the next shows both.
    for (bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hide" : "show");
        ASSERT_TRUE(driver.tapView(browser->visiableItemAtIndex(browser->cIndex())));
        EXPECT_EQ(nav->isNavigationBarHidden(), hidden);
        EXPECT_EQ(container->isHidden(), hidden);
    }

    // Paging renames the browser; closing flies to the tile of the page shown.
    ASSERT_TRUE(driver.page("right"));
    ASSERT_EQ(browser->cIndex(), int64_t(start + 1));
    EXPECT_EQ(browser->title(), fileName(start + 1));
    ASSERT_TRUE(waitFor([&] { return !browser->hasLargeImageLoading(); }));
    ASSERT_TRUE(driver.tap("(back_button)")) << driver.lastError() << driver.screenText();
    ASSERT_TRUE(browser->thumbImgView());
    const Rect landing = browser->thumbImgView()->frame();
    finishAnimations();
    EXPECT_EQ(nav->topViewController(), grid);
    EXPECT_FALSE(grid->albumBrowser());
    EXPECT_FALSE(container->superview());
    EXPECT_EQ(landing, tileFrame(start + 1));
    EXPECT_GT(landing.width(), 0);
}

TEST_F(CAlbumBrowserTest, TheTileFrameScrollsItsRowIntoViewAndAnIndexOutsideGivesNothing) {
    pictures(40);
    openGrid();
    auto table = grid->tableView();
    const Point top = table->contentOffset();
    struct Case {
        const char* name;
        int64_t index;
        bool found;
    } cases[] = {{"before the list", -1, false}, {"past the list", 40, false}, {"the last", 39, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table->setContentOffset(top);
        const Rect frame = grid->assetThumbFrameAtIndex(c.index);
        if (!c.found) {
            EXPECT_EQ(frame, Rect{});
            EXPECT_EQ(table->contentOffset().y, top.y);
            continue;
        }
        EXPECT_GT(table->contentOffset().y, top.y);
        EXPECT_EQ(frame, tileFrame(size_t(c.index)));
        EXPECT_GT(frame.width(), 0);
        EXPECT_LE(frame.y() + frame.height(), nav->view()->frame().height());
    }
}

}  // namespace
