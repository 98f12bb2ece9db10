#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local/CGReaderViewController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIActivityViewController.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIDocumentInteractionController.h"
#include "shell/CNavigationController.h"
#include "shell/COpenURLHandler.h"
#include "shell/CToolBarItem.h"

class CToolBarControl;
class TARNOpenIn;

// Told which file the viewer shows whenever it shows another one.
class CLocalFileDetailDataSource {
public:
    virtual ~CLocalFileDetailDataSource() = default;
    virtual void refreshCurrentFile(const std::string& fullPath) = 0;
};

// The viewer hub as the local file browser opens it for a file of Documents:
// pushed on the browser's stack on a phone, shown in the detail pane on a
// pad. It adds the bottom toolbar (open in, previous, next, share), the
// dialog for a file of unknown type, full-screen mode by a single tap, the
// pad's full-width and close buttons, a play and pause button for media, and
// tells the browser which file is on screen. In the location picker's modes
// it has no toolbar and ignores single taps. Main thread only.
class CLocalFileDetailViewController : public CGReaderViewController,
                                       public CToolBarItemDelegate,
                                       public CNavigationControlerDelegate,
                                       public platform::UIDocumentInteractionControllerDelegate,
                                       public platform::ProgressHUDDelegate,
                                       public CLocalFileViewerControl {
public:
    // Toolbar item tags; no item carries the print tag.
    static constexpr uint64_t kTagOpenIn = 2;
    static constexpr uint64_t kTagShare = 7;
    static constexpr uint64_t kTagPrint = 8;
    static constexpr uint64_t kTagPrevious = 9;
    static constexpr uint64_t kTagNext = 10;
    // The play and pause bar button.
    static constexpr int64_t kTagPlayPause = 80;
    // Alerts: the unknown type's choice, and a file that could not be shown as text.
    static constexpr int64_t kUnknownTypeAlertTag = 20120518;
    static constexpr int64_t kViewAsTextFailedAlertTag = 2012051801;
    static constexpr double kToolbarHeight = 50.0;
    static constexpr double kFadeSeconds = 0.4;
    static constexpr double kOpenInDelaySeconds = 0.4;
    static constexpr double kPadCloseDelaySeconds = 0.3;

    static std::shared_ptr<CLocalFileDetailViewController> initReaderWithFilesCurrentIndexFileType(
        const std::vector<std::string>& paths, int64_t index, int32_t type);
    static std::shared_ptr<CLocalFileDetailViewController> initReaderWithFileFileType(const std::string& path,
                                                                                      int32_t type);
    CLocalFileDetailViewController() = default;
    ~CLocalFileDetailViewController() override;

    std::shared_ptr<CLocalFileDetailDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<CLocalFileDetailDataSource> source) { dataSource_ = std::move(source); }
    uint64_t controllerMode() const { return controllerMode_; }
    void setControllerMode(uint64_t mode) { controllerMode_ = mode; }
    // One of the location picker's three modes.
    bool isPickerMode() const;

    // The toolbar.
    void didItemClicked(CToolBarItem& item) override;
    void configureNormalToolbar();
    void removeTooBarView();
    void refreshToolBarItems() override;
    void refreshNavBarItem() override {}
    std::shared_ptr<CToolBarControl> toolBar() const { return toolBar_; }
    double toolBarHeight() const override;
    double iAdBarHeight() const override;
    void updateFrame() override { adjustFrame(); }
    void adjustFrame();

    // Full-screen mode and the pad's buttons.
    bool isFullScreen() const override;
    void readerViewSingleTaped() override;
    void padCloseBtnClicked() override;
    void padFullAndBackBtnClicked();
    bool isFullModeOniPad() const { return isPadFullScreen_; }
    std::shared_ptr<platform::UIBarButtonItem> fullBtnItem() const { return fullBtnItem_; }
    void backBtnClicked();

    // Media.
    void startedPlayAudioOrVideo() override;
    void stoppedPlayAudioOrVideo() override;
    void playOrPauseBtnClicked(platform::UIBarButtonItem& button);
    void appDidEnterBackgroud() override {}

    void refreshCurrentPreviewItem() override;

    // Open in, share and print (file URLs as local paths).
    void openInBtnTappedWithFileUrl(const std::string& path);
    void sharedBtnClicked();
    void printStartWithFileUrl(const std::string& path);
    std::shared_ptr<TARNOpenIn> openInHelper() const { return interfanceOpenFileBySelApp_; }
    std::shared_ptr<platform::UIActivityViewController> activityViewController() const {
        return activityViewController_;
    }
    std::shared_ptr<platform::ProgressHUD> loadingHUB() const { return loadingHUB_; }
    bool isBeginSendToApps() const { return isBeginSendToApps_; }
    // Shows the transfer progress screen; no control of this screen offers it.
    void goProgress();

    void documentInteractionControllerWillBeginSendingToApplication(platform::UIDocumentInteractionController& controller,
                                                                 const std::string& application) override;
    void documentInteractionControllerDidEndSendingToApplication(platform::UIDocumentInteractionController& controller,
                                                               const std::string& application) override;
    void documentInteractionControllerDidDismissOpenInMenu(platform::UIDocumentInteractionController& controller) override;
    void hudWasHidden(platform::ProgressHUD&) override {}

    void alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    std::shared_ptr<CLocalFileDetailViewController> detailSelf();
    // Reads the current file as text for the viewer, within the bound.
    void viewAsText();
    // Closes the viewer: the phone pops it, the pad closes the detail pane.
    void closeViewer();
    void registerAlert(const std::optional<std::string>& titleKey, const std::string& messageKey,
                       std::optional<int64_t> tag, bool withDelegate);
    // The media control bar's layout for the device, mode and orientation.
    void configureMediaBar();
    void relayout();

    std::shared_ptr<CToolBarControl> toolBar_;
    std::shared_ptr<platform::UIBarButtonItem> fullBtnItem_;
    std::shared_ptr<TARNOpenIn> interfanceOpenFileBySelApp_;
    uint64_t controllerMode_ = 0;
    std::weak_ptr<CLocalFileDetailDataSource> dataSource_;
    std::shared_ptr<platform::ProgressHUD> loadingHUB_;
    std::shared_ptr<platform::UIActivityViewController> activityViewController_;
    bool isPadFullScreen_ = false;
    bool isBeginSendToApps_ = false;
};
