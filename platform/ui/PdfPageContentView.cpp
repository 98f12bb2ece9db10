/*
 * Shows a PDF page by drawing it on a work queue and laying the result out in a zoomable scroll
 * view. A change of size or zoom first rescales the picture already there, then queues a sharper
 * drawing whose result comes back to the main thread. Two counters link these steps:
 * renderGeneration_ numbers the requests and appliedGeneration_ records the last result taken in,
 * so late results can be dropped and a pending drawing recognised. Taps and layout both rest on
 * pageFrame(), which fits the page into the view at zoom 1.
 */
#include "platform/ui/PdfPageContentView.h"

#include <algorithm>
#include <cmath>

#include "platform/imaging/UIImage.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/PdfThumbnailCache.h"
#include "platform/ui/PdfThumbnailQueue.h"
#include "platform/ui/ScreenDescription.h"
#include "platform/ui/UIImageView.h"

namespace platform {

// Carries one result from the queue to the main thread, together with the number of the request it
// answers.
struct PdfPageContentView::Drawing {
    PdfHelperClient::Page page;
    uint64_t generation = 0;
};

std::shared_ptr<PdfPageContentView> PdfPageContentView::create(const Rect& frame, const std::string& fileURL,
                                                               int64_t page,
                                                               const std::optional<std::string>& password) {
    auto view = std::make_shared<PdfPageContentView>(frame, fileURL, page, password);
    // render() takes a weak pointer to this view, which exists only once make_shared has finished;
    // called from the constructor it would get an empty one and the work would be given up.
    view->render();
    return view;
}

PdfPageContentView::PdfPageContentView(const Rect& frame, std::string fileURL, int64_t page,
                                       std::optional<std::string> password)
    : UIScrollView(frame), fileURL_(std::move(fileURL)), password_(std::move(password)) {
    setTag(page);
    setMinimumZoomScale(1.0);
    setMaximumZoomScale(kMaximumZoom);
    setContentSize(frame.size);
    setBackgroundColor(Color::clearColor());
    imageView_ = std::make_shared<UIImageView>(Rect(Point{}, frame.size));
    addSubview(imageView_);
}

void PdfPageContentView::setFrame(const Rect& frame) {
    const Size old = this->frame().size;
    UIScrollView::setFrame(frame);
    // A mere move needs no new pixels. A new size changes the content size, the picture's frame
    // and the pixels wanted, so the zoom layout is redone before drawing again.
    if (old == frame.size) return;
    applyZoom(zoomScale());
    render();
}

// The smaller of the two ratios makes the whole page fit. A 600 x 800 page in a 300 x 300 area
// gets min(0.5, 0.375) = 0.375, so it is 225 x 300 and starts at x = 37.5. Until a page size is
// known the whole area is used, which also avoids dividing by zero.
Rect PdfPageContentView::pageFrame() const {
    const Size area = frame().size;
    if (!(pageSize_.width > 0.0) || !(pageSize_.height > 0.0)) return Rect(Point{}, area);
    const double scale = std::min(area.width / pageSize_.width, area.height / pageSize_.height);
    const double w = pageSize_.width * scale, h = pageSize_.height * scale;
    return Rect((area.width - w) / 2, (area.height - h) / 2, w, h);
}

// Each side is limited on its own and rounded to whole pixels. An area of 320 x 480 at zoom 2 asks
// for 640 x 960, as long as neither side passes the limit.
Size PdfPageContentView::drawingSize(Size area, double zoom) {
    return Size{std::round(std::min<double>(area.width * zoom, PdfHelperClient::kMaxRenderSide)),
                std::round(std::min<double>(area.height * zoom, PdfHelperClient::kMaxRenderSide))};
}

void PdfPageContentView::render() {
    const Size size = drawingSize(frame().size, zoomScale());
    const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
    // An empty area leaves before the counter is raised, so a drawing already under way still
    // counts as the current one.
    if (width <= 0 || height <= 0) return;
    // Raising the number makes earlier requests stale. If zooming twice issues requests 2 and 3,
    // the result of 2 is dropped on arrival even if it comes last.
    const uint64_t generation = ++renderGeneration_;
    std::weak_ptr<UIView> weak = weak_from_this();
    // Page drawings are queued under the file's URL, while thumbnails go under the document's
    // guid. The work copies what it needs and holds the view only weakly, so waiting in the queue
    // does not keep a closed page alive.
    PdfThumbnailQueue::sharedInstance()->addWorkForGUID(
        fileURL_, [weak, path = fileURL_, password = password_, page = tag(), width, height,
                   generation](const std::function<bool()>& cancelled) {
            if (weak.expired()) return;
            auto drawing = std::make_shared<Drawing>();
            drawing->generation = generation;
            if (auto file = PdfHelperClient::shared(path, password))
                drawing->page = file->drawPage(static_cast<int>(page), width, height, true);
            // Without a file the empty Drawing is still posted, so that apply() can mark the
            // request as answered.
            if (cancelled()) return;
            RunLoop::main().post([weak, drawing, generation] {
                // The view is locked and its number compared on the main thread, since either may
                // have changed while the result was waiting.
                auto self = std::static_pointer_cast<PdfPageContentView>(weak.lock());
                if (!self || generation != self->renderGeneration_) return;
                self->apply(*drawing);
            });
        });
}

void PdfPageContentView::apply(const Drawing& drawing) {
    appliedGeneration_ = drawing.generation;
    text_ = drawing.page.text;
    links_ = drawing.page.links;
    pageSize_ = drawing.page.size;
    // A result without a bitmap leaves the previous page picture in place; with no page picture at
    // all, the thumbnail is shown.
    if (drawing.page.bitmap) pageImage_ = UIImage::imageWithCGImage(drawing.page.bitmap);
    imageView_->setImage(pageImage_ ? pageImage_ : thumbImage_);
    const Rect page = pageFrame();
    const double zoom = zoomScale();
    // pageSize_ has just been replaced, so the picture's frame must be worked out again even if
    // the zoom is unchanged.
    imageView_->setFrame(Rect(page.x() * zoom, page.y() * zoom, page.width() * zoom, page.height() * zoom));
}

void PdfPageContentView::showPageThumb(const std::string& fileURL, int64_t page,
                                       const std::optional<std::string>& password, const std::string& guid) {
    if (pageImage_) return;
    auto cache = PdfThumbnailCache::sharedInstance();
    // Must be built from the same guid, page and side as the key in drawThumbnail, or stored
    // thumbnails would not be found.
    const std::string key = PdfThumbnailCache::thumbKey(guid, page, kThumbSide, kThumbSide);
    if (auto image = cache->objectForKey(key)) {
        thumbImage_ = image;
        imageView_->setImage(thumbImage_);
        return;
    }
    // The page's drawing is under way: it comes before a thumbnail would.
    if (renderGeneration_ != appliedGeneration_ && fileURL == fileURL_ && page == tag()) return;
    std::weak_ptr<UIView> weak = weak_from_this();
    drawThumbnail(fileURL, page, password, guid, [weak](const std::shared_ptr<UIImage>& image) {
        auto self = std::static_pointer_cast<PdfPageContentView>(weak.lock());
        if (!self) return;
        self->thumbImage_ = image;
        // The page itself may have been drawn while the thumbnail was in the queue; the thumbnail
        // is then remembered but does not replace it.
        if (!self->pageImage_) self->imageView_->setImage(image);
    });
}

void PdfPageContentView::drawThumbnail(const std::string& fileURL, int64_t page,
                                       const std::optional<std::string>& password, const std::string& guid,
                                       std::function<void(const std::shared_ptr<UIImage>&)> done) {
    const std::string key = PdfThumbnailCache::thumbKey(guid, page, kThumbSide, kThumbSide);
    PdfThumbnailQueue::sharedInstance()->addWorkForGUID(
        guid, [fileURL, page, password, key, done = std::move(done)](const std::function<bool()>& cancelled) {
            if (cancelled()) return;
            auto file = PdfHelperClient::shared(fileURL, password);
            auto bitmap =
                file ? file->drawPage(static_cast<int>(page), kThumbSide, kThumbSide, false).bitmap : nullptr;
            // Cancellation is asked about again after the slow drawing, so cancelled work neither
            // fills the cache nor calls back.
            if (!bitmap || cancelled()) return;
            auto image = UIImage::imageWithCGImage(bitmap);
            // Stored before the callback is posted, so a lookup made from `done` can already find
            // it.
            PdfThumbnailCache::sharedInstance()->setObjectForKey(image, key);
            RunLoop::main().post([done, image] { done(image); });
        });
}

void PdfPageContentView::applyZoom(double scale) {
    setZoomScale(scale);
    // The zoom is read back from the scroll view, so the layout below follows the value it
    // actually holds and not the one asked for.
    const double zoom = zoomScale();
    const Size area = frame().size;
    setContentSize(Size{area.width * zoom, area.height * zoom});
    // Centres the content and gives up the earlier scroll position: an area 300 wide at zoom 2 has
    // content 600 wide and an offset of (600 - 300) / 2 = 150.
    setContentOffset(Point{(area.width * zoom - area.width) / 2, (area.height * zoom - area.height) / 2});
    const Rect page = pageFrame();
    imageView_->setFrame(Rect(page.x() * zoom, page.y() * zoom, page.width() * zoom, page.height() * zoom));
}

void PdfPageContentView::zoomReset() {
    if (zoomScale() == minimumZoomScale()) return;
    applyZoom(minimumZoomScale());
    render();
}

void PdfPageContentView::zoomIncrement() {
    // At the limit nothing changes, so no drawing is queued. From 1 the steps are 2 and then 4,
    // which is the maximum.
    if (zoomScale() >= maximumZoomScale()) return;
    applyZoom(zoomScale() * kZoomStep);
    render();
}

void PdfPageContentView::zoomDecrement() {
    if (zoomScale() <= minimumZoomScale()) return;
    applyZoom(zoomScale() / kZoomStep);
    render();
}

// Undoes the layout of the picture: divide by the zoom, take off the page's margin, divide by the
// fitting scale. For a 600 x 800 page in a 300 x 300 area at zoom 2, the point (150, 300) becomes
// (75, 150), then (37.5, 150), then (100, 400) on the page. Before a page size or links have
// arrived the answer is None.
PdfPageContentView::TapAnswer PdfPageContentView::processSingleTap(Point pointInView) const {
    TapAnswer answer;
    if (!(pageSize_.width > 0.0) || links_.empty()) return answer;
    const Rect page = pageFrame();
    const double zoom = zoomScale();
    const double scale = page.width() / pageSize_.width;
    // The point in the page's own points (top-left origin).
    const Point inPage{(pointInView.x / zoom - page.x()) / scale, (pointInView.y / zoom - page.y()) / scale};
    for (const auto& link : links_) {
        const Rect& a = link.area;
        // Edges count as inside, and where areas overlap the first link in the list wins.
        if (inPage.x < a.minX() || inPage.x > a.maxX() || inPage.y < a.minY() || inPage.y > a.maxY()) continue;
        if (link.kind == PdfHelperClient::Link::Kind::Uri) {
            answer.kind = TapAnswer::Kind::URL;
            answer.url = link.uri;
        } else {
            answer.kind = TapAnswer::Kind::Page;
            answer.page = link.page;
        }
        return answer;
    }
    return answer;
}

void PdfPageContentView::describeSelf(ScreenDescription& description) const {
    // Inside a scroll area only the page in its shown part is on screen.
    if (const auto* area = dynamic_cast<const UIScrollView*>(superviewPointer())) {
        // Measures the overlap of this frame with the scroll area's visible bounds; pages that
        // only touch its edge have an overlap of 0 and are left out.
        const Rect shown = area->bounds(), f = frame();
        const double w = std::min(shown.maxX(), f.maxX()) - std::max(shown.minX(), f.minX());
        const double h = std::min(shown.maxY(), f.maxY()) - std::max(shown.minY(), f.minY());
        if (w <= 0.0 || h <= 0.0) return;
    }
    ScreenElement title = screenElement(ScreenElementKind::Label, "page " + std::to_string(tag()));
    // Tapping "page N" taps the page.
    description.add(std::move(title));
    // Blank lines are skipped without counting towards the limit, so "\n  Title \nBody" gives
    // "Title" and "Body".
    size_t shown = 0, start = 0;
    while (shown < kDescribedLines && start < text_.size()) {
        size_t end = text_.find('\n', start);
        if (end == std::string::npos) end = text_.size();
        std::string line = text_.substr(start, end - start);
        start = end + 1;
        const size_t a = line.find_first_not_of(" \t\r\f");
        if (a == std::string::npos) continue;
        // The line has a non-blank character at this point, so the search from its end must find
        // one too.
        line = line.substr(a, line.find_last_not_of(" \t\r\f") - a + 1);
        ScreenElement e;
        e.kind = ScreenElementKind::Label;
        e.text = line;
        description.add(std::move(e));
        ++shown;
    }
}

}  // namespace platform
