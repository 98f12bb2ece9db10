#include "shell/CAppDelegate.h"
#include "platform/services/TextUtils.h"
#include "platform/services/InstanceOwner.h"
#include "shell/COpenURLHandler.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "core/CListingSorter.h"
#include "core/CDatabaseWrapper.h"
#include "core/CFileObject.h"
#include "core/CFileUtils.h"
#include "core/CSecureValueStore.h"
#include "core/ReachabilityAutoChecker.h"
#include "core/UIDeviceExtension.h"
#include "core/Utils.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/Device.h"
#include "platform/services/FileManager.h"
#include "platform/services/HttpCall.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/Reachability.h"
#include "platform/services/RunLoop.h"
#include "platform/services/URLCache.h"
#include "platform/services/UbiquitousKeyValueStore.h"
#include "platform/services/UbiquityContainer.h"
#include "platform/services/UserDefaults.h"
#include "platform/services/WorkerPool.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/SKStoreProductViewController.h"
#include "platform/ui/PdfThumbnailQueue.h"
#include "platform/ui/UIPrintInteractionController.h"
#include "platform/ui/UINavigationBarAppearance.h"
#include "platform/ui/UINavigationController.h"
#include "shell/CAlertViewManager.h"
#include "shell/CDropboxService.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CLeftToolbarViewController.h"
#include "shell/CNavigationController.h"
#include "shell/CRootViewController.h"
#include "shell/CServiceScreens.h"
#include "shell/CThemeSettingViewController.h"
#include "shell/CUnlockScreenViewController.h"
#include "shell/ShellLayerHooks.h"
#include "transfer/CFTPConfig.h"
#include "transfer/CFTPSConfig.h"
#include "transfer/CFTPSWrapper.h"
#include "transfer/CSFTPConfig.h"
#include "transfer/CServiceModule.h"
#include "transfer/CStoreConversion.h"
#include "transfer/CTaskCenter.h"
#include "transfer/TaskFileRemover.h"
#include "transfer/QueueChangeLog.h"
#include "transfer/TaskFileWriter.h"

using platform::UIApplication;
using platform::UIViewController;

namespace {

// The installed hooks: held by the owner until the next installation, which
// the main thread (the shell's only thread) does not make while using them.
const CAppDelegate::UpperHooks& hooks() { return ShellLayerHooks::installed()->application; }

// A reply value as the secure store keeps it: texts as they are, numbers as
// their digits, anything else as its JSON text; a missing value as "(null)",
// which the prompt objects read as 0.
std::string storedText(const nlohmann::json* value) {
    if (!value) return "(null)";
    if (value->is_string()) return value->get<std::string>();
    if (value->is_boolean()) return value->get<bool>() ? "1" : "0";
    if (value->is_number_integer()) return std::to_string(value->get<int64_t>());
    if (value->is_number_unsigned()) return std::to_string(value->get<uint64_t>());
    if (value->is_null()) return "<null>";
    return value->dump();
}

// The member of a section; a section that is not an object has none.
const nlohmann::json* member(const nlohmann::json* section, const char* key) {
    if (!section || !section->is_object()) return nullptr;
    auto it = section->find(key);
    return it == section->end() ? nullptr : &*it;
}

// A number for a defaults entry; anything else is 0.
double numberOf(const nlohmann::json* value) {
    if (!value) return 0.0;
    if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
    if (value->is_number()) {
        const double number = value->get<double>();
        return std::isfinite(number) ? number : 0.0;
    }
    return 0.0;
}

int64_t integerOf(const nlohmann::json* value) {
    const double number = numberOf(value);
    if (number >= 9.2e18 || number <= -9.2e18) return 0;
    return static_cast<int64_t>(number);
}

void storeSecure(const nlohmann::json* section, const char* member_, const char* key) {
    CSecureValueStore::storeSecureValueForKey(storedText(member(section, member_)), key);
}

// The options object as plist values: texts, and numbers as their digits.
std::optional<platform::PlistValue::Dictionary> optionsOf(const nlohmann::json* section) {
    if (!section || !section->is_object()) return std::nullopt;
    platform::PlistValue::Dictionary options;
    for (auto it = section->begin(); it != section->end(); ++it) {
        if (it->is_string()) {
            options[it.key()] = platform::PlistValue(it->get<std::string>());
        } else if (it->is_number_integer() || it->is_number_unsigned()) {
            options[it.key()] = platform::PlistValue(storedText(&*it));
        }
    }
    return options;
}

}  // namespace

const CAppDelegate::UpperHooks& CAppDelegate::upperHooks() { return hooks(); }

struct CAppDelegate::URLCacheChosen {};

void CAppDelegate::registerDelegateClass() {
    UIApplication::registerDelegateClass(kClassName, [] { return std::make_shared<CAppDelegate>(); });
}

std::shared_ptr<CAppDelegate> CAppDelegate::sharedAppDelegate() {
    return std::dynamic_pointer_cast<CAppDelegate>(UIApplication::sharedApplication().delegate());
}

bool CAppDelegate::isRunningOnIPhoneDevice() {
    const auto idiom = platform::Device::currentDevice().userInterfaceIdiom();
    return idiom == platform::DeviceIdiom::Unspecified || idiom == platform::DeviceIdiom::Phone;
}

bool CAppDelegate::isIPhone5Device() { return UIDeviceExtension::isPhone4inchDevice(); }

CAppDelegate::CAppDelegate(CAppConfiguration configuration) : configuration_(std::move(configuration)) {}

bool CAppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication&, const platform::PlistValue::Dictionary&) {
    // 1. No analytics service is part of this build.
    // 2. Light status bar.
    setAppToNormalStyle();
    // 3. One navigation-bar look for the whole application.
    platform::UINavigationBarAppearance appearance;
    appearance.configureWithOpaqueBackground();
    platform::TitleTextAttributes title;
    title.foregroundColor = platform::Color::whiteColor();
    appearance.setTitleTextAttributes(title);
    appearance.setBackgroundColor(platform::Color::rgba(24 / 255.0, 78 / 255.0, 122 / 255.0, 1.0));
    auto& proxy = platform::UINavigationBarAppearance::appearanceProxy();
    proxy.standardAppearance = appearance;
    proxy.scrollEdgeAppearance = appearance;
    // 4. The URL cache, once per owner (it holds the shared cache).
    if (!platform::InstanceOwner::installed<CAppDelegate::URLCacheChosen>()) {
        platform::InstanceOwner::shared<CAppDelegate::URLCacheChosen>();
        auto cache = std::make_shared<platform::URLCache>(1048576, 5242880, "");
        cache->setIgnoresMemoryOnlyStoragePolicy(true);
        platform::URLCache::setSharedURLCache(cache);
    }
    // 5. The stores of earlier releases become task, history and server files
    // before anything reads those files (their classes are registered by the
    // owner of the run).
    CStoreConversion::upgradeToConfigureFiles();
    CDatabaseWrapper::upgradeHostConfToDocumentDir();
    // 6. The failure hook saves the task lists before the process ends.
    CTaskCenter::installUncaughtFailureHook();
    // 7. The alert register; the core's alerts queue there too (through
    // the core's hooks the owner installed).
    CAlertViewManager::sharedInstance();
    // 8. Network watch on the remote-options host; without one configured,
    // on the connection as such, so that the screens that check the network
    // first do not take the run for offline.
    if (auto host = configuration_.optionsHostName()) {
        ReachabilityAutoChecker::startCheckWithReachability(platform::Reachability::reachabilityWithHostName(*host));
    } else {
        ReachabilityAutoChecker::startCheckWithReachability(platform::Reachability::reachabilityForInternetConnection());
    }
    // 9. Each cloud service's launch step, in the order of the modules: its
    // settings of this run, its addresses where the environment names
    // others, the connectors that must exist before the tasks of an earlier
    // run come back.
    for (const auto& service : CServiceScreens::installed()) {
        if (service->launch) service->launch(configuration_);
    }
    // 10. The remote-options request; its reply comes later.
    appStartRequest();
    // 11. The iCloud key-value store.
    std::weak_ptr<CAppDelegate> weakSelf = weak_from_this();
    platform::NotificationCenter::defaultCenter().addObserver(
        weakSelf, platform::UbiquitousKeyValueStore::kDidChangeExternallyNotification,
        [weakSelf](const platform::Notification&) {
            if (auto self = weakSelf.lock()) self->storeDidChange();
        });
    platform::UbiquitousKeyValueStore::defaultStore().synchronize();
    // 12. The key folder in the iCloud container.
    if (auto container = platform::UbiquityContainer::URLForUbiquityContainerIdentifier(
            platform::Container::iCloudContainerIdentifierSetting().value_or(""))) {
        const std::string keys = *container + "/Documents/keys/";
        if (platform::FileManager::fileExistsAtPath(keys)) {
            platform::UbiquityContainer::startDownloadingUbiquitousItemAtURL(keys);
        } else {
            platform::FileManager::createDirectory(keys, true);
        }
    }
    // 13. The controller tree; 14. the window.
    buildControllerTree();
    window_ = std::make_shared<platform::UIWindow>();
    window_->setOverrideUserInterfaceStyle(1);
    window_->setBackgroundColor(platform::Color::clearColor());
    window_->setRootViewController(cframework_);
    window_->makeKeyAndVisible();
    // 15. Lock or first start. A passcode still in its older stored form is
    // replaced by its hash first.
    CUnlockScreenViewController::migrateStoredPassword();
    if (CUnlockScreenViewController::isPasswordLocked()) {
        unlockSreenViewController_ = CUnlockScreenViewController::initViewControllerWithOpt(1);
        unlockSreenViewController_->showUnlockScreen();
        unlockSreenViewController_->showKeyBoard();
    } else {
        performCodeAfterFristStart();
    }
    return true;
}

void CAppDelegate::buildControllerTree() {
    CFrameworkViewController::registerInterfaceFiles();
    CRootViewController::registerInterfaceFiles();
    if (!isRunningOnIPhoneDevice()) {
        CLeftToolbarViewController::registerInterfaceFiles();
        registerThemeSettingInterfaceFile();
        CThemeSettingViewController::upgradePreviousThemes();
        CThemeSettingViewController::addPresetBgImageNames({"default_ipad_bg.png", "pic2.png", "pic3.png"});
        auto menu = CRootViewController::initViewController();
        auto navigation = CNavigationController::initWithRootViewControllerNavigationStyle(menu, 0);
        auto column = CLeftToolbarViewController::initFromInterfaceFile();
        // The framework does not exist yet: the list is made for no owner.
        std::shared_ptr<platform::UIView> apps;
        if (hooks().appListView) apps = hooks().appListView(cframework_.get());
        cframework_ = CFrameworkViewController::
            initWithLeftToolbarViewControllerRootViewControllerDetailViewControllerAppListView(column, navigation,
                                                                                               nullptr, apps);
        return;
    }
    UIViewController::attemptRotationToDeviceOrientation();
    auto menu = CRootViewController::initViewController();
    auto navigation = CNavigationController::initWithRootViewControllerNavigationStyle(menu, 0);
    cframework_ = CFrameworkViewController::initWithRootViewController(navigation);
}

void CAppDelegate::makeTransferConnectors() {
    // A task hands itself to the connector of its service: they exist before
    // any task starts.
    for (const auto& module : CServiceModule::installedModules()) {
        if (module->connector) module->connector();
    }
}

void CAppDelegate::performCodeAfterFristStart() {
    firstStartDone_ = true;
    makeTransferConnectors();
    // Read on a worker: the first screen shows at once, saying that the
    // saved transfers are being read, and the queue fills in as they are.
    CTaskCenter::sharedTaskCenter()->loadTaskArrayFromCfgFiles(/*onWorker=*/true);
    loadCheckEnd();
}

void CAppDelegate::loadCheckEnd() {
    if (hooks().makeAskForReview) askForReview_ = hooks().makeAskForReview();
    if (CSecureValueStore::getSecureValueForKey("Quillmere_ReviewLater") == std::optional<std::string>("YES")) {
        CSecureValueStore::storeSecureValueForKey("NO", "Quillmere_ReviewLater");
    }
    if (hooks().makeAskForVersion) askForVersion_ = hooks().makeAskForVersion();
    if (hooks().makeAskForFulliAD) askForFulliAd_ = hooks().makeAskForFulliAD();
    if (askForVersion_) askForVersion_->checkForVresion(platform::Bundle::mainBundle().shortVersionString());
}

void CAppDelegate::performCodeAfterEnterFroeground() {
    if (askForVersion_) askForVersion_->checkForVresion(platform::Bundle::mainBundle().shortVersionString());
    makeTransferConnectors();
    CTaskCenter::sharedTaskCenter()->loadTaskArrayFromCfgFiles(/*onWorker=*/true);
    if (hooks().progressEnterForeground) hooks().progressEnterForeground();
}

void CAppDelegate::appStartRequest() {
    if (!configuration_.optionsHost || !hooks().requestService) return;
    std::weak_ptr<CAppDelegate> weakSelf = weak_from_this();
    hooks().requestService("https://" + *configuration_.optionsHost + kAppStartPath,
                           [weakSelf](const std::optional<nlohmann::json>& data) {
                               if (auto self = weakSelf.lock()) self->interfaceCallerEndWithData(data);
                           });
}

void CAppDelegate::interfaceCallerEndWithData(const std::optional<nlohmann::json>& data) {
    // No reply, or one that is not an object: what is stored stays.
    if (!data || !data->is_object()) return;
    auto section = [&data](const char* name) -> const nlohmann::json* {
        auto it = data->find(name);
        return it == data->end() ? nullptr : &*it;
    };
    const nlohmann::json* review = section("Review");
    storeSecure(review, "FirstTime", "Quillmere_FirstAskForReviewTime");
    storeSecure(review, "EachTime", "Quillmere_NextAskForReviewTime");
    const nlohmann::json* version = section("Version");
    storeSecure(version, "MinimumVersion", "QuillmereMinimumVersionKey");
    storeSecure(version, "LatestVersion", "QuillmereLastestVersionKey");
    const nlohmann::json* fullAd = section("FullAd");
    storeSecure(fullAd, "FirstTime", "Quillmere_FirstAskForFulliADTime");
    storeSecure(fullAd, "EachTime", "Quillmere_NextAskForFulliADTime");
    auto& defaults = platform::UserDefaults::standard();
    defaults.setDouble("BannerHeight", static_cast<float>(numberOf(member(fullAd, "BannerHeight"))));
    defaults.setInteger("BannerType", integerOf(member(fullAd, "BannerType")));
    defaults.setInteger("Collapsible", integerOf(member(fullAd, "Collapsible")));
    Utils::parseOptions(optionsOf(section("Options")));
    defaults.synchronize();
}

bool CAppDelegate::applicationOpenURLOptions(UIApplication&, const std::string& url,
                                             const platform::PlistValue::Dictionary& options) {
    return COpenURLHandler::applicationOpenURLOptions(url, options);
}

void CAppDelegate::applicationDidEnterBackground(UIApplication& application) {
    if (auto sheet = currentActionSheet()) sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    auto center = CTaskCenter::sharedTaskCenter();
    // On the way out the termination saves once, after the workers ended.
    if (!application.isQuitting()) center->saveTaskArrayToCfgFile();
    center->cleanupTempFiles();
    const bool locked = CUnlockScreenViewController::isPasswordLocked();
    if (locked && (!unlockSreenViewController_ || !unlockSreenViewController_->isShowing())) {
        if (hooks().dismissOpenInMenu) hooks().dismissOpenInMenu();
        if (auto print = platform::UIPrintInteractionController::sharedPrintController()) print->dismissAnimated(false);
        // No alert waits behind the lock; none is taken until it opens.
        auto alerts = CAlertViewManager::sharedInstance();
        alerts->removeAllAlert();
        alerts->lockRegistration();
        cancelWaitAlertThread();
        prepareLockScreenForOption2();
        unlockSreenViewController_->showUnlockScreen();
    }
    if (!locked && window_) {
        auto root = window_->rootViewController();
        if (root && root->presentedViewController()) dismissAllSubPresentedVCOnlyAdVC(root, true);
    }
    if (application.isMultitaskingSupported()) {
        std::weak_ptr<CAppDelegate> weakSelf = weak_from_this();
        bgTask_ = application.beginBackgroundTaskWithExpirationHandler([weakSelf] {
            auto self = weakSelf.lock();
            if (!self) return;
            auto& app = UIApplication::sharedApplication();
            app.endBackgroundTask(self->bgTask_);
            self->bgTask_ = UIApplication::kBackgroundTaskInvalid;
            auto& center = platform::NotificationCenter::defaultCenter();
            center.postNotificationName(CSFTPConfig::kExitNotificationName);
            center.postNotificationName(CFTPSConfig::kExitNotificationName);
            center.postNotificationName(kSambarExitNotificationName);
        });
    }
}

void CAppDelegate::prepareLockScreenForOption2() {
    // Until an unlock has run the first-start work (a trip to the background
    // before the first unlock), the lock screen keeps its first-start mode:
    // the foreground work alone never makes the prompt objects.
    const int64_t option = firstStartDone_ ? 2 : 1;
    if (unlockSreenViewController_) {
        unlockSreenViewController_->setOptType(option);
    } else {
        unlockSreenViewController_ = CUnlockScreenViewController::initViewControllerWithOpt(option);
    }
}

void CAppDelegate::applicationWillEnterForeground(UIApplication&) {
    appStartRequest();
    if (CUnlockScreenViewController::isPasswordLocked()) {
        prepareLockScreenForOption2();
        unlockSreenViewController_->showUnlockScreen();
        // The passcode field takes the typing at once, as at the start.
        unlockSreenViewController_->showKeyBoard();
        if (unlockSreenViewController_->canAuthenticateByTouchId()) unlockSreenViewController_->useTouchID();
        return;
    }
    performCodeAfterEnterFroeground();
}

void CAppDelegate::applicationDidBecomeActive(UIApplication&) {
    offset_ = window_ ? static_cast<float>(window_->safeAreaBottomInset()) : 0.0f;
}

void CAppDelegate::applicationWillTerminate(UIApplication&) {
    finishWork();
    CFileUtils::clearTmpDirectory();
}

void CAppDelegate::finishWork() {
    // The orderly end: no task starts any more, every transfer worker is told
    // to stop, the main loop turns while they end (a worker may wait for a
    // report to be taken), then the task lists are saved.
    auto center = CTaskCenter::sharedTaskCenter();
    center->stopStartingTasks();
    auto& loop = platform::RunLoop::main();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(kWorkerEndSeconds));
    // A report taken meanwhile may start one more worker (a folder read again
    // after its upload): the workers are told again to stop at each slice of
    // the wait, and the last reports run before the wait ends, so that no
    // worker runs on while the process ends.
    for (;;) {
        stopWorkers();
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        workersEnded_ = loop.runUntil([] { return platform::WorkerThread::liveCount() == 0; },
                                      std::clamp(left, 0.0, kWorkerStopSliceSeconds));
        if (workersEnded_) {
            // The end reports the last workers posted: each saves its task's file.
            loop.runUntilIdle();
            workersEnded_ = platform::WorkerThread::liveCount() == 0;
            if (workersEnded_) break;
        }
        if (Clock::now() >= deadline) break;
    }
    if (!workersEnded_) {
        // The threads' names say which work did not end.
        std::string names;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            if (std::getline(comm, name) && task.path().filename() != std::to_string(::getpid()))
                names += (names.empty() ? "" : ", ") + platform::TextUtils::shownText(name);
        }
        std::cerr << "quillmere: " << platform::WorkerThread::liveCount()
                  << " transfer worker(s) still running; leaving without them (threads: " << names << ")"
                  << std::endl;
    }
    center->saveTaskArrayToCfgFile();
}

void CAppDelegate::stopWorkers() {
    // The reading of the saved tasks ends after the file it reads: what it
    // has not listed stays on disk as it was.
    CTaskCenter::sharedTaskCenter()->stopReadingSavedTasks();
    // Thumbnail threads stay for later requests; they end here with the rest.
    CFileObject::thumbnailPool().stop();
    // So does the task files' removal worker; what it has not deleted yet is
    // deleted at the next start. A start still reading the queue may make it
    // only now: each slice of the wait stops it again.
    TaskFileRemover::stop();
    // And the writer of long requests' task files, after the file it writes:
    // what it has not written stays in their records for the next start.
    TaskFileWriter::stop();
    // And the worker writing the files of changed tasks: the change log
    // holds what it has not written.
    QueueChangeLog::stop();
    // A long listing being sorted stops part way.
    CListingSorter::sharedSorter().stop();
    // So do the PDF viewer's page drawers, when a PDF was shown.
    if (auto pages = platform::InstanceOwner::installed<platform::PdfThumbnailQueue>()) pages->stop();
    // Web service requests (cloud listings and transfers) end with the rest.
    platform::HttpCall::cancelAll();
    auto& notifications = platform::NotificationCenter::defaultCenter();
    notifications.postNotificationName(CSFTPConfig::kExitNotificationName);
    notifications.postNotificationName(CFTPSConfig::kExitNotificationName);
    // Plain FTP workers observe no notification; their transfers read this.
    CFTPConfig::requestQuit();
}

uint64_t CAppDelegate::applicationSupportedInterfaceOrientationsForWindow(UIApplication&, platform::UIWindow*) {
    if (isRunningOnIPhoneDevice()) return platform::UIInterfaceOrientationMaskPortrait;
    return cframework_ && cframework_->allowPortraitOniPad() ? platform::UIInterfaceOrientationMaskAll
                                                             : platform::UIInterfaceOrientationMaskLandscape;
}

void CAppDelegate::applicationHandleEventsForBackgroundURLSessionCompletionHandler(
    UIApplication&, const std::string&, std::function<void()> completionHandler) {
    setBackgroundSessionCompletionHandler(std::move(completionHandler));
}

std::function<void()> CAppDelegate::backgroundSessionCompletionHandler() const {
    std::lock_guard lock(handlerMutex_);
    return backgroundSessionCompletionHandler_;
}

void CAppDelegate::setBackgroundSessionCompletionHandler(std::function<void()> handler) {
    std::lock_guard lock(handlerMutex_);
    backgroundSessionCompletionHandler_ = std::move(handler);
}

void CAppDelegate::storeDidChange() { platform::UbiquitousKeyValueStore::defaultStore().synchronize(); }

void CAppDelegate::cancelWaitAlertThread() {
    // Acts only on a listing whose worker waits for the certificate answer.
    CFTPSWrapper::shareFTPSWrapper()->cancelCertificateQuestion();
}

void CAppDelegate::dismissPresentedVC(const std::shared_ptr<UIViewController>& controller) {
    if (!controller) return;
    auto presented = controller->presentedViewController();
    if (!presented) return;
    dismissPresentedVC(presented);
    controller->dismissViewControllerAnimated(false);
}

void CAppDelegate::dismissAllSubPresentedVCOnlyAdVC(const std::shared_ptr<UIViewController>& controller, bool onlyAd) {
    if (!controller) return;
    auto presented = controller->presentedViewController();
    if (!presented) return;
    if (!std::dynamic_pointer_cast<platform::SKStoreProductViewController>(presented)) {
        dismissAllSubPresentedVCOnlyAdVC(presented, onlyAd);
        if (onlyAd) return;
    }
    dismissPresentedVC(controller);
}

double CAppDelegate::adHeight() const {
    if (adsProvider_ == 1) return kInertBannerHeight;
    return hooks().adHeight ? hooks().adHeight() : 0.0;
}

void CAppDelegate::reloadAds() {
    if (adsProvider_ == 1) return;
    if (hooks().reloadAds) hooks().reloadAds();
}

void CAppDelegate::bannerSetPositionLength(int32_t position, double length) {
    if (hooks().bannerSetPositionLength) hooks().bannerSetPositionLength(position, length);
}

void CAppDelegate::loadBrowserBanner() {
    if (hooks().loadBrowserBanner) hooks().loadBrowserBanner();
}

void CAppDelegate::placeBrowserBanner(const std::shared_ptr<platform::UIView>& view, double length) {
    if (view && hooks().placeBrowserBanner) hooks().placeBrowserBanner(view, length);
}

void CAppDelegate::askForReviewOrFulliAd(const std::shared_ptr<UIViewController>& presenter) {
    if (askForReview_ && askForReview_->askForReview()) return;
    if (askForFulliAd_) askForFulliAd_->askForFulliAD(presenter);
}

void CAppDelegate::setAppToNormalStyle() { UIApplication::sharedApplication().setStatusBarStyle(1); }

void CAppDelegate::resetDropboxRestClient() { CDropboxService::launch(configuration_); }
