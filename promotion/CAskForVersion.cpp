/*
 * Compares the running version with the stored minimum and latest versions and registers at most
 * one alert per check, either a required or an available update. shouldUpdateToNewVersion turns
 * the comparison into two flags, checkForVresion picks the alert from them, and the alert's tag
 * later tells the click handler which of the two was answered. The alerts hold this object weakly,
 * so it must be owned by a shared pointer and still exist when the user answers.
 */
#include "promotion/CAskForVersion.h"

#include <vector>

#include "core/CSecureValueStore.h"
#include "platform/services/Bundle.h"
#include "platform/services/MainThread.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/UIApplication.h"
#include "shell/CAlertViewManager.h"
#include "shell/CRecommendation.h"

namespace {
std::string askForVersionLocalized(const char* key) { return platform::Bundle::mainBundle().localizedString(key); }

// Splits at each dot and reads every piece as an integer: "1.10" gives 1 and 10. A text without
// dots gives a single component, so the result is never empty.
std::vector<int64_t> versionComponents(const std::string& version) {
    std::vector<int64_t> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = version.find('.', start);
        parts.push_back(platform::TextUtils::integerValue(
            std::string_view(version).substr(start, dot == std::string::npos ? std::string::npos : dot - start)));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}
}  // namespace

int CAskForVersion::compareVersions(const std::string& a, const std::string& b) {
    const auto left = versionComponents(a);
    const auto right = versionComponents(b);
    // Runs to the longer list's end, and the first unequal pair decides: for 1.9 and 1.10 the
    // second pair, 9 and 10, gives -1.
    for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const int64_t l = i < left.size() ? left[i] : 0;
        const int64_t r = i < right.size() ? right[i] : 0;
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}

bool CAskForVersion::shouldUpdateToNewVersion(const std::string& version) {
    QUILL_MAIN_THREAD("CAskForVersion");
    const auto latest = CSecureValueStore::getSecureValueForKey(kLatestVersionKey);
    const auto minimum = CSecureValueStore::getSecureValueForKey(kMinimumVersionKey);
    // The flags keep their earlier values here, so a caller must not read them after a false
    // result.
    if (!latest || !minimum) return false;
    const bool belowMinimum = compareVersions(version, *minimum) < 0;
    // At most one flag is set, and the minimum takes precedence: 1.4 with minimum 1.5 and latest
    // 2.0 sets the error flag and not the warning. Equality with either limit doesn't count as
    // below it.
    errorForVersion_ = belowMinimum;
    warningForVersion_ = !belowMinimum && compareVersions(version, *latest) < 0;
    return true;
}

void CAskForVersion::checkForVresion(const std::string& version) {
    QUILL_MAIN_THREAD("CAskForVersion");
    if (!shouldUpdateToNewVersion(version)) return;
    auto manager = CAlertViewManager::sharedInstance();
    // One alert at a time: a check while either prompt waits or shows adds nothing.
    if (manager->inQuiryUserObject(CAlertUserObject("ReviewAlert")) > 0 ||
        manager->inQuiryUserObject(CAlertUserObject(kUserObject)) > 0) {
        return;
    }
    // Stays empty when the version is neither below the minimum nor below the latest, and then
    // nothing is registered.
    std::shared_ptr<platform::UIAlertView> alert;
    if (errorForVersion_) {
        // This alert has one button, so it offers no way to postpone the update.
        alert = std::make_shared<platform::UIAlertView>(
            askForVersionLocalized("Alert_Title_UpdateRequired_Key"),
            askForVersionLocalized("Alert_Message_Old_To_New_Version"), weak_from_this(),
            askForVersionLocalized("Alert_Button_OK_Key"));
        alert->setTag(kRequiredTag);
    } else if (warningForVersion_) {
        // The remind button is index 0 and the update button index 1, the order the click handler
        // relies on.
        alert = std::make_shared<platform::UIAlertView>(
            askForVersionLocalized("Alert_Title_UpdateAvailable_Key"), askForVersionLocalized("Alert_Message_New_Version"),
            weak_from_this(), askForVersionLocalized("Review_Button_Remind_Key"),
            std::vector<std::string>{askForVersionLocalized("Alert_Button_New_Version_Yes")});
        alert->setTag(kAvailableTag);
    }
    if (alert) manager->registrationUserObject(alert, CAlertUserObject(kUserObject));
}

void CAskForVersion::openStorePage() {
    auto& application = platform::UIApplication::sharedApplication();
    const std::string link = CRecommendation::storePageLink();
    if (!link.empty() && application.canOpenURL(link)) application.openURL(link);
}

void CAskForVersion::alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) {
    QUILL_MAIN_THREAD("CAskForVersion");
    if (alert.tag() == kRequiredTag) {
        // The running version is no longer supported: the process ends,
        // whether or not the store page opened.
        openStorePage();
        platform::UIApplication::sharedApplication().requestEnd(0);
        return;
    }
    // Alerts with an unknown tag are ignored.
    if (alert.tag() != kAvailableTag) return;
    if (index == 0) {
        CAlertViewManager::sharedInstance()->removeAlert(&alert);
    } else if (index == 1) {
        openStorePage();
    }
}
