#pragma once
#include <cstdint>
#include <memory>

#include "media/CAlbumAssetItem.h"
#include "media/CZoomingPage.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIButton.h"

class CAlbumAssetPlayerController;
class CAlbumAssetPreView;
class CAlbumPlayerControls;

// What a page asks of and tells its pager.
class CAlbumAssetPreviewDelegate {
public:
    virtual ~CAlbumAssetPreviewDelegate() = default;
    // The video control bar.
    virtual std::shared_ptr<CAlbumPlayerControls> CAlbumAssetPreviewVideoPlayControl(CAlbumAssetPreView&) = 0;
    // The play button was pressed.
    virtual void CAlbumAssetPreviewWillPlayVideo(CAlbumAssetPreView&) {}
    // The item's picture is shown.
    virtual void CAlbumAssetPreviewLoaded(CAlbumAssetPreView&) {}
    virtual void CAlbumAssetPreviewSingleTapped(CAlbumAssetPreView&) {}
    virtual void CAlbumAssetPreviewWillHidden(CAlbumAssetPreView&) {}
    virtual void CAlbumAssetPreviewDidHidden(CAlbumAssetPreView&) {}
    virtual void CAlbumAssetPreviewCanceledHidden(CAlbumAssetPreView&) {}
};

// One page of the album preview pager: a zooming page (CZoomingPage) showing one
// photo-library item. A picture zooms between fitting the page and five
// device pixels per picture pixel; a video shows its still, fills the page,
// does not zoom and carries a play button (tag 999) that asks the pager to
// play it. A grey veil with a spinner covers the page while the item's
// picture loads. A page taken off the screen drops its picture. Main thread.
class CAlbumAssetPreView : public CZoomingPage, public CAlbumAssetDelegate {
public:
    static constexpr int64_t kPlayButtonTag = 999;
    static constexpr double kPlayButtonSide = 59.0;
    static constexpr const char* kPlayButtonImage = "album_detail_video_play_icon";

    static std::shared_ptr<CAlbumAssetPreView> initWithFrame(const platform::Rect& frame);
    explicit CAlbumAssetPreView(const platform::Rect& frame) : CZoomingPage(frame) {}
    ~CAlbumAssetPreView() override;

    const std::shared_ptr<CAlbumAssetItem>& assetItem() const { return assetItem_; }
    std::shared_ptr<CAlbumAssetPreviewDelegate> gDelegate() const { return gDelegate_.lock(); }
    void setGDelegate(std::weak_ptr<CAlbumAssetPreviewDelegate> delegate) { gDelegate_ = std::move(delegate); }
    float hiddenAlpha() const { return hiddenAlpha_; }
    const std::shared_ptr<CAlbumAssetPlayerController>& generalPlayerController() const {
        return generalPlayerController_;
    }
    const std::shared_ptr<platform::UIButton>& videoPlayBtn() const { return videoPlayBtn_; }
    const std::shared_ptr<platform::UIView>& loadingView() const { return loadingView_; }
    const std::shared_ptr<platform::UIActivityIndicatorView>& loadIndicator() const { return loadIndicator_; }

    // Shows an item: its picture at once when the item holds it, else once
    // the item has loaded it.
    void displayAsset(const std::shared_ptr<CAlbumAssetItem>& item);
    // The page's alpha, over a white background of that alpha.
    void setHiddenAlpha(float alpha);
    // The frame of the shown picture in the page's coordinates; zero
    // without one.
    platform::Rect assetPreviewImgFrame() const;
    void videoPlayed();
    void videoStopped();
    void removeVideoPlayView();
    void addLoading();
    void removeLoading();
    void loadBigVideoPlayBtn();
    void resetGeneralImgFrame();
    platform::Size layoutSize() override;
    // An aspect fit of the first rectangle's size into the second.
    static platform::Rect alignmentRectBasedRect(const platform::Rect& rect, const platform::Rect& based);

    void CAlbumAssetLoaded(CAlbumAssetItem& item) override;

    void setFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    void willMoveToSuperview(platform::UIView* superview) override;
    void describeSelf(platform::ScreenDescription& description) const override;

protected:
    void singleTapped() override;

private:
    void setMaxMinZoomScalesForCurrentBounds();
    void videoPlayBtnClicked(platform::UIControl&);
    bool playButtonShown() const;
    // The unzoomed size of the picture view.
    platform::Size pictureSize() const;

    std::shared_ptr<CAlbumAssetItem> assetItem_;
    std::weak_ptr<CAlbumAssetPreviewDelegate> gDelegate_;
    float hiddenAlpha_ = 1.0f;
    std::shared_ptr<CAlbumAssetPlayerController> generalPlayerController_;
    std::shared_ptr<platform::UIButton> videoPlayBtn_;
    std::shared_ptr<platform::UIView> loadingView_;
    std::shared_ptr<platform::UIActivityIndicatorView> loadIndicator_;
};
