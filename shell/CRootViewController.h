#pragma once
#include <cstdint>
#include <memory>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/MFMailComposeViewController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIActionSheet.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIProgressView.h"
#include "platform/services/Timer.h"
#include "shell/CCloudSignInFlow.h"

// A place row of the home menu.
class CRootViewCell : public platform::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "RootViewCell";
    CRootViewCell() : UITableViewCell(platform::UITableViewCellStyle::Default, kReuseIdentifier) {}
    std::shared_ptr<platform::UILabel> featureLabel() const { return featureLabel_.lock(); }
    std::shared_ptr<platform::UIImageView> featureIconImageView() const { return featureIconImageView_.lock(); }
    std::shared_ptr<platform::UIImageView> cellLeftImgView() const { return cellLeftImgView_.lock(); }
    // The separator line along the row's bottom.
    std::shared_ptr<platform::UIImageView> cellLineImgView() const { return cellLineImgView_.lock(); }

private:
    friend struct CRootInterfaceFiles;
    std::weak_ptr<platform::UILabel> featureLabel_;
    std::weak_ptr<platform::UIImageView> featureIconImageView_;
    std::weak_ptr<platform::UIImageView> cellLeftImgView_;
    std::weak_ptr<platform::UIImageView> cellLineImgView_;
};

// A header row of the home menu.
class CRootSectionCell : public platform::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "RootSectionCell";
    CRootSectionCell() : UITableViewCell(platform::UITableViewCellStyle::Default, kReuseIdentifier) {}
    std::shared_ptr<platform::UILabel> sectionTextLabel() const { return sectionTextLabel_.lock(); }

private:
    friend struct CRootInterfaceFiles;
    std::weak_ptr<platform::UILabel> sectionTextLabel_;
};

// The home menu: one table of places, local ones under one header and
// remote ones under the other, an overall transfer progress area with a
// button to the progress screen and, on a phone, the recommend button and
// the more menu. Loading it makes the key folder and, on the first run,
// copies the example files into Documents. Main thread.
class CRootViewController : public platform::UIViewController,
                            public platform::UITableViewDataSource,
                            public platform::UITableViewDelegate,
                            public platform::UIAlertViewDelegate,
                            public platform::UIActionSheetDelegate,
                            public platform::MFMailComposeViewControllerDelegate,
                            public platform::ProgressHUDDelegate,
                            public CCloudSignInHost {
public:
    static constexpr const char* kTitle = "Quillmere Pro";
    static constexpr double kHeaderRowHeight = 27.0;
    static constexpr double kPlaceRowHeight = 60.0;
    static constexpr double kProgressRefreshSeconds = 3.0;
    static constexpr double kMoreMenuSlideSeconds = 0.4;
    static constexpr double kBackToHomeDelaySeconds = 0.5;
    static constexpr uint64_t kLocalFilesMode = 0x5c008000;
    static constexpr uint64_t kServerListMode = 0x5c009000;
    // A cloud browser presented in its own stack (phone).
    static constexpr uint64_t kCloudBrowserMode = 0x7a008000;
    static constexpr const char* kExampleFlagKey = "keyforExample";
    static constexpr const char* kKeyFolderName = ".KeyFiles";
    static constexpr const char* kFileImportedNotification = "NotificationFileImported";
    static constexpr const char* kAutoEnterFolderNotification = "willAutoEnterFolderAnyWhereMessage_fg9sdfgn2";

    // The screens the menu opens, which live above the shell: installed by
    // the owner at start-up with the shell's hooks (ShellLayerHooks). A
    // missing one opens nothing.
    struct Screens {
        using Make = std::function<std::shared_ptr<platform::UIViewController>()>;
        // The photo album list and the music library, given the mode word
        // when one is set (the location picker's upload-from flow).
        using MakeWithMode = std::function<std::shared_ptr<platform::UIViewController>(std::optional<uint64_t> mode)>;
        MakeWithMode photoLibrary;
        MakeWithMode musicLibrary;
        // The local file browser: the file to select (full path) and the
        // mode word, each when given.
        std::function<std::shared_ptr<platform::UIViewController>(const std::optional<std::string>& selectedFile,
                                                                  std::optional<uint64_t> mode)>
            localFiles;
        std::function<std::shared_ptr<platform::UIViewController>(uint64_t mode, const std::string& serverKind)>
            serverList;
        Make settings;
        Make about;
        Make progressScreen;
        // Normalises the hidden-files setting (the settings screen).
        std::function<void()> checkShowHiddenFile;
        // A new root browser of a cloud service, by its remembered-browser
        // type (107 Dropbox, 104 Box, 109 Google Drive, 108 OneDrive), given
        // the mode word when one is set; empty when none is installed.
        std::function<std::shared_ptr<platform::UIViewController>(uint64_t recordType, std::optional<uint64_t> mode)>
            cloudBrowser;
    };
    static const Screens& screens();
    // A local file browser from the installed screens; empty when none.
    static std::shared_ptr<platform::UIViewController> makeLocalFileBrowser(const std::optional<std::string>& file,
                                                                           std::optional<uint64_t> mode);

    // The menu from the interface file of the device's idiom.
    static std::shared_ptr<CRootViewController> initViewController();
    static void registerInterfaceFiles();
    ~CRootViewController() override;

    const std::vector<uint64_t>& featureArray() const { return featureArray_; }
    void reloadFeatures();
    std::shared_ptr<platform::UITableView> contentTableView() const { return contentTableView_.lock(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    int64_t numberOfSectionsInTableView(platform::UITableView&) override { return 1; }
    int64_t tableViewNumberOfRowsInSection(platform::UITableView&, int64_t section) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::UITableView&,
                                                           const platform::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                          const platform::NSIndexPath& indexPath) override;
    void scrollViewDidScroll(platform::UIScrollView&) override { hiddenMoreView(false); }

    // Openers.
    void openPhotoLibrary();
    void requestPhotoAuth();
    void showPhotoLibraryDenied();
    void openMusicLibrary();
    void requestAuth();
    void showMusicLibraryDenied();
    void openFiles();
    void fileImported();

    // The cloud places, a row for each installed service: the network check,
    // the sign-in when needed, then the service's browser (on the phone a
    // remembered stack presented full screen, on the pad pushed onto the
    // menu's stack). By their given names, forwarding to the sign-in flow.
    void openDropboxController();
    void pushDropboxAfterLogin();
    void openBoxController();
    void waitBoxReady();
    void startingBoxLogin();
    void openGoogleDriveController();
    void pushGoogleDriveView();
    void openSkyDriveController();
    void showOneDrive();
    const std::shared_ptr<CCloudSignInFlow>& signInFlow();

    // Loading indicator of the sign-in flows.
    void loadingViewShowAnimate(const std::string& text, bool animated) override;
    void loadingViewHiddenWithAnimate(bool animated) override;
    std::shared_ptr<platform::UIViewController> signInBaseController(uint64_t recordType) override;
    void openCloudBrowser(uint64_t recordType, bool afterSignIn) override;
    std::shared_ptr<platform::ProgressHUD> loadingHUB() const { return loadingHUB_; }

    // The file of a finished transfer, to be shown in the local browser.
    void receiveWillAutoEnterFolderAnyWhereMessage(const std::string& fullPath);
    void backToHome();

    // Progress area.
    void updateProgress();
    void adjustFrameForIAD();
    void progressBtnClicked(platform::UIControl& sender);
    void progressBtnTouchDown(platform::UIControl& sender);
    void progressBtnUpOutSide(platform::UIControl& sender);
    bool hasUpdateProgressTimer() const;

    // More menu (phone).
    void moreBtnClicked(platform::UIBarButtonItem& sender);
    void hiddenMoreView(bool animated);
    void moreBtnTouchDown(platform::UIControl& sender);
    void moreBtnUpOutSide(platform::UIControl& sender);
    void moreSettingsBtnClicked(platform::UIControl& sender);
    void moreInfoBtnClicked(platform::UIControl& sender);
    bool isMoreViewOpen() const;

    // Recommend (phone).
    void recommendButtonUpInSide(platform::UIBarButtonItem& sender);
    void recommendButtonTouchDown(platform::UIControl& sender);
    void recommendButtonUpOutSide(platform::UIControl& sender);
    void actionSheetClickedButtonAtIndex(platform::UIActionSheet& sheet, int64_t index) override;
    // The composer when the device can send mail, else the alert that no
    // mail account is set up.
    void emailTo();
    void displayComposerSheet();
    void launchMailAppOnDevice();
    void mailComposeControllerDidFinishWithResultError(platform::MFMailComposeViewController& controller,
                                                       int64_t result, int64_t error) override;

    // Parts, for tests and the screens that lay out around them.
    std::shared_ptr<platform::UIView> progressView() const { return progressView_.lock(); }
    std::shared_ptr<platform::UIProgressView> allProgressBarView() const { return allProgressBarView_.lock(); }
    std::shared_ptr<platform::UILabel> allProgressTitleLabel() const { return allProgressTitleLabel_.lock(); }
    std::shared_ptr<platform::UIButton> progressButton() const { return progressButton_.lock(); }
    std::shared_ptr<platform::UIView> moreView() const { return moreView_; }
    std::shared_ptr<platform::UIBarButtonItem> navMoreBtn() const { return navMoreBtn_; }
    std::shared_ptr<platform::UIViewController> localFileViewController() const { return localFileViewController_; }
    std::shared_ptr<platform::UIViewController> serverListViewController() const { return serverListViewController_; }
    std::shared_ptr<platform::UIViewController> localPhotoViewController() const { return localPhotoViewController_; }
    std::shared_ptr<platform::UIViewController> localMusicViewController() const { return localMusicViewController_; }
    std::shared_ptr<platform::UIViewController> aboutViewController() const { return aboutViewController_; }
    // The browser last opened of each cloud service, by its remembered-browser type.
    std::shared_ptr<platform::UIViewController> cloudViewController(uint64_t recordType) const;
    std::shared_ptr<platform::UIViewController> dropboxViewController() const;
    std::shared_ptr<platform::UIViewController> boxViewController() const;
    std::shared_ptr<platform::UIViewController> googleDriveViewController() const;
    std::shared_ptr<platform::UIViewController> skyDriveViewController() const;

private:
    friend struct CRootInterfaceFiles;
    std::shared_ptr<CRootViewController> self();
    void forgetScreens();
    void pushAnimated(const std::shared_ptr<platform::UIViewController>& controller);
    void copyExampleFiles();
    void startProgressTimer();
    void stopProgressTimer();
    // The task centre's lists changed: while the menu is on screen, its
    // progress area follows them (and its timer runs again when it had
    // stopped at no transfers).
    void taskQueueRefreshed();

    std::vector<uint64_t> featureArray_;
    std::shared_ptr<platform::UIViewController> localPhotoViewController_;
    std::shared_ptr<platform::UIViewController> localMusicViewController_;
    std::shared_ptr<platform::UIViewController> localFileViewController_;
    std::shared_ptr<platform::UIViewController> serverListViewController_;
    std::shared_ptr<platform::UIViewController> aboutViewController_;
    std::map<uint64_t, std::shared_ptr<platform::UIViewController>> cloudViewControllers_;
    std::shared_ptr<CCloudSignInFlow> signInFlow_;
    std::shared_ptr<platform::UIBarButtonItem> navMoreBtn_;
    std::shared_ptr<platform::UIView> moreView_;
    std::weak_ptr<platform::UIView> progressView_;
    std::weak_ptr<platform::UIProgressView> allProgressBarView_;
    std::weak_ptr<platform::UILabel> allProgressTitleLabel_;
    std::weak_ptr<platform::UIButton> progressButton_;
    std::weak_ptr<platform::UITableView> contentTableView_;
    std::shared_ptr<platform::Timer> updateProgressTimer_;
    std::optional<platform::NSIndexPath> tmpSelectedIndexPath_;
    std::shared_ptr<platform::ProgressHUD> loadingHUB_;
    // Guards the 0.5-second step after a dismissal against a menu gone.
    std::shared_ptr<int> pendingBackToHome_ = std::make_shared<int>(0);
    std::shared_ptr<platform::UIViewController> pendingFileBrowser_;
};
