/*
 * Turns the mode word into a list of row codes, draws a table row for each code and opens the
 * screen behind a tapped one. reloadFeatures fills serverTypeArr_, which the table methods index
 * both to draw a row and to route its tap, so the mode word must be set before viewDidLoad runs.
 * In the upload-to and download-from modes a tap leads to the server list or, through the sign-in
 * flow, to openCloudBrowser; in upload-from mode it leads to pushLocalScreen. These paths meet in
 * pushAnimated, which needs a navigation controller around the picker. Bottom insets are worked
 * out separately, from the ad banner and the progress view.
 */
#include "remote/CServerPickViewController.h"

#include <map>

#include "core/CMostRecentTouch.h"
#include "core/Utils.h"
#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "remote/CServerListViewController.h"
#include "shell/CAppDelegate.h"
#include "shell/CCustomButtons.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CLoadingIndicator.h"
#include "shell/CRootViewController.h"
#include "shell/CServiceScreens.h"
#include "shell/LibraryAccess.h"
#include "transfer/CTaskCenter.h"

using namespace platform;

namespace {

bool serverPickIsPhone() { return CAppDelegate::isRunningOnIPhoneDevice(); }

std::string serverPickLocalized(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

// Null when there is no application delegate or it has no framework. The ad layout and the close
// button both test for that.
std::shared_ptr<CFrameworkViewController> framework() {
    auto app = CAppDelegate::sharedAppDelegate();
    return app ? app->cframework() : nullptr;
}

// titleKey is a localization key, looked up when a cell is filled, not the text shown.
struct Row {
    const char* icon;
    const char* titleKey;
};

// Icon and title of each row code.
const std::map<uint64_t, Row>& rows() {
    static const std::map<uint64_t, Row> table = {
        {CServerPickViewController::kRowPhotoAlbums, {"photo_album", "PhotoAlbum_Titel_Key"}},
        {CServerPickViewController::kRowMusic, {"itunes", "iTunesMusic_Titel_Key"}},
        {CServerPickViewController::kRowLocalFiles, {"local_files", "LocalFile_Titel_Key"}},
        {CServerPickViewController::kRowServers, {"ftp", "FTP_Titel_Key"}},
    };
    return table;
}

// Icon and title of a row code: the picker's own, else an installed cloud
// service's.
std::optional<std::pair<std::string, std::string>> rowOf(uint64_t code) {
    // The picker's own codes win over a service with the same place number. Code 6 gives "ftp" and
    // "FTP_Titel_Key" without asking CServiceScreens; a code known to neither gives nullopt, and
    // the row then gets no cell.
    if (auto found = rows().find(code); found != rows().end()) {
        return std::make_pair(std::string(found->second.icon), std::string(found->second.titleKey));
    }
    if (auto service = CServiceScreens::atPlace(code)) return std::make_pair(service->iconName, service->titleKey);
    return std::nullopt;
}

// Used both as the heading's height and as the table's top edge, so the two meet without gap or
// overlap.
constexpr double kHeadingHeight = 30.0;

}  // namespace

// The picker's view: the heading above the list.
struct CServerPickInterfaceFiles {
    // Builds the view in code for both interface names. An owner that is not a picker gets nothing
    // built.
    static void picker(InterfaceFileContents& contents, const InterfaceFileOwner& owner) {
        auto* picker = owner.as<CServerPickViewController>();
        if (!picker) return;
        const auto& device = Device::currentDevice();
        // The screen size is only a starting size; the autoresizing masks stretch the root and its
        // children with whatever container they end up in.
        auto root = std::make_shared<UIView>(Rect(0, 0, device.screenWidth(), device.screenHeight()));
        root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        root->setBackgroundColor(Color::whiteColor());
        auto heading = std::make_shared<UILabel>(Rect(16, 0, root->bounds().width() - 32, kHeadingHeight));
        heading->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        auto table = std::make_shared<UITableView>(
            Rect(0, kHeadingHeight, root->bounds().width(), root->bounds().height() - kHeadingHeight),
            UITableViewStyle::Plain);
        table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        root->addSubview(heading);
        root->addSubview(table);
        contents.addObject(root);
        // Both members are weak: the view tree owns the heading and the table, so their accessors
        // can return null and callers have to check.
        picker->pickServerTypeLabel_ = heading;
        picker->contentTableView_ = table;
        auto self = picker->self();
        table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
        picker->setView(root);
    }
};

CServerPickViewController::CServerPickViewController() {
    // Both names lead to the same builder, but the one chosen here must be registered before the
    // view loads.
    setNibName(std::string(serverPickIsPhone() ? kInterfaceFile : kInterfaceFilePad));
}

CServerPickViewController::~CServerPickViewController() = default;

// Needs a shared_ptr owner, so it cannot be called from the constructor; initViewController
// provides one through make_shared.
std::shared_ptr<CServerPickViewController> CServerPickViewController::self() {
    return std::static_pointer_cast<CServerPickViewController>(shared_from_this());
}

std::shared_ptr<CServerPickViewController> CServerPickViewController::initViewController() {
    registerInterfaceFiles();
    return std::make_shared<CServerPickViewController>();
}

void CServerPickViewController::registerInterfaceFiles() {
    for (const char* name : {kInterfaceFile, kInterfaceFilePad}) {
        // The check lets this method run repeatedly: initViewController calls it, and loadView
        // does again.
        if (!InterfaceFile::isRegistered(name)) InterfaceFile::registerBuilder(name, &CServerPickInterfaceFiles::picker);
    }
    // The rows are the home menu's.
    if (!InterfaceFile::isRegistered("CRootViewCell")) CRootViewController::registerInterfaceFiles();
}

// Registers before the base class looks up the interface, so a picker constructed without
// initViewController finds its builder too.
void CServerPickViewController::loadView() {
    registerInterfaceFiles();
    UIViewController::loadView();
}

// ---- appearing ----

void CServerPickViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    auto nav = navigationController();
    if (nav) nav->navigationBar()->setTranslucent(true);
    // The answer depends on the picker's position in its navigation stack, so the picker should
    // already be on that stack when its view loads.
    if (isNeedBackButton()) CCustomButtons::setBackButtonOnCurrentViewController(self());
    // Tested as a single bit of the mode word, unlike the switch in reloadFeatures, which compares
    // the whole word.
    if (controllerMode_ & kModeCloseButton) {
        auto close = UIBarButtonItem::itemWithImage(UIImage::imageNamed("close"), UIBarButtonItemStyle::Plain);
        close->setTarget(self(), &CServerPickViewController::closeButtonItemClicked);
        navigationItem()->setRightBarButtonItem(close);
    }
    // Has to come before reloadData, which would otherwise ask for rows while the list is still
    // empty.
    reloadFeatures();
    if (auto table = contentTableView()) {
        table->setSeparatorStyle(0);
        table->reloadData();
    }
    if (serverPickIsPhone()) {
        // Over the navigation controller's view the indicator spans the whole flow, not just this
        // screen. On a pad loadingHUB_ stays null, and that null is what the loading methods hand
        // to CLoadingIndicator.
        auto over = nav ? nav->view() : view();
        loadingHUB_ = std::make_shared<ProgressHUD>(over);
        over->addSubview(loadingHUB_);
        loadingHUB_->setDelegate(std::static_pointer_cast<ProgressHUDDelegate>(self()));
        loadingHUB_->setLabelText(serverPickLocalized("HUD_Title_Key"));
    }
}

void CServerPickViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController())) {
        nav->unUseToolbarBanner();
        if (serverPickIsPhone()) nav->showProgressView();
    }
}

void CServerPickViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    adjustiTableFrameBaseiAd();
}

void CServerPickViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    adjustiTableFrameBaseiAd();
}

// Runs after appearing, after layout passes and from updateFrame. Repeated calls do not add up,
// because the bottom inset is replaced, not increased.
void CServerPickViewController::adjustiTableFrameBaseiAd() {
    auto table = contentTableView();
    if (!table || !isViewLoaded()) return;
    double margin = 0.0;
    double banner = 0.0;
    auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController());
    if (serverPickIsPhone() && nav) {
        auto f = framework();
        const bool hasBanner = f && f->filledWithADView();
        // The delegate can be used without a check here: framework() only returns non-null after
        // finding one.
        if (hasBanner) banner = CAppDelegate::sharedAppDelegate()->adHeight();
        // The margin makes room for the progress view when it shows without text. With a 50-point
        // banner the bottom inset is then 52.5; with text the margin stays 0, the progress view is
        // raised by 50 and the inset is 50.
        if (nav->isShowingProgressView() && !nav->isShowingProgressTextView()) margin = 2.5;
        nav->showProgressViewAtBottomMargin(nav->isShowingProgressTextView() ? banner : 0.0);
        if (hasBanner) f->adjustIAdFrameForToolbar(margin);
    }
    // The top inset is kept as found. On a pad, or outside a CNavigationController, margin and
    // banner are still 0, so the bottom inset is cleared.
    const EdgeInsets inset = table->contentInset();
    table->setContentInset(EdgeInsets{inset.top, 0, margin + banner, 0});
    table->setScrollIndicatorInsets(EdgeInsets{inset.top, 0, margin + banner, 0});
}

// ---- rows ----

void CServerPickViewController::reloadFeatures() {
    // Clearing first keeps a second call from doubling the rows. An unknown mode word leaves the
    // list empty and the title and heading unchanged.
    serverTypeArr_.clear();
    std::string titleKey;
    std::string headingKey;
    // The whole word must match: one extra flag bit sends it to the default branch.
    switch (controllerMode_) {
        case kModeUploadTo:
        case kModeDownloadFrom:
            titleKey = controllerMode_ == kModeUploadTo ? "PickView_UploadTo_Key" : "PickView_DownloadFrom_Key";
            headingKey = "PickView_Lable_Server_Key";
            // Servers come first, then the services in the order installed() gives them: with
            // services at places 9 and 10 the list is 6, 9, 10.
            serverTypeArr_ = {kRowServers};
            for (const auto& service : CServiceScreens::installed()) serverTypeArr_.push_back(service->placeNumber);
            break;
        case kModeUploadFrom:
            titleKey = "PickView_UploadFrom_Key";
            headingKey = "PickView_Lable_Location_Key";
            // Gives 2, 3, 4 with the music row and 2, 4 without it. Row positions therefore shift,
            // and taps must go by code, not by index.
            serverTypeArr_.push_back(kRowPhotoAlbums);
            // The music library row follows the remote switch.
            if (Utils::shouldShow()) serverTypeArr_.push_back(kRowMusic);
            serverTypeArr_.push_back(kRowLocalFiles);
            break;
        default:
            return;
    }
    setTitle(serverPickLocalized(titleKey));
    // The heading exists only once the view is built, so a call before that sets the title alone.
    if (auto heading = pickServerTypeLabel()) heading->setText(serverPickLocalized(headingKey));
}

int64_t CServerPickViewController::tableViewNumberOfRowsInSection(UITableView&, int64_t) {
    return static_cast<int64_t>(serverTypeArr_.size());
}

std::shared_ptr<UITableViewCell> CServerPickViewController::tableViewCellForRowAtIndexPath(
    UITableView& table, const NSIndexPath& indexPath) {
    if (indexPath.row() < 0 || indexPath.row() >= static_cast<int64_t>(serverTypeArr_.size())) return nullptr;
    const auto found = rowOf(serverTypeArr_[static_cast<size_t>(indexPath.row())]);
    if (!found) return nullptr;
    // The cast gives null both when there is no cell to reuse and when the cell is of another
    // class; either way a new one is built.
    auto cell = std::dynamic_pointer_cast<CRootViewCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = InterfaceFile::firstObjectOfClass<CRootViewCell>("CRootViewCell", InterfaceFileOwner(this));
        if (!cell) return nullptr;
        if (auto line = cell->cellLineImgView()) {
            const Rect frame = line->frame();
            // Puts the separator at the last point of the 60-point row; it has to move if
            // kRowHeight changes. Done once per cell, since a reused cell keeps its frame.
            line->setFrame(Rect(frame.origin.x, 59, cell->frame().width(), frame.height()));
        }
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    }
    // Set for reused cells as well, which still carry the icon and title of an earlier row.
    if (auto icon = cell->featureIconImageView()) icon->setImage(UIImage::imageNamed(found->first));
    if (auto label = cell->featureLabel()) label->setText(serverPickLocalized(found->second));
    return cell;
}

void CServerPickViewController::tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    if (indexPath.row() < 0 || indexPath.row() >= static_cast<int64_t>(serverTypeArr_.size())) return;
    // Holds the picker until the method returns, even if opening a screen releases its other
    // owners.
    auto keep = shared_from_this();
    const uint64_t row = serverTypeArr_[static_cast<size_t>(indexPath.row())];
    if (controllerMode_ == kModeUploadTo || controllerMode_ == kModeDownloadFrom) {
        if (row == kRowServers) {
            openServerList();
        } else if (auto service = CServiceScreens::atPlace(row)) {
            // The flow takes the service's record type, not the row code. The browser itself is
            // pushed by openCloudBrowser.
            signInFlow()->openCloudService(service->recordType);
        }
    } else if (controllerMode_ == kModeUploadFrom) {
        openLocalScreen(row);
    }
}

// Does nothing for a null controller or without a navigation controller, so callers may pass a
// maker's result unchecked.
void CServerPickViewController::pushAnimated(const std::shared_ptr<UIViewController>& controller) {
    if (!controller) return;
    if (auto nav = navigationController()) nav->pushViewController(controller, true);
}

void CServerPickViewController::openServerList() {
    // Each tap makes a new list and drops the picker's hold on the previous one. A new list starts
    // in the home menu's mode, so the mode word must be replaced before the push; with it the
    // list's isPickerMode answers true.
    serverListViewController_ = CServerListViewController::initViewController();
    serverListViewController_->setControllerMode(controllerMode_);
    serverListViewController_->setSupportServerType("FTP");
    pushAnimated(serverListViewController_);
}

void CServerPickViewController::openLocalScreen(uint64_t row) {
    // The libraries open as from the home menu: once the user allows access.
    if (row == kRowPhotoAlbums || row == kRowMusic) {
        // A weak pointer, so a pending access request does not keep a closed picker alive; if the
        // picker is gone by then, the callback does nothing.
        std::weak_ptr<CServerPickViewController> weak = self();
        LibraryAccess::openWhenAllowed(
            row == kRowPhotoAlbums ? LibraryAccess::Library::photos : LibraryAccess::Library::music,
            [weak, row] {
                if (auto picker = weak.lock()) picker->pushLocalScreen(row);
            },
            {});
        return;
    }
    pushLocalScreen(row);
}

void CServerPickViewController::pushLocalScreen(uint64_t row) {
    // The local screens live above this layer: the application installs
    // their makers at start-up.
    const auto& screens = CRootViewController::screens();
    std::shared_ptr<UIViewController> screen;
    switch (row) {
        case kRowPhotoAlbums:
            // Stores the new screen in the member and in the local at once. Without an installed
            // maker the member keeps its earlier screen and the local stays null, which leads to
            // the warning below.
            if (screens.photoLibrary) screen = albumPcikerViewController_ = screens.photoLibrary(controllerMode_);
            break;
        case kRowMusic:
            if (screens.musicLibrary) screen = iMusicViewController_ = screens.musicLibrary(controllerMode_);
            break;
        case kRowLocalFiles:
            if (screens.localFiles) screen = iLocalFileViewController_ = screens.localFiles(std::nullopt, controllerMode_);
            break;
        default: return;
    }
    if (!screen) {
        UILog::warn("location picker: no screen is installed for row " + std::to_string(row));
        return;
    }
    pushAnimated(screen);
}

// ---- buttons ----

bool CServerPickViewController::isNeedBackButton() const {
    // Without the flag the answer is always true. With it, only a picker at the bottom of its
    // stack gets false; a picker without a navigation controller still gets true.
    if (!(controllerMode_ & kModeBackButton)) return true;
    auto nav = navigationController();
    return !(nav && !nav->viewControllers().empty() && nav->viewControllers().front().get() == this);
}

void CServerPickViewController::closeButtonItemClicked(UIBarButtonItem&) { closeBtnClicked(); }

void CServerPickViewController::closeBtnClicked() {
    // Dismissing the flow can release the stack that owns the picker, so a local owner keeps it
    // alive to the end of the method.
    auto keep = shared_from_this();
    // Only the files queued for an upload to a chosen place are the picker's
    // to drop; the other flows queued nothing.
    if (controllerMode_ == kModeUploadTo) CTaskCenter::sharedTaskCenter()->cleanupTempFileInFileQueue();
    auto nav = navigationController();
    if (auto f = framework()) {
        if (serverPickIsPhone()) f->rootViewDissmisPresentedViewController(nav);
        else f->rootViewDissmisPresentedViewControllerAndReserveDetailView(true);
        return;
    }
    // Without the application's framework (the picker shown on its own).
    std::shared_ptr<UIViewController> presented = nav;
    // Dismisses the whole navigation flow if there is one, else the picker alone. If nothing
    // presented it, no dismissal is attempted.
    if (!presented) presented = shared_from_this();
    if (presented->presentingViewController()) presented->dismissViewControllerAnimated(true);
}

void CServerPickViewController::backButtonClicked() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- loading indicator ----

void CServerPickViewController::loadingViewShowAnimate(const std::string& text, bool animated) {
    CLoadingIndicator::show(loadingHUB_, text, animated);
}

void CServerPickViewController::loadingViewHiddenWithAnimate(bool animated) {
    CLoadingIndicator::hide(loadingHUB_, animated);
}

// ---- cloud services ----

const std::shared_ptr<CCloudSignInFlow>& CServerPickViewController::signInFlow() {
    // Created at first use and kept, so successive sign-ins from this picker go through one flow.
    // It takes self() as host, so the picker must already be owned by a shared_ptr.
    if (!signInFlow_) signInFlow_ = CCloudSignInFlow::flowWithHost(std::static_pointer_cast<CCloudSignInHost>(self()));
    return signInFlow_;
}

// Ignores the record type: on a phone the base is the picker itself, on a pad the framework, which
// may be null.
std::shared_ptr<UIViewController> CServerPickViewController::signInBaseController(uint64_t) {
    if (serverPickIsPhone()) return shared_from_this();
    return framework();
}

bool CServerPickViewController::checksNetworkBeforeSignIn(uint64_t recordType) const {
    auto service = CServiceScreens::ofType(recordType);
    // A type without an installed service gets the network check; an installed one decides for
    // itself through pickerChecksNetwork.
    return !service || service->pickerChecksNetwork;
}

std::shared_ptr<UIViewController> CServerPickViewController::cloudViewController(uint64_t recordType) const {
    // Uses find so that a lookup never adds an empty entry. The result is null for a service not
    // opened yet and for one whose pickerKeepsBrowser is off.
    auto found = cloudViewControllers_.find(recordType);
    return found == cloudViewControllers_.end() ? nullptr : found->second;
}
std::shared_ptr<UIViewController> CServerPickViewController::boxViewController() const {
    return cloudViewController(CMostRecentRecord::kTypeBox);
}
std::shared_ptr<UIViewController> CServerPickViewController::googleDriveViewController() const {
    return cloudViewController(CMostRecentRecord::kTypeGoogleDrive);
}
std::shared_ptr<UIViewController> CServerPickViewController::skyDriveViewController() const {
    return cloudViewController(CMostRecentRecord::kTypeOneDrive);
}

// Ignores whether a sign-in came first; the browser is made and pushed the same way.
void CServerPickViewController::openCloudBrowser(uint64_t recordType, bool) {
    // Always a new browser in the picker's flow, with its mode word; none is
    // remembered for later, and a service's last one is kept where it says so.
    const auto& make = CRootViewController::screens().cloudBrowser;
    if (!make) {
        UILog::warn("location picker: no cloud browser is installed");
        return;
    }
    auto browser = make(recordType, controllerMode_);
    if (auto service = CServiceScreens::ofType(recordType); service && service->pickerKeepsBrowser) {
        // Replaces the browser kept from an earlier visit, so the map holds at most one for each
        // record type.
        cloudViewControllers_[recordType] = browser;
    }
    pushAnimated(browser);
}
