/*
 * Builds and sizes the application's banner, and gives callers one place to load and show
 * interstitial and app-open advertisements. The full-screen entry points keep no advertisement
 * here: they ask P_InterstitialMgr or AppOpenAdManager for theirs, and when nothing is ready to
 * show they start a load instead. The banner itself is constructed, configured, loaded and then
 * put into the window's root view.
 */
#include "promotion/CustomAdMobBannerNew.h"

#include "platform/services/Device.h"
#include "platform/services/MainThread.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/UIApplication.h"
#include "promotion/AppOpenAdManager.h"
#include "promotion/P_InterstitialMgr.h"
#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"

std::shared_ptr<CustomAdMobBannerNew> CustomAdMobBannerNew::sharedBanner() { return sharedOf<CustomAdMobBannerNew>(); }

std::shared_ptr<CustomAdMobBannerNew> CustomAdMobBannerNew::existingBanner() {
    return platform::InstanceOwner::installed<CustomAdMobBannerNew>();
}

platform::AdSize CustomAdMobBannerNew::sizeFromOptions() {
    const double width = platform::Device::currentDevice().screenWidth();
    // The stored banner options count only on the phone; any other device leaves here before they
    // are read.
    if (!CAppDelegate::isRunningOnIPhoneDevice()) return platform::AdSize::anchoredAdaptive(width);
    auto& defaults = platform::UserDefaults::standard();
    switch (defaults.integerForKey("BannerType")) {
        case 2: return platform::AdSize::fixed(320, 100);
        case 1: {
            const double height = defaults.doubleForKey("BannerHeight");
            // 50 is the floor: a stored 90 gives 90, a stored 30 gives 50.
            return platform::AdSize::inlineAdaptive(width, height > 50 ? height : 50);
        }
        default: return platform::AdSize::anchoredAdaptive(width);
    }
}

std::shared_ptr<CustomAdMobBannerNew> CustomAdMobBannerNew::makeBanner() {
    auto banner = std::make_shared<CustomAdMobBannerNew>(sizeFromOptions());
    // shared_from_this works only once make_shared has returned, so setup that needs it has to run
    // in this second step and not in the constructor.
    banner->configure();
    return banner;
}

void CustomAdMobBannerNew::loadAd() {
    QUILL_MAIN_THREAD("CustomAdMobBannerNew");
    loadBanner();
    // The interstitial is fetched along with the banner, so that one can be ready by the first
    // showInterstitial.
    loadInterstitial();
}

void CustomAdMobBannerNew::showAdBanner() {
    QUILL_MAIN_THREAD("CustomAdMobBannerNew");
    auto delegate = CAppDelegate::sharedAppDelegate();
    auto window = delegate ? delegate->window() : nullptr;
    auto root = window ? window->rootViewController() : nullptr;
    if (root) {
        root->view()->addSubview(shared_from_this());
        resetPosition();
    }
    isShown_ = true;
}

bool CustomAdMobBannerNew::shouldRefreshBanner() const {
    return platform::UserDefaults::standard().integerForKey("RefreshAd") == 1;
}

void CustomAdMobBannerNew::loadInterstitial() { P_InterstitialMgr::shared()->loadInterstitial(bundleInterstitialID()); }

void CustomAdMobBannerNew::showInterstitial(const std::shared_ptr<platform::UIViewController>& controller) {
    // installed() only looks the manager up; when there is none, loadInterstitial makes it through
    // shared().
    auto holder = platform::InstanceOwner::installed<P_InterstitialMgr>();
    auto ad = holder ? holder->pVC_interstitial() : nullptr;
    if (!ad) {
        // Nothing ready: this occasion only starts a load.
        loadInterstitial();
        return;
    }
    if (CAppDelegate::isRunningOnIPhoneDevice()) {
        // Hidden before presenting; P_InterstitialMgr brings the bar back when the advertisement
        // is dismissed or fails to present.
        platform::UIApplication::sharedApplication().setStatusBarHiddenWithAnimation(true, true);
        ad->presentFromRootViewController(controller);
        return;
    }
    // The pad presents over the framework, whoever asked.
    auto delegate = CAppDelegate::sharedAppDelegate();
    ad->presentFromRootViewController(delegate ? delegate->cframework() : nullptr);
}

void CustomAdMobBannerNew::loadAppOpenAd() { AppOpenAdManager::shared()->loadAppOpenAd(); }

void CustomAdMobBannerNew::reloadAppOpenAd() {
    if (auto holder = platform::InstanceOwner::installed<AppOpenAdManager>()) {
        // An advertisement that is still valid is kept; only one that is not is replaced by a new
        // load.
        if (!holder->isValid()) holder->loadAppOpenAd();
        return;
    }
    AppOpenAdManager::shared()->loadAppOpenAd();
}

// True means an advertisement was told to show. False means only a load was started, so the caller
// should carry on without one.
bool CustomAdMobBannerNew::showAppOpenAd() {
    auto holder = platform::InstanceOwner::installed<AppOpenAdManager>();
    if (holder && holder->isValid()) {
        holder->showAppOpenAd();
        return true;
    }
    loadAppOpenAd();
    return false;
}
