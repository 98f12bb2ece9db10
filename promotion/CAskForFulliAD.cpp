/*
 * Counts an occasion, decides from the stored count and thresholds whether a full-screen
 * advertisement is due, and hands the request to the banner class of the current provider. The
 * count and both thresholds are read afresh from the secure value store at each decision, so no
 * copy is kept in the object.
 */
#include "promotion/CAskForFulliAD.h"

#include "core/CSecureValueStore.h"
#include "platform/services/MainThread.h"
#include "promotion/COccasionCount.h"
#include "promotion/CustomAdMobBanner.h"
#include "promotion/CustomAdMobBannerNew.h"
#include "shell/CAppDelegate.h"

namespace {
// The stored threshold; when absent the default is stored and used.
int64_t fulliADThreshold(const char* key, int64_t fallback) {
    auto text = CSecureValueStore::getSecureValueForKey(key);
    if (!text) {
        CSecureValueStore::storeSecureValueForKey(std::to_string(fallback), key);
        return fallback;
    }
    return COccasionCount::storedInteger(text, fallback);
}
}  // namespace

void CAskForFulliAD::addAskForCount() { COccasionCount::addOne(kCountKey); }

// Doesn't count, so repeated calls agree until the next occasion, but it may write the default
// thresholds.
bool CAskForFulliAD::shouldAskForFulliAD() {
    QUILL_MAIN_THREAD("CAskForFulliAD");
    const int64_t count = COccasionCount::storedInteger(CSecureValueStore::getSecureValueForKey(kCountKey), 0);
    const int64_t first = fulliADThreshold(kFirstKey, 15);
    const int64_t next = fulliADThreshold(kNextKey, 4);
    return COccasionCount::isDue(count, first, next);
}

bool CAskForFulliAD::askForFulliAD(const std::shared_ptr<platform::UIViewController>& controller) {
    QUILL_MAIN_THREAD("CAskForFulliAD");
    // Counted before the decision, so this occasion is included: with 15 and 4, calls 15, 19 and
    // 23 are due.
    addAskForCount();
    if (!shouldAskForFulliAD()) return false;
    showFulliAd(controller);
    return true;
}

void CAskForFulliAD::showFulliAd(const std::shared_ptr<platform::UIViewController>& controller) {
    QUILL_MAIN_THREAD("CAskForFulliAD");
    auto delegate = CAppDelegate::sharedAppDelegate();
    // Provider 1 has an inert placement, so nothing is shown for it.
    if (delegate && delegate->adsProvider() == 1) {
        CustomAdMobBanner::loadInterstitial();
        return;
    }
    CustomAdMobBannerNew::showInterstitial(controller);
}
