#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ui/UIActionSheet.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/URLSession.h"
#include "shell/CAppConfiguration.h"
#include "shell/CInterstitialPrompt.h"
#include "shell/CReviewPrompt.h"
#include "shell/CVersionPrompt.h"

class CFrameworkViewController;
class CUnlockScreenViewController;

// The application delegate: builds the window and the controller tree at
// launch, starts the services that must run before the first screen, and
// runs the background, foreground and end steps. Main thread, except the
// accessors of backgroundSessionCompletionHandler.
class CAppDelegate : public platform::UIApplicationDelegate,
                     public platform::BackgroundSessionHandlerKeeper,
                     public std::enable_shared_from_this<CAppDelegate> {
public:
    static constexpr const char* kClassName = "CAppDelegate";
    static constexpr const char* kAppStartPath = "/app_services/quillmere/get_app_start.php";
    static constexpr const char* kSambarExitNotificationName = "Sambar Exit Thread!";
    // How long the end of the application waits for the transfer workers.
    static constexpr double kWorkerEndSeconds = 3.0;
    // The workers are told again to stop after each slice of that wait.
    static constexpr double kWorkerStopSliceSeconds = 0.25;

    // What the shell asks of the subsystems above it (the service request,
    // prompts, banner, progress screen, app list, open-in menu), part of the
    // shell's hooks (ShellLayerHooks) the owner installs before launch; a
    // missing one does nothing.
    struct UpperHooks {
        using Reply = std::function<void(const std::optional<nlohmann::json>& data)>;
        // Sends the remote-options request to the URL; the reply (nothing on
        // failure) comes once, on the main thread.
        std::function<void(const std::string& url, Reply reply)> requestService;
        std::function<std::shared_ptr<platform::UIView>(platform::UIViewController* owner)> appListView;
        std::function<void()> progressEnterForeground;
        std::function<std::shared_ptr<CReviewPrompt>()> makeAskForReview;
        std::function<std::shared_ptr<CVersionPrompt>()> makeAskForVersion;
        std::function<std::shared_ptr<CInterstitialPrompt>()> makeAskForFulliAD;
        std::function<double()> adHeight;
        std::function<void()> reloadAds;
        std::function<void(int32_t position, double length)> bannerSetPositionLength;
        // The remote browsers' own banner: loaded when a browser's view
        // loads, placed in a view a length above its bottom.
        std::function<void()> loadBrowserBanner;
        std::function<void(const std::shared_ptr<platform::UIView>& view, double length)> placeBrowserBanner;
        std::function<void()> dismissOpenInMenu;
    };
    // The installed ones (ShellLayerHooks::installed()->application).
    static const UpperHooks& upperHooks();

    // Registers this class with the application object under kClassName.
    static void registerDelegateClass();
    // The running application's delegate; empty before launch.
    static std::shared_ptr<CAppDelegate> sharedAppDelegate();
    // YES when the device gives no idiom or the phone idiom.
    static bool isRunningOnIPhoneDevice();
    static bool isIPhone5Device();

    explicit CAppDelegate(CAppConfiguration configuration = CAppConfiguration::fromEnvironment());

    // Platform callbacks.
    bool applicationDidFinishLaunchingWithOptions(platform::UIApplication& application,
                                                  const platform::PlistValue::Dictionary& options) override;
    void applicationDidEnterBackground(platform::UIApplication& application) override;
    void applicationWillEnterForeground(platform::UIApplication& application) override;
    void applicationDidBecomeActive(platform::UIApplication& application) override;
    void applicationWillTerminate(platform::UIApplication& application) override;
    uint64_t applicationSupportedInterfaceOrientationsForWindow(platform::UIApplication& application,
                                                               platform::UIWindow* window) override;
    // Every URL opened with the application (COpenURLHandler); always true.
    bool applicationOpenURLOptions(platform::UIApplication& application, const std::string& url,
                                   const platform::PlistValue::Dictionary& options) override;
    void applicationHandleEventsForBackgroundURLSessionCompletionHandler(
        platform::UIApplication& application, const std::string& identifier,
        std::function<void()> completionHandler) override;

    // Own operations.
    void appStartRequest();
    void interfaceCallerEndWithData(const std::optional<nlohmann::json>& data);
    void loadCheckEnd();
    void performCodeAfterFristStart();
    void performCodeAfterEnterFroeground();
    void storeDidChange();
    void cancelWaitAlertThread();
    static void dismissAllSubPresentedVCOnlyAdVC(const std::shared_ptr<platform::UIViewController>& controller,
                                                 bool onlyAd);
    static void dismissPresentedVC(const std::shared_ptr<platform::UIViewController>& controller);
    // The height the layouts keep for the bottom banner.
    static constexpr double kInertBannerHeight = 50.0;
    double adHeight() const;
    void reloadAds();
    void bannerSetPositionLength(int32_t position, double length);
    void loadBrowserBanner();
    void placeBrowserBanner(const std::shared_ptr<platform::UIView>& view, double length);
    // One occasion for a prompt, after the screen's own dismissal has ended:
    // the review prompt first; only when it requested nothing, the
    // full-screen advertisement over the presenter. A prompt object not made
    // yet answers no and shows nothing.
    void askForReviewOrFulliAd(const std::shared_ptr<platform::UIViewController>& presenter);
    void setAppToNormalStyle();
    void resetDropboxRestClient();

    // Properties.
    std::shared_ptr<platform::UIWindow> window() const { return window_; }
    std::shared_ptr<CFrameworkViewController> cframework() const { return cframework_; }
    std::shared_ptr<platform::UIActionSheet> currentActionSheet() const { return currentActionSheet_.lock(); }
    void setCurrentActionSheet(std::weak_ptr<platform::UIActionSheet> sheet) { currentActionSheet_ = std::move(sheet); }
    std::shared_ptr<CUnlockScreenViewController> unlockSreenViewController() const { return unlockSreenViewController_; }
    void setUnlockSreenViewController(std::shared_ptr<CUnlockScreenViewController> c) {
        unlockSreenViewController_ = std::move(c);
    }
    const std::shared_ptr<CReviewPrompt>& askForReview() const { return askForReview_; }
    const std::shared_ptr<CVersionPrompt>& askForVersion() const { return askForVersion_; }
    const std::shared_ptr<CInterstitialPrompt>& askForFulliAd() const { return askForFulliAd_; }
    // The advertisement provider: 0, the application's own banners; 1, the
    // inert placement (no banner height of its own but 50, no reloads).
    // Nothing in the application sets another value than 0.
    int64_t adsProvider() const { return adsProvider_; }
    void setAdsProvider(int64_t provider) { adsProvider_ = provider; }
    float offset() const { return offset_; }
    // The handler the platform hands over for the background session's
    // events; the website downloader takes it, clears it and calls it.
    std::function<void()> backgroundSessionCompletionHandler() const override;
    void setBackgroundSessionCompletionHandler(std::function<void()> handler) override;
    const CAppConfiguration& configuration() const { return configuration_; }
    // After applicationWillTerminate: whether every transfer worker ended in
    // time. One that did not holds its own references to what it uses.
    bool workersEnded() const { return workersEnded_; }

    // Marks, in the current owner, that a launch chose the URL cache.
    struct URLCacheChosen;

private:
    void buildControllerTree();
    void makeTransferConnectors();
    void prepareLockScreenForOption2();
    void finishWork();
    // Tells every transfer worker and web request to stop.
    static void stopWorkers();

    CAppConfiguration configuration_;
    std::shared_ptr<platform::UIWindow> window_;
    std::shared_ptr<CFrameworkViewController> cframework_;
    std::weak_ptr<platform::UIActionSheet> currentActionSheet_;
    std::shared_ptr<CUnlockScreenViewController> unlockSreenViewController_;
    std::shared_ptr<CReviewPrompt> askForReview_;
    std::shared_ptr<CVersionPrompt> askForVersion_;
    std::shared_ptr<CInterstitialPrompt> askForFulliAd_;
    int64_t adsProvider_ = 0;
    float offset_ = 0.0f;
    mutable std::mutex handlerMutex_;
    std::function<void()> backgroundSessionCompletionHandler_;
    platform::UIApplication::BackgroundTaskIdentifier bgTask_ = platform::UIApplication::kBackgroundTaskInvalid;
    bool workersEnded_ = true;
    // Whether the first-start work has run (at launch, or at the first unlock).
    bool firstStartDone_ = false;
};
