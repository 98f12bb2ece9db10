// The album browser as the photo grid opens it: a tile tap while browsing,
// the zoom from and back onto the tile (also after paging), the toolbar that
// follows the navigation bar, open in through an export of the current item
// (the loading page, the menu, a failed export), and share of a picture or a
// video's file.
#include "media/CAlbumBrowserViewController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "ImageFixtures.h"
#include "PhotoLibraryFixture.h"
#include "core/CScreenLocker.h"
#include "local/TARNOpenIn.h"
#include "media/CPhotoListViewController.h"
#include "media/PHImageManager.h"
#include "media/PHPhotoLibrary.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/FileManager.h"
#include "platform/services/UserDefaults.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/DialogView.h"
#include "platform/ui/UIActivityViewController.h"
#include "platform/ui/UIDocumentInteractionController.h"
#include "platform/ui/UINavigationBar.h"
#include "shell/CLeftToolbarViewController.h"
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
    int32_t requestAVAssetForVideo(const std::shared_ptr<PHAsset>& asset, const PHVideoRequestOptions& options,
                                   AVAssetHandler handler) override {
        return PHImageManager::requestAVAssetForVideo(
            asset, options, [this, handler](const std::shared_ptr<AVURLAsset>& video, const PHImageResultInfo& info) {
                handler(video, info);
                ++videoAnswers;
            });
    }
    bool holding() const { return !waiting_.empty(); }
    std::atomic<int> videoAnswers{0};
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
    // The application and the album's grid, browsing: on the home stack of
    // a phone, in the detail pane of a pad.
    void openGrid() {
        app = launch();
        grid = Grid::initViewController();
        grid->setAssetsGroup(loadedAlbum("Trip"));
        if (Device::currentDevice().userInterfaceIdiom() == DeviceIdiom::Pad) {
            nav = CNavigationController::initWithRootViewControllerNavigationStyle(grid, 0);
            app->cframework()->detailViewShowViewController(nav);
        } else {
            nav = std::dynamic_pointer_cast<CNavigationController>(app->cframework()->centerViewController());
            ASSERT_TRUE(nav);
            nav->pushViewController(grid, false);
        }
        finishAnimations();
        app->window()->layoutIfNeeded();
        ASSERT_FALSE(grid->photoAssetDataArr()->empty());
    }
    std::string fileName(size_t i) const { return grid->photoAssetDataArr()->at(i)->getFileName().value_or(""); }
    // A tile tap, then the opening to its end (the picture loaded).
    std::shared_ptr<Browser> tapTile(size_t i, bool waitReady = true) {
        EXPECT_TRUE(driver.tapView(tileView(i))) << driver.lastError();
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
    std::shared_ptr<UIView> tileView(size_t index) const {
        const int64_t perRow = grid->cellThumbnailCount();
        auto cell = grid->tableView()->cellForRowAtIndexPath(NSIndexPath(0, int64_t(index) / perRow));
        return cell ? cell->contentView()->viewWithTag(Grid::kTileTagBase + int64_t(index) % perRow) : nullptr;
    }
    Rect tileFrame(size_t index) const {
        auto tile = tileView(index);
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
    // The flying picture lives only while the zoom runs: once the picture is
    // decoded the zoom may start and land between two looks, so it is
    // checked only when it is seen in flight.
    ASSERT_TRUE(waitFor([&] { return browser->thumbImgView() != nullptr || browser->finishInitial(); }));
    if (!browser->finishInitial()) {
        EXPECT_EQ(browser->thumbImgView()->superview(), browser->view());
    }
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
    ASSERT_TRUE(driver.tap("Back")) << driver.lastError() << driver.screenText();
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

// Open in exports the current item while the loading page is up with one
// keep-awake hold, then offers the exported file: a HEIC as ".jpg" with
// "PhotoFormat" on; with no application for it, the alert instead.
TEST_F(CAlbumBrowserTest, OpenInExportsTheItemUnderTheLoadingPageThenOffersItsFile) {
    const auto red = images::filled(16, 12, images::kRed);
    put("a.png", images::pngBytes(red));
    put("b.HEIC", images::heicBytes(red));
    fs::last_write_time(PHPhotoLibrary::libraryPath() + "/Trip/b.HEIC",
                        fs::last_write_time(PHPhotoLibrary::libraryPath() + "/Trip/a.png"));
    openGrid();
    struct Case {
        const char* name;
        size_t tile;
        bool photoFormat;
        const char* application;  // registered for the extension, or none
        const char* offered;      // the exported file's name, or none (the alert)
    } cases[] = {
        {"a picture", 0, false, "Viewer:png", "a.png"},
        {"a HEIC with PhotoFormat on", 1, true, "Viewer:jpg", "b.jpg"},
        {"no application opens it", 0, false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIDocumentInteractionController::unregisterAllApplications();
        if (c.application) {
            ASSERT_TRUE(UIDocumentInteractionController::registerApplicationsFromSetting(c.application));
        }
        UserDefaults::standard().setBool("PhotoFormat", c.photoFormat);
        auto browser = tapTile(c.tile);
        ASSERT_TRUE(browser);
        const size_t handed = UIDocumentInteractionController::handovers().size();

        ASSERT_TRUE(driver.tap("Open In")) << driver.lastError();
        EXPECT_EQ(browser->toolbarOperationType(), Browser::kOperationOpenIn);
        ASSERT_TRUE(browser->loadingHUB());
        EXPECT_TRUE(browser->loadingHUB()->isShowing());
        EXPECT_EQ(browser->loadingHUB()->labelText(), "Loading...");
        EXPECT_EQ(holds(), 1);
        if (!c.offered) {
            ASSERT_TRUE(waitFor([] { return !DialogView::shownDialogs().empty(); }));
            EXPECT_EQ(dialogText(), "Info: No application can open this file.");
            EXPECT_EQ(holds(), 0);
            ASSERT_TRUE(driver.pressAlertButton("OK"));
        } else {
            ASSERT_TRUE(waitFor([&] {
                auto helper = browser->interfanceOpenFileBySelApp();
                return helper && helper->pDocInteractCtrl() && helper->pDocInteractCtrl()->isMenuVisible();
            }));
            auto helper = browser->interfanceOpenFileBySelApp();
            EXPECT_EQ(TARNOpenIn::currentOpenIn(), helper);
            const std::string file = helper->pDocInteractCtrl()->URL();
            EXPECT_EQ(fs::path(file).filename().string(), c.offered);
            EXPECT_EQ(fs::path(file).parent_path().parent_path(), fs::path(ExportPool::poolPath()));
            EXPECT_EQ(holds(), 0);
            EXPECT_EQ(helper->viewRect(), nav->toolbarBannerView()->frame());
            // The other application takes it: the page shows while it is
            // sent and goes with the helper.
            ASSERT_TRUE(helper->pDocInteractCtrl()->chooseApplication("Viewer"));
            ASSERT_EQ(UIDocumentInteractionController::handovers().size(), handed + 1);
            EXPECT_EQ(UIDocumentInteractionController::handovers().back().path, file);
            EXPECT_FALSE(browser->isBeginSendToApps());
            EXPECT_FALSE(browser->interfanceOpenFileBySelApp());
            EXPECT_TRUE(fs::exists(file));  // the pool keeps it for the task centre's sweep
        }
        finishAnimations();
        EXPECT_FALSE(browser->loadingHUB()->isShowing());
        EXPECT_FALSE(browser->loadingHUB()->superview());
        nav->popViewControllerAnimated(false);
        finishAnimations();
    }
}

// A video's export may take long: the loading page, the hold and the
// disabled bar button stay until it has ended.
TEST_F(CAlbumBrowserTest, OpenInOnAVideoKeepsTheLoadingPageUpUntilTheExportEnds) {
    fs::create_directories(PHPhotoLibrary::libraryPath() + "/Trip");
    images::writeVideo(PHPhotoLibrary::libraryPath() + "/Trip/clip.mp4", 1, 32, 24);
    openGrid();
    ASSERT_TRUE(UIDocumentInteractionController::registerApplicationsFromSetting("Player:mp4,mov,m4v"));
    auto browser = tapTile(0);
    ASSERT_TRUE(browser);
    manager->holdSessions = true;
    ASSERT_TRUE(driver.tap("Open In")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return manager->holding(); }));
    RunLoop::main().advanceBy(5.0);
    EXPECT_TRUE(browser->loadingHUB()->isShowing());
    EXPECT_EQ(holds(), 1);
    for (const auto& button : browser->navigationItem()->leftBarButtonItems()) EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(browser->interfanceOpenFileBySelApp());

    manager->release();
    ASSERT_TRUE(waitFor([&] {
        auto helper = browser->interfanceOpenFileBySelApp();
        return helper && helper->pDocInteractCtrl() && helper->pDocInteractCtrl()->isMenuVisible();
    }));
    finishAnimations();
    EXPECT_FALSE(browser->loadingHUB()->isShowing());
    EXPECT_EQ(holds(), 0);
    for (const auto& button : browser->navigationItem()->leftBarButtonItems()) EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(fs::exists(browser->interfanceOpenFileBySelApp()->pDocInteractCtrl()->URL()));
    browser->interfanceOpenFileBySelApp()->pDocInteractCtrl()->dismissMenuAnimated(false);
}

// What a delivery offers: only the file of an export that finished and is
// there. A failed export names no usable file, even when it left one (a
// partial or foreign file); no space is left to the free-space guard's own
// alert.
TEST_F(CAlbumBrowserTest, ADeliveryOffersOnlyAFinishedExportsFileAndAFailureGetsTheErrorAlert) {
    pictures(1);
    openGrid();
    ASSERT_TRUE(UIDocumentInteractionController::registerApplicationsFromSetting("Viewer:png"));
    auto browser = tapTile(0);
    ASSERT_TRUE(browser);
    // A first open in leaves the browser exporting for open in.
    ASSERT_TRUE(driver.tap("Open In")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return browser->interfanceOpenFileBySelApp() != nullptr; }));
    auto menu = browser->interfanceOpenFileBySelApp()->pDocInteractCtrl();
    menu->dismissMenuAnimated(false);
    const std::string left = ExportPool::poolPath() + "/left-over/p00.png";
    fs::create_directories(fs::path(left).parent_path());
    images::writeFile(left, images::pngBytes(images::filled(4, 4, images::kRed)));

    struct Case {
        const char* name;
        bool empty;  // no task at all
        bool error;
        int32_t code;
        std::optional<std::string> path;
        const char* outcome;  // "menu", "alert" or "nothing"
    } cases[] = {
        {"finished", false, false, 0, left, "menu"},
        {"finished but the file is gone", false, false, 0, left + ".gone", "alert"},
        {"no target", false, true, IMAssetExporter::kErrorNoTarget, std::nullopt, "alert"},
        {"a file in the way", false, true, IMAssetExporter::kErrorTargetExists, left, "alert"},
        {"not completed", false, true, IMAssetExporter::kErrorNotCompleted, left, "alert"},
        {"unsupported", false, true, IMAssetExporter::kErrorUnsupported, std::nullopt, "alert"},
        {"no space", false, true, IMAssetExporter::kErrorNoSpace, left, "nothing"},
        {"no task", true, false, 0, std::nullopt, "alert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<ExportTask>> tasks;
        if (!c.empty) {
            auto task = std::make_shared<ExportTask>();
            task->setExportedPath(c.path);
            task->setExportError(c.error);
            task->setErrorCode(c.code);
            tasks.push_back(task);
        }
        browser->ExportCommunicationExportedFiles(tasks);
        RunLoop::main().runUntilIdle();
        const std::string outcome = menu->isMenuVisible() ? "menu" : DialogView::shownDialogs().empty() ? "nothing" : "alert";
        EXPECT_EQ(outcome, c.outcome) << dialogText();
        if (outcome == "alert") {
            EXPECT_EQ(dialogText(), "Error: These pictures or videos could not be exported:\np00.png");
            ASSERT_TRUE(driver.pressAlertButton("OK"));
        }
        if (outcome == "menu") {
            EXPECT_EQ(menu->URL(), left);
            menu->dismissMenuAnimated(false);
        }
        finishAnimations();
    }
}

// Share hands a loaded picture itself, or a video's library file; a picture
// still loading and a video whose file went give no sheet.
TEST_F(CAlbumBrowserTest, ShareHandsThePictureOrTheVideosFileAndNothingWithoutEither) {
    pictures(2);
    const std::string clip = PHPhotoLibrary::libraryPath() + "/Trip/clip.mp4";
    const std::string gone = PHPhotoLibrary::libraryPath() + "/Trip/gone.mp4";
    images::writeVideo(clip, 1, 32, 24);
    images::writeVideo(gone, 1, 32, 24);
    for (const auto& video : {clip, gone}) {
        fs::last_write_time(video, fs::last_write_time(PHPhotoLibrary::libraryPath() + "/Trip/p00.png"));
    }
    openGrid();
    ASSERT_EQ(fileName(0), "clip.mp4");
    ASSERT_EQ(fileName(1), "gone.mp4");
    ASSERT_EQ(fileName(2), "p00.png");
    auto sheet = [](const std::shared_ptr<Browser>& browser) {
        return std::dynamic_pointer_cast<UIActivityViewController>(browser->presentedViewController());
    };
    // The share button, then whatever the video request answers.
    auto share = [&](const std::shared_ptr<Browser>& browser) {
        const int answered = manager->videoAnswers;
        EXPECT_TRUE(driver.tap("Share")) << driver.lastError();
        if (browser->currentAlbumAssetItem()->isVideo()) {
            EXPECT_TRUE(waitFor([&] { return manager->videoAnswers > answered; }));
        }
        RunLoop::main().runUntilIdle();
        finishAnimations();
        return sheet(browser);
    };
    auto close = [&] {
        ASSERT_TRUE(driver.tap("Cancel")) << driver.lastError() << driver.screenText();
        finishAnimations();
    };

    // The video: its library file.
    auto browser = tapTile(0);
    ASSERT_TRUE(browser);
    auto shown = share(browser);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->activityItems().size(), 1u);
    EXPECT_EQ(shown->activityItems()[0].kind, UIActivityItem::Kind::fileURL);
    EXPECT_EQ(shown->activityItems()[0].text, clip);
    EXPECT_EQ(shown->popoverPresentationController()->sourceView(), browser->toolBarControl());
    close();

    // A video whose file went: nothing to share.
    ASSERT_TRUE(driver.page("right"));
    ASSERT_EQ(browser->cIndex(), 1);
    ASSERT_TRUE(fs::remove(gone));
    EXPECT_FALSE(share(browser));

    // A picture still loading: nothing yet; once shown, the picture itself.
    manager->heldPicture = PHPhotoLibrary::libraryPath() + "/Trip/p01.png";
    ASSERT_TRUE(driver.page("right"));
    ASSERT_TRUE(driver.page("right"));
    ASSERT_EQ(browser->cIndex(), 3);
    ASSERT_TRUE(browser->currentAlbumAssetItem()->isLoading());
    EXPECT_FALSE(share(browser));
    manager->release();
    ASSERT_TRUE(waitFor([&] { return !browser->currentAlbumAssetItem()->isLoading(); }));
    shown = share(browser);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->activityItems().size(), 1u);
    EXPECT_EQ(shown->activityItems()[0].kind, UIActivityItem::Kind::image);
    EXPECT_EQ(shown->activityItems()[0].image, browser->currentAlbumAssetItem()->assetImage());
    close();
}

// On the pad a damaged picture's open in runs under the framework's full
// loading page with the home and bar buttons off, and ends in the error
// alert without a menu. The grid's own export afterwards still reports to
// the grid.
TEST_F(CAlbumBrowserTest, OnThePadAFailedOpenInEndsInTheErrorAlertAndTheGridsNextExportIsItsOwn) {
    usePad();
    put("broken.jpg", images::undecodableJpegBytes(images::filled(16, 12, images::kBlue)));
    put("fine.png", images::pngBytes(images::filled(16, 12, images::kRed)));
    fs::last_write_time(PHPhotoLibrary::libraryPath() + "/Trip/fine.png",
                        fs::last_write_time(PHPhotoLibrary::libraryPath() + "/Trip/broken.jpg"));
    ASSERT_TRUE(UIDocumentInteractionController::registerApplicationsFromSetting("Viewer:jpg,png"));
    openGrid();
    ASSERT_EQ(fileName(0), "broken.jpg");
    auto browser = tapTile(0);
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->toolBarControl()->frame().width(), browser->view()->frame().width());
    auto left = std::dynamic_pointer_cast<CLeftToolbarViewController>(app->cframework()->toolbarViewController());
    ASSERT_TRUE(left);
    auto loading = [&] {
        const auto page = app->cframework()->fullLoadingView();
        std::string state = page && page->isShowing() ? "page" : "no page";
        state += left->homeBtnEnable() ? ", home on" : ", home off";
        const auto buttons = browser->navigationItem()->leftBarButtonItems();
        const bool on = !buttons.empty() && buttons.front()->isEnabled();
        return state + (on ? ", back on" : ", back off");
    };
    EXPECT_EQ(loading(), "no page, home on, back on");
    ASSERT_TRUE(driver.tap("Open In")) << driver.lastError();
    EXPECT_EQ(loading(), "page, home off, back off");
    EXPECT_EQ(holds(), 1);
    ASSERT_TRUE(waitFor([] { return !DialogView::shownDialogs().empty(); }));
    finishAnimations();
    EXPECT_EQ(dialogText(), "Error: These pictures or videos could not be exported:\nbroken.jpg");
    EXPECT_EQ(loading(), "no page, home on, back on");
    EXPECT_EQ(holds(), 0);
    EXPECT_FALSE(browser->interfanceOpenFileBySelApp());
    ASSERT_TRUE(driver.pressAlertButton("OK"));

    ASSERT_TRUE(driver.tap("Back")) << driver.lastError();
    finishAnimations();
    ASSERT_EQ(nav->topViewController(), grid);
    ASSERT_TRUE(driver.tap("Select")) << driver.lastError();
    ASSERT_TRUE(driver.tap("tile 1: fine.png")) << driver.lastError();
    ASSERT_TRUE(driver.tap("Share")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<UIActivityViewController>(grid->presentedViewController()) != nullptr; }));
    auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(grid->presentedViewController());
    ASSERT_EQ(sheet->activityItems().size(), 1u);
    EXPECT_EQ(fs::path(sheet->activityItems()[0].text).filename(), "fine.png");
}

}  // namespace
