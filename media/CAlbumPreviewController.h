#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "media/CAlbumAssetItem.h"
#include "media/CAlbumAssetPreView.h"
#include "media/CAlbumPlayerControls.h"
#include "media/PreviewPagePool.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIViewController.h"

namespace platform {
class AVPlayerItem;
}

class CAlbumPreviewController;

// What the pager asks of and tells the screen that opened it.
class CAlbumPreviewDelegate {
public:
    virtual ~CAlbumPreviewDelegate() = default;
    // The item's thumbnail, in the coordinates of the navigation
    // controller's view that shows the pager.
    virtual platform::Rect assetThumbFrameAtIndex(int64_t index) = 0;
    // The current item changed (or was shown for the first time).
    virtual void refreshCurrentPreviewItem() {}
    virtual void albumPreviewSingleTapped(CAlbumPreviewController&) {}
    // The closing zoom has ended: the owner removes the pager.
    virtual void albumPreviewDidHidden(CAlbumPreviewController&) {}
};

// The album preview pager: photo-library items one per page, full screen,
// swiped sideways. It opens with a zoom from the tapped thumbnail once the
// current page shows its picture, and closes with a zoom back to it. A tap
// shows or hides the navigation bar; a video page's play button plays the
// video in the platform's full-screen player. Once open it keeps the current
// page and its neighbours shown and the pages two steps away hidden, and
// drops the rest. Subclasses supply the toolbar through the hooks. Main
// thread.
class CAlbumPreviewController : public platform::UIViewController,
                                public platform::UIScrollViewDelegate,
                                public CAlbumAssetPreviewDelegate,
                                public CAlbumPlayerControlsDelegate {
public:
    // The gap between two pages is twice this.
    static constexpr double kPageMargin = 10.0;
    static constexpr double kOpeningGrowDuration = 0.3;
    static constexpr double kOpeningSettleDuration = 0.2;
    static constexpr double kClosingDuration = 0.3;

    // The list holds at least one item and the index is one of them.
    static std::shared_ptr<CAlbumPreviewController> initWithAssetItemsCurrentIndex(
        std::vector<std::shared_ptr<CAlbumAssetItem>> items, int64_t index);
    CAlbumPreviewController() = default;
    ~CAlbumPreviewController() override;

    const std::vector<std::shared_ptr<CAlbumAssetItem>>& assetItemArr() const { return assetItemArr_; }
    int64_t cIndex() const { return cIndex_; }
    std::shared_ptr<CAlbumPreviewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CAlbumPreviewDelegate> delegate) { delegate_ = std::move(delegate); }
    bool shouldPlayBeginningAnimation() const { return shouldPlayBeginningAnimation_; }
    void setShouldPlayBeginningAnimation(bool play) { shouldPlayBeginningAnimation_ = play; }
    const std::shared_ptr<platform::UIScrollView>& previewScroller() const { return previewScroller_; }
    const std::vector<std::shared_ptr<CAlbumAssetPreView>>& visiableItemArr() const { return pool_.visible(); }
    const std::vector<std::shared_ptr<CAlbumAssetPreView>>& hiddenItemArr() const { return pool_.hidden(); }
    int64_t loadVisiableDistance() const { return pool_.distances().visible; }
    int64_t loadHiddenDistance() const { return pool_.distances().hidden; }
    const std::shared_ptr<platform::UIImageView>& thumbImgView() const { return thumbImgView_; }
    const std::shared_ptr<CAlbumPlayerControls>& videoPlayControls() const { return videoPlayControls_; }
    bool waitToLoadBeginningImageAnimation() const { return waitToLoadBeginningImageAnimation_; }
    bool finishInitial() const { return finishInitial_; }

    std::shared_ptr<CAlbumAssetItem> currentAlbumAssetItem() const;
    // Starts the closing zoom; the delegate hears albumPreviewDidHidden at
    // its end.
    void hiddenAlbumPreview();
    void refreshItem();
    void reloadToolbar();
    void refreshToolbar();
    void resetScroller();
    bool gotoPreviousAsset();
    bool gotonextAsset();
    bool skipToAssetWithURL(const std::string&) { return false; }
    bool hasLargeImageLoading() const;
    bool hasLoadingAtVisiableArr() const;
    std::shared_ptr<CAlbumAssetPreView> visiableItemAtIndex(int64_t index) const { return pool_.visiblePage(index); }
    std::shared_ptr<CAlbumAssetPreView> hiddenItemAtIndex(int64_t index) const;

    // Hooks for a subclass.
    virtual bool hasToolbar() { return true; }
    virtual std::shared_ptr<platform::UIView> toolbarView() { return nullptr; }
    virtual void configureNormalToolbar() {}
    virtual void cleanupToolbarItems() {}
    virtual void previewAllReady() {}
    virtual void sharedBtnClicked() {}

    // Pages.
    std::shared_ptr<CAlbumPlayerControls> CAlbumAssetPreviewVideoPlayControl(CAlbumAssetPreView&) override {
        return videoPlayControls_;
    }
    void CAlbumAssetPreviewWillPlayVideo(CAlbumAssetPreView& page) override;
    void CAlbumAssetPreviewLoaded(CAlbumAssetPreView& page) override;
    void CAlbumAssetPreviewSingleTapped(CAlbumAssetPreView& page) override;
    // The control bar.
    void CAlbumPlayerControlsStartedPlay(CAlbumPlayerControls&) override;
    void CAlbumPlayerControlsPausedPlay(CAlbumPlayerControls&) override;
    void CAlbumPlayerControlsStoppedPlay(CAlbumPlayerControls&) override;
    void CAlbumPlayerControlsSharedBtnClicked(CAlbumPlayerControls&) override { sharedBtnClicked(); }
    // The paging area.
    void scrollViewDidScroll(platform::UIScrollView& scroll) override;
    void scrollViewDidEndDraggingWillDecelerate(platform::UIScrollView& scroll, bool decelerate) override;
    void scrollViewDidEndDecelerating(platform::UIScrollView& scroll) override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void didReceiveMemoryWarning() override;

protected:
    // The creation's steps on a pager already made (a subclass's own maker
    // calls it).
    void setUpWithAssetItemsCurrentIndex(std::vector<std::shared_ptr<CAlbumAssetItem>> items, int64_t index);

private:
    void addPreviewScroller();
    platform::Rect pageFrame(int64_t index) const;
    int64_t itemCount() const { return static_cast<int64_t>(assetItemArr_.size()); }
    // The current page: the visible page of the current index.
    std::shared_ptr<CAlbumAssetPreView> currentPage() const { return pool_.visiblePage(cIndex_); }
    bool currentPageShowsVideo() const;
    // A new page for an index inside the list, put into the paging area and
    // told to load its item.
    std::shared_ptr<CAlbumAssetPreView> addImagePreViewItemAtIndex(int64_t index);
    void addItemToVisiableAtCIndex(int64_t c);
    void changeCurrentIndex(int64_t index);
    int64_t decideIndexAtScrolling() const;
    void setVisibleAlpha(float alpha);
    void startAnimation();
    void beginAnimatinCore();
    void beginningAnimationCompletion();
    void hiddenAnimatinCore();
    void hiddenAnimationCompletion();
    void playVideo(const std::shared_ptr<platform::AVPlayerItem>& item);
    void removeFlyingPicture();

    std::vector<std::shared_ptr<CAlbumAssetItem>> assetItemArr_;
    int64_t cIndex_ = 0;
    std::weak_ptr<CAlbumPreviewDelegate> delegate_;
    std::shared_ptr<platform::UIScrollView> previewScroller_;
    PreviewPagePool<CAlbumAssetPreView> pool_{{0, 0}};
    bool shouldPlayBeginningAnimation_ = false;
    std::shared_ptr<platform::UIImageView> thumbImgView_;
    std::shared_ptr<CAlbumPlayerControls> videoPlayControls_;
    bool waitToLoadBeginningImageAnimation_ = false;
    bool onceTimeSetWithoutBeginningAnimation_ = false;
    bool finishInitial_ = false;
    bool laidOut_ = false;
    // The closing zoom has started: an opening still under way ends.
    bool closing_ = false;
    // Held from the start of the opening (which may wait for the picture
    // before it zooms) to its end: the half-opened pager, its bars hidden and
    // its page not yet shown, is never shown as a screen of its own.
    std::shared_ptr<void> openingHold_;
};
