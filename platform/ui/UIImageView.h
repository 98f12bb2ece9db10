/*
 * Holds a normal and a highlighted image with a flag, and derives its natural size from the normal
 * image alone.
 */
#pragma once
#include <memory>
#include <vector>

#include "platform/imaging/UIImage.h"
#include "platform/ui/UIView.h"

namespace platform {

// Shows an image (by resource name); takes no touches by default.
class UIImageView : public UIView {
public:
    UIImageView() { setUserInteractionEnabled(false); }
    explicit UIImageView(const Rect& frame) : UIView(frame) { setUserInteractionEnabled(false); }
    explicit UIImageView(std::shared_ptr<UIImage> image) : image_(std::move(image)) {
        setUserInteractionEnabled(false);
        // The frame takes the image's size at the origin once, here; a later setImage leaves the
        // frame as it is.
        if (image_) setFrame(Rect(Point{}, image_->size()));
    }

    std::shared_ptr<UIImage> image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image) { image_ = std::move(image); }
    std::shared_ptr<UIImage> highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<UIImage> image) { highlightedImage_ = std::move(image); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

    // With an image the offered size is ignored; without one the offered size comes back
    // unchanged.
    Size sizeThatFits(Size size) const override { return image_ ? image_->size() : size; }

private:
    std::shared_ptr<UIImage> image_;
    std::shared_ptr<UIImage> highlightedImage_;
    bool highlighted_ = false;
};

}  // namespace platform
