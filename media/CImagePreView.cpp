/*
 * Shows one picture file as a zoomable page. displayImage() covers the page and starts a decode on
 * a worker; didSetupImage() receives the picture, puts it in place, fits the zoom and lifts the
 * cover. workThread_ identifies the load whose result is still wanted, and a new load or removal
 * from the superview cancels it. A change of size passes through prepareToResize() and
 * recoverFromResizing().
 */
#include "media/CImagePreView.h"

#include <algorithm>

#include "core/TARNImage.h"
#include "media/PreviewWorker.h"
#include "media/PreviewZoom.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/MainThread.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/ScreenDescription.h"

using namespace platform;

CImagePreView::Decoder CImagePreView::defaultDecoder() { return &TARNImage::reduceImageFilePath; }

std::shared_ptr<CImagePreView> CImagePreView::initWithFrame(const Rect& frame, Decoder decoder) {
    auto page = std::make_shared<CImagePreView>(frame);
    page->decoder_ = decoder ? std::move(decoder) : defaultDecoder();
    setUpPage(page, Color::blackColor());
    return page;
}

CImagePreView::~CImagePreView() {
    if (workThread_) workThread_->cancel();
}

double CImagePreView::maximumZoomForScreen() { return PreviewZoom::maximumZoomForScreen(); }

void CImagePreView::singleTapped() {
    if (auto d = gDelegate()) d->CImagePreviewerSingleTapped(*this);
}

void CImagePreView::addLoading() {
    QUILL_MAIN_THREAD("CImagePreView");
    cover_.showOver(*this);
    isLoading_ = true;
}

void CImagePreView::removeLoading() {
    QUILL_MAIN_THREAD("CImagePreView");
    cover_.remove();
    isLoading_ = false;
}

void CImagePreView::cancelWork() { PreviewWorker::cancel(workThread_); }

// The page must already be owned by a shared_ptr. The worker gets copies of the decoder and path
// and the callback a weak pointer, so a running decode neither keeps the page alive nor reads its
// members.
void CImagePreView::displayImage(const std::string& path) {
    QUILL_MAIN_THREAD("CImagePreView");
    imgPath_ = path;
    addLoading();
    cancelWork();
    std::weak_ptr<CImagePreView> weak = std::static_pointer_cast<CImagePreView>(shared_from_this());
    Decoder decoder = decoder_;
    workThread_ = PreviewWorker::start<std::shared_ptr<UIImage>>(
        "image page", [decoder, path] { return decoder(path); },
        [weak](const std::shared_ptr<UIImage>& image, const std::shared_ptr<WorkerThread>& from) {
            if (auto page = weak.lock()) page->didSetupImage(image, from);
        });
    // No thread to decode on: the page stays empty, as for a file without a
    // picture.
    if (!workThread_) removeLoading();
}

void CImagePreView::didSetupImage(const std::shared_ptr<UIImage>& image, const std::shared_ptr<WorkerThread>& from) {
    // Drops late results. If a second displayImage() starts while the first still decodes, the
    // first picture arrives with a thread that is no longer workThread_ and is ignored, leaving
    // the cover up for the second.
    if (from != workThread_ || from->isCancelled() || !superview()) return;
    // The old picture's zoom is undone before the swap, and the limits are set before the minimum
    // is read, since that minimum depends on the new picture's size.
    setZoomScale(1.0);
    replacePictureView(image);
    setMaxMinZoomScalesForCurrentBounds();
    setZoomScale(minimumZoomScale());
    recoverFromResizing(prepareToResize());
    removeLoading();
}

void CImagePreView::setMaxMinZoomScalesForCurrentBounds() {
    PreviewZoom::setLimits(*this, generalImageView_ && generalImageView_->image() ? generalImageView_->image()->size()
                                                                                  : Size{});
}

PreviewZoom::Remembered CImagePreView::prepareToResize() const {
    return generalImageView_ ? PreviewZoom::remember(*this, *generalImageView_) : PreviewZoom::Remembered{};
}

// Limits come first because they follow the new bounds. Whatever scale was remembered, the page
// ends at its minimum: without a picture, limits of 0.5 to 2 and a remembered 3 give 2, then 0.5.
void CImagePreView::recoverFromResizing(const PreviewZoom::Remembered& remembered) {
    setMaxMinZoomScalesForCurrentBounds();
    if (generalImageView_) {
        PreviewZoom::restoreCenterPointScale(*this, *generalImageView_, remembered);
    } else {
        setZoomScale(std::clamp(remembered.scale, minimumZoomScale(), maximumZoomScale()));
    }
    setZoomScale(minimumZoomScale());
    centerImageView();
}

void CImagePreView::centerImageView() {
    if (generalImageView_) PreviewZoom::centre(*this, *generalImageView_);
}

void CImagePreView::setFrame(const Rect& frame) {
    QUILL_MAIN_THREAD("CImagePreView");
    const bool sizeChanging = !(frame.size == this->frame().size);
    const bool hasPicture = generalImageView_ != nullptr && !weak_from_this().expired();
    PreviewZoom::Remembered remembered;
    // Must be read before the base class takes the new frame, while the zoom and centre still
    // belong to the old size. A move without a change of size skips both steps and keeps the
    // user's zoom.
    if (sizeChanging && hasPicture) remembered = prepareToResize();
    UIScrollView::setFrame(frame);
    if (sizeChanging && hasPicture) recoverFromResizing(remembered);
}

void CImagePreView::layoutSubviews() {
    QUILL_MAIN_THREAD("CImagePreView");
    cover_.layoutIn(bounds());
    centerImageView();
}

void CImagePreView::willMoveToSuperview(UIView* superview) {
    QUILL_MAIN_THREAD("CImagePreView");
    // A null superview means removal; a move to another parent leaves the load and zoom alone.
    if (superview) return;
    cancelWork();
    // The weak pointer is expired during destruction, when the zoom must not be touched.
    if (!weak_from_this().expired()) setZoomScale(minimumZoomScale());
}

void CImagePreView::describeSelf(ScreenDescription& description) const {
    if (!generalImageView_ || !generalImageView_->image()) return;
    // Only the page the paging area shows, not its hidden-behind neighbours.
    if (!PreviewZoom::isShownPage(*this)) return;
    const auto& image = generalImageView_->image();
    ScreenElement e = screenElement(ScreenElementKind::Label);
    // A single frame counts as a still picture, described by its size with fractions cut off:
    // 100.7 by 80 reads "Picture 100 x 80".
    if (image->images().size() > 1) {
        e.text = "Animated picture, " + std::to_string(image->images().size()) + " frames";
    } else {
        e.text = "Picture " + std::to_string(static_cast<int64_t>(image->size().width)) + " x " +
                 std::to_string(static_cast<int64_t>(image->size().height));
    }
    description.add(std::move(e));
}
