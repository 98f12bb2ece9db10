// The album preview pager over photo-library items, on the framework's
// navigation stack: the opening that waits for the picture, the page pools
// while swiping, taps, closing (also while the picture still loads), video
// playback in the full-screen player and the control bar's reports.
#include "media/CAlbumPreviewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "ImageFixtures.h"
#include "media/CAlbumAssetPlayerController.h"
#include "media/PHImageManager.h"
#include "media/PHPhotoLibrary.h"
#include "media/PhotoAssetReader.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/AVPlayerViewController.h"
#include "platform/ui/MPMoviePlayerController.h"
#include "shell/CNavigationController.h"
#include "shell/ShellTestSupport.h"

using namespace platform;
using namespace quilltest;

namespace {

// The library's manager with its picture requests counted per file; the
// request for one file can be held until released.
class HoldingImageManager : public PHImageManager {
public:
    // Keyed by file name, not by full path. A held request counts when it is made and not again on
    // release, because release() goes straight to the base class.
    std::map<std::string, int> requests;
    // The full path of the file to hold, unlike the map's keys. While it is empty, requests pass
    // through at once.
    std::string held;

    // Counts first, then either parks the request or hands it to the base manager. A parked
    // request returns 0 and its handler stays silent until release().
    int32_t requestImageForAsset(const std::shared_ptr<PHAsset>& asset, Size size, PHImageContentMode mode,
                                 const PHImageRequestOptions& options, ResultHandler handler) override {
        const std::string path = asset ? asset->path() : "";
        ++requests[TextUtils::lastPathComponent(path)];
        if (!held.empty() && path == held) {
            // Captures by copy, so the options and the handler outlive this call. There is one
            // slot: a second request for the held file would replace the first. The base method is
            // named explicitly, so running the closure neither counts nor holds again.
            waiting_ = [=, this] { PHImageManager::requestImageForAsset(asset, size, mode, options, handler); };
            return 0;
        }
        return PHImageManager::requestImageForAsset(asset, size, mode, options, std::move(handler));
    }
    // Clears the path before running the parked request, so requests made from then on pass. The
    // slot is emptied before the call, which makes a second release() do nothing; TearDown relies
    // on that, since it calls it after every test.
    void release() {
        held.clear();
        if (auto go = std::exchange(waiting_, {})) go();
    }

private:
    std::function<void()> waiting_;
};

struct PreviewRecorder : CAlbumPreviewDelegate {
    std::vector<int64_t> thumbsAsked;
    int refreshes = 0;
    int taps = 0;
    int hidden = 0;
    // Returned for any index. Tests change it to tell the thumbnail asked for when closing from
    // the one asked for when opening.
    Rect thumb = Rect(10, 20, 40, 40);
    Rect assetThumbFrameAtIndex(int64_t index) override {
        thumbsAsked.push_back(index);
        return thumb;
    }
    void refreshCurrentPreviewItem() override { ++refreshes; }
    void albumPreviewSingleTapped(CAlbumPreviewController&) override { ++taps; }
    void albumPreviewDidHidden(CAlbumPreviewController&) override { ++hidden; }
};

// A pager that counts its ready hook, as the album browser would use it.
class CountingPager : public CAlbumPreviewController {
public:
    int ready = 0;
    // Creates first and sets up afterwards, so the pager is already owned by a shared_ptr when it
    // receives its items.
    static std::shared_ptr<CountingPager> make(std::vector<std::shared_ptr<CAlbumAssetItem>> items, int64_t index) {
        auto pager = std::make_shared<CountingPager>();
        pager->setUpWithAssetItemsCurrentIndex(std::move(items), index);
        return pager;
    }
    void previewAllReady() override { ++ready; }
};

// A pager with a toolbar of its own, as the album browser has one.
class ToolbarPager : public CountingPager {
public:
    // The toolbar handed to the pager. A test compares the control bar's superview with it to see
    // where the bar was put.
    std::shared_ptr<UIView> holder = std::make_shared<UIView>(Rect(0, 0, 375, 44));
    int normalToolbars = 0;
    int shares = 0;
    // Hides the inherited make(), which would build a plain CountingPager without a toolbar.
    static std::shared_ptr<ToolbarPager> make(std::vector<std::shared_ptr<CAlbumAssetItem>> items, int64_t index) {
        auto pager = std::make_shared<ToolbarPager>();
        pager->setUpWithAssetItemsCurrentIndex(std::move(items), index);
        return pager;
    }
    std::shared_ptr<UIView> toolbarView() override { return holder; }
    void configureNormalToolbar() override { ++normalToolbars; }
    void sharedBtnClicked() override { ++shares; }
};

class CAlbumPreviewControllerTest : public ShellTest {
protected:
    // The counting manager is installed before launch(), so it is in place before any pager can
    // ask for a picture.
    void SetUp() override {
        ShellTest::SetUp();
        manager = std::make_shared<HoldingImageManager>();
        owner().install<PHImageManager>(manager);
        app = launch();
        nav = std::dynamic_pointer_cast<CNavigationController>(app->cframework()->centerViewController());
        // The cast gives null if the centre controller is of another type. Every test pushes onto
        // nav, and a fatal failure here keeps the test body from running.
        ASSERT_TRUE(nav);
    }
    // The order matters: free a held request, end the thumbnail pool, let the worker threads
    // finish, and only then drop the pager, the stack and the application they may still report
    // to.
    void TearDown() override {
        manager->release();
        // The thumbnail threads live as long as their pool.
        owner().end<CFileObject::ThumbnailPool>();
        // Waits on the main loop rather than blocking, so work that the threads post to it can
        // still run. The result is not checked: after 20 seconds teardown goes on.
        RunLoop::main().runUntil([] { return WorkerThread::liveCount() == 0; }, 20.0);
        pager.reset();
        nav.reset();
        app.reset();
        ShellTest::TearDown();
    }
    std::string library() const { return PHPhotoLibrary::libraryPath(); }
    // Pictures p0.png ... in the library, one item each.
    std::vector<std::shared_ptr<CAlbumAssetItem>> pictures(int count) {
        std::vector<std::shared_ptr<CAlbumAssetItem>> items;
        FileManager::createDirectory(library());
        for (int i = 0; i < count; ++i) {
            const std::string path = library() + "/p" + std::to_string(i) + ".png";
            // Widths differ by index, so p3.png is 43 x 30. A later call in the same test writes
            // the same paths again.
            images::writeFile(path, images::pngBytes(images::filled(40 + i, 30, images::kBlue)));
            items.push_back(item(path));
        }
        return items;
    }
    std::shared_ptr<CAlbumAssetItem> video(const std::string& name) {
        FileManager::createDirectory(library());
        images::writeVideo(library() + "/" + name, 1, 64, 48);
        return item(library() + "/" + name);
    }
    // The file must exist when this is called, because the asset is read from it here. The video
    // flag follows the asset's media type and is false when no asset could be read.
    static std::shared_ptr<CAlbumAssetItem> item(const std::string& path) {
        auto made = std::make_shared<CAlbumAssetItem>();
        made->setLibAsset(PhotoAssetReader::readAsset(path, TextUtils::lastPathComponent(path)));
        made->setIsVideo(made->libAsset() && made->libAsset()->mediaType() == PHAsset::PHAssetMediaTypeVideo);
        return made;
    }
    // The pager on the navigation stack, laid out once (its opening starts).
    void open(std::vector<std::shared_ptr<CAlbumAssetItem>> items, int64_t index) {
        pager = CountingPager::make(std::move(items), index);
        pager->setDelegate(recorder);
        pager->setShouldPlayBeginningAnimation(true);
        nav->pushViewController(pager, false);
        app->window()->layoutIfNeeded();
    }
    // Open, the opening zoom ended and every shown page loaded.
    void openReady(std::vector<std::shared_ptr<CAlbumAssetItem>> items, int64_t index) {
        open(std::move(items), index);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return pager->finishInitial(); }, 20.0));
        ASSERT_TRUE(loaded());
    }
    // Runs the main loop until no page reports a running load. Gives false after 20 seconds, which
    // callers turn into a failure.
    bool loaded() {
        return RunLoop::main().runUntil([&] { return !pager->hasLargeImageLoading(); }, 20.0);
    }
    // Sorted, because the order of pages inside a pool is not what the tests compare.
    static std::vector<int64_t> indexes(const std::vector<std::shared_ptr<CAlbumAssetPreView>>& pages) {
        std::vector<int64_t> out;
        for (const auto& p : pages) out.push_back(p->index());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Counts the pages in the scroll area, shown or hidden, and skips subviews of other types.
    // Compared with the pools, it reveals a page that left its pool but stayed in the view tree.
    size_t pagesInArea() const {
        size_t n = 0;
        for (const auto& v : pager->previewScroller()->subviews()) n += std::dynamic_pointer_cast<CAlbumAssetPreView>(v) ? 1 : 0;
        return n;
    }
    // Built anew for each call on the application's window, so no driver is kept from one step to
    // the next.
    UIDriver driver() const { return UIDriver(app->window()); }

    std::shared_ptr<HoldingImageManager> manager;
    std::shared_ptr<CAppDelegate> app;
    std::shared_ptr<CNavigationController> nav;
    std::shared_ptr<CountingPager> pager;  // or a ToolbarPager
    // Made with the fixture, so one recorder serves all pagers a test opens and its counts add up
    // unless the test resets it.
    std::shared_ptr<PreviewRecorder> recorder = std::make_shared<PreviewRecorder>();
};

// Index 2 of 5 has neighbours on both sides, so the pages made after the opening show the loading
// distance in both directions.
TEST_F(CAlbumPreviewControllerTest, TheOpeningWaitsForThePictureThenZoomsFromTheThumbnail) {
    auto items = pictures(5);
    manager->held = items[2]->libAsset()->path();
    open(items, 2);
    // Only the current page exists, transparent, under a hidden bar.
    EXPECT_TRUE(pager->waitToLoadBeginningImageAnimation());
    EXPECT_EQ(indexes(pager->visiableItemArr()), (std::vector<int64_t>{2}));
    EXPECT_EQ(pager->visiableItemArr()[0]->hiddenAlpha(), 0.0f);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    // Time alone must not start the zoom: with the picture held, two seconds change nothing and
    // the delegate is not even asked for the thumbnail's place.
    RunLoop::main().advanceBy(2.0);
    EXPECT_FALSE(pager->thumbImgView());
    EXPECT_TRUE(recorder->thumbsAsked.empty());

    manager->release();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return pager->thumbImgView() != nullptr; }, 20.0));
    EXPECT_EQ(recorder->thumbsAsked, (std::vector<int64_t>{2}));
    const Rect target = pager->visiableItemArr()[0]->assetPreviewImgFrame();
    ASSERT_GT(target.width(), 0);
    // First the picture grows past the page's picture by 10 points ...
    EXPECT_EQ(pager->thumbImgView()->frame(),
              Rect(target.x() - 10, target.y() - 10, target.width() + 20, target.height() + 20));
    // The flying view carries the item's loaded picture, which is why the opening had to wait for
    // it.
    EXPECT_EQ(pager->thumbImgView()->image(), items[2]->assetImage());
    EXPECT_FLOAT_EQ(pager->visiableItemArr()[0]->hiddenAlpha(), 0.1f);
    // Views report the end state of a running animation. Once the growing phase is over, the frame
    // already equals the target, while finishInitial() stays false until the settling phase has
    // ended too.
    RunLoop::main().advanceBy(CAlbumPreviewController::kOpeningGrowDuration);
    // ... then settles on it.
    ASSERT_TRUE(pager->thumbImgView());
    EXPECT_EQ(pager->thumbImgView()->frame(), target);
    EXPECT_FALSE(pager->finishInitial());
    RunLoop::main().advanceBy(CAlbumPreviewController::kOpeningSettleDuration);
    EXPECT_TRUE(pager->finishInitial());
    EXPECT_FALSE(pager->thumbImgView());
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(pager->ready, 1);
    EXPECT_EQ(recorder->refreshes, 1);
    // Pages up to 1 away are shown, and pages 2 away may stay hidden. The hidden pool is still
    // empty because it takes pages that were shown before; pages 0 and 4 have never been made.
    EXPECT_EQ(pager->loadVisiableDistance(), 1);
    EXPECT_EQ(pager->loadHiddenDistance(), 2);
    EXPECT_EQ(indexes(pager->visiableItemArr()), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_TRUE(pager->hiddenItemArr().empty());
    EXPECT_EQ(pager->previewScroller()->backgroundColor(), Color::whiteColor());
}

// At index 3 of 4, the range 2 to 4 is cut to 2 and 3. The content is still as wide as all items
// together, four scroll widths for four items, although only two pages exist.
TEST_F(CAlbumPreviewControllerTest, AtEitherEndOnlyTheCurrentPageAndItsOneNeighbourExist) {
    struct Case {
        const char* name;
        int count;
        int64_t index;
        std::vector<int64_t> visible;
    } cases[] = {{"first of four", 4, 0, {0, 1}}, {"last of four", 4, 3, {2, 3}}, {"one item", 1, 0, {0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openReady(pictures(c.count), c.index);
        EXPECT_EQ(indexes(pager->visiableItemArr()), c.visible);
        EXPECT_TRUE(pager->hiddenItemArr().empty());
        EXPECT_EQ(pagesInArea(), c.visible.size());
        EXPECT_EQ(pager->previewScroller()->contentSize().width,
                  pager->previewScroller()->bounds().width() * c.count);
        // Takes this pager off the stack, so the next case starts from the same navigation state.
        nav->popViewControllerAnimated(false);
    }
}

TEST_F(CAlbumPreviewControllerTest, SwipingKeepsAtMostFivePagesAndReloadsOnlyWhatWasDropped) {
    auto items = pictures(7);
    openReady(items, 0);
    // Each row gives the pools after one swipe. At index 3 page 1 is 2 away and is kept hidden,
    // while page 0 is 3 away and goes. The rows build on each other, so their order cannot change.
    struct Step {
        const char* direction;
        int64_t current;
        std::vector<int64_t> visible, hidden;
    } steps[] = {
        {"right", 1, {0, 1, 2}, {}},
        {"right", 2, {1, 2, 3}, {0}},
        {"right", 3, {2, 3, 4}, {1}},  // page 0 is dropped with its picture
        {"left", 2, {1, 2, 3}, {4}},   // page 1 comes back without loading again
        {"left", 1, {0, 1, 2}, {3}},   // page 0 is made and loaded again
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.direction) + " to " + std::to_string(s.current));
        ASSERT_TRUE(driver().page(s.direction, false));
        EXPECT_EQ(pager->cIndex(), s.current);
        EXPECT_EQ(indexes(pager->visiableItemArr()), s.visible);
        EXPECT_EQ(indexes(pager->hiddenItemArr()), s.hidden);
        // The bound follows from the hidden distance: 2 pages on either side plus the current one.
        EXPECT_LE(pagesInArea(), 5u);
        for (const auto& page : pager->hiddenItemArr()) EXPECT_TRUE(page->isHidden());
        // Lets the loads of this step end before the next swipe, so the request counts below do
        // not depend on timing.
        ASSERT_TRUE(loaded());
    }
    // Page 0 is asked for at the opening and once more after it was dropped. Pages 1 and 4 pass
    // through the hidden pool and keep their pictures, so one request each is enough.
    EXPECT_EQ(manager->requests["p0.png"], 2);
    EXPECT_EQ(manager->requests["p1.png"], 1);
    EXPECT_EQ(manager->requests["p4.png"], 1);
    // The furthest index reached is 3, which loads up to item 4, so item 6 never came near enough
    // to be loaded.
    EXPECT_FALSE(items[6]->assetImage());
    // One report from the end of the opening and one from each of the five swipes.
    EXPECT_EQ(recorder->refreshes, 6);
    // Scrolls keep the area level once open.
    pager->previewScroller()->setContentOffset(Point{pager->previewScroller()->contentOffset().x, 30});
    EXPECT_EQ(pager->previewScroller()->contentOffset().y, 0);
}

TEST_F(CAlbumPreviewControllerTest, ADeceleratingDragChangesTheItemWhenItEndsAndTwoTapsRestoreTheBar) {
    openReady(pictures(3), 0);
    auto scroll = pager->previewScroller();
    // Moves the area by one page width and then calls the scroll callbacks by hand. With
    // deceleration announced, the index must wait for scrollViewDidEndDecelerating, since the
    // final offset is not known before.
    scroll->setContentOffset(Point{scroll->bounds().width(), 0});
    pager->scrollViewDidEndDraggingWillDecelerate(*scroll, true);
    EXPECT_EQ(pager->cIndex(), 0);
    pager->scrollViewDidEndDecelerating(*scroll);
    EXPECT_EQ(pager->cIndex(), 1);

    auto page = pager->visiableItemAtIndex(1);
    // The first tap hides the bar and turns both the area and the page black, the second undoes
    // both. Each tap is also reported to the delegate.
    ASSERT_TRUE(driver().tapView(page));
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_EQ(scroll->backgroundColor(), Color::blackColor());
    EXPECT_EQ(page->backgroundColor(), Color::blackColor());
    ASSERT_TRUE(driver().tapView(page));
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(scroll->backgroundColor(), Color::whiteColor());
    EXPECT_EQ(page->backgroundColor(), Color::whiteColor());
    EXPECT_EQ(recorder->taps, 2);
}

TEST_F(CAlbumPreviewControllerTest, APagerOfOneItemClosesWithAZoomBackToItsThumbnail) {
    openReady(pictures(1), 0);
    const Rect shown = pager->visiableItemArr()[0]->assetPreviewImgFrame();
    // Differs from the rectangle used for the opening, so the closing zoom only ends in the right
    // place if the delegate is asked again.
    recorder->thumb = Rect(5, 6, 30, 30);
    pager->hiddenAlbumPreview();
    ASSERT_TRUE(pager->thumbImgView());
    EXPECT_EQ(pager->thumbImgView()->frame(), recorder->thumb);  // its end state, reached over 0.3 s
    EXPECT_NE(shown, recorder->thumb);
    EXPECT_EQ(pager->visiableItemArr()[0]->hiddenAlpha(), 0.0f);
    // The page is already transparent, but the delegate hears of the closing only when the zoom
    // has ended. An owner that removes the pager on this report therefore does not cut the
    // animation short.
    EXPECT_EQ(recorder->hidden, 0);
    RunLoop::main().advanceBy(CAlbumPreviewController::kClosingDuration);
    EXPECT_EQ(recorder->hidden, 1);
    EXPECT_FALSE(pager->thumbImgView());
    // Item 0 is asked for twice, once for the opening zoom and once for the closing one.
    EXPECT_EQ(recorder->thumbsAsked, (std::vector<int64_t>{0, 0}));
}

// A close must win over an opening still under way. Each case closes in another phase, then lets
// everything that is pending arrive and checks that the pager never becomes ready.
TEST_F(CAlbumPreviewControllerTest, ClosingDuringTheOpeningClosesAtOnceAndNoOpeningFollows) {
    struct Case {
        const char* name;
        bool loaded;  // the picture arrived and the zoom runs
    } cases[] = {{"while the picture loads", false}, {"while the zoom runs", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *recorder = PreviewRecorder{};
        auto items = pictures(3);
        manager->held = items[1]->libAsset()->path();
        open(items, 1);
        ASSERT_TRUE(pager->waitToLoadBeginningImageAnimation());
        if (c.loaded) {
            manager->release();
            ASSERT_TRUE(RunLoop::main().runUntil([&] { return pager->thumbImgView() != nullptr; }, 20.0));
        }
        pager->hiddenAlbumPreview();
        // Only a pager whose picture has arrived has something to zoom back, so only that case
        // needs the closing time. The other must have reported by the time hiddenAlbumPreview()
        // returns.
        if (c.loaded) RunLoop::main().advanceBy(CAlbumPreviewController::kClosingDuration);
        EXPECT_EQ(recorder->hidden, 1);
        // In the first case the picture arrives only now, after the close. The second after it is
        // ample time for an opening to show itself if the late picture had started one.
        manager->release();
        ASSERT_TRUE(loaded());
        RunLoop::main().advanceBy(1.0);
        EXPECT_FALSE(pager->thumbImgView());
        EXPECT_FALSE(pager->finishInitial());
        EXPECT_EQ(pager->ready, 0);
        EXPECT_TRUE(nav->isNavigationBarHidden());
        EXPECT_EQ(recorder->hidden, 1);
        // With the picture loaded, the thumbnail's place is asked for by the opening and by the
        // closing zoom. Without it no zoom ran, so nobody asked.
        EXPECT_EQ(recorder->thumbsAsked.size(), c.loaded ? 2u : 0u);
        nav->popViewControllerAnimated(false);
    }
}

TEST_F(CAlbumPreviewControllerTest, OpenedWithoutTheZoomItIsReadyAtItsFirstLayout) {
    // Not opened through open(), which would switch the opening animation on. The expectations
    // follow the layout directly, without running the main loop, so readiness cannot depend on a
    // loaded picture.
    pager = CountingPager::make(pictures(3), 1);
    pager->setDelegate(recorder);
    nav->pushViewController(pager, false);
    app->window()->layoutIfNeeded();
    EXPECT_TRUE(pager->finishInitial());
    EXPECT_EQ(pager->ready, 1);
    EXPECT_EQ(indexes(pager->visiableItemArr()), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_TRUE(recorder->thumbsAsked.empty());
    ASSERT_TRUE(loaded());
}

TEST_F(CAlbumPreviewControllerTest, ThePlayButtonPresentsThePlayerViewControllerEvenWithoutAVideo) {
    // Both files exist at first, because an item reads its asset from the file. The second is
    // deleted only after its page has opened, so that page has a play button but nothing to play.
    auto clip = video("clip.mp4");
    auto gone = video("gone.mp4");
    struct Case {
        const char* name;
        std::shared_ptr<CAlbumAssetItem> item;
        bool hasItem;
    } cases[] = {{"a video", clip, true}, {"a video whose file went", gone, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openReady({c.item}, 0);
        if (!c.hasItem) {
            ASSERT_TRUE(FileManager::removeItem(c.item->libAsset()->path()));
        }
        auto page = pager->visiableItemAtIndex(0);
        ASSERT_TRUE(page && page->videoPlayBtn());
        ASSERT_TRUE(page->videoPlayBtn()->tap());
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return app->cframework()->presentedViewController() != nullptr; }, 20.0));
        auto screen = std::dynamic_pointer_cast<AVPlayerViewController>(app->cframework()->presentedViewController());
        ASSERT_TRUE(screen);
        ASSERT_TRUE(screen->player());
        // The player is started in both cases; only its current item tells whether there was a
        // video to play.
        EXPECT_EQ(screen->player()->rate(), 1.0f);
        EXPECT_EQ(screen->player()->currentItem() != nullptr, c.hasItem);
        if (c.hasItem) {
            EXPECT_EQ(screen->player()->currentItem()->asset()->URL(), c.item->libAsset()->path());
        }
        // The presentation must end before the Done button is tapped, and the dismissal before the
        // presented controller is checked.
        finishAnimations();
        ASSERT_TRUE(driver().tap("Done")) << driver().screenText();
        finishAnimations();
        EXPECT_FALSE(app->cframework()->presentedViewController());
        EXPECT_EQ(nav->topViewController(), pager);  // back to the pager, unchanged
        nav->popViewControllerAnimated(false);
    }
}

TEST_F(CAlbumPreviewControllerTest, AnotherPlayersChangeShowsThePlayButtonAgainAndFreesTheScroll) {
    auto items = pictures(2);
    // The video goes to the front, so it is page 0 and also items[0] below.
    items.insert(items.begin(), video("clip.mp4"));
    openReady(items, 0);
    auto page = pager->visiableItemAtIndex(0);
    // Sets up by hand what playing leaves behind, a page without its play button and a locked
    // scroll area, so that both have something to be restored from.
    page->videoPlayed();
    pager->previewScroller()->setScrollEnabled(false);
    ASSERT_FALSE(page->videoPlayBtn()->superview());
    // A movie player elsewhere in the application: the bar, without a player
    // of its own, reads stopped.
    auto other = MPMoviePlayerController::initWithContentURL(items[0]->libAsset()->path());
    other->play();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return page->videoPlayBtn()->superview() != nullptr; }, 20.0));
    EXPECT_TRUE(pager->previewScroller()->isScrollEnabled());
    EXPECT_FALSE(pager->videoPlayControls()->superview());
    other->stop();
}

TEST_F(CAlbumPreviewControllerTest, AnEmbeddedPlayerPlayingPutsTheBarIntoTheToolbarAndHoldsThePager) {
    auto items = pictures(1);
    items.insert(items.begin(), video("clip.mp4"));
    // Built here instead of through open(), which makes a pager without a toolbar. The remaining
    // steps are the same.
    pager = ToolbarPager::make(items, 0);
    pager->setDelegate(recorder);
    pager->setShouldPlayBeginningAnimation(true);
    nav->pushViewController(pager, false);
    app->window()->layoutIfNeeded();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return pager->finishInitial(); }, 20.0));
    auto toolbarPager = std::static_pointer_cast<ToolbarPager>(pager);
    auto bar = pager->videoPlayControls();
    auto embedded = CAlbumAssetPlayerController::initWithFrame(Rect(0, 0, 320, 200));
    // The player and the bar are linked in both directions, and the content is set before the bar
    // gets the player. The pager then follows the playback through its bar.
    embedded->setControls(bar);
    embedded->setContentURL(items[0]->libAsset()->path());
    bar->setPlayer(embedded);
    auto page = pager->visiableItemAtIndex(0);
    embedded->play();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return bar->superview() != nullptr; }, 20.0));
    EXPECT_EQ(bar->superview(), toolbarPager->holder);
    EXPECT_EQ(bar->frame(), toolbarPager->holder->bounds());
    EXPECT_FALSE(page->videoPlayBtn()->superview());
    EXPECT_FALSE(pager->previewScroller()->isScrollEnabled());
    // A pause takes effect without running the main loop: the play button returns and the pager
    // can be swiped again.
    embedded->pause();
    EXPECT_TRUE(page->videoPlayBtn()->superview());
    EXPECT_TRUE(pager->previewScroller()->isScrollEnabled());
    ASSERT_TRUE(bar->shareBtn()->tap());
    EXPECT_EQ(toolbarPager->shares, 1);
    // Stopping goes further than pausing: the bar leaves the toolbar and lets go of its player.
    embedded->stop();
    EXPECT_FALSE(bar->superview());
    EXPECT_FALSE(bar->player());
    EXPECT_TRUE(page->videoPlayBtn()->superview());
    // Moving to a picture puts the normal toolbar back.
    const int normal = toolbarPager->normalToolbars;
    ASSERT_TRUE(driver().page("right", false));
    EXPECT_EQ(toolbarPager->normalToolbars, normal + 1);
}

// A neighbour page lies beside the shown one: a video's play button there can
// be neither seen nor tapped until the video's page is turned to.
TEST_F(CAlbumPreviewControllerTest, ANeighbourPagesPlayButtonIsNotOnTheScreen) {
    auto items = pictures(1);
    items.push_back(video("clip.mp4"));
    openReady(items, 0);
    const std::string play = "(album_detail_video_play_icon)";
    EXPECT_EQ(driver().screenText().find(play), std::string::npos) << driver().screenText();
    // The page with this button already exists as a neighbour, so a tap has to fail because of the
    // button's position, not because it is absent.
    EXPECT_FALSE(driver().tap(play));
    ASSERT_TRUE(driver().page("right", false));
    ASSERT_TRUE(loaded());
    EXPECT_NE(driver().screenText().find(play), std::string::npos) << driver().screenText();
    // Turning back keeps the video's page in the shown pool at index 1, yet its button must vanish
    // from the screen text again.
    ASSERT_TRUE(driver().page("left", false));
    EXPECT_EQ(driver().screenText().find(play), std::string::npos) << driver().screenText();
}

TEST_F(CAlbumPreviewControllerTest, AMemoryWarningDropsTheHiddenPages) {
    auto items = pictures(5);
    openReady(items, 0);
    ASSERT_TRUE(driver().page("right", false));
    ASSERT_TRUE(driver().page("right", false));
    ASSERT_EQ(indexes(pager->hiddenItemArr()), (std::vector<int64_t>{0}));
    // Page 0's picture must have arrived before the warning; otherwise its absence at the end
    // would prove nothing.
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(driver().memoryWarning());
    EXPECT_TRUE(pager->hiddenItemArr().empty());
    EXPECT_EQ(pagesInArea(), 3u);
    // The picture is dropped from the item as well as the page. The test shares the items with the
    // pager, so it can see this.
    EXPECT_FALSE(items[0]->assetImage());
}

}  // namespace
