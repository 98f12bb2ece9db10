/*
 * Pages through a PDF document by moving a small window of page views over it. Side-strip taps,
 * page links, the thumbnail grid and the end of a scroll all lead to showDocumentPage, which lays
 * out the window, sets the scroll offset and stores the page in the document. A strip tap gets
 * there in two steps: the target page waits in the scroll view's tag until the animation ends. The
 * owner's calls build, show, unload and rebuild the views; the document keeps its page number
 * through an unload, while currentPage_ goes back to 0 so that the next showing lays everything
 * out again.
 */
#include "local/ReaderViewController.h"

#include <algorithm>
#include <set>

#include "local/CReaderPageIndexbar.h"
#include "platform/imaging/PdfDocument.h"
#include "platform/imaging/PdfHelperClient.h"
#include "platform/services/Date.h"
#include "platform/services/MainThread.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/PdfPageContentView.h"
#include "platform/ui/PdfThumbnailCache.h"
#include "platform/ui/PdfThumbnailQueue.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UITapGestureRecognizer.h"

using namespace platform;

namespace {
// The platform's textured scroll-view background: a dark grey.
constexpr Color kTexturedBackground = Color::white(0.44);

}  // namespace

// Creation is split from the constructor because the observers below need a weak pointer to the
// reader, which exists once a shared pointer owns it. A reader made directly with the constructor
// has no observers and does not save its state on these notifications.
std::shared_ptr<ReaderViewController> ReaderViewController::initWithReaderDocument(
    std::shared_ptr<PdfDocument> document) {
    if (!document) return nullptr;
    auto reader = std::make_shared<ReaderViewController>(document);
    std::weak_ptr<ReaderViewController> weak = reader;
    // The token's address identifies both observers, and the destructor removes them by it. The
    // callbacks hold the reader weakly, so being registered does not keep it alive.
    reader->observerToken_ = std::make_shared<int>(0);
    for (const char* name : {UIApplication::kWillTerminateNotification, UIApplication::kWillResignActiveNotification}) {
        NotificationCenter::defaultCenter().addObserver(reader->observerToken_, name, [weak](const Notification&) {
            if (auto self = weak.lock()) self->applicationWill();
        });
    }
    document->updateProperties();
    PdfThumbnailCache::sharedInstance()->touchWithGUID(document->guid());
    return reader;
}

ReaderViewController::ReaderViewController(std::shared_ptr<PdfDocument> document) : document_(std::move(document)) {}

ReaderViewController::~ReaderViewController() {
    if (observerToken_) NotificationCenter::defaultCenter().removeObserver(observerToken_.get());
}

void ReaderViewController::viewDidLoad() {
    QUILL_MAIN_THREAD("ReaderViewController");
    auto root = view();
    root->setBackgroundColor(kTexturedBackground);
    buildDocumentsView();

    auto self = std::static_pointer_cast<ReaderViewController>(shared_from_this());
    std::weak_ptr<UIGestureRecognizerDelegate> recognizerDelegate = self;
    auto makeTap = [&](int64_t taps, int64_t touches, void (ReaderViewController::*action)(UIGestureRecognizer&)) {
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->setNumberOfTapsRequired(taps);
        tap->setNumberOfTouchesRequired(touches);
        tap->addTarget(self, action);
        tap->setDelegate(recognizerDelegate);
        return tap;
    };
    auto singleTapOne = makeTap(1, 1, &ReaderViewController::handleSingleTap);
    auto doubleTapOne = makeTap(2, 1, &ReaderViewController::handleDoubleTap);
    auto doubleTapTwo = makeTap(2, 2, &ReaderViewController::handleDoubleTap);
    // The single tap waits until the one-finger double tap has failed; otherwise the first tap of
    // a double tap would already follow a link or turn the page. The two-finger tap differs by its
    // number of touches.
    singleTapOne->requireGestureRecognizerToFail(doubleTapOne);
    root->addGestureRecognizer(singleTapOne);
    root->addGestureRecognizer(doubleTapOne);
    root->addGestureRecognizer(doubleTapTwo);
}

// Makes an empty scroll area and the index bar, for the first load and again after
// unloadDocuments. No page is visible until showDocumentPage fills the window.
void ReaderViewController::buildDocumentsView() {
    auto root = view();
    const Rect b = root->bounds();
    theScrollView_ = std::make_shared<UIScrollView>(b);
    theScrollView_->setPagingEnabled(true);
    theScrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    theScrollView_->setBackgroundColor(Color::clearColor());
    theScrollView_->setUserInteractionEnabled(true);
    // The page frames are set by hand in updateScrollViewContentViews, so automatic resizing must
    // not change them as well.
    theScrollView_->setAutoresizesSubviews(false);
    theScrollView_->setScrollDelegate(std::static_pointer_cast<ReaderViewController>(shared_from_this()));
    // Below anything already over the pages (the thumbnail grid).
    root->insertSubviewAtIndex(theScrollView_, 0);
    // Centred near the bottom: in a 320 by 480 view the bar starts at x = (320 - 96) * 0.5 = 112
    // and y = 480 - 80 = 400, and ends 50 points above the lower edge.
    mainPageIndexbar_ = std::make_shared<CReaderPageIndexbar>(
        Rect((b.width() - kBarWidth) * 0.5, b.height() - kBarBottomOffset, kBarWidth, kBarHeight), document_);
    root->insertSubviewAboveSubview(mainPageIndexbar_, theScrollView_);
    contentViews_.clear();
}

void ReaderViewController::viewDidLayoutSubviews() {
    QUILL_MAIN_THREAD("ReaderViewController");
    // Until showDocument has run there are no pages to fit, and after unloadDocuments there is no
    // scroll area.
    if (!isVisible_ || !theScrollView_) return;
    theScrollView_->setFrame(view()->bounds());
    updateScrollViewContentViews();
    // The pages now fit the current bounds, so the size noted at disappearance is dropped and
    // loadDocumentsView does not fit them again.
    lastAppearSize_ = Size{};
}

void ReaderViewController::updateScrollViewContentSize() {
    if (!theScrollView_) return;
    const int64_t count = document_->pageCount();
    const Size area = theScrollView_->bounds().size;
    // The content is as high as the window of page views, not the whole document: with a page area
    // 480 high, ten pages give 1440 and two pages give 960.
    theScrollView_->setContentSize(Size{area.width, area.height * static_cast<double>(std::min<int64_t>(count, 3))});
}

void ReaderViewController::updateScrollViewContentViews() {
    if (!theScrollView_) return;
    updateScrollViewContentSize();
    const Size area = theScrollView_->bounds().size;
    Rect frame(0, 0, area.width, area.height);
    // The map is ordered by page number, so stacking from the top puts the pages in reading order.
    for (auto& [page, view] : contentViews_) {
        view->setFrame(frame);
        frame = frame.offsetBy(0, area.height);
    }
    auto it = contentViews_.find(document_->pageNumber());
    if (it == contentViews_.end()) return;
    // A new height moves the page tops: when it goes from 480 to 320, the middle page moves from y
    // = 480 to 320, and the old offset would show parts of two pages.
    const Point origin{0, it->second->frame().y()};
    if (theScrollView_->contentOffset() != origin) theScrollView_->setContentOffset(origin);
}

void ReaderViewController::showDocumentPage(int64_t page) {
    QUILL_MAIN_THREAD("ReaderViewController");
    // Asking for the page already shown just keeps the bar up longer; its zoom and position stay.
    // currentPage_ is 0 before the first showing and after an unload, so a real page gets past
    // this test then.
    if (page == currentPage_) {
        restartHide();
        return;
    }
    const int64_t count = document_->pageCount();
    // A page outside the document is ignored, not moved to the nearest one. This also covers a
    // page number taken from a link.
    if (page < 1 || page > count || !theScrollView_) return;

    int64_t first = 1, last = count;
    // With more than three pages the window is page 1 to 3 at the start, the last three at the end
    // and the page with both neighbours between. Of ten pages, page 1 gives 1..3, page 5 gives
    // 4..6 and page 10 gives 8..10.
    if (count > 3) {
        if (page == 1) {
            last = 3;
        } else if (page == count) {
            first = count - 2;
        } else {
            first = page - 1;
            last = page + 1;
        }
    }
    const Size area = theScrollView_->bounds().size;
    // The page shown first, then its neighbours: a new view starts its
    // drawing when it is made, and the document's pages are drawn in turn.
    std::vector<int64_t> order{page};
    for (int64_t number = first; number <= last; ++number) {
        if (number != page) order.push_back(number);
    }
    // Has to run before currentPage_ is set below, because it compares the new page with the one
    // being left to find the direction.
    drawPagesAhead(page, first, last);
    std::set<int64_t> made;
    for (int64_t number : order) {
        // The place depends on the distance from the window's first page: page 5 in the window
        // 4..6 lies one page height down.
        const Rect frame(0, area.height * static_cast<double>(number - first), area.width, area.height);
        auto it = contentViews_.find(number);
        if (it != contentViews_.end()) {
            it->second->setFrame(frame);
            // A view that stays in the window is moved to its new place and reused, but loses its
            // zoom.
            it->second->zoomReset();
        } else {
            auto view = PdfPageContentView::create(frame, document_->fileURL(), number, document_->password());
            theScrollView_->addSubview(view);
            contentViews_[number] = view;
            made.insert(number);
        }
    }
    // erase returns the next entry, so the walk goes on correctly while views that left the window
    // are removed.
    for (auto it = contentViews_.begin(); it != contentViews_.end();) {
        if (it->first < first || it->first > last) {
            it->second->removeFromSuperview();
            it = contentViews_.erase(it);
        } else {
            ++it;
        }
    }

    double y = 0;
    // The offset matches the frame given to the page above. After scrolling from page 5 to 6 in
    // the window 4..6 the offset is two heights; in the new window 5..7 page 6 lies at one height,
    // so frames and offset change together and the page seems to stay in place.
    if (count <= 2) {
        y = page == 2 ? area.height : 0;
    } else {
        y = page == count ? area.height * 2 : page == 1 ? 0 : area.height;
    }
    if (theScrollView_->contentOffset() != Point{0, y}) theScrollView_->setContentOffset(Point{0, y});

    // currentContentView and the page turns read the page from the document, so it has to agree
    // with the window just laid out.
    if (document_->pageNumber() != page) document_->setPageNumber(page);

    // The page shown gets its thumbnail first, then the other new pages from
    // the last down.
    auto thumb = [this](int64_t number) {
        contentViews_[number]->showPageThumb(document_->fileURL(), number, document_->password(), document_->guid());
    };
    // erase returns 1 if the page's view was made in this call, so a reused view does not ask for
    // its thumbnail again. It also takes the page out of the set, so the loop below does not ask
    // for it twice.
    if (made.erase(page)) thumb(page);
    for (auto it = made.rbegin(); it != made.rend(); ++it) thumb(*it);

    mainPageIndexbar_->updatePageIndexbar();
    currentPage_ = page;
    restartHide();
}

void ReaderViewController::drawPagesAhead(int64_t page, int64_t first, int64_t last) {
    auto file = document_->file();
    // Without a drawing process nothing is listed, and the page views are still made.
    if (!file) return;
    // The way the reader is paging: the neighbour that way comes first, and
    // two more pages that way are drawn ahead of the page views.
    const bool forward = page >= currentPage_;
    std::vector<int> pages{static_cast<int>(page)};
    for (int64_t number : forward ? std::vector<int64_t>{page + 1, page - 1} : std::vector<int64_t>{page - 1, page + 1})
        if (number >= first && number <= last) pages.push_back(static_cast<int>(number));
    // Adds what is left of the window, which happens at the document's ends. On page 1 of ten,
    // going forward, the list starts 1, 2, then gets 3 here and 4, 5 below. Going back from page 6
    // to 5 it is 5, 4, 6, 3, 2.
    for (int64_t number = first; number <= last; ++number)
        if (std::find(pages.begin(), pages.end(), number) == pages.end()) pages.push_back(static_cast<int>(number));
    for (int64_t step = 1; step <= kPagesDrawnAhead; ++step) {
        const int64_t number = forward ? last + step : first - step;
        if (number >= 1 && number <= document_->pageCount()) pages.push_back(static_cast<int>(number));
    }
    const Size size = PdfPageContentView::drawingSize(theScrollView_->bounds().size, 1.0);
    file->setPagesAhead(std::move(pages), static_cast<int>(size.width), static_cast<int>(size.height));
    std::weak_ptr<PdfHelperClient> weak = file;
    // The work is queued under the file's URL, not the document's GUID, so closePDF has to cancel
    // both keys. The weak pointer keeps waiting work from holding on to the drawing process.
    PdfThumbnailQueue::sharedInstance()->addWorkForGUID(document_->fileURL(), [weak](const std::function<bool()>&) {
        if (auto drawing = weak.lock()) drawing->drawPagesAhead();
    });
}

void ReaderViewController::showDocument() {
    QUILL_MAIN_THREAD("ReaderViewController");
    // The content needs its height before showDocumentPage moves the offset into it. A size other
    // than zero also tells loadDocuments that the document has been shown.
    updateScrollViewContentSize();
    showDocumentPage(document_->pageNumber());
    document_->setLastOpen(Date::now());
    // From here on layout passes refit the pages, and loadDocumentsView shows the document again
    // after an unload.
    isVisible_ = true;
}

void ReaderViewController::loadDocumentsView() {
    QUILL_MAIN_THREAD("ReaderViewController");
    if (!isViewLoaded()) return;
    if (!theScrollView_) {
        // The reader was unloaded when its view went away and now comes back
        // on screen: the scroll area, the bar and the page window are made
        // again at the document's current page.
        if (!view()->windowPointer()) return;
        buildDocumentsView();
        lastAppearSize_ = Size{};
        // If the document has not been shown yet, the rebuilt area stays empty with a zero content
        // size, and loadDocuments can still show it.
        if (isVisible_) showDocument();
        return;
    }
    const Size now = view()->bounds().size;
    // A zero size means that none was noted. The pages are fitted again when the view changed
    // while away, for example by a rotation from 320 by 480 to 480 by 320.
    if (lastAppearSize_ != Size{} && lastAppearSize_ != now) updateScrollViewContentViews();
    lastAppearSize_ = Size{};
}

void ReaderViewController::loadDocuments() {
    QUILL_MAIN_THREAD("ReaderViewController");
    // The zero content size marks a document not yet shown, so repeated calls do not lay it out
    // again.
    if (!theScrollView_ || theScrollView_->contentSize() != Size{}) return;
    showDocument();
}

void ReaderViewController::disappearDocumentsView() {
    QUILL_MAIN_THREAD("ReaderViewController");
    if (isViewLoaded()) lastAppearSize_ = view()->bounds().size;
}

void ReaderViewController::unloadDocuments() {
    QUILL_MAIN_THREAD("ReaderViewController");
    // The views are taken off the screen too, so that a rebuild on the next
    // appearance starts from a clean view.
    if (mainPageIndexbar_) mainPageIndexbar_->removeFromSuperview();
    if (theScrollView_) theScrollView_->removeFromSuperview();
    mainPageIndexbar_.reset();
    theScrollView_.reset();
    contentViews_.clear();
    lastAppearSize_ = Size{};
    // Without this, showing the same page after a rebuild would return early in showDocumentPage
    // and leave the new scroll area empty. isVisible_ stays as it is, which lets loadDocumentsView
    // show the document again.
    currentPage_ = 0;
}

void ReaderViewController::closePDF() {
    QUILL_MAIN_THREAD("ReaderViewController");
    document_->saveState();
    // Work is queued under two keys: the GUID here, and the file's URL, which drawPagesAhead uses.
    PdfThumbnailQueue::sharedInstance()->cancelOperationsWithGUID(document_->guid());
    PdfThumbnailQueue::sharedInstance()->cancelOperationsWithGUID(document_->fileURL());
    PdfThumbnailCache::sharedInstance()->removeAllObjects();
    // Whatever its process is drawing is of no use now.
    if (auto file = document_->file()) file->stop();
}

void ReaderViewController::applicationWill() { document_->saveState(); }

void ReaderViewController::restartHide() {
    if (mainPageIndexbar_) mainPageIndexbar_->hiddenAfter(kHideDelay);
}

void ReaderViewController::showBarAndRestartHide() {
    if (!mainPageIndexbar_) return;
    mainPageIndexbar_->showPageIndexbar();
    mainPageIndexbar_->hiddenAfter(kHideDelay);
}

void ReaderViewController::incrementPageNumber() {
    QUILL_MAIN_THREAD("ReaderViewController");
    // A tag other than 0 means that a page turn is still moving. Further turns are ignored until
    // it ends; a second one would start from an offset halfway between pages.
    if (!theScrollView_ || theScrollView_->tag() != 0) return;
    const int64_t count = document_->pageCount(), page = document_->pageNumber();
    if (count <= 1 || page >= count) return;
    Point offset = theScrollView_->contentOffset();
    offset.y += theScrollView_->bounds().height();
    // The target is stored before the animation starts, since its end reads it from here. From
    // page 5 the tag becomes 6 and the offset goes from one page height to two, where page 6
    // already has its view.
    theScrollView_->setTag(page + 1);
    theScrollView_->setContentOffsetAnimated(offset, true);
}

void ReaderViewController::decrementPageNumber() {
    QUILL_MAIN_THREAD("ReaderViewController");
    if (!theScrollView_ || theScrollView_->tag() != 0) return;
    const int64_t count = document_->pageCount(), page = document_->pageNumber();
    // Stopping at page 1 also keeps the stored target at 1 or more, so it cannot be mistaken for
    // the 0 that means no turn.
    if (count <= 1 || page <= 1) return;
    Point offset = theScrollView_->contentOffset();
    offset.y -= theScrollView_->bounds().height();
    theScrollView_->setTag(page - 1);
    theScrollView_->setContentOffsetAnimated(offset, true);
}

void ReaderViewController::scrollViewDidEndScrollingAnimation(UIScrollView& scrollView) {
    QUILL_MAIN_THREAD("ReaderViewController");
    // Keeps the reader alive until the method returns, even if something called from here drops
    // the owner's last pointer to it.
    auto keep = shared_from_this();
    const int64_t page = scrollView.tag();
    // An animation not started by a page turn leaves the tag at 0, which is no page, so the window
    // does not move.
    showDocumentPage(page);
    restartHide();
    // Cleared after the window has been laid out, so that the next turn starts from the new
    // offset.
    scrollView.setTag(0);
}

void ReaderViewController::scrollViewDidEndDecelerating(UIScrollView& scrollView) {
    QUILL_MAIN_THREAD("ReaderViewController");
    auto keep = shared_from_this();
    const double y = scrollView.contentOffset().y;
    int64_t page = 0;
    for (const auto& [number, view] : contentViews_) {
        // The comparison is exact, since a paging scroll view comes to rest where a page starts.
        // If no page starts at the offset, page stays 0 and the window is left alone.
        if (view->frame().y() == y) {
            page = number;
            break;
        }
    }
    restartHide();
    if (page != 0) showDocumentPage(page);
}

std::shared_ptr<PdfPageContentView> ReaderViewController::currentContentView() const {
    // There is no view before the first showing or after an unload, so callers have to expect
    // null.
    auto it = contentViews_.find(document_->pageNumber());
    return it == contentViews_.end() ? nullptr : it->second;
}

void ReaderViewController::openLink(const std::string& url) {
    std::string target = url;
    if (TextUtils::urlScheme(target).empty() && target.rfind("www", 0) == 0) target = "http://" + target;
    // A link to a file or of another kind leads nowhere from a document.
    if (!UIApplication::isWebOrMailLink(target)) {
        UILog::warn("a PDF link that is not a web or mail address was not opened");
        return;
    }
    UIApplication::sharedApplication().openURL(target);
}

void ReaderViewController::turnPageInStrip(Point point) {
    const Rect b = view()->bounds();
    // In a view 320 wide the right strip starts at x = 272 and the left one ends before 48. A
    // point between them does nothing, which happens for double taps near the top or bottom edge.
    if (point.x >= b.maxX() - kTapAreaSize) {
        incrementPageNumber();
    } else if (point.x < b.minX() + kTapAreaSize) {
        decrementPageNumber();
    }
}

void ReaderViewController::handleSingleTap(UIGestureRecognizer& recognizer) {
    QUILL_MAIN_THREAD("ReaderViewController");
    if (recognizer.state() != UIGestureRecognizerState::Ended) return;
    // The delegate is told first and may let go of the reader, so this pointer keeps it alive for
    // the rest of the method.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->ReaderViewSingleTapped(*this);
    showBarAndRestartHide();
    auto root = view();
    const Rect b = root->bounds();
    const Point point = recognizer.locationInView(root.get());
    // The inner area spans the full height, so a single tap near the top or bottom can still
    // follow a link. handleDoubleTap leaves out those bands too.
    const Rect inner(b.x() + kTapAreaSize, b.y(), b.width() - 2 * kTapAreaSize, b.height());
    if (inner.containsPoint(point)) {
        auto target = currentContentView();
        if (!target) return;
        // The page view expects the point in its own coordinates, so the tap is located again
        // instead of reusing the point from the root view.
        const auto answer = target->processSingleTap(recognizer.locationInView(target.get()));
        if (answer.kind == PdfPageContentView::TapAnswer::Kind::URL) {
            openLink(answer.url);
        } else if (answer.kind == PdfPageContentView::TapAnswer::Kind::Page) {
            showDocumentPage(answer.page);
        }
        return;
    }
    turnPageInStrip(point);
}

void ReaderViewController::handleDoubleTap(UIGestureRecognizer& recognizer) {
    QUILL_MAIN_THREAD("ReaderViewController");
    if (recognizer.state() != UIGestureRecognizerState::Ended) return;
    auto keep = shared_from_this();
    if (auto d = delegate()) d->ReaderViewDoubleTapped(*this);
    showBarAndRestartHide();
    auto root = view();
    const Rect b = root->bounds();
    const Point point = recognizer.locationInView(root.get());
    const Rect inner(b.x() + kTapAreaSize, b.y() + kTapAreaSize, b.width() - 2 * kTapAreaSize,
                     b.height() - 2 * kTapAreaSize);
    if (inner.containsPoint(point)) {
        auto target = currentContentView();
        if (!target) return;
        const auto* tap = dynamic_cast<UITapGestureRecognizer*>(&recognizer);
        // Both double-tap recognisers come here and are told apart by the touches they require:
        // two fingers zoom out, one finger zooms in.
        if (tap && tap->numberOfTouchesRequired() == 2) {
            target->zoomDecrement();
        } else {
            target->zoomIncrement();
        }
        return;
    }
    turnPageInStrip(point);
}

bool ReaderViewController::gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, UIView& touched) {
    QUILL_MAIN_THREAD("ReaderViewController");
    // Touches on views that are not scroll views are refused, so tapping a control over the pages
    // does not also turn them. An accepted touch brings the bar back at once, before any tap is
    // recognised.
    if (!dynamic_cast<UIScrollView*>(&touched)) return false;
    showBarAndRestartHide();
    return true;
}

void ReaderViewController::lookupThumbsView() {
    QUILL_MAIN_THREAD("ReaderViewController");
    if (showingThumbs_) return;
    auto grid = std::make_shared<PdfThumbnailGridController>(document_);
    grid->setDelegate(std::static_pointer_cast<ReaderViewController>(shared_from_this()));
    auto root = view();
    grid->view()->setFrame(root->bounds());
    root->addSubview(grid->view());
    // The member keeps the grid's controller alive after this method returns; adding its view to
    // the root is not enough for that.
    thumbsViewController_ = grid;
    showingThumbs_ = true;
}

void ReaderViewController::closeThumbsView() {
    QUILL_MAIN_THREAD("ReaderViewController");
    if (!showingThumbs_) return;
    if (thumbsViewController_) thumbsViewController_->view()->removeFromSuperview();
    thumbsViewController_.reset();
    showingThumbs_ = false;
}

void ReaderViewController::thumbsViewControllerGotoPage(PdfThumbnailGridController&, int64_t page) {
    QUILL_MAIN_THREAD("ReaderViewController");
    // The pages change underneath while the grid stays up, until it asks to be dismissed or the
    // owner closes it.
    showDocumentPage(page);
}

void ReaderViewController::dismissThumbsViewController(PdfThumbnailGridController&) { closeThumbsView(); }
