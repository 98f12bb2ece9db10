/*
 * Builds one grid tile as a stack of views and turns taps on it into calls to the grid. The
 * thumbnail lies at the bottom, a video adds its strip, the selection marks come and go, and the
 * button stays on top. The tile decides by its own check mark whether a tap marks or unmarks, and
 * the grid behind the weak delegate keeps the lasting selection. Tiles must come from
 * initWithIsPlain, since the marks are inserted below the button that it creates.
 */
#include "media/CPhotoAlbumThumbnailView.h"

#include <cmath>

#include "media/PHImageManager.h"
#include "platform/services/Device.h"
#include "platform/services/MainThread.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/ScreenDescription.h"

using namespace platform;

namespace {
constexpr uint64_t kResizesWithTile = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
}  // namespace

Size CPhotoAlbumThumbnailView::tileSize() {
    auto& device = Device::currentDevice();
    if (device.userInterfaceIdiom() == DeviceIdiom::Pad) return {kPadWidth, kPadHeight};
    // Rounding down keeps four tiles within the width: a 375-point screen gives 365 * 0.25 =
    // 91.25, cut to 91, and four of them take 364 of the 365 points.
    const double side = std::floor((device.screenWidth() - 10.0) * 0.25);
    return {side, side};
}

std::shared_ptr<CPhotoAlbumThumbnailView> CPhotoAlbumThumbnailView::initWithIsPlain(bool plain) {
    const Size size = tileSize();
    auto tile = std::make_shared<CPhotoAlbumThumbnailView>(Rect(Point{}, size));
    tile->setAutoresizesSubviews(true);
    tile->setContentViewsIsPlain(plain);
    // The button takes every tap: it lies over everything, added last.
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setFrame(tile->bounds());
    button->setAutoresizingMask(kResizesWithTile | UIViewAutoresizingFlexibleLeftMargin |
                                UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin |
                                UIViewAutoresizingFlexibleBottomMargin);
    button->setBackgroundColor(Color::clearColor());
    // The button belongs to the tile, so a strong capture in its action would make a cycle and the
    // tile would never be freed.
    std::weak_ptr<CPhotoAlbumThumbnailView> weak = tile;
    button->addAction([weak](UIControl&) {
        if (auto t = weak.lock()) t->selectBtnClicked();
    }, UIControlEventTouchUpInside, tile.get());
    tile->addSubview(button);
    tile->selectBtn_ = button;
    return tile;
}

CPhotoAlbumThumbnailView::CPhotoAlbumThumbnailView(const Rect& frame) : UIView(frame) {}

// Adds the views from the bottom up, so the order of the calls is the order on screen. A plain
// tile leaves the strip and the time label null, and users of them test for that.
void CPhotoAlbumThumbnailView::setContentViewsIsPlain(bool plain) {
    QUILL_MAIN_THREAD("CPhotoAlbumThumbnailView");
    const Rect tile = bounds();
    thumbnailImgView_ = std::make_shared<UIImageView>(tile);
    thumbnailImgView_->setAutoresizingMask(kResizesWithTile);
    addSubview(thumbnailImgView_);
    if (plain) return;
    videoSignView_ = std::make_shared<UIView>(Rect(0, 0, tile.size.width, kStripHeight));
    auto background = std::make_shared<UIImageView>(Rect(0, 0, tile.size.width, kStripHeight));
    background->setImage(UIImage::imageNamed("pad_album_list_cell_video_shadow"));
    background->setAutoresizingMask(kResizesWithTile);
    // Centres the contents in the 19.5-point strip: the 8-point mark starts at 9.75 - 4 = 5.75,
    // and the 14-point label starts 3 higher at 2.75, so both have their middle at 9.75.
    const double markY = kStripHeight / 2 - 4;
    auto mark = std::make_shared<UIImageView>(Rect(5, markY, 16, 8));
    mark->setImage(UIImage::imageNamed("album_list_cell_video_indicator"));
    videoTimeLabel_ = std::make_shared<UILabel>(Rect(21, markY - 3, tile.size.width - 21 - 5, 14));
    videoTimeLabel_->setTextColor(Color::whiteColor());
    videoTimeLabel_->setTextAlignment(NSTextAlignment::Right);
    videoTimeLabel_->setFont(Font::fontWithNameSize("Helvetica", 12.0));
    videoSignView_->addSubview(background);
    videoSignView_->addSubview(mark);
    videoSignView_->addSubview(videoTimeLabel_);
    // These two are weak because the strip already owns them as its subviews.
    videoSignBgImgView_ = background;
    videoSignIconImgView_ = mark;
    addSubview(videoSignView_);
}

// The strip is created at the top of the tile and moved to the bottom edge here, again after each
// size change. In a tile 90 points high it starts at 90 - 19.5 = 70.5.
void CPhotoAlbumThumbnailView::layoutSubviews() {
    QUILL_MAIN_THREAD("CPhotoAlbumThumbnailView");
    if (!videoSignView_) return;
    Rect strip = videoSignView_->frame();
    strip.origin.y = bounds().size.height - strip.size.height;
    videoSignView_->setFrame(strip);
}

void CPhotoAlbumThumbnailView::setThumbnailImage(const std::shared_ptr<PHAsset>& asset) {
    QUILL_MAIN_THREAD("CPhotoAlbumThumbnailView");
    // A null asset, or one without a file name, leaves the name empty.
    assetName_ = asset ? asset->valueForKey("filename").value_or("") : "";
    // The request is in pixels: 91 points at a scale of 2 ask for 182. A screen that reports no
    // scale counts as 1.
    const double scale = Device::currentDevice().screenScale().value_or(1.0);
    const Size size = thumbnailImgView_->frame().size;
    PHImageRequestOptions options;
    options.resizeMode = PHImageRequestOptions::ResizeMode::Fast;
    std::weak_ptr<UIImageView> weak = thumbnailImgView_;
    PHImageManager::defaultManager()->requestImageForAsset(
        asset, {size.width * scale, size.height * scale}, PHImageContentMode::AspectFit, options,
        [weak](const std::shared_ptr<UIImage>& image, const PHImageResultInfo&) {
            auto view = weak.lock();
            // A result without an image leaves the picture already shown, and a late result for a
            // tile that has gone is dropped.
            if (view && image) view->setImage(image);
        });
}

// Call this on a tile without marks: it stores new views in the pointers and does not remove
// earlier ones.
void CPhotoAlbumThumbnailView::setSelectedViews() {
    QUILL_MAIN_THREAD("CPhotoAlbumThumbnailView");
    const Rect tile = bounds();
    selectedTransluteImgView_ = std::make_shared<UIImageView>(tile);
    selectedTransluteImgView_->setImage(UIImage::imageNamed("album_list_cell_mengceng"));
    selectedTransluteImgView_->setAutoresizingMask(kResizesWithTile);
    // The check mark sits 11 points in from the right and bottom edges: in a tile of 115 by 90 it
    // starts at x = 82 and y = 57.
    selectedIndicatorImgView_ = std::make_shared<UIImageView>(
        Rect(tile.size.width - kCheckSide - kCheckInset, tile.size.height - kCheckSide - kCheckInset, kCheckSide,
             kCheckSide));
    selectedIndicatorImgView_->setImage(UIImage::imageNamed("album_list_cell_selected"));
    selectedIndicatorImgView_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin |
                                                   UIViewAutoresizingFlexibleBottomMargin);
    // Both marks go below the button, so it still receives the tap that removes them.
    insertSubviewBelowSubview(selectedTransluteImgView_, selectBtn_);
    insertSubviewBelowSubview(selectedIndicatorImgView_, selectBtn_);
}

// The superview holds the marks too, so they are taken out of it before the pointers are dropped;
// a reset alone would leave them visible. A tile without marks is left unchanged.
void CPhotoAlbumThumbnailView::resetSelectedViews() {
    QUILL_MAIN_THREAD("CPhotoAlbumThumbnailView");
    if (selectedTransluteImgView_) selectedTransluteImgView_->removeFromSuperview();
    if (selectedIndicatorImgView_) selectedIndicatorImgView_->removeFromSuperview();
    selectedTransluteImgView_.reset();
    selectedIndicatorImgView_.reset();
}

void CPhotoAlbumThumbnailView::selectBtnClicked() {
    QUILL_MAIN_THREAD("CPhotoAlbumThumbnailView");
    // Holds the tile until the tap is handled, even if the grid lets go of it during a delegate
    // call.
    auto keep = shared_from_this();
    auto grid = delegate_.lock();
    if (selectedIndicatorImgView_ && selectedIndicatorImgView_->superviewPointer()) {
        resetSelectedViews();
        if (grid) grid->CPhotoAlbumThumbnailViewUnSelected(*this);
        return;
    }
    if (!grid) return;
    const auto selecting = grid->CPhotoAlbumThumbnailViewInSelectMode(*this);
    // No answer and false differ: without an answer the tap ends here, while false still reports
    // the tap but adds no marks, which is how the grid opens its browser.
    if (!selecting) return;
    if (*selecting) setSelectedViews();
    grid->CPhotoAlbumThumbnailViewSelected(*this);
}

void CPhotoAlbumThumbnailView::describeSelf(ScreenDescription& description) const {
    ScreenElement e = screenElement(ScreenElementKind::Tile);
    e.number = index_;
    e.text = assetName_;
    // A video named a.mov with the label 0:12 reads as "a.mov | 0:12".
    if (videoTimeLabel_ && !videoTimeLabel_->text().empty()) e.text += " | " + videoTimeLabel_->text();
    if (selectedIndicatorImgView_) e.states.push_back("marked");
    // A finger on the tile lands on its button.
    std::weak_ptr<UIButton> weak = selectBtn_;
    e.activate = [weak] {
        auto button = weak.lock();
        if (!button || !button->isEnabled() || !button->isUserInteractionEnabled()) return false;
        button->sendActionsForControlEvents(UIControlEventTouchUpInside);
        return true;
    };
    description.add(std::move(e));
}
