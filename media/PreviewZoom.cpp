/*
 * Computes zoom limits and scroll offsets for a page, keeping no state between calls. Across a
 * size change, remember runs before the new size is set, then setLimits, then
 * restoreCenterPointScale, which clamps to the limits in force.
 */
#include "media/PreviewZoom.h"

#include <algorithm>
#include <cfloat>

#include "platform/services/Device.h"
#include "platform/ui/UIScrollView.h"

using namespace platform;

double PreviewZoom::maximumZoomForScreen() {
    const double scale = Device::currentDevice().screenScale().value_or(1.0);
    // A scale of 2 gives 2.5; a missing or non-positive one counts as 1 and gives 5.
    return 5.0 / (scale > 0.0 ? scale : 1.0);
}

void PreviewZoom::setLimits(UIScrollView& page, Size picture) {
    const Size area = page.bounds().size;
    if (area.width <= 0 || area.height <= 0 || picture.width <= 0 || picture.height <= 0) {
        page.setMaximumZoomScale(1.0);
        page.setMinimumZoomScale(1.0);
        return;
    }
    const double maxScale = maximumZoomForScreen();
    const double fit = std::min(area.width / picture.width, area.height / picture.height);
    page.setMaximumZoomScale(maxScale);
    // A 50x50 picture on a 400x800 page fits at 8, which is cut to the maximum; std::clamp in
    // restoreCenterPointScale needs minimum <= maximum.
    page.setMinimumZoomScale(std::min(fit, maxScale));
}

PreviewZoom::Remembered PreviewZoom::remember(const UIScrollView& page, const UIView& picture) {
    Remembered r;
    const Rect b = page.bounds();
    const double zoom = page.zoomScale();
    const Point origin = picture.frame().origin;
    // With bounds from x 100, width 400, picture origin 0 and zoom 2, this is (300 - 0) / 2 = 150.
    if (zoom > 0.0) r.center = Point{(b.midX() - origin.x) / zoom, (b.midY() - origin.y) / zoom};
    // On restoring, 0 is clamped up to the minimum of that moment, so a fitted picture fits the
    // new size too.
    r.scale = zoom <= page.minimumZoomScale() + FLT_EPSILON ? 0.0 : zoom;
    return r;
}

void PreviewZoom::restoreCenterPointScale(UIScrollView& page, UIView& picture, const Remembered& remembered) {
    page.setZoomScale(std::clamp(remembered.scale, page.minimumZoomScale(), page.maximumZoomScale()));
    // Must precede reading the origin below, as the offset includes the margin set here.
    centre(page, picture);
    const Size area = page.bounds().size;
    const Point origin = picture.frame().origin;
    Point offset{remembered.center.x * page.zoomScale() + origin.x - area.width / 2.0,
                 remembered.center.y * page.zoomScale() + origin.y - area.height / 2.0};
    const Size content = page.contentSize();
    // Content narrower than the page makes the inner value negative; the outer max turns it into
    // 0.
    offset.x = std::max(0.0, std::min(content.width - area.width, offset.x));
    offset.y = std::max(0.0, std::min(content.height - area.height, offset.y));
    page.setContentOffset(offset);
}

void PreviewZoom::centre(const UIScrollView& page, UIView& picture) {
    const Size area = page.bounds().size;
    Rect f = picture.frame();
    f.origin.x = f.size.width < area.width ? (area.width - f.size.width) / 2.0 : 0.0;
    f.origin.y = f.size.height < area.height ? (area.height - f.size.height) / 2.0 : 0.0;
    picture.setFrame(f);
}

bool PreviewZoom::isShownPage(const UIView& page) {
    auto area = page.superview();
    return !area || area->bounds().containsPoint(page.center());
}
