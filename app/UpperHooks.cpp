#include "UpperHooks.h"

#include "ReaderKinds.h"
#include "core/CoreHooks.h"
#include "local/CLocalFileViewController.h"
#include "local/LocalHooks.h"
#include "local/TARNOpenIn.h"
#include "media/CLocalMusicViewController.h"
#include "media/CLocalPhotoViewController.h"
#include "media/CPhotoListViewController.h"
#include "media/MPMediaLibrary.h"
#include "media/MediaHooks.h"
#include "media/PhotoAlbumHelper.h"
#include "platform/services/AvahiNetServiceBrowser.h"
#include "platform/services/PlatformHooks.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"
#include "promotion/CAppListView.h"
#include "promotion/CAskForFulliAD.h"
#include "promotion/CAskForReview.h"
#include "promotion/CAskForVersion.h"
#include "promotion/CustomAdMobBannerNew.h"
#include "promotion/CustomAdMobBannerPresented.h"
#include "promotion/InterfaceCaller.h"
#include "promotion/TARNTarnwellAppsView.h"
#include "remote/CCloudBrowserFactory.h"
#include "remote/CFileTableViewController.h"
#include "remote/CServerListViewController.h"
#include "remote/CTaskTabVarViewController.h"
#include "shell/CAboutViewController.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"
#include "shell/COpenURLHandler.h"
#include "shell/CRootViewController.h"
#include "shell/CSettingViewController.h"
#include "shell/ShellLayerHooks.h"
#include "transfer/TransferHooks.h"

namespace {
// Hands one service reply to the shell's callback; alive until then.
class ServiceReply : public InterfaceCallerDelegate {
public:
    explicit ServiceReply(CAppDelegate::UpperHooks::Reply reply) : reply_(std::move(reply)) {}
    void InterfaceCallerEndWithData(InterfaceCaller&, const std::optional<nlohmann::json>& data) override {
        auto keep = std::move(self_);
        if (reply_) reply_(data);
    }
    std::shared_ptr<ServiceReply> self_;

private:
    CAppDelegate::UpperHooks::Reply reply_;
};
// The system's question for access to a library, answered by the person
// ("Don't Allow" or "OK"); alive until it is answered or taken away.
class LibraryQuestion : public platform::UIAlertViewDelegate {
public:
    explicit LibraryQuestion(std::function<void(bool)> answer) : answer_(std::move(answer)) {}
    void alertViewClickedButtonAtIndex(platform::UIAlertView&, int64_t index) override {
        auto keep = std::move(self_);
        if (auto answer = std::move(answer_)) answer(index == 1);
    }
    // Taken away by the system: no answer, the next request asks again.
    void alertViewCancel(platform::UIAlertView&) override { self_.reset(); }
    std::shared_ptr<LibraryQuestion> self_;

private:
    std::function<void(bool)> answer_;
};

// The system's question for access to a library, as an alert.
void askForAccess(const std::string& what, std::function<void(bool)> answer) {
    auto question = std::make_shared<LibraryQuestion>(std::move(answer));
    question->self_ = question;
    auto alert =
        std::make_shared<platform::UIAlertView>("\"Quillmere\" Would Like to Access Your " + what, "",
                                                std::static_pointer_cast<platform::UIAlertViewDelegate>(question),
                                                "Don't Allow", std::vector<std::string>{"OK"});
    alert->show();
}

void installPlatformHooks() {
    platform::PlatformHooks hooks;
    // Service discovery (SMB servers on the local network) through the
    // system's Avahi daemon.
    hooks.netServiceBrowserMaker = platform::AvahiNetServiceBrowser::make;
    // The players open the music library's asset URLs.
    hooks.assetURLResolver = MPMediaLibrary::assetURLResolver();
    // While the user has not answered, opening the photo ("Photos") or music
    // ("Music") library asks the system's question first.
    hooks.libraryQuestion = askForAccess;
    platform::PlatformHooks::install(std::move(hooks));
}

void installCoreHooks() {
    CoreHooks hooks;
    // The alert register: the free-space guard's and the file checks'
    // alerts queue there.
    hooks.alertRegister = CAlertViewManager::coreAlertRegister();
    hooks.idleTimer = [](bool disabled) {
        platform::UIApplication::sharedApplication().setIdleTimerDisabled(disabled);
    };
    CoreHooks::install(std::move(hooks));
}

void installTransferHooks() {
    TransferHooks hooks;
    // The progress screen takes the task centre's rows before the saved
    // tasks come back.
    hooks.progressScreen = CTaskTabVarViewController::sharedProgress();
    TransferHooks::install(std::move(hooks));
}

void installShellHooks() {
    ShellLayerHooks shell;
    CAppDelegate::UpperHooks& hooks = shell.application;
    hooks.requestService = [](const std::string& url, CAppDelegate::UpperHooks::Reply reply) {
        auto receiver = std::make_shared<ServiceReply>(std::move(reply));
        receiver->self_ = receiver;
        InterfaceCaller::RequestServiceAndDelegate(url, receiver);
    };
    // The progress screen rebuilds its histories on each return.
    hooks.progressEnterForeground = [] { CTaskTabVarViewController::sharedProgress()->enterFroeground(); };
    // The review and new-version prompts, made by the first-start work.
    hooks.makeAskForReview = [] { return std::make_shared<CAskForReview>(); };
    hooks.makeAskForVersion = [] { return std::make_shared<CAskForVersion>(); };
    // The advertising: the interstitial policy, the application-wide banner
    // (made and loaded, placed only where a screen puts it) and the remote
    // browsers' banner.
    hooks.makeAskForFulliAD = [] { return std::make_shared<CAskForFulliAD>(); };
    // The pad's list of the maker's other applications.
    hooks.appListView = [](platform::UIViewController* owner) -> std::shared_ptr<platform::UIView> {
        return CAppListView::allocWithAppListOwner(platform::InterfaceFileOwner(owner));
    };
    hooks.adHeight = [] {
        auto banner = CustomAdMobBannerNew::existingBanner();
        return banner ? banner->adSize().height : 0.0;
    };
    hooks.reloadAds = [] { CustomAdMobBannerNew::sharedBanner()->loadAd(); };
    hooks.bannerSetPositionLength = [](int32_t position, double length) {
        CustomAdMobBannerNew::sharedBanner()->setPositionLength(position, length);
    };
    hooks.loadBrowserBanner = [] { CustomAdMobBannerPresented::sharedBanner()->loadCollapsibleBanner(); };
    hooks.placeBrowserBanner = [](const std::shared_ptr<platform::UIView>& view, double length) {
        auto banner = CustomAdMobBannerPresented::sharedBanner();
        view->addSubview(banner);
        banner->setPositionLength(1, length);
    };
    // The open-in menu on screen closes when a URL arrives or the
    // application goes to the background behind the lock.
    hooks.dismissOpenInMenu = [] {
        if (auto openIn = TARNOpenIn::currentOpenIn()) openIn->dismissMenuAnimate(false);
    };
    COpenURLHandler::Hooks& urlHooks = shell.openURL;
    urlHooks.assertOpenInType = TARNOpenIn::assertOpenInType;
    // An arriving URL closes the maker's applications overlay, if one shows.
    urlHooks.removeTarnwellAppsView = TARNTarnwellAppsView::removeTARNTarnwellAppsView;
    // The home menu's screens above the shell, as they are built.
    CRootViewController::Screens& screens = shell.screens;
    screens.progressScreen = [] { return CTaskTabVarViewController::sharedProgress(); };
    screens.settings = [] { return CSettingViewController::shareSettings(); };
    screens.about = [] { return CAboutViewController::initViewController(); };
    screens.checkShowHiddenFile = [] { CSettingViewController::shareSettings()->checkShowHiddenFile(); };
    screens.serverList = [](uint64_t mode, const std::string& serverKind) {
        auto list = CServerListViewController::initViewController();
        list->setControllerMode(mode);
        list->setSupportServerType(serverKind);
        return list;
    };
    screens.localFiles = [](const std::optional<std::string>& selectedFile, std::optional<uint64_t> mode) {
        auto browser = CLocalFileViewController::initViewController();
        browser->setControllerMode(mode.value_or(0));
        if (selectedFile) browser->setNeedSelectedFileFullPath(*selectedFile);
        return std::static_pointer_cast<platform::UIViewController>(browser);
    };
    screens.photoLibrary = [](std::optional<uint64_t> mode) {
        auto list = CLocalPhotoViewController::initViewController();
        list->setControllerMode(mode.value_or(0));
        return std::static_pointer_cast<platform::UIViewController>(list);
    };
    screens.musicLibrary = [](std::optional<uint64_t> mode) {
        auto groups = CLocalMusicViewController::initViewController();
        groups->setControllerMode(mode.value_or(0));
        return std::static_pointer_cast<platform::UIViewController>(groups);
    };
    screens.cloudBrowser = [](uint64_t recordType, std::optional<uint64_t> mode) {
        return std::static_pointer_cast<platform::UIViewController>(CCloudBrowserFactory::rootBrowser(recordType, mode));
    };
    // The navigation controllers' transfer strip: the framework presents,
    // the strip sits above the banner, and a tap opens the progress screen.
    shell.navigation.frameworkController = []() -> std::shared_ptr<platform::UIViewController> {
        auto app = CAppDelegate::sharedAppDelegate();
        return app ? app->cframework() : nullptr;
    };
    shell.navigation.bottomOffset = [] {
        auto app = CAppDelegate::sharedAppDelegate();
        return app ? app->offset() : 0.0f;
    };
    shell.navigation.progressScreen = [] { return CTaskTabVarViewController::sharedProgress(); };
    ShellLayerHooks::install(std::move(shell));
}

void installLocalHooks() {
    LocalHooks local;
    // The local browser saves pictures and videos into the photo library.
    CLocalFileOperations::PhotoLibrary& photos = local.photoLibrary;
    photos.canSave = PhotoAlbumHelper::canSaveImgOrVideoToPhotoAlbum;
    photos.save = [](const std::vector<std::string>& paths, std::function<void(int64_t, int64_t)> done) {
        PhotoAlbumHelper::sharePhotoAlbum()->saveImageAndVideoCompleteBlock(paths, std::move(done));
    };
    LocalHooks::install(std::move(local));
}

void installMediaHooks() {
    MediaHooks hooks;
    // A chosen album opens its grid of tiles.
    hooks.albumContents = [](const std::shared_ptr<PhotoAlbumGroup>& group, const std::string& title, uint64_t mode) {
        auto grid = CPhotoListViewController::initViewController();
        grid->setAssetsGroup(group);
        grid->setControllerMode(mode);
        grid->setTitle(title);
        return std::static_pointer_cast<platform::UIViewController>(grid);
    };
    MediaHooks::install(std::move(hooks));
}

}  // namespace

void installUpperHooks() {
    installPlatformHooks();
    installCoreHooks();
    installTransferHooks();
    installShellHooks();
    installLocalHooks();
    installMediaHooks();
    // The viewer hub's kinds of viewer, installed here as the viewers are
    // built.
    installReaderKinds();
}
