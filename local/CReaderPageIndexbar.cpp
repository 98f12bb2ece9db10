/*
 * Shows the page position in a label on a translucent bar that takes no touches, and fades the bar
 * in and out. hiddenAfter() starts a one-shot timer whose firing begins the fade-out, and showing
 * the bar cancels that timer. Fades in both directions advance one counter, by which a fade-out's
 * completion can tell that a later fade has begun. Timer and animation blocks hold the bar weakly,
 * so a pending one does not keep it alive.
 */
#include "local/CReaderPageIndexbar.h"

#include "platform/imaging/PdfDocument.h"
#include "platform/services/Bundle.h"
#include "platform/services/MainThread.h"
#include "platform/services/Timer.h"
#include "platform/ui/UILabel.h"

using namespace platform;

CReaderPageIndexbar::CReaderPageIndexbar(const Rect& frame, std::shared_ptr<PdfDocument> document)
    : UIView(frame), document_(std::move(document)) {
    setAutoresizesSubviews(false);
    setUserInteractionEnabled(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                        UIViewAutoresizingFlexibleTopMargin);
    setBackgroundColor(Color{0, 0, 0, 0.4});
    const Rect b = bounds();
    // Inset by 4 at each side and 2 at top and bottom: a bar of 100 by 30 gets a label of 92 by
    // 26.
    pageNumberLabel_ = std::make_shared<UILabel>(Rect(b.x() + 4, b.y() + 2, b.width() - 8, b.height() - 4));
    pageNumberLabel_->setAutoresizingMask(UIViewAutoresizingNone);
    pageNumberLabel_->setTextAlignment(NSTextAlignment::Center);
    pageNumberLabel_->setBackgroundColor(Color::clearColor());
    pageNumberLabel_->setTextColor(Color::whiteColor());
    pageNumberLabel_->setFont(Font::systemFontOfSize(16));
    addSubview(pageNumberLabel_);
    updatePageIndexbar();
}

CReaderPageIndexbar::~CReaderPageIndexbar() { cancelHide(); }

void CReaderPageIndexbar::updatePageIndexbar() {
    QUILL_MAIN_THREAD("CReaderPageIndexbar");
    if (document_) updatePageNumberText(document_->pageNumber());
}

void CReaderPageIndexbar::updatePageNumberText(int64_t page) {
    QUILL_MAIN_THREAD("CReaderPageIndexbar");
    // The label's tag holds the page written last, so a repeated page skips the table lookup and
    // the formatting.
    if (page == pageNumberLabel_->tag()) return;
    const int64_t count = document_ ? document_->pageCount() : 0;
    // The page and the count are 64-bit; the table's "%d" takes them whole.
    const std::string format = Bundle::mainBundle().localizedString("%d of %d", "Localizable");
    pageNumberLabel_->setText(Bundle::format(format, page, count));
    pageNumberLabel_->setTag(page);
}

void CReaderPageIndexbar::cancelHide() {
    if (hiddenTimer_) hiddenTimer_->invalidate();
    hiddenTimer_.reset();
}

bool CReaderPageIndexbar::hasPendingHide() const { return hiddenTimer_ && hiddenTimer_->isValid(); }

void CReaderPageIndexbar::showPageIndexbar() {
    QUILL_MAIN_THREAD("CReaderPageIndexbar");
    // Done before the early return, so that a bar already fully visible loses its pending hide
    // too.
    cancelHide();
    // Hidden, or fading out (its alpha already 0 and the hide still to come):
    // a new fade-in wins over the pending hide.
    if (!isHidden() && alpha() >= 1.0) return;
    // Outdates a fade-out still running: if that one took number 4, the counter is now 5 and its
    // completion leaves the bar visible.
    ++fade_;
    updatePageIndexbar();
    std::weak_ptr<UIView> weak = weak_from_this();
    UIView::animateWithDuration(kFadeDuration, [weak] {
        if (auto self = weak.lock()) {
            self->setHidden(false);
            self->setAlpha(1.0);
        }
    });
}

void CReaderPageIndexbar::hidePageIndexbar() {
    QUILL_MAIN_THREAD("CReaderPageIndexbar");
    // An alpha below 1 counts as already fading out, so a repeated call starts no second fade.
    if (isHidden() || alpha() < 1.0) return;
    const uint64_t fade = ++fade_;
    std::weak_ptr<UIView> weak = weak_from_this();
    UIView::animateWithDuration(
        kFadeDuration,
        [weak] {
            if (auto self = weak.lock()) self->setAlpha(0.0);
        },
        [weak, fade](bool) {
            auto self = std::static_pointer_cast<CReaderPageIndexbar>(weak.lock());
            if (self && self->fade_ == fade) self->setHidden(true);
        });
}

void CReaderPageIndexbar::hiddenAfter(double seconds) {
    QUILL_MAIN_THREAD("CReaderPageIndexbar");
    cancelHide();
    std::weak_ptr<UIView> weak = weak_from_this();
    hiddenTimer_ = Timer::scheduledTimer(seconds, false, [weak](Timer&) {
        if (auto self = std::static_pointer_cast<CReaderPageIndexbar>(weak.lock())) {
            // Cleared first, so that hasPendingHide() is already false while the bar fades out.
            self->hiddenTimer_.reset();
            self->hidePageIndexbar();
        }
    });
}
