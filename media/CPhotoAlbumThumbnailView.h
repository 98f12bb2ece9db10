#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "media/PHAsset.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIView.h"

class CPhotoAlbumThumbnailView;

// The photo grid, as its tiles see it.
class CPhotoAlbumThumbnailViewDelegate {
public:
    virtual ~CPhotoAlbumThumbnailViewDelegate() = default;
    // Whether the grid is selecting; a delegate that does not say takes no
    // marks and hears of no tap.
    virtual std::optional<bool> CPhotoAlbumThumbnailViewInSelectMode(CPhotoAlbumThumbnailView&) {
        return std::nullopt;
    }
    virtual void CPhotoAlbumThumbnailViewSelected(CPhotoAlbumThumbnailView&) {}
    virtual void CPhotoAlbumThumbnailViewUnSelected(CPhotoAlbumThumbnailView&) {}
};

// One tile of the photo grid: the asset's thumbnail, for a video a strip at
// the bottom with a video mark and the duration, a selection overlay with a
// check mark, and an invisible button over it all that takes the taps. For
// the console a tile reads "tile N: NAME", with its video label and
// "selected", and is tapped by that text.
class CPhotoAlbumThumbnailView : public platform::UIView {
public:
    static constexpr double kPadWidth = 115.0;
    static constexpr double kPadHeight = 90.0;
    static constexpr double kStripHeight = 19.5;
    static constexpr double kCheckSide = 22.0;
    static constexpr double kCheckInset = 11.0;

    // A tile for a picture (plain) or a video (with the strip).
    static std::shared_ptr<CPhotoAlbumThumbnailView> initWithIsPlain(bool plain);
    // The tile's size on this device: 115 x 90 on the pad; on the phone a
    // square of a quarter of the screen width less 10, in whole points.
    static platform::Size tileSize();

    explicit CPhotoAlbumThumbnailView(const platform::Rect& frame);
    void setContentViewsIsPlain(bool plain);
    // Requests the asset's thumbnail at the thumbnail view's size in pixels;
    // each picture that comes replaces the one before.
    void setThumbnailImage(const std::shared_ptr<PHAsset>& asset);
    void setSelectedViews();
    void resetSelectedViews();
    void selectBtnClicked();
    void layoutSubviews() override;

    int64_t index() const { return index_; }
    void setIndex(int64_t index) { index_ = index; }
    std::shared_ptr<CPhotoAlbumThumbnailViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CPhotoAlbumThumbnailViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<platform::UIImageView>& thumbnailImgView() const { return thumbnailImgView_; }
    const std::shared_ptr<platform::UILabel>& videoTimeLabel() const { return videoTimeLabel_; }
    const std::shared_ptr<platform::UIImageView>& selectedTransluteImgView() const { return selectedTransluteImgView_; }
    const std::shared_ptr<platform::UIImageView>& selectedIndicatorImgView() const { return selectedIndicatorImgView_; }
    const std::shared_ptr<platform::UIView>& videoSignView() const { return videoSignView_; }
    std::shared_ptr<platform::UIImageView> videoSignBgImgView() const { return videoSignBgImgView_.lock(); }
    std::shared_ptr<platform::UIImageView> videoSignIconImgView() const { return videoSignIconImgView_.lock(); }
    const std::shared_ptr<platform::UIButton>& selectBtn() const { return selectBtn_; }
    // The name the tile reads with: the file name of the asset it shows.
    const std::string& assetName() const { return assetName_; }

    void describeSelf(platform::ScreenDescription& description) const override;
    bool describesSubviews() const override { return false; }

private:
    int64_t index_ = -1;
    std::weak_ptr<CPhotoAlbumThumbnailViewDelegate> delegate_;
    std::shared_ptr<platform::UIImageView> thumbnailImgView_;
    std::shared_ptr<platform::UILabel> videoTimeLabel_;
    std::shared_ptr<platform::UIImageView> selectedTransluteImgView_;
    std::shared_ptr<platform::UIImageView> selectedIndicatorImgView_;
    std::shared_ptr<platform::UIView> videoSignView_;
    std::weak_ptr<platform::UIImageView> videoSignBgImgView_;
    std::weak_ptr<platform::UIImageView> videoSignIconImgView_;
    std::shared_ptr<platform::UIButton> selectBtn_;
    std::string assetName_;
};
