#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/Timer.h"
#include "platform/ui/Color.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIButton.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIView.h"

class CThemeImageView;

// What a theme tile tells its owner.
class CThemeImageViewProtocol {
public:
    virtual ~CThemeImageViewProtocol() = default;
    // The tile was tapped.
    virtual void ThemeImageSelected(CThemeImageView&) {}
    // The tile's delete button was tapped.
    virtual void ThemeImageNeedRemove(CThemeImageView&) {}
};

// One tile of the theme strip: a picture, or the add tile. The picture is
// read and scaled to the tile on the shared decode threads when the tile is
// built; only the main thread touches the views.
class CThemeImageView : public platform::UIView {
public:
    static constexpr int32_t kPictureTile = 0;
    static constexpr int32_t kAddTile = 1;
    static constexpr double kWidth = 186.6;
    static constexpr double kHeight = 140.0;
    static constexpr double kBorderWidth = 5.0;

    // A tile of the picture at the path; without a path a bare view with no
    // parts.
    static std::shared_ptr<CThemeImageView> initWithFrameImagePathThemeTypeEditable(
        const platform::Rect& frame, const std::optional<std::string>& path, int32_t type, bool editable);

    const std::string& imageFullPath() const { return imageFullPath_; }
    int32_t themeType() const { return themeType_; }
    bool editable() const { return editable_; }
    std::shared_ptr<platform::UIImageView> imageView() const { return imageView_; }
    std::shared_ptr<platform::UIButton> deleteBtn() const { return deleteBtn_; }
    std::shared_ptr<platform::UIButton> selectBtn() const { return selectBtn_; }
    std::shared_ptr<platform::UIView> loadingView() const { return loadingView_; }
    std::shared_ptr<platform::UIActivityIndicatorView> indicatorView() const { return indicatorView_; }
    std::shared_ptr<CThemeImageViewProtocol> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CThemeImageViewProtocol> delegate) { delegate_ = std::move(delegate); }

    // Reads the picture on a decode thread and shows it on the main thread.
    void loadingImageForView();
    void selectedBtnClicked(platform::UIControl& sender);
    void deleteBtnClicked(platform::UIControl& sender);
    // The loading overlay for half a second.
    void showLoading();
    void stopLoading();
    bool isLoading() const { return loadTimer_ != nullptr; }
    // Only editable tiles have the button.
    void setDeleteButtonHidden(bool hidden);
    // The colour of the picture's frame.
    void setDefaultImageBorderColor(platform::Color color);
    // The whole picture scaled into exactly that size.
    static std::shared_ptr<platform::UIImage> createImageWithImgSize(const std::shared_ptr<platform::UIImage>& image,
                                                                     platform::Size size);

    // The tile shows as a button named after its picture file (the add tile
    // by its artwork), marked "current" while it has the red frame, and its
    // delete button as "delete NAME".
    void describeSelf(platform::ScreenDescription& description) const override;
    bool describesSubviews() const override { return false; }

    CThemeImageView(const platform::Rect& frame, std::string path, int32_t type, bool editable);
    ~CThemeImageView() override;

protected:
    void didAddSubview(platform::UIView* view) override;

private:
    void buildParts();

    std::string imageFullPath_;
    int32_t themeType_ = kPictureTile;
    bool editable_ = false;
    std::shared_ptr<platform::UIImageView> imageView_;
    std::shared_ptr<platform::UIButton> deleteBtn_;
    std::shared_ptr<platform::UIButton> selectBtn_;
    std::shared_ptr<platform::UIView> loadingView_;
    std::shared_ptr<platform::UIActivityIndicatorView> indicatorView_;
    std::shared_ptr<platform::Timer> loadTimer_;
    std::weak_ptr<CThemeImageViewProtocol> delegate_;
};
