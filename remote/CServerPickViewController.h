#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"
#include "shell/CCloudSignInFlow.h"
#include "shell/CNavigationController.h"
#include "shell/CScreenMode.h"

class CServerListViewController;

// The location picker: a short list of places that joins the local side and
// the remote side of a transfer. Its mode word, set by the opener before it
// loads, says which: upload to (the local file browser queued files; the
// picker offers the saved servers and the cloud services), download from (the
// local file browser set the target folder; the same places) or upload from
// (a remote browser set its service and folder; the picker offers the photo
// albums, the music library and the local files). Every screen it opens takes
// its mode word unchanged and finishes the transfer itself; the picker makes
// no task and talks to no server. For the cloud services it runs the home
// menu's sign-ins first, but pushes the browser onto its own stack and keeps
// none for later. It is the first screen of a presented flow. Main thread
// only.
class CServerPickViewController : public platform::UIViewController,
                                  public CNavigationControlerDelegate,
                                  public platform::ProgressHUDDelegate,
                                  public platform::UITableViewDataSource,
                                  public platform::UITableViewDelegate,
                                  public CCloudSignInHost,
                                  public CScreenMode {
public:
    static constexpr const char* kInterfaceFile = "CServerPickViewController";
    static constexpr const char* kInterfaceFilePad = "CServerPickViewController-iPad";
    static constexpr const char* kCellIdentifier = "RootCell";

    // Row codes (the home menu's place numbers); a cloud service's is its
    // module's (CServiceScreens::placeNumber), given names kept below.
    static constexpr uint64_t kRowPhotoAlbums = 2;
    static constexpr uint64_t kRowMusic = 3;
    static constexpr uint64_t kRowLocalFiles = 4;
    static constexpr uint64_t kRowServers = 6;
    static constexpr uint64_t kRowDropbox = 9;
    static constexpr uint64_t kRowBox = 10;
    static constexpr uint64_t kRowGoogleDrive = 11;
    static constexpr uint64_t kRowOneDrive = 12;

    static constexpr double kRowHeight = 60.0;

    CServerPickViewController();
    ~CServerPickViewController() override;

    // A new picker with the interface file of the device's idiom.
    static std::shared_ptr<CServerPickViewController> initViewController();
    static void registerInterfaceFiles();

    uint64_t controllerMode() const { return controllerMode_; }
    void setControllerMode(uint64_t mode) { controllerMode_ = mode; }
    const std::vector<uint64_t>& serverTypeArr() const { return serverTypeArr_; }
    std::shared_ptr<platform::UITableView> contentTableView() const { return contentTableView_.lock(); }
    std::shared_ptr<platform::UILabel> pickServerTypeLabel() const { return pickServerTypeLabel_.lock(); }
    std::shared_ptr<platform::ProgressHUD> loadingHUB() const { return loadingHUB_; }

    // The screen last opened from each kind of row.
    std::shared_ptr<CServerListViewController> serverListViewController() const { return serverListViewController_; }
    std::shared_ptr<platform::UIViewController> albumPcikerViewController() const { return albumPcikerViewController_; }
    std::shared_ptr<platform::UIViewController> iMusicViewController() const { return iMusicViewController_; }
    std::shared_ptr<platform::UIViewController> iLocalFileViewController() const { return iLocalFileViewController_; }
    // The browser last opened of a cloud service, by its remembered-browser type.
    std::shared_ptr<platform::UIViewController> cloudViewController(uint64_t recordType) const;
    std::shared_ptr<platform::UIViewController> boxViewController() const;
    std::shared_ptr<platform::UIViewController> googleDriveViewController() const;
    std::shared_ptr<platform::UIViewController> skyDriveViewController() const;

    // Rebuilds the rows, the title and the heading for the mode word.
    void reloadFeatures();
    bool isNeedBackButton() const;

    void closeBtnClicked();
    void backButtonClicked();

    // Loading indicator: the picker's own over its navigation stack on a
    // phone, the framework's full-screen one on a pad.
    void loadingViewShowAnimate(const std::string& text, bool animated) override;
    void loadingViewHiddenWithAnimate(bool animated) override;

    // The cloud sign-ins: the picker's own flow and where it differs from
    // the home menu's.
    const std::shared_ptr<CCloudSignInFlow>& signInFlow();
    void pushDropboxAfterLogin() { signInFlow()->pushDropboxAfterLogin(); }
    void openBoxController() { signInFlow()->openBoxController(); }
    void waitBoxReady() { signInFlow()->waitBoxReady(); }
    void startingBoxLogin() { signInFlow()->startingBoxLogin(); }
    void openGoogleDriveController() { signInFlow()->openGoogleDriveController(); }
    void openSkyDriveController() { signInFlow()->openSkyDriveController(); }
    std::shared_ptr<platform::UIViewController> signInBaseController(uint64_t recordType) override;
    void openCloudBrowser(uint64_t recordType, bool afterSignIn) override;
    bool checksNetworkBeforeSignIn(uint64_t recordType) const override;
    bool showsLoadingDuringBoxSignIn() const override { return true; }

    void adjustiTableFrameBaseiAd();
    void updateFrame() override { adjustiTableFrameBaseiAd(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    int64_t numberOfSectionsInTableView(platform::UITableView&) override { return 1; }
    int64_t tableViewNumberOfRowsInSection(platform::UITableView&, int64_t) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& table, const platform::NSIndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::UITableView&,
                                                           const platform::NSIndexPath&) override {
        return kRowHeight;
    }
    void tableViewDidSelectRowAtIndexPath(platform::UITableView& table,
                                          const platform::NSIndexPath& indexPath) override;

private:
    friend struct CServerPickInterfaceFiles;
    std::shared_ptr<CServerPickViewController> self();
    void pushAnimated(const std::shared_ptr<platform::UIViewController>& controller);
    void closeButtonItemClicked(platform::UIBarButtonItem& item);
    void openServerList();
    // The library rows ask for access first (LibraryAccess).
    void openLocalScreen(uint64_t row);
    void pushLocalScreen(uint64_t row);

    uint64_t controllerMode_ = 0;
    std::vector<uint64_t> serverTypeArr_;
    std::weak_ptr<platform::UITableView> contentTableView_;
    std::weak_ptr<platform::UILabel> pickServerTypeLabel_;
    std::shared_ptr<platform::ProgressHUD> loadingHUB_;
    std::shared_ptr<CServerListViewController> serverListViewController_;
    std::shared_ptr<platform::UIViewController> albumPcikerViewController_;
    std::shared_ptr<platform::UIViewController> iMusicViewController_;
    std::shared_ptr<platform::UIViewController> iLocalFileViewController_;
    std::map<uint64_t, std::shared_ptr<platform::UIViewController>> cloudViewControllers_;
    std::shared_ptr<CCloudSignInFlow> signInFlow_;
};
