/*
 * Covers a page with a dimming view and its spinner; showOver only requests a layout pass, and the
 * spinner gets its centre from layoutIn, which has to run afterwards.
 */
#include "media/PreviewLoadingCover.h"
#include "platform/services/MainThread.h"

using namespace platform;

void PreviewLoadingCover::showOver(UIView& page) {
    QUILL_MAIN_THREAD("PreviewLoadingCover");
    // Overwriting view_ while a cover is up would lose the pointer needed to take the old one off
    // its page.
    remove();
    view_ = std::make_shared<UIView>(page.bounds());
    view_->setBackgroundColor(Color::rgba(0, 0, 0, 0.7));
    indicator_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    indicator_->startAnimating();
    view_->addSubview(indicator_);
    page.addSubview(view_);
    page.setNeedsLayout();
}

void PreviewLoadingCover::remove() {
    QUILL_MAIN_THREAD("PreviewLoadingCover");
    if (view_) view_->removeFromSuperview();
    view_.reset();
    indicator_.reset();
}

void PreviewLoadingCover::layoutIn(const Rect& bounds) {
    QUILL_MAIN_THREAD("PreviewLoadingCover");
    // indicator_ is set and reset together with view_, so this check covers both.
    if (!view_) return;
    view_->setFrame(bounds);
    const Size cover = view_->bounds().size;
    indicator_->setCenter(Point{cover.width / 2.0, cover.height / 2.0});
}
