#pragma once
#include <memory>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UIView.h"

// The 34-point thumbnail of a file row: a picture, or a video frame under a
// shade with a play mark. It makes its three image views itself, so it works
// whether a row is built in code or from its interface file.
class CThumbnailImageView : public platform::UIView {
public:
    static constexpr const char* kShadeImage = "cell_icon_video_menceng68";
    static constexpr const char* kPlayImage = "cell_icon_video_play";

    explicit CThumbnailImageView(const platform::Rect& frame = platform::Rect());

    std::shared_ptr<platform::UIImageView> thumbnailImageView() const { return thumbnailImageView_; }
    std::shared_ptr<platform::UIImageView> maskImageView() const { return maskImageView_; }
    std::shared_ptr<platform::UIImageView> iconImageView() const { return iconImageView_; }

    // A picture: the shade and the play mark hidden.
    void setPicThumbnailImage(std::shared_ptr<platform::UIImage> image);
    // A video frame: the shade and the play mark shown over it.
    void setVideoThumbnailImage(std::shared_ptr<platform::UIImage> image);

    void layoutSubviews() override;

private:
    std::shared_ptr<platform::UIImageView> thumbnailImageView_;
    std::shared_ptr<platform::UIImageView> maskImageView_;
    std::shared_ptr<platform::UIImageView> iconImageView_;
};
