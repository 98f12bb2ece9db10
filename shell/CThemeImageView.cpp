/*
 * Builds a theme tile out of stacked views and keeps its picture, overlay and delete button in
 * step. Adding the picture view starts the read: a pool thread decodes and scales the file, then
 * the main thread puts the result into the view. Taps go to a weakly held delegate. The loading
 * overlay runs on a timer of its own, and a tile made without a path has no parts, so the methods
 * that touch parts check for them first.
 */
#include "shell/CThemeImageView.h"

#include "core/CFileObject.h"
#include "core/UIImageExtension.h"
#include "platform/services/FileManager.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerPool.h"
#include "platform/ui/ScreenDescription.h"

using platform::Color;
using platform::Rect;
using platform::Size;
using platform::UIImage;

namespace {
constexpr Color kOverlayColor = Color::white(1.0 / 3.0, 1.0);

// The text after the last slash: "a/b.png" gives "b.png", and a path with no slash comes back
// whole.
std::string lastComponent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

CThemeImageView::CThemeImageView(const Rect& frame, std::string path, int32_t type, bool editable)
    : UIView(frame), imageFullPath_(std::move(path)), themeType_(type), editable_(editable) {}

CThemeImageView::~CThemeImageView() {
    if (loadTimer_) loadTimer_->invalidate();
}

std::shared_ptr<CThemeImageView> CThemeImageView::initWithFrameImagePathThemeTypeEditable(
    const Rect& frame, const std::optional<std::string>& path, int32_t type, bool editable) {
    // The type and editable arguments are dropped here, and buildParts is not called, so the part
    // pointers stay null.
    if (!path) return std::make_shared<CThemeImageView>(frame, std::string(), kPictureTile, false);
    auto tile = std::make_shared<CThemeImageView>(frame, *path, type, editable);
    // Kept out of the constructor because buildParts calls shared_from_this, which works only once
    // a shared_ptr owns the tile.
    tile->buildParts();
    return tile;
}

void CThemeImageView::buildParts() {
    setClipsToBounds(true);
    const Rect bounds = this->bounds();
    // A tile of 186.6 by 140 gets a picture of 171.6 by 120 at (7.5, 10); the add tile's artwork
    // has a fixed size and lands at (14.8, 10).
    const Size imageSize = themeType_ == kAddTile ? Size{157, 120}
                                                  : Size{bounds.width() - 15, bounds.height() - 20};
    const Rect imageFrame((bounds.width() - imageSize.width) / 2.0, (bounds.height() - imageSize.height) / 2.0,
                          imageSize.width, imageSize.height);

    auto self = std::static_pointer_cast<CThemeImageView>(shared_from_this());
    imageView_ = std::make_shared<platform::UIImageView>(imageFrame);
    imageView_->setClipsToBounds(true);
    if (themeType_ == kPictureTile) {
        imageView_->setBorderWidth(kBorderWidth);
        imageView_->setBorderColor(Color::whiteColor());
    }

    selectBtn_ = std::make_shared<platform::UIButton>(imageFrame);
    selectBtn_->addTarget(self, &CThemeImageView::selectedBtnClicked, platform::UIControlEventTouchUpInside);

    loadingView_ = std::make_shared<platform::UIView>(
        Rect(imageFrame.x(), imageFrame.y(), imageFrame.width() + 2, imageFrame.height()));
    loadingView_->setBackgroundColor(kOverlayColor);
    loadingView_->setAlpha(0.8);
    indicatorView_ = std::make_shared<platform::UIActivityIndicatorView>(platform::UIActivityIndicatorViewStyle::White);
    const Rect spin = indicatorView_->frame();
    indicatorView_->setFrame(Rect((loadingView_->bounds().width() - spin.width()) / 2.0,
                                  (loadingView_->bounds().height() - spin.height()) / 2.0, spin.width(),
                                  spin.height()));
    loadingView_->addSubview(indicatorView_);
    indicatorView_->startAnimating();
    loadingView_->setHidden(true);

    // The order of adding is the stacking order: the button lies over the picture to catch taps,
    // and the overlay lies over both. The picture view and the indicator must exist by now, since
    // the read that starts here uses them when it ends.
    addSubview(imageView_);  // starts reading the picture
    addSubview(selectBtn_);
    addSubview(loadingView_);
    if (editable_) {
        deleteBtn_ = std::make_shared<platform::UIButton>(Rect(0, 5, 25, 25));
        deleteBtn_->setImageForState(UIImage::imageNamed("theme_delete"), platform::UIControlStateNormal);
        deleteBtn_->addTarget(self, &CThemeImageView::deleteBtnClicked, platform::UIControlEventTouchUpInside);
        addSubview(deleteBtn_);
    }
}

void CThemeImageView::didAddSubview(platform::UIView* view) {
    if (imageView_ && view == imageView_.get()) loadingImageForView();
}

void CThemeImageView::loadingImageForView() {
    if (!imageView_ || imageFullPath_.empty()) return;
    // The job holds the tile weakly, so a strip that is torn down does not wait for its decodes;
    // the result is then dropped.
    std::weak_ptr<platform::UIView> weak = weak_from_this();
    const bool redraw = themeType_ == kPictureTile;
    // The size is taken here, before the job is queued, so that the worker never touches a view.
    const Size size = imageView_->frame().size;
    CFileObject::thumbnailPool().submit([weak, path = imageFullPath_, redraw, size] {
        std::shared_ptr<UIImage> image;
        // Only a regular file is read: a pipe would hold a decode thread.
        if (platform::FileManager::fileSize(path)) image = UIImage::imageWithContentsOfFile(path);
        // Only picture tiles are scaled to the frame; the add tile's artwork is handed over as
        // read.
        if (image && redraw) image = createImageWithImgSize(image, size);
        platform::RunLoop::main().post([weak, image = std::move(image)] {
            auto tile = std::static_pointer_cast<CThemeImageView>(weak.lock());
            if (!tile) return;
            // After a failed read the image is null here, and the spinner is stopped all the same.
            tile->imageView_->setImage(image);
            tile->indicatorView_->stopAnimating();
        });
    });
}

void CThemeImageView::selectedBtnClicked(platform::UIControl&) {
    if (auto d = delegate()) d->ThemeImageSelected(*this);
}

void CThemeImageView::deleteBtnClicked(platform::UIControl&) {
    if (auto d = delegate()) d->ThemeImageNeedRemove(*this);
}

void CThemeImageView::showLoading() {
    if (!loadingView_) return;
    loadingView_->setHidden(false);
    if (deleteBtn_) deleteBtn_->setEnabled(false);
    indicatorView_->startAnimating();
    // A second call within the half second starts the time afresh; without this the earlier timer
    // would hide the overlay too soon.
    if (loadTimer_) loadTimer_->invalidate();
    std::weak_ptr<platform::UIView> weak = weak_from_this();
    loadTimer_ = platform::Timer::scheduledTimer(0.5, false, [weak](platform::Timer&) {
        if (auto tile = std::static_pointer_cast<CThemeImageView>(weak.lock())) tile->stopLoading();
    });
}

void CThemeImageView::stopLoading() {
    if (!loadingView_) return;
    indicatorView_->stopAnimating();
    loadingView_->setHidden(true);
    if (loadTimer_) loadTimer_->invalidate();
    // isLoading tests this pointer, so it has to be cleared and not just invalidated.
    loadTimer_.reset();
    if (deleteBtn_) deleteBtn_->setEnabled(true);
}

void CThemeImageView::setDeleteButtonHidden(bool hidden) {
    if (deleteBtn_) deleteBtn_->setHidden(hidden);
}

void CThemeImageView::setDefaultImageBorderColor(Color color) {
    if (imageView_) imageView_->setBorderColor(color);
}

std::shared_ptr<UIImage> CThemeImageView::createImageWithImgSize(const std::shared_ptr<UIImage>& image, Size size) {
    return UIImageExtension::scaleImageSizeErrMsg(image, size, nullptr);
}

void CThemeImageView::describeSelf(platform::ScreenDescription& description) const {
    // buildParts makes the button, the picture view and the overlay together, so this one check
    // covers the uses of all three below.
    if (!selectBtn_) return;
    platform::ScreenElement tile;
    tile.kind = platform::ScreenElementKind::Button;
    tile.text = themeType_ == kAddTile ? "(theme_add)" : lastComponent(imageFullPath_);
    // The colour alone does not decide: the owner may colour any tile, but buildParts gives a
    // border width only to picture tiles.
    if (imageView_->borderColor() == Color::redColor() && imageView_->borderWidth() > 0) {
        tile.states.push_back("current");
    }
    if (!loadingView_->isHidden()) tile.states.push_back("loading");
    tile.view = selectBtn_;
    description.add(std::move(tile));
    if (deleteBtn_ && !deleteBtn_->isHidden()) {
        platform::ScreenElement remove;
        remove.kind = platform::ScreenElementKind::Button;
        remove.text = "delete " + lastComponent(imageFullPath_);
        if (!deleteBtn_->isEnabled()) remove.states.push_back("disabled");
        remove.view = deleteBtn_;
        description.add(std::move(remove));
    }
}
