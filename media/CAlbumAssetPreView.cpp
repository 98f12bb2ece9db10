/*
 * Shows one album item in a zooming page and keeps veil, picture view, zoom and play button in
 * step with it. displayAsset puts up the veil and either uses the picture the item already holds
 * or has the item load it; both ways end in CAlbumAssetLoaded, which builds the picture view, sets
 * the zoom, takes the veil down and tells the pager. Layout and frame changes then recentre the
 * picture. Leaving the superview drops the picture view, so the page needs displayAsset again
 * before it shows a picture.
 */
#include "media/CAlbumAssetPreView.h"

#include <algorithm>

#include "media/CAlbumAssetPlayerController.h"
#include "media/PreviewZoom.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/MainThread.h"
#include "platform/ui/ScreenDescription.h"

using namespace platform;

std::shared_ptr<CAlbumAssetPreView> CAlbumAssetPreView::initWithFrame(const Rect& frame) {
    auto page = std::make_shared<CAlbumAssetPreView>(frame);
    setUpPage(page, Color::clearColor());
    return page;
}

// Weak pointers to this page have expired by the time the destructor runs, so a delegate that
// still locks must be another object, and the item then keeps its picture for it.
CAlbumAssetPreView::~CAlbumAssetPreView() {
    // The item forgets this page unless another page shows it by now.
    if (assetItem_ && !assetItem_->finishDelegate()) assetItem_->cleanupLoadedResult();
    if (generalPlayerController_) generalPlayerController_->stop();
}

void CAlbumAssetPreView::singleTapped() {
    if (auto d = gDelegate()) d->CAlbumAssetPreviewSingleTapped(*this);
}

void CAlbumAssetPreView::videoPlayBtnClicked(UIControl&) {
    if (auto d = gDelegate()) d->CAlbumAssetPreviewWillPlayVideo(*this);
}

void CAlbumAssetPreView::displayAsset(const std::shared_ptr<CAlbumAssetItem>& item) {
    QUILL_MAIN_THREAD("CAlbumAssetPreView");
    assetItem_ = item;
    addLoading();
    if (!item) return;
    if (item->assetImage()) {
        CAlbumAssetLoaded(*item);
        return;
    }
    // The item stores the delegate even when a load started without one is already running, so the
    // end of that load reaches this page.
    item->loadAssetWithDelegate(std::static_pointer_cast<CAlbumAssetPreView>(shared_from_this()));
}

void CAlbumAssetPreView::addLoading() {
    QUILL_MAIN_THREAD("CAlbumAssetPreView");
    if (loadingView_) loadingView_->removeFromSuperview();
    if (loadIndicator_) loadIndicator_->removeFromSuperview();
    loadingView_ = std::make_shared<UIView>(bounds());
    loadingView_->setBackgroundColor(Color::white(0.5, 0.9));
    loadIndicator_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::Gray);
    loadIndicator_->startAnimating();
    loadingView_->addSubview(loadIndicator_);
    addSubview(loadingView_);
    isLoading_ = true;
    setNeedsLayout();
}

void CAlbumAssetPreView::removeLoading() {
    QUILL_MAIN_THREAD("CAlbumAssetPreView");
    if (loadingView_) loadingView_->removeFromSuperview();
    loadingView_.reset();
    loadIndicator_.reset();
    isLoading_ = false;
}

// The view's frame includes the zoom, so dividing by the layer scale gives the unzoomed size: a
// 640 x 480 frame at scale 2 yields 320 x 240. A zero or negative scale leaves the frame's size
// undivided, and without a picture view the size is zero.
Size CAlbumAssetPreView::pictureSize() const {
    if (!generalImageView_) return {};
    const Size shown = generalImageView_->frame().size;
    const double scale = generalImageView_->layerScale().x;
    return scale > 0.0 ? Size{shown.width / scale, shown.height / scale} : shown;
}

void CAlbumAssetPreView::setMaxMinZoomScalesForCurrentBounds() { PreviewZoom::setLimits(*this, pictureSize()); }

void CAlbumAssetPreView::CAlbumAssetLoaded(CAlbumAssetItem& item) {
    QUILL_MAIN_THREAD("CAlbumAssetPreView");
    // The pager's callback may drop its last reference to this page; this one keeps the page alive
    // to the end of the method.
    auto keep = shared_from_this();
    const auto& image = item.assetImage();
    if (item.isVideo()) {
        replacePictureView(image);
        generalImageView_->setFrame(bounds());
        setMaxMinZoomScalesForCurrentBounds();
        PreviewZoom::restoreCenterPointScale(*this, *generalImageView_,
                                             PreviewZoom::remember(*this, *generalImageView_));
        // A video does not zoom.
        setMaximumZoomScale(1.0);
        // With minimum, maximum and current zoom all at 1.0 the video cannot be scaled. This has
        // to follow setMaxMinZoomScalesForCurrentBounds, which would otherwise put its own limits
        // back.
        setMinimumZoomScale(1.0);
        setZoomScale(1.0);
        setContentSize(bounds().size);
        setBouncesZoom(false);
        setDirectionalLockEnabled(true);
        loadBigVideoPlayBtn();
        setNeedsLayout();
        layoutIfNeeded();
    } else if (image) {
        setZoomScale(1.0);
        replacePictureView(image);
        setMaxMinZoomScalesForCurrentBounds();
        setZoomScale(minimumZoomScale());
        const auto remembered = PreviewZoom::remember(*this, *generalImageView_);
        setMaxMinZoomScalesForCurrentBounds();
        PreviewZoom::restoreCenterPointScale(*this, *generalImageView_, remembered);
        setNeedsLayout();
        layoutIfNeeded();
    }
    // A picture item whose load gave no image gets here too: the veil goes and the pager is told,
    // but the picture view is left as it was.
    removeLoading();
    if (auto d = gDelegate()) d->CAlbumAssetPreviewLoaded(*this);
}

void CAlbumAssetPreView::setHiddenAlpha(float alpha) {
    QUILL_MAIN_THREAD("CAlbumAssetPreView");
    hiddenAlpha_ = alpha;
    setAlpha(alpha);
    setBackgroundColor(Color::rgba(1, 1, 1, alpha));
}

Rect CAlbumAssetPreView::assetPreviewImgFrame() const {
    if (!generalImageView_) return {};
    // A video counts as shown even without a still, since its view fills the page; a picture needs
    // an image.
    const bool video = assetItem_ && assetItem_->isVideo();
    if (!video && !generalImageView_->image()) return {};
    return generalImageView_->frame();
}

bool CAlbumAssetPreView::playButtonShown() const {
    // Looks for the tag among the direct subviews because videoPlayed only detaches the button:
    // videoPlayBtn_ stays set while the button is off the page.
    const auto& views = subviews();
    return std::any_of(views.begin(), views.end(), [](const auto& v) { return v->tag() == kPlayButtonTag; });
}

void CAlbumAssetPreView::loadBigVideoPlayBtn() {
    QUILL_MAIN_THREAD("CAlbumAssetPreView");
    if (!videoPlayBtn_) {
        videoPlayBtn_ = UIButton::buttonWithType(UIButtonType::Custom);
        videoPlayBtn_->setFrame(Rect(0, 0, kPlayButtonSide, kPlayButtonSide));
        videoPlayBtn_->setImageForState(UIImage::imageNamed(kPlayButtonImage), UIControlStateNormal);
        videoPlayBtn_->setBackgroundColor(Color::clearColor());
        videoPlayBtn_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                           UIViewAutoresizingFlexibleTopMargin |
                                           UIViewAutoresizingFlexibleBottomMargin);
        videoPlayBtn_->setTag(kPlayButtonTag);
        videoPlayBtn_->addTarget(std::static_pointer_cast<CAlbumAssetPreView>(shared_from_this()),
                                 &CAlbumAssetPreView::videoPlayBtnClicked, UIControlEventTouchUpInside);
        addSubview(videoPlayBtn_);
    } else if (!playButtonShown()) {
        addSubview(videoPlayBtn_);
    }
    bringSubviewToFront(videoPlayBtn_);
    videoPlayBtn_->setCenter(Point{bounds().midX(), bounds().midY()});
    setBouncesZoom(false);
    setDirectionalLockEnabled(true);
}

void CAlbumAssetPreView::videoPlayed() {
    QUILL_MAIN_THREAD("CAlbumAssetPreView");
    if (videoPlayBtn_) videoPlayBtn_->removeFromSuperview();
}

void CAlbumAssetPreView::videoStopped() { loadBigVideoPlayBtn(); }

void CAlbumAssetPreView::removeVideoPlayView() {
    QUILL_MAIN_THREAD("CAlbumAssetPreView");
    if (!generalPlayerController_) return;
    generalPlayerController_->setPlayControls({});
    generalPlayerController_->stop();
    generalPlayerController_->view()->removeFromSuperview();
    generalPlayerController_.reset();
}

void CAlbumAssetPreView::resetGeneralImgFrame() {
    QUILL_MAIN_THREAD("CAlbumAssetPreView");
    if (generalImageView_) PreviewZoom::centre(*this, *generalImageView_);
}

Size CAlbumAssetPreView::layoutSize() { return generalImageView_ ? generalImageView_->bounds().size : Size{}; }

Rect CAlbumAssetPreView::alignmentRectBasedRect(const Rect& rect, const Rect& based) {
    // An empty rectangle has no aspect to fit and would divide by zero, so it becomes a zero-size
    // one at the centre.
    if (rect.width() <= 0 || rect.height() <= 0) return Rect(based.midX(), based.midY(), 0, 0);
    // The smaller ratio keeps both sides inside: 400 x 200 into 100 x 100 at the origin gives
    // min(0.25, 0.5) = 0.25, so 100 x 50 placed at (0, 25).
    const double scale = std::min(based.width() / rect.width(), based.height() / rect.height());
    const double w = rect.width() * scale, h = rect.height() * scale;
    return Rect(based.x() + (based.width() - w) / 2.0, based.y() + (based.height() - h) / 2.0, w, h);
}

void CAlbumAssetPreView::setFrame(const Rect& frame) {
    QUILL_MAIN_THREAD("CAlbumAssetPreView");
    // No shared pointer owns the page during construction or destruction; a picture page then
    // takes the frame without any zoom work.
    const bool owned = !weak_from_this().expired();
    if (assetItem_ && assetItem_->isVideo()) {
        UIScrollView::setFrame(frame);
        if (generalPlayerController_) generalPlayerController_->setFrame(bounds());
        resetGeneralImgFrame();
        if (videoPlayBtn_ && playButtonShown()) videoPlayBtn_->setCenter(Point{bounds().midX(), bounds().midY()});
        return;
    }
    // A picture keeps the point at its centre across a change of size and
    // returns to the fitting zoom.
    const bool resizing = owned && generalImageView_ && !(frame.size == this->frame().size);
    PreviewZoom::Remembered remembered;
    // Has to come before the base call: afterwards the page has its new size and the old centre
    // can no longer be read from it.
    if (resizing) remembered = PreviewZoom::remember(*this, *generalImageView_);
    UIScrollView::setFrame(frame);
    if (!resizing) return;
    setMaxMinZoomScalesForCurrentBounds();
    PreviewZoom::restoreCenterPointScale(*this, *generalImageView_, remembered);
    setZoomScale(minimumZoomScale());
    resetGeneralImgFrame();
}

void CAlbumAssetPreView::layoutSubviews() {
    QUILL_MAIN_THREAD("CAlbumAssetPreView");
    if (loadingView_) {
        loadingView_->setFrame(bounds());
        // The spinner sits in the veil's own coordinates, the button below in the scrolled ones.
        // With bounds at (100, 50) and 320 x 480 the spinner goes to (160, 240), the button to
        // (260, 290).
        loadIndicator_->setCenter(Point{bounds().width() / 2.0, bounds().height() / 2.0});
    }
    resetGeneralImgFrame();
    if (videoPlayBtn_ && playButtonShown()) videoPlayBtn_->setCenter(Point{bounds().midX(), bounds().midY()});
}

void CAlbumAssetPreView::willMoveToSuperview(UIView* superview) {
    QUILL_MAIN_THREAD("CAlbumAssetPreView");
    // A null superview means removal; being added needs no work here.
    if (superview) return;
    removeLoading();
    // Also clears the item's delegate, so a load that ends after the removal does not rebuild the
    // view dropped below.
    if (assetItem_) assetItem_->cleanupLoadedResult();
    if (generalImageView_) generalImageView_->removeFromSuperview();
    generalImageView_.reset();
    if (generalPlayerController_) {
        generalPlayerController_->stop();
        generalPlayerController_->view()->removeFromSuperview();
        generalPlayerController_.reset();
    }
    if (!weak_from_this().expired()) setZoomScale(minimumZoomScale());
}

// Reports the page as Video or Picture, followed by the image's name or, for an unnamed image, its
// size cut to whole numbers: 640.5 x 480 is given as 640 x 480.
void CAlbumAssetPreView::describeSelf(ScreenDescription& description) const {
    if (!generalImageView_ || !assetItem_) return;
    // Only the page the paging area shows, not its neighbours.
    if (!PreviewZoom::isShownPage(*this)) return;
    const auto& image = generalImageView_->image();
    ScreenElement e = screenElement(ScreenElementKind::Label, assetItem_->isVideo() ? "Video" : "Picture");
    if (image && !image->name().empty()) {
        e.text += " " + image->name();
    } else if (image) {
        e.text += " " + std::to_string(static_cast<int64_t>(image->size().width)) + " x " +
                  std::to_string(static_cast<int64_t>(image->size().height));
    }
    description.add(std::move(e));
}
