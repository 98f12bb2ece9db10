/*
 * Drives the application delegate from launch to exit and checks what each step leaves behind:
 * controllers, files, requests, notifications and finished workers. A test first sets device form,
 * container and hooks, because the launch already reads them, then launches and moves the
 * application through background, foreground and termination. Time and animations move when the
 * test advances the main run loop or finishes the animations, so the limits can be checked on both
 * sides. The plain tests near the end need no launch: they check which configuration values are
 * accepted by form and how lists from the environment are taken. The last test follows a closed
 * flow to the prompts that come after it.
 */
#include "shell/CAppDelegate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "FakeHttpService.h"
#include "ShellTestSupport.h"
#include "connectors/Website/CWebsiteDownloadWrapper.h"
#include "connectors/Dropbox/CDropboxClient.h"
#include "connectors/GoogleDrive/CGoogleDriveClient.h"
#include "core/CSecureValueStore.h"
#include "core/ReachabilityAutoChecker.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/Reachability.h"
#include "platform/services/RunLoop.h"
#include "platform/services/URLCache.h"
#include "platform/services/UserDefaults.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/SKStoreProductViewController.h"
#include "platform/ui/UINavigationBarAppearance.h"
#include "platform/ui/UINavigationController.h"
#include "shell/CLeftToolbarViewController.h"
#include "shell/CNavigationController.h"
#include "shell/CRootViewController.h"
#include "shell/CThemeSettingViewController.h"
#include "shell/ShellLayerHooks.h"
#include "transfer/CFTPSConfig.h"
#include "transfer/CFTPTask.h"
#include "transfer/CSFTPConfig.h"
#include "transfer/CServiceModule.h"
#include "transfer/CWebsiteTaskObject.h"
#include "transfer/CWrapperObject.h"
#include "transfer/ExportPool.h"
#include "transfer/TaskFileRemover.h"

using namespace platform;

namespace {

class CAppDelegateTest : public quilltest::ShellTest {
protected:
    // Records the service requests the delegate sends.
    void recordRequests() {
        // A fresh hook set replaces the delegate's whole previous one. Call this before the
        // launch, and before adding other hooks to the set.
        CAppDelegate::UpperHooks hooks;
        // Captures each request instead of sending it. The hook keeps the fixture's address, so it
        // must not be called after the fixture has gone.
        hooks.requestService = [this](const std::string& url, CAppDelegate::UpperHooks::Reply reply) {
            requestedURLs.push_back(url);
            replies.push_back(std::move(reply));
        };
        ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.application = hooks; });
    }
    // Saves a stopped FTP download in the task folder; answers its file.
    static std::string saveStoppedTask() {
        // Written straight to disk without a running application, so a test can call this before
        // the launch and see the launch find the task.
        auto task = std::make_shared<CFTPTask>();
        task->setTaskMode(CTaskObject::kModeFTP | CTaskObject::kModeDownload);
        task->setTaskStatu(CTaskObject::kStatuStopped);
        task->setLocalFileName("kept.bin");
        task->setLocalFilePath(Container::documentsPath());
        EXPECT_TRUE(task->coverSaveToFile());
        // The task's file bears its identifier as its name. Tests delete this path and look for it
        // again to tell whether a later save really wrote.
        return CTaskObject::taskCfgFolderPath() + "/" + task->taskGUUID().value_or("");
    }
    std::vector<std::string> requestedURLs;
    std::vector<CAppDelegate::UpperHooks::Reply> replies;
};

TEST_F(CAppDelegateTest, LaunchOnPhoneBuildsTheHomeMenuInTheFrameworkAndRunsEveryStep) {
    recordRequests();
    // Puts one record in the old server folder before the launch, so that the conversion has
    // something to move.
    const std::string oldServers = Container::cachesPath() + "/server_host_path";
    ASSERT_TRUE(FileManager::createDirectory(oldServers));
    ASSERT_TRUE(FileManager::writeAtomically(oldServers + "/server-1", std::string_view("record")));
    const std::string iCloud = containerRoot() + "/iCloud";
    ASSERT_TRUE(FileManager::createDirectory(iCloud));
    // The iCloud folder has to be known before the launch, since the launch creates the key folder
    // inside it.
    Container::setICloudPath(iCloud);

    CAppConfiguration configuration;
    configuration.optionsHost = "options.example.net";
    configuration.dropboxAppKey = "abcdefghij12345";
    configuration.googleClientId = "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";
    // The Google client is a shared object, so its settings are kept here and put back right after
    // the check. Otherwise this client id would remain set for whatever uses the client next.
    const auto googleBefore = CGoogleDriveClient::shared().settings();
    auto delegate = launch(configuration);
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(CGoogleDriveClient::shared().settings().clientId, *configuration.googleClientId);
    CGoogleDriveClient::shared().setSettings(googleBefore);

    EXPECT_EQ(application().statusBarStyle(), 1);
    const auto& proxy = UINavigationBarAppearance::appearanceProxy();
    ASSERT_TRUE(proxy.standardAppearance && proxy.scrollEdgeAppearance);
    // The divisions are by 255.0 so that they stay fractional: 24 / 255.0 is about 0.094, while 24
    // / 255 would be 0.
    EXPECT_EQ(proxy.standardAppearance->backgroundColor(), Color::rgba(24 / 255.0, 78 / 255.0, 122 / 255.0, 1));
    EXPECT_EQ(proxy.standardAppearance->titleTextAttributes().foregroundColor, Color::whiteColor());
    auto cache = URLCache::sharedURLCache();
    // 1048576 bytes is 1024 * 1024, one mebibyte in memory; the disk limit on the next line is
    // five times that.
    EXPECT_EQ(cache->memoryCapacity(), 1048576u);
    EXPECT_EQ(cache->diskCapacity(), 5242880u);
    EXPECT_TRUE(cache->ignoresMemoryOnlyStoragePolicy());
    // Older stores converted.
    EXPECT_TRUE(FileManager::fileExistsAtPath(Container::documentsPath() + "/.hostConf/server-1"));
    // The old folder must be gone once the record is in its new place: the conversion moves the
    // store and leaves no second copy behind.
    EXPECT_FALSE(FileManager::fileExistsAtPath(oldServers));
    EXPECT_EQ(CDropboxClient::shared().settings().clientId, "abcdefghij12345");
    // Comparing the whole list also proves that the launch sends the start request exactly once.
    EXPECT_EQ(requestedURLs,
              std::vector<std::string>{"https://options.example.net/app_services/quillmere/get_app_start.php"});
    EXPECT_EQ(UbiquitousKeyValueStore::defaultStore().synchronizeCount(), 1);
    EXPECT_TRUE(FileManager::isDirectory(iCloud + "/Documents/keys"));
    // On the phone the launch asks once for a rotation to a supported orientation; the pad test
    // expects 0.
    EXPECT_EQ(UIViewController::rotationAttemptCount(), 1);

    auto window = delegate->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(window->overrideUserInterfaceStyle(), 1);
    auto framework = delegate->cframework();
    ASSERT_NE(framework, nullptr);
    EXPECT_EQ(window->rootViewController(), framework);
    auto navigation = std::dynamic_pointer_cast<CNavigationController>(framework->centerViewController());
    ASSERT_NE(navigation, nullptr);
    auto menu = std::dynamic_pointer_cast<CRootViewController>(navigation->topViewController());
    ASSERT_NE(menu, nullptr);
    // In the phone form the navigation's view lies directly in the phone content view and there is
    // no left controller. The pad test finds it inside the centre pane instead.
    EXPECT_EQ(navigation->view()->superviewPointer(), framework->phoneContentView().get());
    EXPECT_EQ(framework->leftController(), nullptr);
    EXPECT_EQ(framework->rootViewController(), navigation);
    // First start: prompts are made only through their hooks, none here.
    EXPECT_EQ(delegate->askForVersion(), nullptr);
    // Every service's tasks find their connector, saved ones included.
    for (uint64_t service : {CTaskObject::kModeFTP, CTaskObject::kModeFTPS, CTaskObject::kModeSFTP,
                             CTaskObject::kModeDropbox, CTaskObject::kModeBox, CTaskObject::kModeGoogleDrive,
                             CTaskObject::kModeWebsite, CTaskObject::kModeOneDrive})
        EXPECT_NE(CServiceModule::connectorFor(service), nullptr) << std::hex << service;

    // A second launch in the same process keeps the first URL cache.
    URLCache::setSharedURLCache(std::make_shared<URLCache>(1, 1, ""));
    // The replacement cache with capacity 1 serves as a mark. Had the second launch installed its
    // own cache, the capacity read below would be 1048576 again.
    owner().end<UIApplication>();
    launch();
    EXPECT_EQ(URLCache::sharedURLCache()->memoryCapacity(), 1u);
}

TEST_F(CAppDelegateTest, LaunchOnPadBuildsThePanesAndTheKeyFolderStartsDownloading) {
    // The form must be chosen before the launch, which builds either the panes or the single phone
    // view.
    usePad();
    const std::string iCloud = containerRoot() + "/iCloud";
    // Here the key folder exists beforehand, unlike in the phone test where the launch creates it.
    // For an existing folder the launch asks for a download of its contents.
    ASSERT_TRUE(FileManager::createDirectory(iCloud + "/Documents/keys"));
    Container::setICloudPath(iCloud);
    auto delegate = launch();
    auto framework = delegate->cframework();
    ASSERT_NE(framework, nullptr);
    // The requested path ends in a slash although the folder was created without one. The list has
    // one entry, so the download is asked for once.
    EXPECT_EQ(UbiquityContainer::downloadRequests(), std::vector<std::string>{iCloud + "/Documents/keys/"});
    EXPECT_EQ(UIViewController::rotationAttemptCount(), 0);
    const std::string resources = platform::Bundle::mainBundle().resourcesPath();
    EXPECT_EQ(CThemeSettingViewController::presetBgImageNames(),
              (std::vector<std::string>{resources + "/default_ipad_bg.png", resources + "/pic2.png",
                                        resources + "/pic3.png"}));
    ASSERT_NE(framework->leftController(), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CLeftToolbarViewController>(framework->leftViewController()), nullptr);
    EXPECT_EQ(framework->leftViewController()->view()->superviewPointer(),
              framework->leftController()->contentView().get());
    auto navigation = std::dynamic_pointer_cast<CNavigationController>(framework->centerViewController());
    ASSERT_NE(navigation, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CRootViewController>(navigation->topViewController()), nullptr);
    EXPECT_EQ(navigation->view()->superviewPointer(),
              framework->centerController()->masterViewController()->view().get());
    // The right pane is built at launch but starts hidden and without a controller.
    EXPECT_TRUE(framework->rightController()->view()->isHidden());
    EXPECT_EQ(framework->rightViewController(), nullptr);
    // The first preset's picture.
    ASSERT_NE(framework->backgroundImage()->image(), nullptr);
    EXPECT_EQ(framework->backgroundImage()->image()->size(), (platform::Size{128, 96}));
    EXPECT_EQ(framework->themeIconLabel()->text(), "Theme");
}

TEST_F(CAppDelegateTest, WithoutOptionsHostNoRequestIsSentAndWithoutICloudNoKeyFolder) {
    // With the recorder in place, an empty list means that no request was made, and not merely
    // that no hook was there to take it.
    recordRequests();
    auto delegate = launch();
    EXPECT_TRUE(requestedURLs.empty());
    EXPECT_TRUE(UbiquityContainer::downloadRequests().empty());
    // A direct call sends nothing either, so the missing host is respected by the request itself
    // and not just by the launch.
    delegate->appStartRequest();
    EXPECT_TRUE(requestedURLs.empty());
}

TEST_F(CAppDelegateTest, EachBackgroundSavesAndPastTheBudgetTheExitNotificationsComeInOrder) {
    // The export pool is swept once the saved uploads, which may need its
    // files, are all listed.
    launchAndListSavedTasks();
    // The handlers hold this list by shared pointer, so it stays valid for as long as an observer
    // is registered.
    auto posted = std::make_shared<std::vector<std::string>>();
    // The number has no meaning: the object only gives the observer an identity, and its address
    // is what removes the observer at the end.
    auto observer = std::make_shared<int>(0);
    for (const char* name : {CSFTPConfig::kExitNotificationName, CFTPSConfig::kExitNotificationName,
                             CAppDelegate::kSambarExitNotificationName}) {
        NotificationCenter::defaultCenter().addObserver(observer, name,
                                                        [posted](const Notification& n) { posted->push_back(n.name); });
    }
    ASSERT_TRUE(ExportPool::createPoolFolder());
    // The second round enters the background again with no foreground between, so the save step
    // has to run at every entry and not only at the first.
    for (int round = 0; round < 2; ++round) {
        // The save step also sweeps the export pool.
        const std::string orphan = ExportPool::poolPath() + "/orphan" + std::to_string(round) + ".jpg";
        ASSERT_TRUE(FileManager::writeAtomically(orphan, std::string_view("x")));
        application().enterBackground();
        EXPECT_FALSE(FileManager::fileExistsAtPath(orphan)) << "round " << round;
    }
    // Stops one second short of the budget, where nothing may be posted yet. The following advance
    // of 2 ends one second past it.
    RunLoop::main().advanceBy(application().backgroundTimeBudget() - 1);
    EXPECT_TRUE(posted->empty());
    RunLoop::main().advanceBy(2);
    // More than three notifications may arrive, so only the first three are compared, in order.
    // They are compared with literal texts, so a changed constant would fail here too.
    ASSERT_GE(posted->size(), 3u);
    EXPECT_EQ(std::vector<std::string>(posted->begin(), posted->begin() + 3),
              (std::vector<std::string>{"SSH2 Exit Thread!", "cURL Exit Thread!", "Sambar Exit Thread!"}));
    // Once the exit notifications are out, no background task may be left open.
    EXPECT_EQ(application().openBackgroundTaskCount(), 0u);
    NotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST_F(CAppDelegateTest, ASavedTaskComesBackAtLaunchAndEachBackgroundWritesItAgain) {
    // Must come before the launch, which reads the task folder and lists what it finds there.
    const std::string file = saveStoppedTask();

    launchAndListSavedTasks();
    ASSERT_EQ(CTaskCenter::sharedTaskCenter()->downloadArray().size(), 1u);
    auto task = CTaskCenter::sharedTaskCenter()->downloadArray().front();
    for (int round = 0; round < 2; ++round) {
        // A save writes only a task that changed.
        ASSERT_TRUE(FileManager::removeItem(file));
        // The progress differs in each round, 0.25 and then 0.5, so the task counts as changed
        // both times. With the same value the second save would have no reason to write.
        task->setTaskProgress(0.25 * (round + 1));
        application().enterBackground();
        EXPECT_TRUE(FileManager::fileExistsAtPath(file)) << "round " << round;
    }
}

// The way out saves the task lists once, after the workers ended: the
// background step before the termination leaves them to it.
TEST_F(CAppDelegateTest, TheWayOutSavesTheTasksOnceAtTheEnd) {
    const std::string file = saveStoppedTask();

    launchAndListSavedTasks();
    ASSERT_EQ(CTaskCenter::sharedTaskCenter()->downloadArray().size(), 1u);
    // With the file removed, finding it later can only mean that a new save has written it.
    ASSERT_TRUE(FileManager::removeItem(file));
    CTaskCenter::sharedTaskCenter()->downloadArray().front()->setTaskProgress(0.5);  // a save writes only a changed task
    // The optional keeps three outcomes apart: empty when the background notification never came,
    // true when the file was already there by then, and false when the save was still to come.
    auto savedInBackground = std::make_shared<std::optional<bool>>();
    auto observer = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(
        observer, UIApplication::kDidEnterBackgroundNotification,
        [savedInBackground, file](const Notification&) { *savedInBackground = FileManager::fileExistsAtPath(file); });
    // Goes through the background step and the termination in one call. The observer looks in
    // between, which is how the test sees that only the later step saves.
    application().quitInOrder();
    NotificationCenter::defaultCenter().removeObserver(observer.get());
    EXPECT_EQ(*savedInBackground, std::optional<bool>(false));
    EXPECT_TRUE(FileManager::fileExistsAtPath(file));
    // The quitting state is reset by the time the call returns.
    EXPECT_FALSE(application().isQuitting());
}

TEST_F(CAppDelegateTest, NoExitNotificationsAfterAReturnToForegroundOrWithoutMultitasking) {
    launch();
    auto count = std::make_shared<int>(0);
    auto observer = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(observer, CSFTPConfig::kExitNotificationName,
                                                    [count](const Notification&) { ++*count; });
    application().enterBackground();
    application().enterForeground();
    // Twice the budget is enough for a countdown that the return to the foreground had failed to
    // cancel to run out and be counted.
    RunLoop::main().advanceBy(application().backgroundTimeBudget() * 2);
    EXPECT_EQ(*count, 0);

    application().setMultitaskingSupported(false);
    // Tasks may still be open from the steps before, so the number is compared with this starting
    // value and not with zero.
    const size_t open = application().openBackgroundTaskCount();
    application().enterBackground();
    EXPECT_EQ(application().openBackgroundTaskCount(), open);
    NotificationCenter::defaultCenter().removeObserver(observer.get());
}

// A new-version prompt that notes each check.
class RecordingVersionPrompt : public CVersionPrompt {
public:
    // Only a reference is kept, so the list of calls must outlive the prompt.
    explicit RecordingVersionPrompt(std::vector<std::string>& calls) : calls_(calls) {}
    void checkForVresion(const std::string& version) override { calls_.push_back("version " + version); }

private:
    std::vector<std::string>& calls_;
};

TEST_F(CAppDelegateTest, ForegroundRepeatsTheRequestChecksTheVersionAndRebuildsTheProgressHistories) {
    recordRequests();
    // Starts from the set that recordRequests installed and adds to it. A new set would drop the
    // request recorder, and the count of requests below would fail.
    auto hooks = CAppDelegate::upperHooks();
    std::vector<std::string> calls;
    hooks.makeAskForVersion = [&calls] { return std::make_shared<RecordingVersionPrompt>(calls); };
    hooks.progressEnterForeground = [&calls] { calls.push_back("progress"); };
    ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.application = hooks; });
    CAppConfiguration configuration;
    configuration.optionsHost = "options.example.net";
    launch(configuration);
    const std::string version = "version " + Bundle::mainBundle().shortVersionString();
    // The launch itself already makes one version check, with the bundle's short version, and does
    // not rebuild the progress histories.
    EXPECT_EQ(calls, std::vector<std::string>{version});
    application().enterBackground();
    application().enterForeground();
    // One request came from the launch and one from the return to the foreground; entering the
    // background sends none.
    EXPECT_EQ(requestedURLs.size(), 2u);
    // On the return the version check comes before the progress step, which the order in this list
    // holds fixed.
    EXPECT_EQ(calls, (std::vector<std::string>{version, version, "progress"}));
}

TEST_F(CAppDelegateTest, TheNetworkIsWatchedWithOrWithoutAnOptionsHost) {
    for (const std::optional<std::string>& host : {std::optional<std::string>("options.example.net"),
                                                   std::optional<std::string>()}) {
        SCOPED_TRACE(host.value_or("(no options host)"));
        // Ends the checker of the round before, so that this launch sets up its own and the host
        // name read below belongs to this case.
        owner().end<ReachabilityAutoChecker>();
        CAppConfiguration configuration;
        configuration.optionsHost = host;
        launch(configuration);
        auto monitor = ReachabilityAutoChecker::sharedChecker()->reachability();
        ASSERT_TRUE(monitor);
        EXPECT_EQ(monitor->hostName(), host.value_or(""));
        EXPECT_TRUE(ReachabilityAutoChecker::isReachable());
        Reachability::setNetworkStatus(NetworkStatus::NotReachable);
        // The change of status reaches the checker through the main loop, so the loop has to run
        // before the answer is read.
        RunLoop::main().runUntilIdle();
        EXPECT_FALSE(ReachabilityAutoChecker::isReachable());
        // Drops the unreachable state set above. Otherwise the next round would start without a
        // network and fail its first reachability check.
        owner().end<Reachability::NetworkState>();
        resetApplication();
    }
}

TEST_F(CAppDelegateTest, BackgroundDismissesOnlyAProductPageAndCancelsTheActionSheet) {
    auto delegate = launch();
    auto framework = delegate->cframework();
    auto screen = std::make_shared<UIViewController>();
    auto product = std::make_shared<SKStoreProductViewController>();
    // Builds the chain framework, screen, product page. The product page is on top, so removing it
    // must leave the screen below presented.
    ASSERT_TRUE(framework->presentViewController(screen, false));
    ASSERT_TRUE(screen->presentViewController(product, false));
    auto sheet = std::make_shared<UIActionSheet>();
    sheet->addButtonWithTitle("Cancel");
    // The delegate cancels the sheet, so the sheet has to know which of its buttons is the cancel
    // button.
    sheet->setCancelButtonIndex(0);
    sheet->showInView(framework->view());
    // The delegate deals with the sheet it is told of here; showing the sheet does not by itself
    // make it the current one.
    delegate->setCurrentActionSheet(sheet);

    application().enterBackground();
    // Dismissals may still be animating after the background step, so they are finished before the
    // end state is checked.
    finishAnimations();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(framework->presentedViewController(), screen);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

// Chains of presented screens over a root: which stay after the dismissal.
TEST_F(CAppDelegateTest, DismissalOfPresentedChains) {
    struct Case {
        const char* name;
        std::vector<bool> productPages;  // the chain above the root, lowest first
        bool onlyAd;
        size_t staying;                  // how many of the chain stay presented
    };
    // In the second case the chain is plain, product page, plain. The dismissal starts at the
    // product page and takes the screen above it along, so just the lowest one stays, which gives
    // 1.
    const Case cases[] = {
        {"all go, deepest first", {false, false, false}, false, 0},
        {"only the product page and what is above it", {false, true, false}, true, 1},
        {"no product page: nothing", {false, false}, true, 2},
        {"a product page at the bottom", {true, false}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<std::vector<std::string>>();
        auto root = std::make_shared<quilltest::RecordingController>("root", log);
        auto window = showInWindow(root);
        std::vector<std::shared_ptr<UIViewController>> chain;
        std::shared_ptr<UIViewController> presenter = root;
        for (size_t i = 0; i < c.productPages.size(); ++i) {
            std::shared_ptr<UIViewController> next;
            if (c.productPages[i]) next = std::make_shared<SKStoreProductViewController>();
            else next = std::make_shared<quilltest::RecordingController>("s" + std::to_string(i), log);
            ASSERT_TRUE(presenter->presentViewController(next, false));
            chain.push_back(next);
            presenter = next;
        }
        // Forgets the events of building the chain, so that the log holds only those of the
        // dismissal.
        log->clear();
        CAppDelegate::dismissAllSubPresentedVCOnlyAdVC(root, c.onlyAd);
        std::shared_ptr<UIViewController> top = root;
        size_t staying = 0;
        // Counts what is left by following the presented links up from the root until a controller
        // presents nothing.
        while (auto p = top->presentedViewController()) {
            ++staying;
            top = p;
        }
        EXPECT_EQ(staying, c.staying);
        // This picks the case of three recording screens. Product pages write nothing to the log,
        // so an order of disappearance could not be read from the chains that contain one.
        if (c.staying == 0 && !c.onlyAd) {
            // Every screen went without animation, the deepest first.
            std::vector<std::string> gone;
            for (const auto& e : *log) {
                if (e.find("viewDidDisappear") != std::string::npos) gone.push_back(e);
            }
            EXPECT_EQ(gone, (std::vector<std::string>{"s2.viewDidDisappear", "s1.viewDidDisappear", "s0.viewDidDisappear"}));
        }
        // Takes this case's window off the screen before the next case shows its own.
        window->setHidden(true);
    }
}

TEST_F(CAppDelegateTest, OrientationOfTheApplication) {
    struct Case {
        DeviceIdiom idiom;
        bool allowPortrait;
        uint64_t mask;
    };
    // The masks are sums of UIKit's orientation bits: 2 is portrait, 24 is the two landscapes, 8 +
    // 16, and 30 adds portrait and upside down, 2 + 4. The phone stays at 2 whether or not
    // portrait was allowed, since the setting concerns the pad alone.
    const Case cases[] = {
        {DeviceIdiom::Phone, false, 2},
        {DeviceIdiom::Phone, true, 2},
        {DeviceIdiom::Pad, false, 24},
        {DeviceIdiom::Pad, true, 30},
    };
    for (const auto& c : cases) {
        // The framework is built for one device form at launch, so the application is ended before
        // the idiom changes and then launched anew.
        owner().end<UIApplication>();
        Device::currentDevice().setUserInterfaceIdiom(c.idiom);
        auto delegate = launch();
        delegate->cframework()->setAllowPortraitOniPad(c.allowPortrait);
        EXPECT_EQ(delegate->applicationSupportedInterfaceOrientationsForWindow(application(), nullptr), c.mask)
            << "pad " << (c.idiom == DeviceIdiom::Pad) << " portrait allowed " << c.allowPortrait;
    }
}

// Only the pad idiom leads to the pad form; a device that gives no idiom is treated as a phone.
// The question needs no launch, as it reads the device each time.
TEST_F(CAppDelegateTest, PhoneFormWhenTheDeviceGivesNoIdiomOrThePhoneIdiom) {
    const std::pair<DeviceIdiom, bool> cases[] = {
        {DeviceIdiom::Unspecified, true}, {DeviceIdiom::Phone, true}, {DeviceIdiom::Pad, false}};
    for (const auto& [idiom, phone] : cases) {
        Device::currentDevice().setUserInterfaceIdiom(idiom);
        EXPECT_EQ(CAppDelegate::isRunningOnIPhoneDevice(), phone) << static_cast<int>(idiom);
    }
}

TEST_F(CAppDelegateTest, ReviewLaterIsForgottenAtFirstStartOnlyWhenYes) {
    // Each pair gives the stored value before and after. Exactly "YES" turns into "NO"; another
    // text stays as it is, and a missing value stays missing instead of being created.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"YES", "NO"}, {"NO", "NO"}, {"maybe", "maybe"}, {std::nullopt, std::nullopt}};
    auto delegate = launch();
    for (const auto& [before, after] : cases) {
        if (before) CSecureValueStore::storeSecureValueForKey(*before, "Quillmere_ReviewLater");
        else CSecureValueStore::deleteSecureKey("Quillmere_ReviewLater");
        // Called directly, so that one launch serves all the cases.
        delegate->loadCheckEnd();
        EXPECT_EQ(CSecureValueStore::getSecureValueForKey("Quillmere_ReviewLater"), after) << before.value_or("none");
    }
}

TEST_F(CAppDelegateTest, ActivationTakesTheBottomInsetAndTerminationEmptiesTmp) {
    // Set before the launch, because the delegate takes the inset over during activation.
    Device::currentDevice().setSafeAreaBottomInset(34);
    auto delegate = launch();
    EXPECT_FLOAT_EQ(delegate->offset(), 34.0f);
    // Written after the launch, so its disappearance is the work of the termination and not of any
    // clearing at the start.
    const std::string leftover = Container::tmpPath() + "/leftover";
    ASSERT_TRUE(FileManager::writeAtomically(leftover, std::string_view("x")));
    application().terminate();
    EXPECT_FALSE(FileManager::fileExistsAtPath(leftover));
    EXPECT_TRUE(delegate->workersEnded());
}

// A report still on the main loop at the end starts one more worker (as a
// folder read again after its upload does): the end tells it to stop and
// waits for it, so that it does not run on while the process ends.
// The handler the platform hands over for the background session's events is
// called once by the website downloader when a download ends while the
// application is in the background, and none is left kept; a download that
// ends in the foreground calls none.
TEST_F(CAppDelegateTest, AWebsiteDownloadEndingInTheBackgroundCallsTheSessionHandlerOnce) {
    quilltest::FakeHttpService web{false};
    ASSERT_TRUE(web.start()) << web.error();
    web.route("/a.bin", [](const quilltest::FakeHttpService::Request&) {
        quilltest::FakeHttpService::Response response;
        response.body = "website bytes";
        return response;
    });
    auto delegate = launch();
    auto wrapper = CWebsiteDownloadWrapper::sharedWebDownloader();
    // The session outlives both rounds and keeps a running total of completions, which is why each
    // round below works with a difference.
    auto session = wrapper->backgroundSession();
    struct Case {
        const char* what;
        bool background;
        size_t calls;
    };
    const Case cases[] = {{"in the foreground", false, 0}, {"in the background", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The background is entered before the task starts, so the download both starts and ends
        // there.
        if (c.background) application().enterBackground();
        auto task = std::make_shared<CWebsiteTaskObject>();
        task->setTaskMode(CTaskObject::kModeDownload | CTaskObject::kModeWebsite);
        task->setLocalFilePath(Container::documentsPath());
        task->setLocalFileName(std::string("got-") + (c.background ? "b" : "f") + ".bin");
        task->setDownloadURL(web.baseURL() + "/a.bin");
        // Remembers the running total. The background round must add exactly 1 to it and the
        // foreground round 0.
        const size_t before = session->backgroundEventsCompletions();
        ASSERT_TRUE(task->startTask());
        // The downloader's list becomes empty when the task has ended, which makes it the sign to
        // wait for. The limit of 30 seconds turns a stuck download into a failure.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return wrapper->taskArr().empty(); }, 30.0));
        // Work that the end of the download left on the main loop, such as the call of the session
        // handler, gets its turn before the counts are read.
        RunLoop::main().runUntilIdle();
        EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuFinished));
        EXPECT_EQ(session->backgroundEventsCompletions() - before, c.calls);
        // Expected in both rounds: after a background end the handler must have been given up, so
        // it cannot be called a second time.
        EXPECT_FALSE(delegate->backgroundSessionCompletionHandler());
        if (c.background) application().enterForeground();
    }
}

// The posted block has not run when terminate is called, so the worker is born while the way out
// is already turning the main loop. The end must notice this newcomer as well as the workers it
// knew at the start.
TEST_F(CAppDelegateTest, AWorkerStartedByALastReportIsStoppedAndWaitedFor) {
    auto delegate = launch();
    // Holds the worker back until an exit notification opens it, so the worker ends early only if
    // it is told to stop.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    auto observer = std::make_shared<int>(0);
    std::shared_ptr<WorkerThread> worker;
    RunLoop::main().post([&] {
        // Registered in the same block that starts the worker, so a notification posted before
        // that moment is missed. Only one posted after the worker appeared can open the gate.
        NotificationCenter::defaultCenter().addObserver(observer, CSFTPConfig::kExitNotificationName,
                                                        [gate](const Notification&) {
                                                            // The flag is changed under the same lock that the
                                                            // waiting worker holds when it tests it, so the
                                                            // wake-up cannot fall between its test and its
                                                            // sleep.
                                                            std::lock_guard lock(gate->mutex);
                                                            gate->open = true;
                                                            gate->opened.notify_all();
                                                        });
        worker = WorkerThread::detachNewThread("late listing", [gate] {
            std::unique_lock lock(gate->mutex);
            // The condition is tested before sleeping and after every wake-up, so a gate opened
            // early or a wake-up without cause does no harm. After 60 seconds the worker gives up,
            // which keeps a failed stop from hanging the test for good.
            gate->opened.wait_for(lock, std::chrono::seconds(60), [&] { return gate->open; });
        });
    });
    application().terminate();
    ASSERT_TRUE(worker);
    // Checked right after terminate returns: it is not enough that the worker was told to stop, it
    // must have ended by then.
    EXPECT_TRUE(worker->isFinished());
    EXPECT_TRUE(delegate->workersEnded());
    NotificationCenter::defaultCenter().removeObserver(observer.get());
}

// The worker that deletes old task files may be made only once the way out
// has begun (a start still reading the queue when the input ends): it is
// stopped at the next slice of the wait, not left idle until the end.
TEST_F(CAppDelegateTest, ARemovalWorkerMadeDuringTheWayOutIsStoppedToo) {
    launchAndListSavedTasks();
    auto delegate = CAppDelegate::sharedAppDelegate();
    // As at a start whose reading has not reached the leftovers yet.
    InstanceOwner::currentOrNull()->end<TaskFileRemover>();
    auto observer = std::make_shared<int>(0);
    // Asking for the removal from within the exit notification makes the worker appear after the
    // first call to stop has gone out. A single round of stopping would therefore miss it.
    NotificationCenter::defaultCenter().addObserver(observer, CSFTPConfig::kExitNotificationName,
                                                    [](const Notification&) { TaskFileRemover::removeLeftovers(); });
    application().terminate();
    // True only if the wait itself noticed the late worker and ended it.
    EXPECT_TRUE(delegate->workersEnded());
    NotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST(CAppConfigurationTest, ValuesOfTheWrongFormAreRefused) {
    struct Case {
        // A pointer to the checking function lets one table run every form check, with the tested
        // text as the failure message.
        bool (*check)(const std::string&);
        std::string text;
        bool ok;
    };
    // The refused values mostly differ from an accepted form in one point. Port 99999 is above the
    // highest possible 65535; the ad unit needs 16 digits before the slash and 10 after it, so 15
    // or 9 fail; a name of 65 letters is too long. Web addresses must be https and may carry
    // neither a user part nor a blank.
    const Case cases[] = {
        {&CAppConfiguration::isHost, "options.example.net", true},
        {&CAppConfiguration::isHost, "127.0.0.1:8443", true},
        {&CAppConfiguration::isHost, "evil.net/path?x", false},
        {&CAppConfiguration::isHost, "user@evil.net", false},
        {&CAppConfiguration::isHost, "host:99999", false},
        {&CAppConfiguration::isHost, "", false},
        {&CAppConfiguration::isDropboxAppKey, "abcdefghij12345", true},
        {&CAppConfiguration::isDropboxAppKey, "ABCDEFGHIJ12345", false},
        {&CAppConfiguration::isDropboxAppKey, "abc", false},
        {&CAppConfiguration::isWebAddress, "https://store.example.net/app/id1?l=en", true},
        {&CAppConfiguration::isWebAddress, "http://store.example.net/app", false},
        {&CAppConfiguration::isWebAddress, "javascript:alert(1)", false},
        {&CAppConfiguration::isWebAddress, "https://", false},
        {&CAppConfiguration::isWebAddress, "https://user@evil.net/", false},
        {&CAppConfiguration::isWebAddress, "https://store.example.net/a b", false},
        {&CAppConfiguration::isMailAddress, "support@maker.example", true},
        {&CAppConfiguration::isMailAddress, "a@b@maker.example", false},
        {&CAppConfiguration::isMailAddress, "x@maker.example?cc=other@evil.net", false},
        {&CAppConfiguration::isMailAddress, "support@localhost", false},
        {&CAppConfiguration::isAdUnitId, "pub-unit-1234567890123456/1234567890", true},
        {&CAppConfiguration::isAdUnitId, "pub-unit-123456789012345/1234567890", false},
        {&CAppConfiguration::isAdUnitId, "pub-unit-1234567890123456/123456789", false},
        {&CAppConfiguration::isAdUnitId, "-1234567890123456/1234567890", false},
        {&CAppConfiguration::isAdUnitId, "pub unit-1234567890123456/1234567890", false},
        {&CAppConfiguration::isAdUnitId, "0123456789abcdef0123456789abcdef", false},
        {&CAppConfiguration::isApplicationName, "Notes2", true},
        {&CAppConfiguration::isApplicationName, "", false},
        {&CAppConfiguration::isApplicationName, "Notes://x", false},
        {&CAppConfiguration::isApplicationName, std::string(65, 'a'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.check(c.text), c.ok) << c.text;
}

TEST(CAppConfigurationTest, SiblingListsAreTakenWholeOrNotAtAll) {
    struct Case {
        const char* keys;
        const char* names;
        std::vector<std::string> expectedKeys;
        std::vector<std::string> expectedNames;
    };
    // The first case shows that both lists keep their order. In the second the key "ABC" spoils
    // the good one before it, and the gap between two commas spoils the names.
    const Case cases[] = {
        {"abcdefghij12345,zyxwvutsrq54321", "Notes,Reader", {"abcdefghij12345", "zyxwvutsrq54321"}, {"Notes", "Reader"}},
        // One bad entry (an empty one included) leaves the whole list unset.
        {"abcdefghij12345,ABC", "Notes,,Reader", {}, {}},
        {"", "Notes;rm", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // The last argument makes setenv overwrite, so each case replaces the values of the one
        // before.
        setenv("QUILLMERE_SIBLING_DROPBOX_KEYS", c.keys, 1);
        setenv("QUILLMERE_SIBLING_APPS", c.names, 1);
        const auto configuration = CAppConfiguration::fromEnvironment();
        EXPECT_EQ(configuration.siblingDropboxKeys, c.expectedKeys);
        EXPECT_EQ(configuration.siblingApplicationNames, c.expectedNames);
    }
    // The environment belongs to the whole process, so the values are removed again before later
    // tests read a configuration.
    unsetenv("QUILLMERE_SIBLING_DROPBOX_KEYS");
    unsetenv("QUILLMERE_SIBLING_APPS");
}

// The maker's pages and the store links are opened as they stand: only web
// addresses are taken, and a list with one bad link is left unset whole.
TEST(CAppConfigurationTest, TheTwitterPageAndTheStoreLinksAreTakenOnlyAsWebAddresses) {
    struct Case {
        const char* page;
        const char* links;
        std::optional<std::string> expectedPage;
        std::vector<std::string> expectedLinks;
    };
    // In the second case the first link is good by itself, but the file address after it leaves
    // the entire list empty. The third shows that plain http is refused for the page, and that a
    // single bad link is enough.
    const Case cases[] = {
        {"https://short.example/maker", "https://store.example/a/id1234567?mt=8,https://store.example/b/id7654321?mt=8",
         "https://short.example/maker",
         {"https://store.example/a/id1234567?mt=8", "https://store.example/b/id7654321?mt=8"}},
        {"javascript:alert(1)", "https://store.example/a/id1234567?mt=8,file:///etc/passwd", std::nullopt, {}},
        {"http://short.example/maker", "tel:123", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        setenv("QUILLMERE_TWITTER_URL", c.page, 1);
        setenv("QUILLMERE_SIBLING_STORE_URLS", c.links, 1);
        // The environment is read at this call, so the variables have to be set first.
        const auto configuration = CAppConfiguration::fromEnvironment();
        EXPECT_EQ(configuration.twitterPageURL, c.expectedPage);
        EXPECT_EQ(configuration.siblingStoreLinks, c.expectedLinks);
    }
    unsetenv("QUILLMERE_TWITTER_URL");
    unsetenv("QUILLMERE_SIBLING_STORE_URLS");
}

// Prompt objects that note what they were asked and whether a presented
// flow was still up at that moment.
struct OccasionLog {
    std::vector<std::string> calls;
    // Empty until the launch has built the framework, which is why note tests it before use.
    std::shared_ptr<CFrameworkViewController> framework;
    void note(const std::string& what) {
        // Looks at the moment of the call, so a prompt asked too early leaves a trace in its own
        // entry.
        const bool flowUp = framework && framework->presentedViewController();
        calls.push_back(what + (flowUp ? " (flow still up)" : ""));
    }
};
struct FakeReview : CReviewPrompt {
    // The answer stands for whether a review was requested; true must keep the interstitial from
    // being asked for.
    explicit FakeReview(OccasionLog& log, bool answer) : log(log), answer(answer) {}
    bool askForReview() override {
        log.note("review");
        return answer;
    }
    OccasionLog& log;
    bool answer;
};
struct FakeInterstitial : CInterstitialPrompt {
    explicit FakeInterstitial(OccasionLog& log) : log(log) {}
    bool askForFulliAD(const std::shared_ptr<UIViewController>& controller) override {
        // Compares by identity, so the entry tells whether the interstitial was given the
        // framework itself or some other controller.
        log.note(controller == log.framework ? "interstitial over the framework" : "interstitial elsewhere");
        return true;
    }
    OccasionLog& log;
};

TEST_F(CAppDelegateTest, AnOccasionAsksTheReviewFirstAndTheInterstitialOnlyWhenItDeclinedAfterTheDismissal) {
    struct Case {
        const char* name;
        bool made;
        bool reviewAnswer;
        std::vector<std::string> calls;
    };
    // A declined review leads on to the interstitial and a requested one ends the occasion.
    // Without prompt objects the occasion must pass quietly, with no call at all.
    const Case cases[] = {
        {"review requested", true, true, {"review"}},
        {"review declined", true, false, {"review", "interstitial over the framework"}},
        {"no prompt objects", false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new application, since the prompts are made from the hooks that are in
        // place at its launch.
        resetApplication();
        OccasionLog log;
        CAppDelegate::UpperHooks hooks;
        if (c.made) {
            hooks.makeAskForReview = [&log, &c] { return std::make_shared<FakeReview>(log, c.reviewAnswer); };
            hooks.makeAskForFulliAD = [&log] { return std::make_shared<FakeInterstitial>(log); };
        }
        ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.application = hooks; });
        auto delegate = launch();
        // The framework exists only after the launch, so the log learns of it here, before the
        // first prompt can be asked.
        log.framework = delegate->cframework();
        auto flow = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
        log.framework->rootViewPresentViewController(flow);
        // Lets the presentation finish, so that the flow is really up before it is closed again.
        finishAnimations();
        ASSERT_NE(log.framework->presentedViewController(), nullptr);
        // As a browser does after its confirmation: close the flow, then the occasion.
        std::weak_ptr<CAppDelegate> weak = delegate;
        auto presenter = log.framework;
        log.framework->rootViewDissmisPresentedViewController(flow, [weak, presenter] {
            // The delegate is held weakly, so a dismissal that ends after the application has gone
            // simply asks nothing.
            if (auto d = weak.lock()) d->askForReviewOrFulliAd(presenter);
        });
        // The dismissal has been started but not finished, and the occasion has to wait for its
        // end.
        EXPECT_TRUE(log.calls.empty());
        finishAnimations();
        // The expected entries lack the "(flow still up)" ending, so this comparison also proves
        // that the flow had gone when each prompt was asked.
        EXPECT_EQ(log.calls, c.calls);
    }
}

}  // namespace
