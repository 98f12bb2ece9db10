#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/CImagePreView.h"
#include "media/PreviewPagePool.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIViewController.h"

class CImagePreViewController;

// What the pager tells the viewer hub; every operation is optional.
class CImagePreviewDelegate {
public:
    virtual ~CImagePreviewDelegate() = default;
    virtual void refreshCurrentPreviewImageItem() {}
    virtual void imagePreviewSingleTapped(CImagePreViewController&) {}
};

// The image pager: one picture of a list of local picture files at a time,
// full screen on black, swiped sideways, each page zoomable. Pages come from
// a pool: the current page and (from system version 6.0 on) its neighbours
// are shown, pages two steps away are kept hidden, the rest go. Main thread
// only.
class CImagePreViewController : public platform::UIViewController,
                                public platform::UIScrollViewDelegate,
                                public CPreviewerDelegate {
public:
    // The gap between two pictures is twice this.
    static constexpr double kPageMargin = 10.0;

    static std::shared_ptr<CImagePreViewController> initWithPathArrCurrentIndex(std::vector<std::string> paths,
                                                                                int64_t index);
    CImagePreViewController() = default;
    ~CImagePreViewController() override;

    const std::vector<std::string>& imagePathArray() const { return imagePathArray_; }
    int64_t cIndex() const { return cIndex_; }
    const std::shared_ptr<platform::UIScrollView>& previewScroller() const { return previewScroller_; }
    const std::vector<std::shared_ptr<CImagePreView>>& visiableItemArr() const { return pool_.visible(); }
    const std::vector<std::shared_ptr<CImagePreView>>& hiddenItemArr() const { return pool_.hidden(); }
    int64_t loadVisiableDistance() const { return pool_.distances().visible; }
    int64_t loadHiddenDistance() const { return pool_.distances().hidden; }
    std::shared_ptr<CImagePreviewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CImagePreviewDelegate> delegate) { delegate_ = std::move(delegate); }
    // How pages read their pictures (tests count and hold decodes here).
    void setDecoder(CImagePreView::Decoder decoder) { decoder_ = std::move(decoder); }

    bool nextImage();
    bool previousImage();
    bool skipToImage(const std::string& path);
    std::optional<std::string> currentImagePath() const;
    bool hasLargeImageLoading() const;
    bool hasLoadingAtVisiableArr() const;

    void CImagePreviewerSingleTapped(CImagePreView&) override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void didReceiveMemoryWarning() override;

    void scrollViewDidEndDraggingWillDecelerate(platform::UIScrollView&, bool decelerate) override;
    void scrollViewDidEndDecelerating(platform::UIScrollView&) override;

private:
    void relayout();
    platform::Rect pageFrame(int64_t index) const;
    void showCurrentOffset();
    void updatePools(bool report);
    void moveTo(int64_t index);
    void settleAfterSwipe();

    std::vector<std::string> imagePathArray_;
    int64_t cIndex_ = 0;
    std::shared_ptr<platform::UIScrollView> previewScroller_;
    PreviewPagePool<CImagePreView> pool_{PreviewPagePool<CImagePreView>::distancesForDevice()};
    std::weak_ptr<CImagePreviewDelegate> delegate_;
    CImagePreView::Decoder decoder_;
};
