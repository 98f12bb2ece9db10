/*
 * Stacks three image views, the thumbnail at the bottom, then a shade, then a play mark. The two
 * setters swap the thumbnail and switch both overlays together, and layout fits the layers to the
 * view.
 */
#include "remote/CThumbnailImageView.h"

using platform::Rect;
using platform::UIImage;
using platform::UIImageView;

CThumbnailImageView::CThumbnailImageView(const Rect& frame)
    : UIView(frame),
      thumbnailImageView_(std::make_shared<UIImageView>()),
      maskImageView_(std::make_shared<UIImageView>()),
      iconImageView_(std::make_shared<UIImageView>()) {
    maskImageView_->setImage(UIImage::imageNamed(kShadeImage));
    iconImageView_->setImage(UIImage::imageNamed(kPlayImage));
    // Each later view lies on top of the one before.
    addSubview(thumbnailImageView_);
    addSubview(maskImageView_);
    addSubview(iconImageView_);
}

void CThumbnailImageView::setPicThumbnailImage(std::shared_ptr<UIImage> image) {
    thumbnailImageView_->setImage(std::move(image));
    maskImageView_->setHidden(true);
    iconImageView_->setHidden(true);
}

// Shows the overlays explicitly, since a reused row may have hidden them for a picture before.
void CThumbnailImageView::setVideoThumbnailImage(std::shared_ptr<UIImage> image) {
    thumbnailImageView_->setImage(std::move(image));
    maskImageView_->setHidden(false);
    iconImageView_->setHidden(false);
}

void CThumbnailImageView::layoutSubviews() {
    UIView::layoutSubviews();
    thumbnailImageView_->setFrame(bounds());
    maskImageView_->setFrame(bounds());
    // Fixed place: in a 34-point view the 17-point mark spans 8 to 25 across and 9 to 26 down,
    // close to the centre.
    iconImageView_->setFrame(Rect(8, 9, 17, 17));
}
