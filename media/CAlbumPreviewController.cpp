/*
 * Shows a list of items as side by side pages in a paging scroller and keeps pages only around the
 * current index, through a pool. Setup builds the scroller and the first page; the first layout
 * then either zooms a flying picture up from the delegate's thumbnail or finishes at once, and
 * both ways end in beginningAnimationCompletion, which brings in the bars. Later index changes go
 * through changeCurrentIndex, which updates pages, toolbar and delegate in that order. Closing
 * flies the picture back and then tells the delegate. The pager must be owned by a shared_ptr
 * before setup.
 */
#include "media/CAlbumPreviewController.h"

#include <algorithm>
#include <cmath>

#include "media/CAlbumAssetPlayerController.h"
#include "media/PHImageManager.h"
#include "platform/imaging/AVPlayerItem.h"
#include "platform/services/MainThread.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/AVPlayerViewController.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIViewAnimation.h"
#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"

using namespace platform;

namespace {
// The smallest rectangle of whole points that holds the rectangle.
Rect albumIntegralRect(const Rect& r) {
    // Rounds the edges rather than the size: x 0.5 with width 10.2 ends at 10.7, so the result
    // starts at 0 and is 11 wide. Rounding the width alone could cut off the right edge.
    const double x0 = std::floor(r.x()), y0 = std::floor(r.y());
    return Rect(x0, y0, std::ceil(r.x() + r.width()) - x0, std::ceil(r.y() + r.height()) - y0);
}

// Moves each edge out by d, so the size grows by twice that: with d 10, a width of 300 becomes 320
// around the same centre.
Rect grownBy(const Rect& r, double d) { return Rect(r.x() - d, r.y() - d, r.width() + 2 * d, r.height() + 2 * d); }
}  // namespace

std::shared_ptr<CAlbumPreviewController> CAlbumPreviewController::initWithAssetItemsCurrentIndex(
    std::vector<std::shared_ptr<CAlbumAssetItem>> items, int64_t index) {
    // Setup is a separate step because it uses shared_from_this, which works only once make_shared
    // has returned.
    auto pager = std::make_shared<CAlbumPreviewController>();
    pager->setUpWithAssetItemsCurrentIndex(std::move(items), index);
    return pager;
}

void CAlbumPreviewController::setUpWithAssetItemsCurrentIndex(std::vector<std::shared_ptr<CAlbumAssetItem>> items,
                                                              int64_t index) {
    assetItemArr_ = std::move(items);
    // The index has to be set before resetScroller, which scrolls to it, and the scroller has to
    // exist before the first page, whose frame is worked out from the scroller's bounds.
    cIndex_ = index;
    onceTimeSetWithoutBeginningAnimation_ = true;
    addPreviewScroller();
    resetScroller();
    addItemToVisiableAtCIndex(index);
    // The control bar does not exist yet at this point, which is why reloadToolbar tests it for
    // null and falls back to the normal toolbar.
    reloadToolbar();
    videoPlayControls_ = CAlbumPlayerControls::initWithFrame(Rect(0, 0, 320, 50));
    videoPlayControls_->setDelegate(
        std::weak_ptr<CAlbumPlayerControlsDelegate>(std::static_pointer_cast<CAlbumPreviewController>(shared_from_this())));
}

CAlbumPreviewController::~CAlbumPreviewController() {
    pool_.dropAll();
    if (previewScroller_) previewScroller_->removeFromSuperview();
}

void CAlbumPreviewController::viewDidLoad() {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    if (auto nav = navigationController()) {
        nav->navigationBar()->setTranslucent(true);
        nav->setNavigationBarHidden(true, false);
    }
}

void CAlbumPreviewController::addPreviewScroller() {
    auto root = view();
    const Rect b = root->bounds();
    // The scroller is wider than the view by one margin on each side, so a paging step covers a
    // page and its gap while the page itself fills the view. With a margin of 10 and a view of
    // 320, a step is 340 and neighbouring pages lie 20 apart.
    previewScroller_ = std::make_shared<UIScrollView>(
        albumIntegralRect(Rect(b.x() - kPageMargin, b.y(), b.width() + 2 * kPageMargin, b.height())));
    previewScroller_->setPagingEnabled(true);
    previewScroller_->setShowsHorizontalScrollIndicator(false);
    previewScroller_->setShowsVerticalScrollIndicator(false);
    const Size area = previewScroller_->bounds().size;
    previewScroller_->setContentSize(Size{area.width * static_cast<double>(itemCount()), area.height});
    previewScroller_->setScrollDelegate(std::weak_ptr<UIScrollViewDelegate>(
        std::static_pointer_cast<CAlbumPreviewController>(shared_from_this())));
    previewScroller_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    previewScroller_->setDirectionalLockEnabled(true);
    previewScroller_->setDecelerationRate(UIScrollView::kDecelerationRateFast);
    previewScroller_->setBackgroundColor(Color::clearColor());
    root->addSubview(previewScroller_);
}

// Each page sits one margin inside its step. With steps of 340 and a margin of 10, page 2 starts
// at 690 and is 320 wide.
Rect CAlbumPreviewController::pageFrame(int64_t index) const {
    const Rect area = previewScroller_->bounds();
    return albumIntegralRect(Rect(area.width() * static_cast<double>(index) + kPageMargin, area.y(),
                                  area.width() - 2 * kPageMargin, area.height()));
}

// Runs before every layout pass, so a change of the view's size keeps the current item in place.
// The frame comes first, because content size, offset and page frames are all derived from the
// scroller's new bounds.
void CAlbumPreviewController::resetScroller() {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    if (!previewScroller_) return;
    const Rect b = view()->bounds();
    previewScroller_->setFrame(
        albumIntegralRect(Rect(b.x() - kPageMargin, b.y(), b.width() + 2 * kPageMargin, b.height())));
    const Size area = previewScroller_->bounds().size;
    previewScroller_->setContentSize(Size{area.width * static_cast<double>(itemCount()), area.height});
    previewScroller_->setContentOffset(Point{area.width * static_cast<double>(cIndex_), 0});
    pool_.forEachPage([this](CAlbumAssetPreView& page) { page.setFrame(pageFrame(page.index())); });
}

void CAlbumPreviewController::viewDidAppear(bool animated) {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    UIViewController::viewDidAppear(animated);
    // Laid out once on screen, as the phone lays out a screen it shows: the
    // opening starts from the first layout and is held from there.
    view()->layoutIfNeeded();
}

void CAlbumPreviewController::viewWillLayoutSubviews() { resetScroller(); }

void CAlbumPreviewController::viewDidLayoutSubviews() {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    // The opening belongs to the first layout only; later passes must not start it again.
    if (laidOut_) return;
    laidOut_ = true;
    // A requested zoom takes precedence over the plain opening. Clearing both flags leaves just
    // one of the two paths to run.
    if (shouldPlayBeginningAnimation_) {
        shouldPlayBeginningAnimation_ = false;
        onceTimeSetWithoutBeginningAnimation_ = false;
        startAnimation();
    } else if (onceTimeSetWithoutBeginningAnimation_) {
        // Opened without the zoom: ready at once.
        onceTimeSetWithoutBeginningAnimation_ = false;
        beginningAnimationCompletion();
    }
}

std::shared_ptr<CAlbumAssetItem> CAlbumPreviewController::currentAlbumAssetItem() const {
    // Covers an empty list as well as an index outside it; callers have to expect null.
    if (cIndex_ < 0 || cIndex_ >= itemCount()) return nullptr;
    return assetItemArr_[static_cast<size_t>(cIndex_)];
}

// Asks the page and not the item list, so the answer is false while the current index has no page.
bool CAlbumPreviewController::currentPageShowsVideo() const {
    auto page = currentPage();
    return page && page->assetItem() && page->assetItem()->isVideo();
}

std::shared_ptr<CAlbumAssetPreView> CAlbumPreviewController::addImagePreViewItemAtIndex(int64_t index) {
    std::weak_ptr<CAlbumAssetPreviewDelegate> self =
        std::static_pointer_cast<CAlbumPreviewController>(shared_from_this());
    auto page = CAlbumAssetPreView::initWithFrame(pageFrame(index));
    // Delegate and index are set before displayAsset, because CAlbumAssetPreviewLoaded goes by the
    // page's index to tell whether the report concerns the current item. The index must lie within
    // the list, as the lookup is not checked.
    page->setGDelegate(self);
    page->setIndex(index);
    previewScroller_->addSubview(page);
    page->displayAsset(assetItemArr_[static_cast<size_t>(index)]);
    return page;
}

void CAlbumPreviewController::addItemToVisiableAtCIndex(int64_t c) {
    // The pool is given two callbacks: one makes the page for an index, the other puts a page at
    // its index's frame.
    pool_.update(
        c, itemCount(), [this](int64_t index) { return addImagePreViewItemAtIndex(index); },
        [this](CAlbumAssetPreView& page, int64_t index) { page.setFrame(pageFrame(index)); });
    if (pool_.distances().visible != 1) return;
    for (int64_t neighbour : {c > 0 ? c - 1 : 0, c + 1 < itemCount() ? c + 1 : c}) {
        if (auto page = pool_.visiblePage(neighbour)) page->removeVideoPlayView();
    }
}

void CAlbumPreviewController::changeCurrentIndex(int64_t index) {
    // The order matters: the toolbar depends on whether the current page shows a video, so both
    // the index and its page have to be in place before refreshItem.
    cIndex_ = index;
    addItemToVisiableAtCIndex(index);
    refreshItem();
}

void CAlbumPreviewController::refreshItem() {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    reloadToolbar();
    if (auto d = delegate()) d->refreshCurrentPreviewItem();
}

// The control bar replaces the normal toolbar only while the current page shows a video and the
// bar's own player is playing. In every other case the bar is taken off and the normal items are
// built.
void CAlbumPreviewController::reloadToolbar() {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    bool playing = false;
    const bool video = currentPageShowsVideo();
    if (video && videoPlayControls_) {
        auto player = videoPlayControls_->player();
        playing = player && player->playbackState() == MPMoviePlaybackState::Playing;
    }
    // Both kinds of content are cleared first, so that repeated calls do not pile them up.
    cleanupToolbarItems();
    if (videoPlayControls_) videoPlayControls_->removeFromSuperview();
    if (!playing) {
        configureNormalToolbar();
        return;
    }
    if (auto holder = toolbarView()) {
        // The bar cannot be null here, since playing becomes true only through its player.
        videoPlayControls_->setFrame(holder->bounds());
        holder->addSubview(videoPlayControls_);
    }
}

void CAlbumPreviewController::refreshToolbar() {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    // Does nothing unless the control bar is on screen. Otherwise it is fitted to the toolbar and
    // laid out at once instead of in the next pass.
    if (!videoPlayControls_ || !videoPlayControls_->superview()) return;
    if (auto holder = toolbarView()) videoPlayControls_->setFrame(holder->bounds());
    videoPlayControls_->setNeedsLayout();
    videoPlayControls_->layoutIfNeeded();
}

// Reaches only the pages in the pool's visible list, not those it keeps hidden.
void CAlbumPreviewController::setVisibleAlpha(float alpha) {
    for (const auto& page : pool_.visible()) page->setHiddenAlpha(alpha);
}

void CAlbumPreviewController::removeFlyingPicture() {
    if (thumbImgView_) thumbImgView_->removeFromSuperview();
    thumbImgView_.reset();
}

void CAlbumPreviewController::startAnimation() {
    // Given back by beginningAnimationCompletion, or by hiddenAlbumPreview if the pager closes
    // before the opening is done.
    openingHold_ = UIViewAnimation::hold();
    setVisibleAlpha(0.0f);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
    previewScroller_->setBackgroundColor(Color::clearColor());
    auto page = currentPage();
    if (page && page->isLoading()) {
        // The zoom starts once the page shows its picture.
        waitToLoadBeginningImageAnimation_ = true;
        return;
    }
    beginAnimatinCore();
}

void CAlbumPreviewController::CAlbumAssetPreviewLoaded(CAlbumAssetPreView& page) {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    // Reports from other pages, and those that come when no zoom is waiting, are ignored. Clearing
    // the flag keeps a second report from starting the zoom again.
    if (!waitToLoadBeginningImageAnimation_ || page.index() != cIndex_) return;
    waitToLoadBeginningImageAnimation_ = false;
    beginAnimatinCore();
}

void CAlbumPreviewController::beginAnimatinCore() {
    // Without a delegate the picture grows out of an empty rectangle at the origin.
    const Rect thumb = delegate() ? delegate()->assetThumbFrameAtIndex(cIndex_) : Rect{};
    auto item = currentAlbumAssetItem();
    removeFlyingPicture();
    thumbImgView_ = std::make_shared<UIImageView>(item ? item->assetImage() : nullptr);
    thumbImgView_->setFrame(thumb);
    view()->addSubview(thumbImgView_);
    auto page = currentPage();
    // With no page there is no target frame to fly to, so the opening finishes without a zoom.
    if (!page) {
        beginningAnimationCompletion();
        return;
    }
    const Rect target = page->assetPreviewImgFrame();
    std::weak_ptr<CAlbumPreviewController> weak =
        std::static_pointer_cast<CAlbumPreviewController>(shared_from_this());
    auto flying = thumbImgView_;
    // The zoom has two stages: the picture first overshoots the page's picture by 10 points on
    // every side, then settles on it. A target of 320 by 240 thus grows to 340 by 260 and shrinks
    // back. Meanwhile the pages fade from 0 to 0.1 and 0.8, and the completion sets them to 1.
    UIView::animateWithDurationDelay(
        kOpeningGrowDuration, 0.0,
        [this, flying, target] {
            flying->setFrame(grownBy(target, 10.0));
            setVisibleAlpha(0.1f);
        },
        [weak, flying, target](bool) {
            auto self = weak.lock();
            // A close that begins during the zoom puts up a flying picture of its own. Going on
            // here would lead to the completion, which would remove that picture and bring the
            // bars back.
            if (!self || self->closing_) return;
            UIView::animateWithDuration(
                kOpeningSettleDuration,
                [self, flying, target] {
                    flying->setFrame(target);
                    self->setVisibleAlpha(0.8f);
                },
                [weak](bool) {
                    auto pager = weak.lock();
                    if (pager && !pager->closing_) pager->beginningAnimationCompletion();
                });
        });
}

void CAlbumPreviewController::beginningAnimationCompletion() {
    // This is also reached without a zoom, when there may be no flying picture; removing it copes
    // with that.
    removeFlyingPicture();
    setVisibleAlpha(1.0f);
    previewScroller_->setBackgroundColor(Color::whiteColor());
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
    // The new distances take effect through the update that follows, so the two calls belong
    // together in this order.
    pool_.setDistances({1, 2});
    addItemToVisiableAtCIndex(cIndex_);
    refreshItem();
    resetScroller();
    // Set after resetScroller, so scrollViewDidScroll leaves the offsets set during the opening
    // alone.
    finishInitial_ = true;
    previewAllReady();
    openingHold_.reset();
}

void CAlbumPreviewController::hiddenAlbumPreview() {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    // An opening that still waits for its picture, or still zooms, ends here.
    closing_ = true;
    waitToLoadBeginningImageAnimation_ = false;
    openingHold_.reset();
    previewScroller_->setBackgroundColor(Color::clearColor());
    hiddenAnimatinCore();
}

void CAlbumPreviewController::hiddenAnimatinCore() {
    auto page = currentPage();
    // Without a page, or while the page still loads its picture, there is
    // nothing to fly back: the close does not wait for it.
    if (!page || page->isLoading()) {
        hiddenAnimationCompletion();
        return;
    }
    auto item = currentAlbumAssetItem();
    removeFlyingPicture();
    thumbImgView_ = std::make_shared<UIImageView>(item ? item->assetImage() : nullptr);
    thumbImgView_->setFrame(page->assetPreviewImgFrame());
    view()->addSubview(thumbImgView_);
    // Asked for at closing time with the current index, so after paging the picture flies to the
    // thumbnail of the item now shown and not of the one first opened.
    const Rect thumb = delegate() ? delegate()->assetThumbFrameAtIndex(cIndex_) : Rect{};
    std::weak_ptr<CAlbumPreviewController> weak =
        std::static_pointer_cast<CAlbumPreviewController>(shared_from_this());
    auto flying = thumbImgView_;
    UIView::animateWithDurationDelay(
        kClosingDuration, 0.0,
        [this, flying, thumb] {
            flying->setFrame(thumb);
            setVisibleAlpha(0.0f);
        },
        [weak](bool) {
            if (auto self = weak.lock()) self->hiddenAnimationCompletion();
        });
}

void CAlbumPreviewController::hiddenAnimationCompletion() {
    removeFlyingPicture();
    setVisibleAlpha(0.0f);
    // The delegate may drop its last reference to the pager in this call, so one is held until it
    // returns.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->albumPreviewDidHidden(*this);
}

void CAlbumPreviewController::CAlbumAssetPreviewSingleTapped(CAlbumAssetPreView&) {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    auto nav = navigationController();
    // Without a navigation controller the bar counts as hidden, so a tap gives the white
    // background and there is no bar to switch.
    const bool barHidden = !nav || nav->isNavigationBarHidden();
    const Color background = barHidden ? Color::whiteColor() : Color::blackColor();
    previewScroller_->setBackgroundColor(background);
    for (const auto& page : pool_.visible()) page->setBackgroundColor(background);
    if (nav) nav->setNavigationBarHidden(!barHidden, false);
    auto keep = shared_from_this();
    if (auto d = delegate()) d->albumPreviewSingleTapped(*this);
}

// Requests a player item for the page's video and hands it to playVideo on the main thread. The
// pager is held weakly throughout, so if it is gone when the answer comes, nothing is played.
void CAlbumPreviewController::CAlbumAssetPreviewWillPlayVideo(CAlbumAssetPreView& page) {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    auto item = page.assetItem();
    PHVideoRequestOptions options;
    // Lets the image manager download a video that is not stored on the device.
    options.networkAccessAllowed = true;
    options.deliveryMode = PHVideoRequestOptions::DeliveryMode::Automatic;
    options.version = PHVideoRequestOptions::Version::Current;
    std::weak_ptr<CAlbumPreviewController> weak =
        std::static_pointer_cast<CAlbumPreviewController>(shared_from_this());
    // The answer comes on a worker, which waits until the main thread has
    // handled it.
    PHImageManager::defaultManager()->requestPlayerItemForVideo(
        item ? item->libAsset() : nullptr, options,
        [weak](const std::shared_ptr<AVPlayerItem>& playerItem, const PHImageResultInfo&) {
            RunLoop::main().postAndWait([weak, playerItem] {
                if (auto self = weak.lock()) self->playVideo(playerItem);
            });
        });
}

void CAlbumPreviewController::playVideo(const std::shared_ptr<AVPlayerItem>& item) {
    // No item (a video that could not be had) still shows the player, empty.
    auto player = item ? AVPlayer::playerWithPlayerItem(item) : std::make_shared<AVPlayer>();
    auto screen = std::make_shared<AVPlayerViewController>();
    screen->setPlayer(player);
    player->play();
    auto app = CAppDelegate::sharedAppDelegate();
    auto framework = app ? app->cframework() : nullptr;
    // The player screen is presented by the application's framework controller, not by the pager.
    // Playback has already started, so when presenting fails it is paused again; otherwise it
    // would go on with no screen to stop it.
    if (!framework || !framework->presentViewController(screen, true)) {
        player->pause();
        UILog::warn("the video player could not be shown");
    }
}

// The player already reads as playing here, so reloadToolbar puts up the control bar if the page
// shows a video. Paging stays locked until the bar reports a pause or a stop.
void CAlbumPreviewController::CAlbumPlayerControlsStartedPlay(CAlbumPlayerControls&) {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    if (currentPageShowsVideo()) currentPage()->videoPlayed();
    reloadToolbar();
    previewScroller_->setScrollEnabled(false);
}

// The toolbar is not reloaded, so the control bar stays up and playback can be resumed from it.
void CAlbumPreviewController::CAlbumPlayerControlsPausedPlay(CAlbumPlayerControls&) {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    if (currentPageShowsVideo()) currentPage()->videoStopped();
    previewScroller_->setScrollEnabled(true);
}

void CAlbumPreviewController::CAlbumPlayerControlsStoppedPlay(CAlbumPlayerControls& bar) {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    bar.removeFromSuperview();
    // Once detached, the bar reads stopped whatever other players in the application report.
    bar.setPlayer({});
    if (currentPageShowsVideo()) currentPage()->videoStopped();
    previewScroller_->setScrollEnabled(true);
}

int64_t CAlbumPreviewController::decideIndexAtScrolling() const {
    const Rect area = previewScroller_->bounds();
    // An empty list would give clamp an upper limit of -1, below its lower one, and a zero width
    // would be divided by; both cases keep the current index.
    if (itemCount() == 0 || area.width() <= 0) return cIndex_;
    // The origin of the scroller's bounds moves with the offset, so midX is the middle of what is
    // on screen. With steps of 340, offset 500 has its middle at 670 and gives page 1, while
    // offset 520 has it at 690 and gives page 2. The clamp covers the bounce past either end.
    const float middle = static_cast<float>(area.midX());
    const auto index = static_cast<int64_t>(std::floor(middle / static_cast<float>(area.width())));
    return std::clamp<int64_t>(index, 0, itemCount() - 1);
}

void CAlbumPreviewController::scrollViewDidScroll(UIScrollView& scroll) {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    if (&scroll != previewScroller_.get() || !finishInitial_) return;
    const Point offset = scroll.contentOffset();
    // Holds the pager to sideways movement. Testing for a non-zero y keeps the correction from
    // repeating itself if it triggers another scroll report.
    if (offset.y != 0.0) scroll.setContentOffset(Point{offset.x, 0.0});
}

void CAlbumPreviewController::scrollViewDidEndDraggingWillDecelerate(UIScrollView& scroll, bool decelerate) {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    // A drag that still decelerates has not reached its page yet; scrollViewDidEndDecelerating
    // settles the index then.
    if (&scroll != previewScroller_.get() || decelerate) return;
    const int64_t index = decideIndexAtScrolling();
    if (index != cIndex_) changeCurrentIndex(index);
}

void CAlbumPreviewController::scrollViewDidEndDecelerating(UIScrollView& scroll) {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    if (&scroll != previewScroller_.get()) return;
    const int64_t index = decideIndexAtScrolling();
    // A scroll that falls back onto the same page changes nothing, so neither the toolbar is
    // rebuilt nor the delegate told.
    if (index != cIndex_) changeCurrentIndex(index);
}

bool CAlbumPreviewController::gotoPreviousAsset() {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    // At the first item the call returns false and leaves index and offset untouched.
    if (cIndex_ - 1 < 0 || cIndex_ - 1 >= itemCount()) return false;
    cIndex_ -= 1;
    const Rect page = pageFrame(cIndex_);
    // Taking off the margin turns the page's left edge into the start of its step: with steps of
    // 340 and a margin of 10, page 1 starts at 350 and the offset is 340.
    previewScroller_->setContentOffset(Point{page.x() - kPageMargin, page.y()});
    changeCurrentIndex(cIndex_);
    return true;
}

bool CAlbumPreviewController::gotonextAsset() {
    QUILL_MAIN_THREAD("CAlbumPreviewController");
    if (cIndex_ + 1 >= itemCount() || cIndex_ + 1 < 0) return false;
    cIndex_ += 1;
    const Rect page = pageFrame(cIndex_);
    previewScroller_->setContentOffset(Point{page.x() - kPageMargin, page.y()});
    // Called directly because the scroll callbacks pick a new index only after a drag or a
    // deceleration, not after an offset set in code.
    changeCurrentIndex(cIndex_);
    return true;
}

bool CAlbumPreviewController::hasLargeImageLoading() const {
    bool loading = false;
    // Goes through the pages that forEachPage visits, while hasLoadingAtVisiableArr looks at the
    // visible list alone. Both give false when there are no pages.
    pool_.forEachPage([&](const CAlbumAssetPreView& page) { loading = loading || page.isLoading(); });
    return loading;
}

bool CAlbumPreviewController::hasLoadingAtVisiableArr() const {
    const auto& pages = pool_.visible();
    return std::any_of(pages.begin(), pages.end(), [](const auto& page) { return page->isLoading(); });
}

std::shared_ptr<CAlbumAssetPreView> CAlbumPreviewController::hiddenItemAtIndex(int64_t index) const {
    for (const auto& page : pool_.hidden()) {
        if (page->index() == index) return page;
    }
    // Null means that the pool holds no hidden page for this index, even if a visible one exists.
    return nullptr;
}

// Gives up only the hidden pages, so what is on screen stays as it is.
void CAlbumPreviewController::didReceiveMemoryWarning() { pool_.dropHidden(); }
