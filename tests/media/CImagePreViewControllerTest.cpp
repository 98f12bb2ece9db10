/*
 * Drives the pager over image files in a window, without a navigation stack, and checks which
 * pages exist, what gets decoded and how a picture is fitted. Most tests write numbered pictures,
 * open the pager on their paths and then turn pages through the UI driver or the pager's own
 * calls. Decoding happens on worker threads through HeldDecoder, which counts the decodes and can
 * stop one path to fix the order of events. Results arrive through the main loop, so tests wait
 * for loading to end before they compare. A held decode must be released before the fixture is
 * torn down.
 */
#include "media/CImagePreViewController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>

#include "MediaTestSupport.h"
#include "core/TARNImage.h"
#include "platform/driver/UIDriver.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/Device.h"

using namespace platform;
using namespace quilltest;

namespace {
class PagerDelegateRecorder : public CImagePreviewDelegate {
public:
    int refreshes = 0;
    int taps = 0;
    void refreshCurrentPreviewImageItem() override { ++refreshes; }
    void imagePreviewSingleTapped(CImagePreViewController&) override { ++taps; }
};

// Holds the decode of one path until released; every other path decodes at
// once. Decodes are counted per path.
class HeldDecoder {
public:
    // Set before the pages start loading, since worker threads read it. While empty, no path is
    // held.
    std::string held;
    // Atomic, because workers raise it while the test reads it on the main thread.
    std::atomic<int> decodes{0};
    std::multiset<std::string> seen;

    // The flag stays set, so later decodes of the held path do not wait either. A test that needs
    // a second hold makes another HeldDecoder.
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }
    // The returned function points back to this object, which must therefore outlive every decode
    // started with it.
    CImagePreView::Decoder decoder() {
        return [this](const std::string& path) {
            ++decodes;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                seen.insert(path);
                // Waiting gives up the mutex, so other paths can still be recorded and decoded
                // meanwhile. The predicate covers a release that came before the wait as well as
                // spurious wake-ups. The decode itself runs after the lock is gone.
                if (path == held) cv_.wait(lock, [this] { return released_; });
            }
            return TARNImage::reduceImageFilePath(path);
        };
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
};
}  // namespace

class CImagePreViewControllerTest : public MediaFixture {
protected:
    // Releases first, so no worker is still blocked in the decoder when the window and the pager
    // go.
    void TearDown() override {
        decoder.release();
        window.reset();
        pager.reset();
        MediaFixture::TearDown();
    }
    // Pictures p0.png ... of distinct widths (10 + i by 8).
    std::vector<std::string> pictures(int count) {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back(path("p" + std::to_string(i) + ".png"));
            images::writeFile(paths.back(), images::pngBytes(images::filled(10 + i, 8, images::kBlue)));
        }
        return paths;
    }
    // The decoder is set before the pager is shown, because the first layout already starts
    // decoding. Opening again replaces the previous pager and window.
    void open(std::vector<std::string> paths, int64_t index) {
        pager = CImagePreViewController::initWithPathArrCurrentIndex(std::move(paths), index);
        pager->setDecoder(decoder.decoder());
        pager->setDelegate(recorder);
        window = showInWindow(pager);
        window->layoutIfNeeded();
    }
    bool loaded() {
        return waitFor([this] { return !pager->hasLargeImageLoading(); });
    }
    static std::vector<int64_t> indexes(const std::vector<std::shared_ptr<CImagePreView>>& pages) {
        std::vector<int64_t> out;
        for (const auto& p : pages) out.push_back(p->index());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The pages that are in the paging area at all (shown or hidden).
    std::vector<int64_t> inArea() const {
        // Read from the view tree rather than the pools, so a page that left its pool but not the
        // screen would be noticed.
        std::vector<int64_t> out;
        for (const auto& v : pager->previewScroller()->subviews()) {
            if (auto page = std::dynamic_pointer_cast<CImagePreView>(v)) out.push_back(page->index());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    HeldDecoder decoder;
    std::shared_ptr<PagerDelegateRecorder> recorder = std::make_shared<PagerDelegateRecorder>();
    std::shared_ptr<CImagePreViewController> pager;
    std::shared_ptr<UIWindow> window;
};

TEST_F(CImagePreViewControllerTest, PoolsKeepNeighboursShownAndTwoStepsHidden) {
    struct Case {
        const char* name;
        int count;
        int64_t start;
        std::string skipTo;  // a picture to jump to, or none
        std::vector<int64_t> visible, hidden;
    };
    // A jump from 0 to 5 leaves pages 0 and 1 at 5 and 4 steps, beyond the hidden distance of 2,
    // so both are dropped. From 5 to 7, page 5 is 2 away and becomes hidden, page 4 is 3 away and
    // goes, and page 6 stays shown.
    const std::vector<Case> cases{
        {"one picture", 1, 0, "", {0}, {}},
        {"opened at the last", 4, 3, "", {2, 3}, {}},
        {"jump from 0 to 5 of ten", 10, 0, "p5.png", {4, 5, 6}, {}},
        {"jump from 5 to 7 of ten", 10, 5, "p7.png", {6, 7, 8}, {5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(pictures(c.count), c.start);
        if (!c.skipTo.empty()) {
            EXPECT_TRUE(pager->skipToImage(path(c.skipTo)));
        }
        EXPECT_EQ(indexes(pager->visiableItemArr()), c.visible);
        EXPECT_EQ(indexes(pager->hiddenItemArr()), c.hidden);
        // The area must hold exactly the pages of both pools, no more and no fewer.
        std::vector<int64_t> all = c.visible;
        all.insert(all.end(), c.hidden.begin(), c.hidden.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(inArea(), all);
        for (const auto& p : pager->hiddenItemArr()) EXPECT_TRUE(p->isHidden());
        ASSERT_TRUE(loaded());
    }
}

TEST_F(CImagePreViewControllerTest, OnePictureIsOnePageWideAndDoesNotMove) {
    open(pictures(1), 0);
    const double areaWidth = pager->previewScroller()->bounds().width();
    // The area is 20 points wider than the view. With one picture the content has the same width,
    // which leaves nothing to scroll.
    EXPECT_EQ(areaWidth, pager->view()->bounds().width() + 20);
    EXPECT_EQ(pager->previewScroller()->contentSize().width, areaWidth);
    // At both ends, and for a path that is not in the list, the calls return false and leave the
    // index and the delegate alone.
    EXPECT_FALSE(pager->nextImage());
    EXPECT_FALSE(pager->previousImage());
    EXPECT_FALSE(pager->skipToImage(path("p9.png")));
    EXPECT_EQ(pager->currentImagePath(), path("p0.png"));
    EXPECT_EQ(recorder->refreshes, 0);
    ASSERT_TRUE(loaded());
}

TEST_F(CImagePreViewControllerTest, SwipingBackReusesTheHiddenPageWithoutDecodingAgain) {
    open(pictures(5), 0);
    UIDriver driver(window);
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(driver.page("right"));
    ASSERT_TRUE(driver.page("right", false));
    EXPECT_EQ(pager->cIndex(), 2);
    EXPECT_EQ(indexes(pager->hiddenItemArr()), (std::vector<int64_t>{0}));
    ASSERT_TRUE(loaded());
    // Opening decodes pages 0 and 1, and the two swipes add pages 2 and 3, which makes four.
    // Swiping back takes page 0 from the hidden pool, so the count stays.
    EXPECT_EQ(decoder.decodes.load(), 4);
    ASSERT_TRUE(driver.page("left"));
    EXPECT_EQ(pager->cIndex(), 1);
    EXPECT_EQ(indexes(pager->visiableItemArr()), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(indexes(pager->hiddenItemArr()), (std::vector<int64_t>{3}));
    EXPECT_EQ(decoder.decodes.load(), 4);
    // One report for each of the three swipes; unlike a swipe, opening the pager reports nothing.
    EXPECT_EQ(recorder->refreshes, 3);
    // The page shows the current picture, at the offset of its index.
    EXPECT_EQ(pager->previewScroller()->contentOffset().x, pager->previewScroller()->bounds().width());
    EXPECT_EQ(pager->currentImagePath(), path("p1.png"));
}

TEST_F(CImagePreViewControllerTest, BeforeVersionSixOnlyTheCurrentPageExists) {
    // Set before opening, so the pager sees the old version when it chooses its distances. With
    // both at 0, the page left behind is dropped instead of hidden.
    Device::currentDevice().setSystemVersion("5.1");
    open(pictures(4), 1);
    EXPECT_EQ(pager->loadVisiableDistance(), 0);
    EXPECT_EQ(pager->loadHiddenDistance(), 0);
    EXPECT_EQ(inArea(), (std::vector<int64_t>{1}));
    EXPECT_TRUE(pager->nextImage());
    EXPECT_EQ(inArea(), (std::vector<int64_t>{2}));
    EXPECT_TRUE(pager->hiddenItemArr().empty());
    ASSERT_TRUE(loaded());
}

TEST_F(CImagePreViewControllerTest, MemoryWarningEmptiesTheHiddenPool) {
    open(pictures(6), 0);
    // From 0 to 2, page 0 ends 2 steps away and is hidden. This gives the warning a page to drop
    // while 1, 2 and 3 must stay.
    EXPECT_TRUE(pager->skipToImage(path("p2.png")));
    EXPECT_EQ(indexes(pager->hiddenItemArr()), (std::vector<int64_t>{0}));
    UIDriver driver(window);
    ASSERT_TRUE(driver.memoryWarning());
    EXPECT_TRUE(pager->hiddenItemArr().empty());
    EXPECT_EQ(inArea(), (std::vector<int64_t>{1, 2, 3}));
    ASSERT_TRUE(loaded());
}

TEST_F(CImagePreViewControllerTest, CancelledDecodesNeverReport) {
    auto paths = pictures(10);
    decoder.held = paths[0];
    open(paths, 0);
    std::shared_ptr<CImagePreView> first;
    for (const auto& p : pager->visiableItemArr()) {
        if (p->index() == 0) first = p;
    }
    ASSERT_NE(first, nullptr);
    // Taken while the page is still loading, so the worker can be watched after the page has been
    // removed.
    auto firstWorker = first->workThread();
    // Leaving the screen cancels the held decode; its picture never arrives.
    EXPECT_TRUE(pager->skipToImage(paths[5]));
    EXPECT_EQ(first->superview(), nullptr);
    // Cancelling only marks the worker: it still waits in the decoder until the release below, and
    // ends after that.
    EXPECT_TRUE(firstWorker->isCancelled());
    decoder.release();
    ASSERT_TRUE(waitFor([&] { return firstWorker->isFinished(); }));
    // Runs whatever the finished worker may have queued, so a late report would show in the next
    // check.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(first->generalImageView(), nullptr);

    // A new picture for a page cancels its running decode: only the new one
    // is shown, even when the old one ends later.
    HeldDecoder second;
    second.held = paths[5];
    auto page = CImagePreView::initWithFrame(Rect(0, 0, 100, 100), second.decoder());
    window->addSubview(page);
    page->displayImage(paths[5]);
    auto oldWorker = page->workThread();
    page->displayImage(paths[6]);
    // The old decode is still held here, so the page must finish loading on the new one alone.
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
    second.release();
    ASSERT_TRUE(waitFor([&] { return oldWorker->isFinished(); }));
    RunLoop::main().runUntilIdle();
    ASSERT_NE(page->generalImageView(), nullptr);
    // Picture 6 is 10 + 6 = 16 wide, while the cancelled picture 5 would give 15.
    EXPECT_EQ(page->generalImageView()->image()->size().width, 16);
    EXPECT_EQ(page->imgPath(), paths[6]);
    ASSERT_TRUE(loaded());
}

// A neighbour still decoding lies beside the shown page: the picture shown is
// not covered by its busy indicator.
TEST_F(CImagePreViewControllerTest, ANeighbourStillLoadingLeavesTheShownPictureReady) {
    auto paths = pictures(3);
    decoder.held = paths[1];
    open(paths, 0);
    std::shared_ptr<CImagePreView> first;
    for (const auto& p : pager->visiableItemArr()) {
        if (p->index() == 0) first = p;
    }
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitFor([&] { return !first->isLoading(); }));
    // The pager as a whole still counts as loading because of page 1, although the shown page is
    // done. That is why the wait above asks the page and not the pager.
    ASSERT_TRUE(pager->hasLargeImageLoading());
    const std::string screen = UIDriver(window).screenText();
    EXPECT_NE(screen.find("Picture 10 x 8"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("busy"), std::string::npos) << screen;
    decoder.release();
    ASSERT_TRUE(loaded());
}

TEST_F(CImagePreViewControllerTest, AFileWithoutAPictureGivesAnEmptyBlackPage) {
    // The file exists but holds no complete picture. Loading must still end, with an image view
    // that has no image and a zoom of 1.
    images::writeFile(path("c.png"), {0x89, 'P', 'N', 'G', 1, 2, 3});
    open({path("c.png")}, 0);
    ASSERT_TRUE(loaded());
    auto page = pager->visiableItemArr().front();
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->loadingView(), nullptr);
    ASSERT_NE(page->generalImageView(), nullptr);
    EXPECT_EQ(page->generalImageView()->image(), nullptr);
    EXPECT_EQ(page->backgroundColor(), Color::blackColor());
    EXPECT_EQ(page->zoomScale(), 1);
    EXPECT_EQ(UIDriver(window).screenText().find("Picture"), std::string::npos);
}

TEST_F(CImagePreViewControllerTest, PicturesStartFittedAndCentredWithinTheZoomLimit) {
    struct Case {
        double screenScale;
        int width, height;
        double zoom;
    };
    // The page is as wide as the pager's view, 375 x 667 (the paging area is
    // 20 points wider, for the gap between pictures).
    for (const Case& c : {Case{2, 750, 300, 0.5}, Case{2, 10, 10, 2.5}, Case{1, 10, 10, 5}, Case{2, 355, 1334, 0.5}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Device::currentDevice().setScreenScale(c.screenScale);
        images::writeFile(path("s.png"), images::pngBytes(images::filled(c.width, c.height, images::kRed)));
        open({path("s.png")}, 0);
        ASSERT_TRUE(loaded());
        auto page = pager->visiableItemArr().front();
        ASSERT_EQ(page->frame().size, (Size{375, 667}));
        EXPECT_DOUBLE_EQ(page->zoomScale(), c.zoom);
        const Rect f = page->generalImageView()->frame();
        EXPECT_DOUBLE_EQ(f.width(), c.width * c.zoom);
        // A side shorter than the page is centred, otherwise it starts at 0. The 355 x 1334
        // picture becomes 177.5 wide, so x is 98.75 and y is 0.
        EXPECT_DOUBLE_EQ(f.x(), f.width() < 375 ? (375 - f.width()) / 2 : 0);
        EXPECT_DOUBLE_EQ(f.y(), f.height() < 667 ? (667 - f.height()) / 2 : 0);
    }
}

TEST_F(CImagePreViewControllerTest, APageOfWidthZeroTakesItsPictureThenFitsAfterLayout) {
    images::writeFile(path("w.png"), images::pngBytes(images::filled(200, 100, images::kRed)));
    // Hosted in a plain view of size zero instead of through open(), which would give the pager a
    // window's size at once.
    pager = CImagePreViewController::initWithPathArrCurrentIndex({path("w.png")}, 0);
    pager->setDecoder(decoder.decoder());
    auto host = std::make_shared<UIView>(Rect(0, 0, 0, 0));
    pager->loadViewIfNeeded();
    pager->view()->setFrame(Rect(0, 0, 0, 0));
    host->addSubview(pager->view());
    pager->view()->layoutIfNeeded();
    ASSERT_TRUE(loaded());
    auto page = pager->visiableItemArr().front();
    EXPECT_EQ(page->frame().width(), 0);
    // A fit to width zero would be a zoom of 0 and could lead to a division by zero, so the scales
    // must stay at 1 and the offset a real number.
    EXPECT_EQ(page->minimumZoomScale(), 1);
    EXPECT_EQ(page->maximumZoomScale(), 1);
    EXPECT_EQ(page->zoomScale(), 1);
    EXPECT_FALSE(std::isnan(page->contentOffset().x));

    // Laid out on a screen, then turned: each time the picture fits again.
    for (const Size& screen : {Size{375, 667}, Size{667, 375}}) {
        // Zooms to the limit first, so after the new layout the picture only fits if the zoom is
        // worked out again.
        page->setZoomScale(page->maximumZoomScale());
        pager->view()->setFrame(Rect(Point{}, screen));
        pager->view()->layoutIfNeeded();
        const double pageWidth = screen.width;
        // The page starts 10 points in, half of the 20-point gap between pictures.
        EXPECT_EQ(page->frame(), Rect(10, 0, pageWidth, screen.height));
        // For 375 x 667 the fit is min(1.875, 6.67) = 1.875. Turned to 667 x 375 it is min(3.335,
        // 3.75) = 3.335, which the limit cuts to 2.5.
        const double fit = std::min(pageWidth / 200, screen.height / 100);
        EXPECT_DOUBLE_EQ(page->zoomScale(), std::min(fit, 2.5));
        EXPECT_DOUBLE_EQ(page->generalImageView()->frame().width(), 200 * page->zoomScale());
        EXPECT_FALSE(std::isnan(page->contentOffset().x));
    }
}

TEST_F(CImagePreViewControllerTest, ATapOnThePageReachesTheHub) {
    open(pictures(2), 0);
    ASSERT_TRUE(loaded());
    UIDriver driver(window);
    // The tap lands on the page, which passes it to the pager, and the pager to its delegate,
    // exactly once.
    ASSERT_TRUE(driver.tapView(pager->visiableItemArr().front()));
    EXPECT_EQ(recorder->taps, 1);
}
