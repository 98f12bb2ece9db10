/*
 * Shows one picture that is redrawn off the main thread and can be zoomed. Setting a path raises
 * the cover, cancels the earlier redraw and starts a worker, whose result comes back through
 * didRender, where it is checked against the current worker before it is shown. Showing, zooming
 * and resizing all end in the same centring step, which derives the content size from the view's
 * bounds and the image view's frame.
 */
#include "media/LargeImageView.h"

#include <algorithm>

#include "core/UIImageExtension.h"
#include "media/PreviewWorker.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/MainThread.h"

using namespace platform;

namespace {
constexpr double kMinimumZoom = 1.0;
constexpr double kMaximumZoom = 4.0;
constexpr double kResizeDuration = 0.2;

// The size of a picture fitted into a box, keeping its aspect ratio.
Size fitted(Size picture, Size box) {
    // A picture without a usable size takes the whole box, which also avoids dividing by zero.
    // Otherwise the smaller ratio wins: 4000 by 3000 in 320 by 480 gives min(0.08, 0.16), so 320
    // by 240.
    if (picture.width <= 0 || picture.height <= 0) return box;
    const double scale = std::min(box.width / picture.width, box.height / picture.height);
    return Size{picture.width * scale, picture.height * scale};
}
}  // namespace

LargeImageView::Renderer LargeImageView::defaultRenderer() {
    return [](const std::string& path, Size* box) {
        return UIImageExtension::imageWithPathInRectSizeErrMsg(path, Rect{}, box, nullptr);
    };
}

std::shared_ptr<LargeImageView> LargeImageView::initWithFrame(const Rect& frame, Renderer renderer) {
    auto view = std::make_shared<LargeImageView>(frame);
    view->renderer_ = renderer ? std::move(renderer) : defaultRenderer();
    view->setBackgroundColor(Color::clearColor());
    view->setMinimumZoomScale(kMinimumZoom);
    view->setMaximumZoomScale(kMaximumZoom);
    // The view is its own delegate, held weakly so that it does not keep itself alive. This needs
    // an existing shared_ptr, so the setup is done here and not in the constructor.
    view->setScrollDelegate(std::weak_ptr<UIScrollViewDelegate>(view));
    view->imageView_ = std::make_shared<UIImageView>(view->bounds());
    view->addSubview(view->imageView_);
    return view;
}

LargeImageView::~LargeImageView() { PreviewWorker::cancel(workThread_); }

void LargeImageView::setImgPath(const std::string& path) {
    QUILL_MAIN_THREAD("LargeImageView");
    imgPath_ = path;
    cover_.showOver(*this);
    PreviewWorker::cancel(workThread_);
    std::weak_ptr<LargeImageView> weak = std::static_pointer_cast<LargeImageView>(shared_from_this());
    Renderer renderer = renderer_;
    const Size box = imageView_ ? imageView_->bounds().size : bounds().size;
    workThread_ = PreviewWorker::start<Rendered>(
        "large image",
        [renderer, path, box] {
            // The size starts as the box, so it stays usable if the renderer writes nothing back.
            // The worker uses only copies and never touches the view.
            Rendered rendered{nullptr, box};
            rendered.img = renderer(path, &rendered.size);
            return rendered;
        },
        [weak](const Rendered& rendered, const std::shared_ptr<WorkerThread>& from) {
            if (auto view = weak.lock()) view->didRender(rendered, from);
        });
    // No worker means no didRender call, so the cover has to be taken down here.
    if (!workThread_) cover_.remove();
}

void LargeImageView::didRender(const Rendered& rendered, const std::shared_ptr<WorkerThread>& from) {
    // Only the current redraw reports; one cancelled after it posted is dropped.
    if (from != workThread_ || from->isCancelled()) return;
    imageView_->setImage(rendered.img);
    imageView_->setFrame(Rect(Point{0, 0}, rendered.size));
    setContentSize(rendered.size);
    centreImage();
    cover_.remove();
}

void LargeImageView::centreImage() {
    if (!imageView_) return;
    const Size view = bounds().size;
    const Size picture = imageView_->frame().size;
    // A 320 by 240 picture in a 320 by 480 view gives content 320 by 480 and centre (160, 240).
    // Zoomed to 640 by 480, the content grows to 640 by 480 and the centre moves to (320, 240).
    const Size content{std::max(view.width, picture.width), std::max(view.height, picture.height)};
    setContentSize(content);
    imageView_->setCenter(Point{content.width / 2.0, content.height / 2.0});
}

void LargeImageView::setFrame(const Rect& frame) {
    QUILL_MAIN_THREAD("LargeImageView");
    const bool resizing = !(frame.size == this->frame().size) && imageView_ && imageView_->image();
    // With an unchanged size or no picture there is nothing to refit, so the frame is set at once
    // without animation.
    if (!resizing) {
        UIScrollView::setFrame(frame);
        return;
    }
    std::weak_ptr<LargeImageView> weak = std::static_pointer_cast<LargeImageView>(shared_from_this());
    UIView::animateWithDuration(kResizeDuration, [weak, frame] {
        auto view = weak.lock();
        if (!view) return;
        view->setZoomScale(1.0);
        // The qualified call reaches the base class directly; a plain setFrame would enter this
        // override again.
        view->UIScrollView::setFrame(frame);
        const Size size = fitted(view->imageView_->image()->size(), frame.size);
        view->imageView_->setFrame(Rect(Point{0, 0}, size));
        view->centreImage();
    });
}

void LargeImageView::layoutSubviews() { cover_.layoutIn(bounds()); }

void LargeImageView::scrollViewDidZoom(UIScrollView&) { centreImage(); }
