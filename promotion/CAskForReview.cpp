/*
 * Counts occasions and requests the system's review sheet when the count is due and the running
 * version has not been recorded yet. The count and thresholds are in the secure value store, while
 * askForReview records the version in the user defaults, where shouldAskForReview looks for it.
 * Both entry points that count do so before they decide.
 */
#include "promotion/CAskForReview.h"

#include "core/CSecureValueStore.h"
#include "platform/services/Bundle.h"
#include "platform/services/MainThread.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/SKStoreReviewController.h"
#include "platform/ui/UIApplication.h"
#include "promotion/COccasionCount.h"
#include "shell/CRecommendation.h"

CAskForReview::CAskForReview(std::function<std::string()> runningVersion) : runningVersion_(std::move(runningVersion)) {}

// An empty function tests false, which selects the main bundle's version.
std::string CAskForReview::runningVersion() const {
    return runningVersion_ ? runningVersion_() : platform::Bundle::mainBundle().shortVersionString();
}

void CAskForReview::addReviewCount() { COccasionCount::addOne(kCountKey); }

bool CAskForReview::shouldAskForReview() const {
    // The texts must match exactly, so 1.2 and 1.2.0 are different versions here. Due counts pass
    // unused while the version matches: after a request at 30 and an update at 45, the next one
    // comes at 60.
    if (platform::UserDefaults::standard().stringForKey(kReviewedVersionKey) == runningVersion()) return false;
    // The defaults stand in for absent thresholds and are not written back.
    const int64_t count = COccasionCount::storedInteger(CSecureValueStore::getSecureValueForKey(kCountKey), 0);
    const int64_t first =
        COccasionCount::storedInteger(CSecureValueStore::getSecureValueForKey(kFirstKey), kDefaultThreshold);
    const int64_t next =
        COccasionCount::storedInteger(CSecureValueStore::getSecureValueForKey(kNextKey), kDefaultThreshold);
    return COccasionCount::isDue(count, first, next);
}

// Counts and decides without requesting the sheet or recording the version; calling askForReview
// for the same occasion too would count it twice.
bool CAskForReview::shouldAskForReviewAtLaunch() {
    QUILL_MAIN_THREAD("CAskForReview");
    addReviewCount();
    return shouldAskForReview();
}

bool CAskForReview::askForReview() {
    QUILL_MAIN_THREAD("CAskForReview");
    addReviewCount();
    if (!shouldAskForReview()) return false;
    // The system decides whether the sheet shows; true means requested.
    platform::SKStoreReviewController::requestReview();
    auto& defaults = platform::UserDefaults::standard();
    // Recorded even if the system shows no sheet; otherwise the next due count would request it
    // again for this version.
    defaults.setString(kReviewedVersionKey, runningVersion());
    defaults.synchronize();
    return true;
}

void CAskForReview::alertViewClickedButtonAtIndex(platform::UIAlertView&, int64_t index) {
    QUILL_MAIN_THREAD("CAskForReview");
    if (index == 0 || index == 2) {
        CSecureValueStore::storeSecureValueForKey(runningVersion(), kReviewedVersionKey);
        CSecureValueStore::storeSecureValueForKey("YES", "Quillmere_DontAskForReview");
    }
    if (index == 0) {
        auto& application = platform::UIApplication::sharedApplication();
        // The link is opened only when it is not empty and the system reports that it can open it.
        const std::string link = CRecommendation::storePageLink();
        if (!link.empty() && application.canOpenURL(link)) application.openURL(link);
    }
    if (index == 1) CSecureValueStore::storeSecureValueForKey("YES", "Quillmere_ReviewLater");
    CSecureValueStore::storeSecureValueForKey("0", "ReviewLauchTimeCount");
}
