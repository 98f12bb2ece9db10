/*
 * Runs the cycle of the interstitial: a load stores the advertisement and makes this object its
 * delegate, CustomAdMobBannerNew presents it, and the delegate calls drop it and start the next
 * load. A failed load leaves whatever is held in place.
 */
#include "promotion/P_InterstitialMgr.h"

#include "platform/services/InstanceOwner.h"
#include "platform/services/MainThread.h"
#include "platform/ui/UIApplication.h"
#include "promotion/CustomAdMobBannerNew.h"

std::shared_ptr<P_InterstitialMgr> P_InterstitialMgr::shared() {
    return platform::InstanceOwner::shared<P_InterstitialMgr>();
}

void P_InterstitialMgr::loadInterstitial(const std::string& unitId) {
    QUILL_MAIN_THREAD("P_InterstitialMgr");
    // The weak reference keeps a pending load from prolonging the manager's life.
    std::weak_ptr<P_InterstitialMgr> weak = shared_from_this();
    platform::InterstitialAd::loadWithAdUnitIDRequestCompletionHandler(
        unitId, platform::AdRequest{},
        [weak](std::shared_ptr<platform::InterstitialAd> ad, std::optional<std::string>) {
            auto self = weak.lock();
            if (!self || !ad) return;  // a failed load is not retried
            self->pVC_interstitial_ = ad;
            ad->setFullScreenContentDelegate(self);
        });
}

void P_InterstitialMgr::adWillDismissFullScreenContent(platform::FullScreenAd&) {
    QUILL_MAIN_THREAD("P_InterstitialMgr");
    // Restored as the dismissal begins, so the bar is back while the advertisement leaves.
    platform::UIApplication::sharedApplication().setStatusBarHiddenWithAnimation(false, true);
}

void P_InterstitialMgr::adDidDismissFullScreenContent(platform::FullScreenAd&) {
    QUILL_MAIN_THREAD("P_InterstitialMgr");
    // Dropped before the new load, so that a showInterstitial in the meantime finds nothing and
    // cannot present the used advertisement again.
    pVC_interstitial_.reset();
    CustomAdMobBannerNew::loadInterstitial();
}

void P_InterstitialMgr::adDidFailToPresentFullScreenContentWithError(platform::FullScreenAd&, const std::string&) {
    QUILL_MAIN_THREAD("P_InterstitialMgr");
    // The status bar hidden for the presentation comes back here too.
    platform::UIApplication::sharedApplication().setStatusBarHiddenWithAnimation(false, true);
    pVC_interstitial_.reset();
    CustomAdMobBannerNew::loadInterstitial();
}
