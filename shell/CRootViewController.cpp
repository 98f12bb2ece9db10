/*
 * Builds the home menu and runs it: a table of places, a progress area for transfers and, on the
 * phone, a more menu and a recommend sheet. The rows are feature numbers in featureArray_;
 * featureOf turns a number into title and icon, and the selection switch turns it into a screen.
 * Most screens are made by factories from ShellLayerHooks, and the menu does nothing where a
 * factory is not installed. A repeating timer refreshes the progress area while the menu is on
 * show and transfers exist; the task queue's notification starts it again after an idle time.
 */
#include "shell/CRootViewController.h"

#include <map>

#include "connectors/iCloud/QViCloudDrive.h"
#include "core/CMostRecentTouch.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/Device.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/LibraryAuthorization.h"
#include "shell/LibraryAccess.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UIViewAnimation.h"
#include "platform/ui/UIWindow.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CLoadingIndicator.h"
#include "shell/CNavigationController.h"
#include "shell/CRecommendation.h"
#include "shell/CServiceScreens.h"
#include "shell/CTransferSummary.h"
#include "shell/ShellLayerHooks.h"
#include "transfer/CTaskCenter.h"

using platform::InterfaceFileContents;
using platform::InterfaceFileOwner;
using platform::Rect;
using platform::UIControl;
using platform::UIImage;
using platform::UIViewController;

namespace {
struct Feature {
    const char* titleKey;
    const char* image;
};

// Title key and icon of each feature number.
const std::map<uint64_t, Feature>& features() {
    // Numbers 0 and 1 are the header rows and have no icon; the cell method tells them from places
    // by number > 1.
    static const std::map<uint64_t, Feature> table = {
        {0, {"RootView_Title_Local_Key", ""}},
        {1, {"RootView_Title_Remote_Key", ""}},
        {2, {"PhotoAlbum_Titel_Key", "photo_album"}},
        {3, {"iTunesMusic_Titel_Key", "itunes"}},
        {4, {"LocalFile_Titel_Key", "local_files"}},
        {5, {"Document_Browser_Key", "iCloudDrive_8"}},
        {6, {"FTP_Titel_Key", "ftp"}},
    };
    return table;
}

// Title key and icon of a feature number: the menu's own, else an installed
// cloud service's.
struct FeatureText {
    std::string titleKey;
    std::string image;
};
// The menu's own table is asked first, so a cloud service placed at a number from 0 to 6 would be
// shown with the menu's title and icon. The result is empty for a number that neither side knows.
std::optional<FeatureText> featureOf(uint64_t number) {
    if (auto found = features().find(number); found != features().end()) {
        return FeatureText{found->second.titleKey, found->second.image};
    }
    if (auto service = CServiceScreens::atPlace(number)) return FeatureText{service->titleKey, service->iconName};
    return std::nullopt;
}
}  // namespace

// The interface files of the menu and its two cells.
struct CRootInterfaceFiles {
    static void menu(InterfaceFileContents&, const InterfaceFileOwner& owner) {
        auto* menu = owner.as<CRootViewController>();
        // An owner of another type gets no view from this builder, since the fields filled below
        // belong to the menu.
        if (!menu) return;
        const auto& device = platform::Device::currentDevice();
        auto root = std::make_shared<platform::UIView>(Rect(0, 0, device.screenWidth(), device.screenHeight()));
        root->setBackgroundColor(platform::Color::whiteColor());
        auto table = std::make_shared<platform::UITableView>(root->bounds());
        table->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth | platform::UIViewAutoresizingFlexibleHeight);
        root->addSubview(table);
        menu->contentTableView_ = table;

        // The progress area along the bottom: the overall bar, its label and
        // the button to the progress screen.
        const double height = 44.0;
        // On a root 320 wide the bar and label run from x = 10 to 266, and the button from 272 to
        // 312, which leaves a margin of 8 at the right.
        auto progress = std::make_shared<platform::UIView>(
            Rect(0, root->bounds().size.height - height, root->bounds().size.width, height));
        // The flexible top margin keeps the strip at the bottom edge when the root view gets its
        // real size.
        progress->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth |
                                      platform::UIViewAutoresizingFlexibleTopMargin);
        auto bar = std::make_shared<platform::UIProgressView>();
        bar->setFrame(Rect(10, 6, progress->bounds().size.width - 64, 4));
        auto label = std::make_shared<platform::UILabel>(Rect(10, 14, progress->bounds().size.width - 64, 24));
        auto button = std::make_shared<platform::UIButton>(Rect(progress->bounds().size.width - 48, 2, 40, 40));
        button->setImageForState(UIImage::imageNamed("progress"), platform::UIControlStateNormal);
        progress->addSubview(bar);
        progress->addSubview(label);
        progress->addSubview(button);
        root->addSubview(progress);
        menu->progressView_ = progress;
        menu->allProgressBarView_ = bar;
        menu->allProgressTitleLabel_ = label;
        menu->progressButton_ = button;
        auto self = menu->self();
        // Touch down puts in the pressed icon, and both ways of lifting the finger must put the
        // normal one back; without the third target a finger dragged off the button would leave it
        // looking pressed.
        button->addTarget(self, &CRootViewController::progressBtnClicked, platform::UIControlEventTouchUpInside);
        button->addTarget(self, &CRootViewController::progressBtnTouchDown, platform::UIControlEventTouchDown);
        button->addTarget(self, &CRootViewController::progressBtnUpOutSide, platform::UIControlEventTouchUpOutside);

        // The more menu, kept out of the view until opened.
        const auto& bundle = platform::Bundle::mainBundle();
        auto more = std::make_shared<platform::UIView>(Rect(0, 0, 150, 100));
        more->setBackgroundColor(platform::Color::whiteColor());
        auto settings = std::make_shared<platform::UIButton>(Rect(0, 0, 150, 50));
        settings->setTitleForState(bundle.localizedString("RootView_More_Settings_Key"), platform::UIControlStateNormal);
        settings->setImageForState(UIImage::imageNamed("more_settings"), platform::UIControlStateNormal);
        auto info = std::make_shared<platform::UIButton>(Rect(0, 50, 150, 50));
        info->setTitleForState(bundle.localizedString("RootView_More_Info_Key"), platform::UIControlStateNormal);
        info->setImageForState(UIImage::imageNamed("more_info"), platform::UIControlStateNormal);
        settings->addTarget(self, &CRootViewController::moreSettingsBtnClicked, platform::UIControlEventTouchUpInside);
        info->addTarget(self, &CRootViewController::moreInfoBtnClicked, platform::UIControlEventTouchUpInside);
        more->addSubview(settings);
        more->addSubview(info);
        menu->moreView_ = more;
        menu->setView(root);
    }

    static void placeCell(InterfaceFileContents& contents, const InterfaceFileOwner&) {
        auto cell = std::make_shared<CRootViewCell>();
        cell->setFrame(Rect(0, 0, 320, CRootViewController::kPlaceRowHeight));
        auto left = std::make_shared<platform::UIImageView>(Rect(0, 0, 8, CRootViewController::kPlaceRowHeight));
        auto icon = std::make_shared<platform::UIImageView>(Rect(16, 10, 40, 40));
        cell->addSubview(left);
        cell->cellLeftImgView_ = left;
        auto label = std::make_shared<platform::UILabel>(Rect(68, 10, 236, 40));
        cell->addSubview(icon);
        cell->addSubview(label);
        cell->featureIconImageView_ = icon;
        cell->featureLabel_ = label;
        auto line = std::make_shared<platform::UIImageView>(Rect(0, CRootViewController::kPlaceRowHeight - 2, 320, 1));
        // The line is the one part of the cell given a resizing mask, so it follows a cell wider
        // than the 320 it is built with.
        line->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth);
        cell->addSubview(line);
        cell->cellLineImgView_ = line;
        contents.addObject(std::static_pointer_cast<platform::UIView>(cell));
    }

    static void headerCell(InterfaceFileContents& contents, const InterfaceFileOwner&) {
        auto cell = std::make_shared<CRootSectionCell>();
        cell->setFrame(Rect(0, 0, 320, CRootViewController::kHeaderRowHeight));
        auto label = std::make_shared<platform::UILabel>(Rect(16, 0, 288, CRootViewController::kHeaderRowHeight));
        cell->addSubview(label);
        cell->sectionTextLabel_ = label;
        contents.addObject(std::static_pointer_cast<platform::UIView>(cell));
    }
};

// The names must match those in initViewController and in the cell method, and the registration
// has to be done before the menu's view is loaded. Phone and pad have separate names but share one
// builder.
void CRootViewController::registerInterfaceFiles() {
    platform::InterfaceFile::registerBuilder("CRootViewController", &CRootInterfaceFiles::menu);
    platform::InterfaceFile::registerBuilder("CRootViewController-iPad", &CRootInterfaceFiles::menu);
    platform::InterfaceFile::registerBuilder("CRootViewCell", &CRootInterfaceFiles::placeCell);
    platform::InterfaceFile::registerBuilder("CRootSectionCell", &CRootInterfaceFiles::headerCell);
}

namespace {
// The installed screens (ShellLayerHooks), held by the owner until the next
// installation.
const CRootViewController::Screens& installedScreens() { return ShellLayerHooks::installed()->screens; }

std::string rootLocalized(const char* key) { return platform::Bundle::mainBundle().localizedString(key); }

// Null as long as there is no delegate or the delegate has no framework controller, so the methods
// that present a screen test the answer first.
std::shared_ptr<CFrameworkViewController> framework() {
    auto delegate = CAppDelegate::sharedAppDelegate();
    return delegate ? delegate->cframework() : nullptr;
}

bool isPhone() { return CAppDelegate::isRunningOnIPhoneDevice(); }
}  // namespace

// The hooks must be installed before the first call, because their pointer is followed without a
// test. The methods here ask again each time and don't store the reference, so a later
// installation takes effect.
const CRootViewController::Screens& CRootViewController::screens() { return installedScreens(); }

std::shared_ptr<UIViewController> CRootViewController::makeLocalFileBrowser(const std::optional<std::string>& file,
                                                                           std::optional<uint64_t> mode) {
    // Null when no file browser is installed; pushAnimated accepts that, so the callers here pass
    // the result on untested.
    return installedScreens().localFiles ? installedScreens().localFiles(file, mode) : nullptr;
}

std::shared_ptr<CRootViewController> CRootViewController::initViewController() {
    auto menu = std::make_shared<CRootViewController>();
    menu->setNibName(CAppDelegate::isRunningOnIPhoneDevice() ? "CRootViewController" : "CRootViewController-iPad");
    return menu;
}

CRootViewController::~CRootViewController() {
    // The destructor works with this, because self() can't be used once the last owner has let go.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The timer's block holds the menu weakly, so the menu can go while the timer is scheduled;
    // without this call it would keep firing for nothing.
    if (updateProgressTimer_) updateProgressTimer_->invalidate();
}

std::shared_ptr<CRootViewController> CRootViewController::self() {
    // This needs a menu that is already owned by a shared_ptr, as initViewController makes it; in
    // a constructor shared_from_this would throw.
    return std::static_pointer_cast<CRootViewController>(shared_from_this());
}

// The rows come out as 0 (header), 2, 3, 4, then 1 (header), 5, 6, and the cloud services from row
// 7 on. The row height method counts on the headers being at rows 0 and 4, so a change in this
// order must be made there too.
void CRootViewController::reloadFeatures() {
    // The header and local places, the servers, then each installed cloud
    // service.
    featureArray_ = {0, 2, 3, 4, 1, 5, 6};
    for (const auto& service : CServiceScreens::installed()) featureArray_.push_back(service->placeNumber);
}

// The feature numbers have to be in place before the table gets its data source and reloads, as
// the rows are read from featureArray_. The progress timer isn't started here but in
// viewWillAppear.
void CRootViewController::viewDidLoad() {
    // The private keys' folder: readable by the owner alone.
    const std::string documents = platform::Container::documentsPath();
    const std::string keyFolder = documents + "/" + kKeyFolderName;
    if (!platform::FileManager::fileExistsAtPath(keyFolder)) {
        std::error_code error;
        // The || stops after a failed creation, so error holds the message of the first step that
        // failed. A failure is logged and the menu still loads.
        if (!platform::FileManager::createDirectory(keyFolder, true, &error) ||
            !platform::FileManager::setPermissions(keyFolder, 0700, &error)) {
            platform::UILog::warn("the key folder could not be made: " + error.message());
        }
    }
    if (installedScreens().checkShowHiddenFile) installedScreens().checkShowHiddenFile();

    auto& center = platform::NotificationCenter::defaultCenter();
    // The observer blocks capture this weak reference. A strong one would let the notification
    // center keep the menu alive, and the destructor that removes the observers would not run.
    std::weak_ptr<CRootViewController> weakSelf = self();
    center.addObserver(weakSelf, kFileImportedNotification, [weakSelf](const platform::Notification&) {
        if (auto menu = weakSelf.lock()) menu->fileImported();
    });
    center.addObserver(weakSelf, CTaskCenter::kTaskQueueRefreshedNotification, [weakSelf](const platform::Notification&) {
        if (auto menu = weakSelf.lock()) menu->taskQueueRefreshed();
    });
    setTitle(std::string(kTitle));
    if (auto navigation = navigationController()) {
        navigation->navigationBar()->setTranslucent(true);
        navigation->navigationBar()->setTintColor(platform::Color::whiteColor());
    }
    if (isPhone()) {
        auto recommend = platform::UIBarButtonItem::itemWithImage(UIImage::imageNamed("recommend"),
                                                                  platform::UIBarButtonItemStyle::Plain);
        recommend->setTarget(self(), &CRootViewController::recommendButtonUpInSide);
        navMoreBtn_ = platform::UIBarButtonItem::itemWithImage(UIImage::imageNamed("more"),
                                                               platform::UIBarButtonItemStyle::Plain);
        navMoreBtn_->setTarget(self(), &CRootViewController::moreBtnClicked);
        navigationItem()->setLeftBarButtonItem(recommend);
        navigationItem()->setRightBarButtonItem(navMoreBtn_);
        center.addObserver(weakSelf, kAutoEnterFolderNotification, [weakSelf](const platform::Notification& note) {
            auto menu = weakSelf.lock();
            // The cast checks nothing, so whoever posts this notification must pass a shared
            // std::string with the full path as its object. A notification without an object is
            // ignored.
            auto path = std::static_pointer_cast<std::string>(note.object);
            if (menu && path) menu->receiveWillAutoEnterFolderAnyWhereMessage(*path);
        });
    }
    copyExampleFiles();
    reloadFeatures();
    if (auto table = contentTableView()) {
        table->setDataSource(std::static_pointer_cast<platform::UITableViewDataSource>(self()));
        table->setDelegate(std::static_pointer_cast<platform::UITableViewDelegate>(self()));
        table->setAllowsSelection(true);
        table->reloadData();
    }
    if (isPhone()) {
        auto navigation = navigationController();
        loadingHUB_ = std::make_shared<platform::ProgressHUD>(navigation ? navigation->view() : view());
        loadingHUB_->setDelegate(std::static_pointer_cast<platform::ProgressHUDDelegate>(self()));
        loadingHUB_->setLabelText(rootLocalized("HUD_Title_Key"));
    }
}

void CRootViewController::copyExampleFiles() {
    auto& defaults = platform::UserDefaults::standard();
    // The flag makes this a one-time step, so an example that the user deletes later doesn't come
    // back at the next start.
    if (defaults.boolForKey(kExampleFlagKey)) return;
    const std::string documents = platform::Container::documentsPath();
    const auto& bundle = platform::Bundle::mainBundle();
    for (const auto& [name, extension] : {std::pair{"Example", "zip"}, std::pair{"TarnWell", "pdf"}}) {
        const std::string target = documents + "/" + name + "." + extension;
        // A file already there under this name is kept, and the loop goes on with the next
        // example.
        if (platform::FileManager::fileExistsAtPath(target)) continue;
        auto source = bundle.pathForResource(name, extension);
        std::error_code error;
        // A copy never replaces: a file made meanwhile is kept.
        if (!source || !platform::FileManager::copyItem(*source, target, &error)) {
            platform::UILog::warn(std::string("example file not copied: ") + name + "." + extension);
        }
    }
    // Set even when a copy failed: the failure is logged and not tried again at a later start.
    defaults.setBool(kExampleFlagKey, true);
    defaults.synchronize();
}

void CRootViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (isPhone()) {
        if (auto navigation = std::dynamic_pointer_cast<CNavigationController>(navigationController())) {
            navigation->hiddenProgressView();
        }
    }
    // startProgressTimer overwrites the pointer without invalidating the old timer, which could
    // then go on firing beside the new one. Stopping first keeps it to one timer.
    stopProgressTimer();
    startProgressTimer();
    // Refreshes now and not just after the first interval. With no transfers to show, this call
    // also stops the timer that was started a line above.
    updateProgress();
    if (tmpSelectedIndexPath_) {
        // The row stays selected while its screen is open and is released here, on the way back to
        // the menu.
        if (auto table = contentTableView()) table->deselectRowAtIndexPath(*tmpSelectedIndexPath_, true);
        tmpSelectedIndexPath_.reset();
    }
}

void CRootViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (auto navigation = std::dynamic_pointer_cast<CNavigationController>(navigationController())) {
        navigation->unUseToolbarBanner();
    }
    // The layout is done again at this point because it reads the window's safe area, and the view
    // is in its window once it has appeared.
    adjustFrameForIAD();
}

void CRootViewController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    stopProgressTimer();
}

void CRootViewController::startProgressTimer() {
    std::weak_ptr<CRootViewController> weakSelf = self();
    // Callers must make sure that no valid timer is left: viewWillAppear stops it first, and
    // taskQueueRefreshed starts one only if none is running.
    updateProgressTimer_ = platform::Timer::scheduledTimer(kProgressRefreshSeconds, true, [weakSelf](platform::Timer&) {
        if (auto menu = weakSelf.lock()) menu->updateProgress();
    });
}

void CRootViewController::taskQueueRefreshed() {
    // A menu out of sight can skip the refresh, since viewWillAppear brings the progress area up
    // to date anyway.
    if (appearanceState() == AppearanceState::Disappeared) return;
    // updateProgress stops the timer when there is nothing to show, so a transfer queued while the
    // menu stays on screen needs it started again here.
    if (!hasUpdateProgressTimer()) startProgressTimer();
    updateProgress();
}

void CRootViewController::stopProgressTimer() {
    if (updateProgressTimer_) updateProgressTimer_->invalidate();
    updateProgressTimer_.reset();
}

bool CRootViewController::hasUpdateProgressTimer() const {
    return updateProgressTimer_ && updateProgressTimer_->isValid();
}

int64_t CRootViewController::tableViewNumberOfRowsInSection(platform::UITableView&, int64_t) {
    return static_cast<int64_t>(featureArray_.size());
}

std::shared_ptr<platform::UITableViewCell> CRootViewController::tableViewCellForRowAtIndexPath(
    platform::UITableView& tableView, const platform::NSIndexPath& indexPath) {
    // A row outside the array gets no cell, which also guards the index used on the next line.
    if (indexPath.row() < 0 || indexPath.row() >= static_cast<int64_t>(featureArray_.size())) return nullptr;
    const uint64_t number = featureArray_[static_cast<size_t>(indexPath.row())];
    const auto found = featureOf(number);
    if (!found) return nullptr;
    const std::string title = rootLocalized(found->titleKey.c_str());
    // Place rows and header rows use different cell classes with their own reuse identifiers, so a
    // reused cell has the subviews its branch expects.
    if (number > 1) {
        auto cell = std::dynamic_pointer_cast<CRootViewCell>(tableView.dequeueReusableCellWithIdentifier(CRootViewCell::kReuseIdentifier));
        if (!cell) cell = platform::InterfaceFile::firstObjectOfClass<CRootViewCell>("CRootViewCell");
        if (!cell) return nullptr;
        if (auto left = cell->cellLeftImgView()) {
            // The image goes by the row's position and not by its feature number: the photo row
            // holds number 2 but stands at row 1, and so takes root_cell_left_sign1.
            left->setImage(UIImage::imageNamed(platform::Bundle::format("root_cell_left_sign%d", indexPath.row())));
        }
        if (auto icon = cell->featureIconImageView()) icon->setImage(UIImage::imageNamed(found->image));
        if (auto label = cell->featureLabel()) {
            label->setText(title);
            label->setTextColor(platform::Color::blackColor());
            label->setLineBreakMode(platform::NSLineBreakMode::ByTruncatingMiddle);
        }
        cell->setSelectionStyle(platform::UITableViewCellSelectionStyle::None);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<CRootSectionCell>(
        tableView.dequeueReusableCellWithIdentifier(CRootSectionCell::kReuseIdentifier));
    // Style and background are the same for both headers, so they are set once on a new cell; the
    // text is set below for a reused one as well.
    if (!cell) {
        cell = platform::InterfaceFile::firstObjectOfClass<CRootSectionCell>("CRootSectionCell");
        if (!cell) return nullptr;
        cell->setSelectionStyle(platform::UITableViewCellSelectionStyle::None);
        cell->setBackgroundColor(platform::Color::grayColor());
    }
    if (auto label = cell->sectionTextLabel()) label->setText(title);
    return cell;
}

std::optional<double> CRootViewController::tableViewHeightForRowAtIndexPath(platform::UITableView&,
                                                                            const platform::NSIndexPath& indexPath) {
    // By position: the two header rows are the first and the fifth.
    return indexPath.row() == 0 || indexPath.row() == 4 ? kHeaderRowHeight : kPlaceRowHeight;
}

// Drops the menu's references to the screens opened before; one still on a navigation stack lives
// on there. pendingFileBrowser_ is left out, so a browser that waits for backToHome survives a tap
// on a row.
void CRootViewController::forgetScreens() {
    localPhotoViewController_.reset();
    localMusicViewController_.reset();
    localFileViewController_.reset();
    serverListViewController_.reset();
    aboutViewController_.reset();
    cloudViewControllers_.clear();
}

void CRootViewController::pushAnimated(const std::shared_ptr<UIViewController>& controller) {
    // Factories may answer null, and this test lets the openers pass their result on without one
    // of their own.
    if (!controller) return;
    if (auto navigation = navigationController()) navigation->pushViewController(controller, true);
}

void CRootViewController::tableViewDidSelectRowAtIndexPath(platform::UITableView&,
                                                           const platform::NSIndexPath& indexPath) {
    hiddenMoreView(false);
    if (indexPath.section() != 0 || indexPath.row() < 0 ||
        indexPath.row() >= static_cast<int64_t>(featureArray_.size())) {
        return;
    }
    forgetScreens();
    // Kept for viewWillAppear, which uses it to deselect the row when the menu comes back.
    tmpSelectedIndexPath_ = indexPath;
    const auto& screens = installedScreens();
    // The cases are feature numbers, not rows: row 1 holds number 2 and opens the photos. The
    // header numbers 0 and 1 fall to the default, which acts only if a service is found at that
    // place.
    switch (featureArray_[static_cast<size_t>(indexPath.row())]) {
    case 2:
        // With permission already given the screen opens within this call. Any other status goes
        // through the request, whose answer leads either to the same opener or to the refusal
        // message.
        if (platform::LibraryAuthorization::photoLibrary().authorizationStatus() ==
            platform::LibraryAuthorization::kAuthorized) {
            openPhotoLibrary();
        } else {
            requestPhotoAuth();
        }
        break;
    case 3:
        if (platform::LibraryAuthorization::mediaLibrary().authorizationStatus() ==
            platform::LibraryAuthorization::kAuthorized) {
            openMusicLibrary();
        } else {
            requestAuth();
        }
        break;
    case 4: openFiles(); break;
    case 5: QViCloudDrive::showQViCloudDriveInView(self()); break;
    case 6:
        if (screens.serverList) {
            serverListViewController_ = screens.serverList(kServerListMode, "FTP");
            pushAnimated(serverListViewController_);
        }
        break;
    default:
        // A cloud service's row.
        if (auto service = CServiceScreens::atPlace(featureArray_[static_cast<size_t>(indexPath.row())])) {
            signInFlow()->openCloudService(service->recordType);
        }
        break;
    }
}

// ---- permissions and openers

void CRootViewController::requestPhotoAuth() {
    // The answer may come after the menu has gone, so the callbacks hold it weakly and then do
    // nothing.
    std::weak_ptr<CRootViewController> weakSelf = self();
    LibraryAccess::request(
        LibraryAccess::Library::photos,
        [weakSelf] {
            if (auto menu = weakSelf.lock()) menu->openPhotoLibrary();
        },
        [weakSelf] {
            if (auto menu = weakSelf.lock()) menu->showPhotoLibraryDenied();
        });
}

void CRootViewController::requestAuth() {
    std::weak_ptr<CRootViewController> weakSelf = self();
    LibraryAccess::request(
        LibraryAccess::Library::music,
        [weakSelf] {
            if (auto menu = weakSelf.lock()) menu->openMusicLibrary();
        },
        [weakSelf] {
            if (auto menu = weakSelf.lock()) menu->showMusicLibraryDenied();
        });
}

// Shown directly: a refusal is answered at once, whatever is registered.
void CRootViewController::showPhotoLibraryDenied() { LibraryAccess::showDenied(LibraryAccess::Library::photos, self()); }
void CRootViewController::showMusicLibraryDenied() { LibraryAccess::showDenied(LibraryAccess::Library::music, self()); }

void CRootViewController::openPhotoLibrary() {
    // The hook is tested here and not by the callers, because this is reached both from the row
    // and from the permission callback.
    if (!installedScreens().photoLibrary) return;
    localPhotoViewController_ = installedScreens().photoLibrary(std::nullopt);
    pushAnimated(localPhotoViewController_);
}

void CRootViewController::openMusicLibrary() {
    if (!installedScreens().musicLibrary) return;
    localMusicViewController_ = installedScreens().musicLibrary(std::nullopt);
    pushAnimated(localMusicViewController_);
}

void CRootViewController::openFiles() {
    localFileViewController_ = makeLocalFileBrowser(std::nullopt, kLocalFilesMode);
    pushAnimated(localFileViewController_);
}

// Pushes the file list on top of whatever the menu's stack shows, without going back to the root
// first.
void CRootViewController::fileImported() { openFiles(); }

// ---- cloud places

const std::shared_ptr<CCloudSignInFlow>& CRootViewController::signInFlow() {
    // Made at first use, because self() needs an owned menu. Later sign-ins go through the same
    // flow object, with this menu as its host.
    if (!signInFlow_) signInFlow_ = CCloudSignInFlow::flowWithHost(std::static_pointer_cast<CCloudSignInHost>(self()));
    return signInFlow_;
}

void CRootViewController::openDropboxController() { signInFlow()->openDropboxController(); }
void CRootViewController::pushDropboxAfterLogin() { signInFlow()->pushDropboxAfterLogin(); }
void CRootViewController::openBoxController() { signInFlow()->openBoxController(); }
void CRootViewController::waitBoxReady() { signInFlow()->waitBoxReady(); }
void CRootViewController::startingBoxLogin() { signInFlow()->startingBoxLogin(); }
void CRootViewController::openGoogleDriveController() { signInFlow()->openGoogleDriveController(); }
// Unlike its neighbours this doesn't go through the sign-in flow but opens the browser directly.
// Passing false for afterSignIn lets the phone show a stack it still has; showOneDrive works the
// same way.
void CRootViewController::pushGoogleDriveView() { openCloudBrowser(CMostRecentRecord::kTypeGoogleDrive, false); }
void CRootViewController::openSkyDriveController() { signInFlow()->openSkyDriveController(); }
void CRootViewController::showOneDrive() { openCloudBrowser(CMostRecentRecord::kTypeOneDrive, false); }

// The service makes no difference: sign-in starts from the framework controller for each record
// type.
std::shared_ptr<UIViewController> CRootViewController::signInBaseController(uint64_t) { return framework(); }

std::shared_ptr<UIViewController> CRootViewController::cloudViewController(uint64_t recordType) const {
    // Looks up with find, since the subscript operator would add an empty entry and isn't
    // available in a const method.
    auto found = cloudViewControllers_.find(recordType);
    return found == cloudViewControllers_.end() ? nullptr : found->second;
}
std::shared_ptr<UIViewController> CRootViewController::dropboxViewController() const {
    return cloudViewController(CMostRecentRecord::kTypeDropbox);
}
std::shared_ptr<UIViewController> CRootViewController::boxViewController() const {
    return cloudViewController(CMostRecentRecord::kTypeBox);
}
std::shared_ptr<UIViewController> CRootViewController::googleDriveViewController() const {
    return cloudViewController(CMostRecentRecord::kTypeGoogleDrive);
}
std::shared_ptr<UIViewController> CRootViewController::skyDriveViewController() const {
    return cloudViewController(CMostRecentRecord::kTypeOneDrive);
}

void CRootViewController::openCloudBrowser(uint64_t recordType, bool afterSignIn) {
    // A record type without an installed service opens nothing, even if a browser factory exists.
    if (!CServiceScreens::ofType(recordType)) return;
    // The subscript adds an empty entry for a type not seen before, so an early return below can
    // leave a null there, which cloudViewController then answers. The pointer must not be used
    // after forgetScreens, which clears the container.
    std::shared_ptr<UIViewController>* field = &cloudViewControllers_[recordType];
    const auto& make = installedScreens().cloudBrowser;
    auto& recent = CMostRecentTouch::sharedRecent();
    if (!isPhone()) {
        // The pad keeps no stacks: a new browser each time, on the menu's stack.
        if (!make) return;
        *field = make(recordType, std::nullopt);
        pushAnimated(*field);
        return;
    }
    // A signed-in Dropbox starts again at its root.
    auto record = afterSignIn ? nullptr : recent.matchedType(recordType);
    // A new stack is built after a sign-in, when there is no record for this type, or when its
    // record has no controller. Otherwise the kept stack is presented as it was left, and no
    // browser is made.
    if (!record || !record->viewController()) {
        // Runs before the new record is added, so that the cleanup can't take the new one with it.
        recent.cleanupMostRecent();
        if (!make) return;
        *field = make(recordType, kCloudBrowserMode);
        if (!*field) return;
        record = recent.addRecordTypeViewController(
            recordType, CNavigationController::initWithRootViewControllerNavigationStyle(*field, 0));
    }
    auto f = framework();
    if (!f) return;
    // The record holds a whole navigation controller, which can't be pushed onto another one, so
    // the framework controller presents it.
    record->viewController()->setModalPresentationStyle(platform::UIModalPresentationStyle::FullScreen);
    f->presentViewController(record->viewController(), true);
}

// ---- loading indicator

void CRootViewController::loadingViewShowAnimate(const std::string& text, bool animated) {
    // loadingHUB_ is made in viewDidLoad for the phone, so on the pad the pointer handed over here
    // is null.
    CLoadingIndicator::show(loadingHUB_, text, animated);
}

void CRootViewController::loadingViewHiddenWithAnimate(bool animated) { CLoadingIndicator::hide(loadingHUB_, animated); }

// ---- the file of a finished transfer

void CRootViewController::receiveWillAutoEnterFolderAnyWhereMessage(const std::string& fullPath) {
    localFileViewController_ = makeLocalFileBrowser(fullPath, std::nullopt);
    auto& defaults = platform::UserDefaults::standard();
    // These two keys have the same text as COpenURLHandler::kCopyFileFlagKey and kCopyFileNameKey,
    // so a change must be made in both places. The value stored here is the full path, not the
    // bare file name.
    defaults.setBool("CopyFileFlag", true);
    defaults.setString("COPYFileName", fullPath);
    auto f = framework();
    auto presented = f ? f->presentedViewController() : nullptr;
    // A presented screen has to be dismissed before the browser can be seen, so the push is put
    // off to backToHome. Without one, the code below pushes at once.
    if (presented) {
        f->rootViewDissmisPresentedViewController(presented);
        // Held apart from localFileViewController_, which a tap on a row would reset before the
        // delay is over.
        pendingFileBrowser_ = localFileViewController_;
        // A fresh object for each delayed call; its value 0 is not read here. A second file that
        // arrives during the delay replaces both this and the waiting browser.
        pendingBackToHome_ = std::make_shared<int>(0);
        platform::RunLoop::main().performAfterDelay(pendingBackToHome_, kBackToHomeDelaySeconds,
                                                    [weakSelf = std::weak_ptr<CRootViewController>(self())] {
                                                        if (auto menu = weakSelf.lock()) menu->backToHome();
                                                    });
        return;
    }
    if (auto navigation = navigationController()) {
        // Back to the menu without animation first, so that the browser lies directly above it and
        // the push is the one movement seen.
        navigation->popToRootViewControllerAnimated(false);
        pushAnimated(localFileViewController_);
    }
}

void CRootViewController::backToHome() {
    // The move empties the field, so a later run doesn't push the same browser again but falls
    // back to localFileViewController_.
    auto browser = std::move(pendingFileBrowser_);
    if (auto f = framework()) {
        auto root = f->rootViewController();
        auto navigation = std::dynamic_pointer_cast<platform::UINavigationController>(root);
        // The framework's root may be a navigation controller itself or stand inside one; both
        // cases end with a stack to pop.
        if (!navigation && root) navigation = root->navigationController();
        if (navigation) navigation->popToRootViewControllerAnimated(false);
    }
    pushAnimated(browser ? browser : localFileViewController_);
}

// ---- progress area

void CRootViewController::updateProgress() {
    const auto summary = CTransferSummary::current();
    auto bar = allProgressBarView();
    auto label = allProgressTitleLabel();
    // Reached from the timer, from viewWillAppear and from the queue's notification, so the idle
    // state below may be set several times in a row.
    if (summary.isEmpty()) {
        if (label) label->setText(rootLocalized("RootView_Progress_No_Progress_Key"));
        if (bar) {
            // Set back to zero while it is being hidden, so the next transfer doesn't start with
            // the old length on show.
            bar->setProgress(0.0f);
            bar->setHidden(true);
        }
        // Started again when the menu next appears.
        stopProgressTimer();
        adjustFrameForIAD();
        return;
    }
    // The layout is redone when the bar comes back into view, not at each tick of the timer.
    if (bar && bar->isHidden()) {
        bar->setHidden(false);
        adjustFrameForIAD();
    }
    if (bar) bar->setProgress(summary.barProgress());
    if (label) label->setText(summary.caption());
}

void CRootViewController::adjustFrameForIAD() {
    auto root = viewIfLoaded();
    auto table = contentTableView();
    // viewIfLoaded is used so that a layout request doesn't force the view to load; before loading
    // there is nothing to lay out.
    if (!root || !table) return;
    auto area = progressView();
    const double a = area ? area->frame().size.height : 0.0;
    double c = 0.0;
    auto f = framework();
    // The ad's height counts on the phone alone, and only while the framework shows an ad;
    // otherwise c stays 0.
    if (f && f->filledWithADView() && isPhone()) {
        auto delegate = CAppDelegate::sharedAppDelegate();
        c = delegate ? delegate->adHeight() : 0.0;
        auto window = root->window();
        // The framework gets the height of the progress area less the safe area at the bottom: 44
        // with an inset of 34 gives 10. Without a window the inset counts as 0.
        f->adjustIAdFrameForToolbar(a - (window ? window->safeAreaBottomInset() : 0.0));
    }
    table->setFrame(Rect(0, 0, root->frame().size.width, root->frame().size.height));
    platform::EdgeInsets insets;
    // The table fills the whole root and runs under the progress area, so the inset is what lets
    // the last row scroll clear of it. With a progress area of 44 it is 94 without an ad and 144
    // with an ad 50 high.
    insets.bottom = a + c + 50.0;
    table->setContentInset(insets);
    table->setScrollIndicatorInsets(insets);
}

void CRootViewController::progressBtnTouchDown(UIControl& sender) {
    hiddenMoreView(false);
    // The cast gives null for a sender that isn't a button, and the icon is then left alone.
    if (auto button = dynamic_cast<platform::UIButton*>(&sender)) {
        button->setImageForState(UIImage::imageNamed("progress_c"), platform::UIControlStateNormal);
    }
}

void CRootViewController::progressBtnUpOutSide(UIControl& sender) {
    if (auto button = dynamic_cast<platform::UIButton*>(&sender)) {
        button->setImageForState(UIImage::imageNamed("progress"), platform::UIControlStateNormal);
    }
}

void CRootViewController::progressBtnClicked(UIControl& sender) {
    // Lifting the finger inside the button doesn't send the touch-up-outside event, so the normal
    // icon is put back here, before the early returns.
    progressBtnUpOutSide(sender);
    if (!installedScreens().progressScreen) return;
    auto screen = installedScreens().progressScreen();
    auto f = framework();
    if (!screen || !f) return;
    auto navigation = CNavigationController::initWithRootViewControllerNavigationStyle(screen, 0);
    navigation->setModalPresentationStyle(platform::UIModalPresentationStyle::CurrentContext);
    f->presentViewController(navigation, true);
}

// ---- more menu

bool CRootViewController::isMoreViewOpen() const {
    // The view tree itself is the state, with no flag to keep in step. While the menu slides out
    // it is still attached and so counts as open until the animation has ended.
    return moreView_ && moreView_->superview() && moreView_->superview() == viewIfLoaded();
}

void CRootViewController::moreBtnClicked(platform::UIBarButtonItem&) {
    if (!moreView_) return;
    if (isMoreViewOpen()) {
        hiddenMoreView(true);
        return;
    }
    auto root = view();
    const Rect frame = moreView_->frame();
    // Placed just above the root's top edge, 10 from the right: a menu of 150 by 100 on a root 320
    // wide starts at x = 160, y = -100 and slides down to y = 0.
    moreView_->setFrame(Rect(root->frame().size.width - frame.size.width - 10, -frame.size.height, frame.size.width,
                             frame.size.height));
    root->addSubview(moreView_);
    auto more = moreView_;
    // Down to the top of the content (the bar above it is not part of it).
    platform::UIViewAnimation::animate(kMoreMenuSlideSeconds, 0.0, [more] {
        auto f = more->frame();
        f.origin.y = 0.0;
        more->setFrame(f);
    }, {});
}

void CRootViewController::hiddenMoreView(bool animated) {
    // The button is held weakly because this may run after the animation. On the pad navMoreBtn_
    // is not set, so the lock fails and nothing happens.
    auto resetButton = [weak = std::weak_ptr<platform::UIBarButtonItem>(navMoreBtn_)] {
        if (auto button = weak.lock()) button->setImage(UIImage::imageNamed("more"));
    };
    if (!isMoreViewOpen()) {
        // The icon is put back even with the menu closed, as a touch may have left the pressed one
        // in place.
        resetButton();
        return;
    }
    auto more = moreView_;
    auto f = more->frame();
    f.origin.y = -f.size.height;
    if (animated) {
        // The view is taken out in the completion, since removing it now would cut off the slide.
        // The captured pointer keeps it alive until then.
        platform::UIViewAnimation::animate(kMoreMenuSlideSeconds, 0.0, [more, f] { more->setFrame(f); },
                                           [more, resetButton](bool) {
                                               more->removeFromSuperview();
                                               resetButton();
                                           });
        return;
    }
    more->setFrame(f);
    more->removeFromSuperview();
    resetButton();
}

void CRootViewController::moreBtnTouchDown(UIControl&) {
    // With the menu open the icon is left alone here; hiddenMoreView puts the normal one back on
    // closing.
    if (!isMoreViewOpen() && navMoreBtn_) navMoreBtn_->setImage(UIImage::imageNamed("more_c"));
}

void CRootViewController::moreBtnUpOutSide(UIControl&) {
    if (!isMoreViewOpen() && navMoreBtn_) navMoreBtn_->setImage(UIImage::imageNamed("more"));
}

void CRootViewController::moreSettingsBtnClicked(UIControl&) {
    // Closed without animation, so that the menu is gone before the settings cover the screen.
    hiddenMoreView(false);
    if (!installedScreens().settings) return;
    auto settings = installedScreens().settings();
    auto f = framework();
    if (!settings || !f) return;
    auto navigation = CNavigationController::initWithRootViewControllerNavigationStyle(settings, 0);
    // The pad keeps the navigation controller's own presentation style.
    if (isPhone()) navigation->setModalPresentationStyle(platform::UIModalPresentationStyle::FullScreen);
    f->presentViewController(navigation, true);
}

void CRootViewController::moreInfoBtnClicked(UIControl&) {
    hiddenMoreView(false);
    // On the pad this button just closes the more menu.
    if (!isPhone() || !installedScreens().about) return;
    aboutViewController_ = installedScreens().about();
    pushAnimated(aboutViewController_);
}

// ---- recommend

void CRootViewController::recommendButtonUpInSide(platform::UIBarButtonItem&) {
    // The order of the two titles matters: mail is button 0 and the store page button 1, and
    // actionSheetClickedButtonAtIndex goes by these numbers. The nullopt means there is no
    // destructive button.
    auto sheet = std::make_shared<platform::UIActionSheet>(
        rootLocalized("Recommend_Title_Key"), std::static_pointer_cast<platform::UIActionSheetDelegate>(self()),
        rootLocalized("Alert_Button_Cancel_Key"), std::nullopt,
        std::vector<std::string>{rootLocalized("Recommend_Button_InEmail_Key"), rootLocalized("Recommend_Button_OniTunes_Key")});
    // Kept weakly, so that going to the background can dismiss it.
    if (auto delegate = CAppDelegate::sharedAppDelegate()) delegate->setCurrentActionSheet(sheet);
    auto f = framework();
    sheet->showInView(f ? f->view() : view());
}

void CRootViewController::recommendButtonTouchDown(UIControl&) { hiddenMoreView(false); }

void CRootViewController::recommendButtonUpOutSide(UIControl& sender) {
    if (auto button = dynamic_cast<platform::UIButton*>(&sender)) {
        button->setBackgroundImageForState(UIImage::imageNamed("recommend"), platform::UIControlStateNormal);
    }
}

void CRootViewController::actionSheetClickedButtonAtIndex(platform::UIActionSheet& sheet, int64_t index) {
    // Cancel is recognised by the index the sheet reports, so it is sorted out before the fixed
    // numbers are compared.
    if (index == sheet.cancelButtonIndex()) return;
    if (index == 0) {
        emailTo();
    } else if (index == 1) {
        CRecommendation::openStorePage();
    }
}

void CRootViewController::emailTo() {
    // The system's composer can't be used on a device that isn't set up to send mail, so this is
    // asked before one is made.
    if (platform::MFMailComposeViewController::canSendMail()) displayComposerSheet();
    else launchMailAppOnDevice();
}

// The menu passes itself as the mail delegate, which is how the finish callback below comes to
// close the composer.
void CRootViewController::displayComposerSheet() { CRecommendation::presentComposerSheet(self()); }

void CRootViewController::launchMailAppOnDevice() { CRecommendation::showNoMailAccountAlert(); }

void CRootViewController::mailComposeControllerDidFinishWithResultError(platform::MFMailComposeViewController&,
                                                                       int64_t, int64_t) {
    // The composer doesn't close itself; its delegate has to dismiss it, through the framework
    // controller that presented it. Sent, saved, cancelled and failed mails are treated alike, as
    // the result and error are not read.
    if (auto f = framework()) f->dismissViewControllerAnimated(true);
}
