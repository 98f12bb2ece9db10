/*
 * Shows a list of picture files as a row of pages in a paging scroll view. The shared state is
 * cIndex_: the stepping methods set it and scroll to match, while a finished swipe works it out
 * from the scroll position. Both paths end in updatePools, where the page pool makes or places the
 * pages around that index. Page frames are measured from the scroll view, so it must exist and
 * have its size before a page is placed.
 */
#include "media/CImagePreViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/services/MainThread.h"
#include "platform/ui/UIView.h"

using namespace platform;

std::shared_ptr<CImagePreViewController> CImagePreViewController::initWithPathArrCurrentIndex(
    std::vector<std::string> paths, int64_t index) {
    auto pager = std::make_shared<CImagePreViewController>();
    pager->imagePathArray_ = std::move(paths);
    pager->cIndex_ = index;
    return pager;
}

CImagePreViewController::~CImagePreViewController() {
    pool_.dropAll();
    // Null when the view was never loaded, since viewDidLoad creates the scroller.
    if (previewScroller_) previewScroller_->removeFromSuperview();
}

void CImagePreViewController::viewDidLoad() {
    QUILL_MAIN_THREAD("CImagePreViewController");
    auto root = view();
    root->setBackgroundColor(Color::blackColor());
    previewScroller_ = std::make_shared<UIScrollView>(root->bounds());
    previewScroller_->setPagingEnabled(true);
    previewScroller_->setShowsHorizontalScrollIndicator(false);
    previewScroller_->setShowsVerticalScrollIndicator(false);
    previewScroller_->setContentSize(root->bounds().size);
    // The pager owns the scroller, so the scroller gets a weak pointer back; a shared one would
    // keep both alive for ever.
    previewScroller_->setScrollDelegate(std::weak_ptr<UIScrollViewDelegate>(
        std::static_pointer_cast<CImagePreViewController>(shared_from_this())));
    previewScroller_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    previewScroller_->setAlwaysBounceHorizontal(true);
    previewScroller_->setAlwaysBounceVertical(false);
    previewScroller_->setDirectionalLockEnabled(true);
    previewScroller_->setDecelerationRate(UIScrollView::kDecelerationRateFast);
    previewScroller_->setCanCancelContentTouches(false);
    previewScroller_->setBackgroundColor(Color::blackColor());
    root->addSubview(previewScroller_);
    // relayout comes first because it gives the scroller its widened frame, and updatePools
    // measures new pages against that. The delegate is not told, as no page change has happened
    // yet.
    relayout();
    updatePools(false);
}

void CImagePreViewController::viewDidLayoutSubviews() {
    QUILL_MAIN_THREAD("CImagePreViewController");
    if (previewScroller_) relayout();
}

// Each index owns a slot as wide as the scroller, with a margin left free on both sides. For a
// view 320 wide the scroller is 340 wide, so page 2 starts at 340 * 2 + 10 = 690 and is 320 wide.
Rect CImagePreViewController::pageFrame(int64_t index) const {
    const Rect area = previewScroller_->bounds();
    return Rect(area.width() * static_cast<double>(index) + kPageMargin, area.y(), area.width() - 2 * kPageMargin,
                area.height());
}

void CImagePreViewController::showCurrentOffset() {
    const Rect page = pageFrame(cIndex_);
    // Taking the margin off again gives the edge of the slot, a whole multiple of the scroller's
    // width: 690 - 10 = 680 = 2 * 340.
    previewScroller_->setContentOffset(Point{page.x() - kPageMargin, page.y()});
}

void CImagePreViewController::relayout() {
    const Rect b = view()->bounds();
    // The scroller sticks out of the view by one margin on both sides, so a resting page fills the
    // view exactly and the gaps lie out of sight.
    previewScroller_->setFrame(Rect(b.x() - kPageMargin, b.y(), b.width() + 2 * kPageMargin, b.height()));
    const Size area = previewScroller_->bounds().size;
    previewScroller_->setContentSize(Size{area.width * static_cast<double>(imagePathArray_.size()), area.height});
    // A new width moves the slots, so the offset is worked out again from cIndex_ to keep the same
    // picture in view.
    showCurrentOffset();
    pool_.forEachPage([this](CImagePreView& page) { page.setFrame(pageFrame(page.index())); });
}

void CImagePreViewController::updatePools(bool report) {
    std::weak_ptr<CPreviewerDelegate> self =
        std::static_pointer_cast<CImagePreViewController>(shared_from_this());
    pool_.update(
        cIndex_, static_cast<int64_t>(imagePathArray_.size()),
        [&](int64_t index) {
            auto page = CImagePreView::initWithFrame(pageFrame(index), decoder_);
            page->setGDelegate(self);
            page->setIndex(index);
            previewScroller_->addSubview(page);
            // Loading starts after the page is in the scroller, because a page reports its decoded
            // picture only while it has a superview.
            page->displayImage(imagePathArray_[static_cast<size_t>(index)]);
            return page;
        },
        [this](CImagePreView& page, int64_t index) { page.setFrame(pageFrame(index)); });
    if (!report) return;
    // Told last, so a delegate that asks for the current path or the loading state gets the new
    // page's answer.
    if (auto d = delegate()) d->refreshCurrentPreviewImageItem();
}

// Callers check the range. The index is set before the view is loaded, so a viewDidLoad triggered
// here already lays out for the new page.
void CImagePreViewController::moveTo(int64_t index) {
    cIndex_ = index;
    loadViewIfNeeded();
    showCurrentOffset();
    updatePools(true);
}

bool CImagePreViewController::nextImage() {
    QUILL_MAIN_THREAD("CImagePreViewController");
    if (cIndex_ + 1 >= static_cast<int64_t>(imagePathArray_.size())) return false;
    moveTo(cIndex_ + 1);
    return true;
}

bool CImagePreViewController::previousImage() {
    QUILL_MAIN_THREAD("CImagePreViewController");
    // The upper test matters when the starting index lay beyond the list: with 3 pictures and
    // cIndex_ 5, index 4 is refused.
    if (cIndex_ - 1 < 0 || cIndex_ - 1 >= static_cast<int64_t>(imagePathArray_.size())) return false;
    moveTo(cIndex_ - 1);
    return true;
}

bool CImagePreViewController::skipToImage(const std::string& path) {
    QUILL_MAIN_THREAD("CImagePreViewController");
    // A path listed twice leads to its first place.
    auto it = std::find(imagePathArray_.begin(), imagePathArray_.end(), path);
    if (it == imagePathArray_.end()) return false;
    moveTo(it - imagePathArray_.begin());
    return true;
}

std::optional<std::string> CImagePreViewController::currentImagePath() const {
    if (cIndex_ < 0 || cIndex_ >= static_cast<int64_t>(imagePathArray_.size())) return std::nullopt;
    return imagePathArray_[static_cast<size_t>(cIndex_)];
}

bool CImagePreViewController::hasLargeImageLoading() const {
    bool loading = false;
    pool_.forEachPage([&](const CImagePreView& page) { loading = loading || page.isLoading(); });
    return loading;
}

bool CImagePreViewController::hasLoadingAtVisiableArr() const {
    const auto& pages = pool_.visible();
    return std::any_of(pages.begin(), pages.end(), [](const auto& page) { return page->isLoading(); });
}

void CImagePreViewController::CImagePreviewerSingleTapped(CImagePreView&) {
    QUILL_MAIN_THREAD("CImagePreViewController");
    if (auto d = delegate()) d->imagePreviewSingleTapped(*this);
}

void CImagePreViewController::didReceiveMemoryWarning() { pool_.dropHidden(); }

void CImagePreViewController::settleAfterSwipe() {
    const Rect area = previewScroller_->bounds();
    const int64_t count = static_cast<int64_t>(imagePathArray_.size());
    if (count == 0 || area.width() <= 0) return;
    // Single precision, as the index was always taken.
    const float middle = static_cast<float>(area.midX());
    // The page under the middle of the scroller wins: at offset 520 and width 340 the middle is
    // 690, and 690 / 340 = 2.03 gives page 2.
    int64_t index = static_cast<int64_t>(std::floor(middle / static_cast<float>(area.width())));
    index = std::clamp<int64_t>(index, 0, count - 1);
    if (index == cIndex_) return;
    cIndex_ = index;
    updatePools(true);
}

void CImagePreViewController::scrollViewDidEndDraggingWillDecelerate(UIScrollView& scroll, bool decelerate) {
    QUILL_MAIN_THREAD("CImagePreViewController");
    // While the scroller still coasts its offset is not final; scrollViewDidEndDecelerating
    // settles that case.
    if (&scroll != previewScroller_.get() || decelerate) return;
    settleAfterSwipe();
}

void CImagePreViewController::scrollViewDidEndDecelerating(UIScrollView& scroll) {
    QUILL_MAIN_THREAD("CImagePreViewController");
    if (&scroll != previewScroller_.get()) return;
    settleAfterSwipe();
}
