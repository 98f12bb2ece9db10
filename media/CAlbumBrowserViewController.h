#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/CAlbumPreviewController.h"
#include "media/IMAssetExportCommunication.h"
#include "media/PhotoAlbumGroup.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIActivityViewController.h"
#include "platform/ui/UIDocumentInteractionController.h"
#include "shell/CToolBarControl.h"
#include "shell/CToolBarItem.h"

class CAlbumBrowserViewController;
class TARNOpenIn;

// What the photo grid answers for the album browser on top of the pager's
// questions.
class CAlbumBrowserDelegate : public CAlbumPreviewDelegate {
public:
    // The closing zoom has ended: the owner removes the browser.
    virtual void CAlbumBrowserBackBtnClicked(CAlbumBrowserViewController& browser) = 0;
};

// The album pager as the photo grid opens it: the grid's items, a bottom
// toolbar with Open In and Share that comes and goes with the navigation
// bar, and a back button that closes with the zoom back onto the tile.
// Open in exports the current item into the export pool first and offers
// the file in the open-in menu; share hands the picture itself, or the
// video's library file, to the share sheet. Main thread.
class CAlbumBrowserViewController : public CAlbumPreviewController,
                                    public CAlbumPreviewDelegate,
                                    public CToolBarItemDelegate,
                                    public platform::UIDocumentInteractionControllerDelegate,
                                    public platform::ProgressHUDDelegate,
                                    public ExportCommunicationDelegate {
public:
    static constexpr uint64_t kTagOpenIn = 2, kTagShare = 7;
    static constexpr uint64_t kOperationNone = 0, kOperationOpenIn = 3;
    static constexpr int64_t kContainerBackgroundTag = 88;
    static constexpr double kToolbarHeight = 50.0;

    // One pager item per grid item, opened at that index (whose picture
    // starts loading at once, so that the opening zoom has it early).
    static std::shared_ptr<CAlbumBrowserViewController> initWithDataSourceAndIndex(
        const PhotoAlbumGroup::AssetList& list, int64_t index);
    CAlbumBrowserViewController() = default;
    ~CAlbumBrowserViewController() override;

    // The pager items of the grid items, in order; the index stays that of
    // the same item.
    static std::vector<std::shared_ptr<CAlbumAssetItem>> convertDataSourceAndInitialIndex(
        const PhotoAlbumGroup::AssetList& list, int64_t& index);

    std::shared_ptr<CAlbumBrowserDelegate> broswerDelegate() const { return broswerDelegate_.lock(); }
    void setBroswerDelegate(std::weak_ptr<CAlbumBrowserDelegate> delegate) { broswerDelegate_ = std::move(delegate); }
    uint64_t controllerMode() const { return controllerMode_; }
    void setControllerMode(uint64_t mode) { controllerMode_ = mode; }
    const std::shared_ptr<PhotoAlbumGroup>& albumAssetGroup() const { return albumAssetGroup_; }
    void setAlbumAssetGroup(std::shared_ptr<PhotoAlbumGroup> group) { albumAssetGroup_ = std::move(group); }
    const std::shared_ptr<platform::UIView>& actualToolBarView() const { return actualToolBarView_; }
    const std::shared_ptr<CToolBarControl>& toolBarControl() const { return toolBarControl_; }
    const std::shared_ptr<platform::ProgressHUD>& loadingHUB() const { return loadingHUB_; }
    const std::shared_ptr<TARNOpenIn>& interfanceOpenFileBySelApp() const { return interfanceOpenFileBySelApp_; }
    bool isBeginSendToApps() const { return isBeginSendToApps_; }
    uint64_t toolbarOperationType() const { return toolbarOperationType_; }

    // Pager hooks.
    bool hasToolbar() override { return true; }
    std::shared_ptr<platform::UIView> toolbarView() override;
    void configureNormalToolbar() override;
    void cleanupToolbarItems() override;
    void previewAllReady() override;
    void sharedBtnClicked() override;

    // Bars and buttons.
    void adjustiAdFrame();
    void backButtonClicked();
    void didItemClicked(CToolBarItem& item) override;

    // Open in.
    void openInStart();
    // On a worker: hands the item to the coordinator with this browser as
    // its receiver.
    static void exportStartWith(const std::weak_ptr<ExportCommunicationDelegate>& receiver,
                                const std::shared_ptr<CAlbumAssetItem>& item);
    void ExportCommunicationExportedFiles(const std::vector<std::shared_ptr<ExportTask>>& tasks) override;
    void ExportCommunicationExportFailedWithAsset(const ExportObject& item) override;
    void openInBtnTappedWithFileUrl(const std::string& path);
    void documentInteractionControllerWillBeginSendingToApplication(platform::UIDocumentInteractionController&,
                                                                 const std::string& application) override;
    void documentInteractionControllerDidDismissOpenInMenu(platform::UIDocumentInteractionController&) override;
    void documentInteractionControllerDidEndSendingToApplication(platform::UIDocumentInteractionController& controller,
                                                               const std::string& application) override;

    // Share.
    void showShare(std::vector<platform::UIActivityItem> items);

    void ControlLoadingPageIsLoading(bool loading);

    // Its own pager delegate: the grid answers what only it knows.
    platform::Rect assetThumbFrameAtIndex(int64_t index) override;
    void refreshCurrentPreviewItem() override;
    void albumPreviewSingleTapped(CAlbumPreviewController& pager) override;
    void albumPreviewDidHidden(CAlbumPreviewController& pager) override;

    void viewDidLayoutSubviews() override;

private:
    std::shared_ptr<CAlbumBrowserViewController> self();
    static std::string localized(const std::string& key);
    std::shared_ptr<CToolBarControl> makeToolbar();
    void showErrorAlert();
    void releaseAwakeHold();

    std::weak_ptr<CAlbumBrowserDelegate> broswerDelegate_;
    uint64_t controllerMode_ = 0;
    std::shared_ptr<PhotoAlbumGroup> albumAssetGroup_;
    std::shared_ptr<platform::UIView> actualToolBarView_;
    std::shared_ptr<CToolBarControl> toolBarControl_;
    std::shared_ptr<platform::ProgressHUD> loadingHUB_;
    std::shared_ptr<TARNOpenIn> interfanceOpenFileBySelApp_;
    bool isBeginSendToApps_ = false;
    uint64_t toolbarOperationType_ = kOperationNone;
    // An export's keep-awake hold is taken and not yet given back.
    bool holdsAwake_ = false;
};
