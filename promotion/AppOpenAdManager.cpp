/*
 * Loads, keeps and presents one app-open advertisement. A successful load stores the advertisement
 * with its arrival time and makes the manager its delegate, so that its dismissal leads straight
 * to the next load. Showing with nothing held only starts a load.
 */
#include "promotion/AppOpenAdManager.h"

#include "platform/services/InstanceOwner.h"
#include "platform/services/MainThread.h"
#include "platform/services/RunLoop.h"
#include "promotion/CustomAdMobBannerNew.h"
#include "shell/CAppDelegate.h"

std::shared_ptr<AppOpenAdManager> AppOpenAdManager::shared() {
    return platform::InstanceOwner::shared<AppOpenAdManager>();
}

bool AppOpenAdManager::isValid() const {
    if (!appOpenAd_ || !loadTime_) return false;
    // The limit is 14,400 seconds: an advertisement that arrived at second 100 counts until just
    // before second 14,500.
    return platform::RunLoop::main().now() - *loadTime_ < kValidSeconds;
}

void AppOpenAdManager::loadAppOpenAd() {
    QUILL_MAIN_THREAD("AppOpenAdManager");
    std::weak_ptr<AppOpenAdManager> weak = shared_from_this();
    platform::AppOpenAd::loadWithAdUnitIDRequestCompletionHandler(
        CustomAdMobBannerNew::bundleOpenAdUnitID(), platform::AdRequest{},
        [weak](std::shared_ptr<platform::AppOpenAd> ad, std::optional<std::string>) {
            auto self = weak.lock();
            // A failed load leaves the advertisement already held and its time unchanged.
            if (!self || !ad) return;
            self->appOpenAd_ = ad;
            ad->setFullScreenContentDelegate(self);
            self->loadTime_ = platform::RunLoop::main().now();
        });
}

void AppOpenAdManager::showAppOpenAd() {
    QUILL_MAIN_THREAD("AppOpenAdManager");
    if (!appOpenAd_) {
        loadAppOpenAd();
        return;
    }
    auto delegate = CAppDelegate::sharedAppDelegate();
    auto window = delegate ? delegate->window() : nullptr;
    appOpenAd_->presentFromRootViewController(window ? window->rootViewController() : nullptr);
}

void AppOpenAdManager::adDidDismissFullScreenContent(platform::FullScreenAd&) { loadAppOpenAd(); }
