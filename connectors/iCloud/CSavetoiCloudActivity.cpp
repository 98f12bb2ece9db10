/*
 * Copies the files given to prepareWithActivityItems into the Documents folder of the iCloud
 * container. performActivity works on that stored list, so it has to be prepared first, and both
 * of its exits pass through activityDidFinish to the finish handler.
 */
#include "connectors/iCloud/CSavetoiCloudActivity.h"

#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/Device.h"
#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"
#include "transfer/CTaskObject.h"

#include <cerrno>

bool CSavetoiCloudActivity::isiCloudAvailable() { return platform::Container::iCloudPath().has_value(); }

std::string CSavetoiCloudActivity::activityType() const {
    return platform::Bundle::mainBundle().localizedString("Save to iCloud");
}

std::string CSavetoiCloudActivity::activityTitle() const { return activityType(); }

std::string CSavetoiCloudActivity::activityImage() const {
    return platform::Device::currentDevice().userInterfaceIdiom() == platform::DeviceIdiom::Phone ? "save_to_icloud_iphone" : "save_to_icloud_ipad";
}

void CSavetoiCloudActivity::performActivity() {
    auto container = platform::Container::iCloudPath();
    if (!container) {
        activityDidFinish(false);
        return;
    }
    const std::string folder = platform::TextUtils::pathByAppendingComponent(*container, "Documents");
    // If the folder cannot be made, the loop stops before its first copy and false is reported.
    bool saved = platform::FileManager::createDirectory(folder, true);
    for (const auto& item : items_) {
        if (!saved) break;
        // Passed-over items leave the result alone, so a list holding nothing else still reports
        // true.
        if (item.empty() || item.front() != '/' || !platform::FileManager::fileExistsAtPath(item)) continue;
        auto name = CTaskObject::safeFileName(platform::TextUtils::lastPathComponent(item));
        if (!name) continue;
        std::error_code error;
        const std::string target = platform::TextUtils::pathByAppendingComponent(folder, *name);
        // A file of that name already there stays as it was.
        if (!platform::FileManager::copyItem(item, target, &error) && error.value() != EEXIST) saved = false;
    }
    activityDidFinish(saved);
}

void CSavetoiCloudActivity::activityDidFinish(bool completed) {
    if (finishHandler_) finishHandler_(completed);
}
