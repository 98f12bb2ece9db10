/*
 * Answers the one iCloud folder for any identifier and keeps a list of accepted download requests;
 * no transfer starts here.
 */
#include "platform/services/UbiquityContainer.h"

#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"

namespace platform {

// The requests made in the current owner's run.
struct UbiquityContainer::Requests {
    std::mutex mutex;
    std::vector<std::string> paths;
};

std::optional<std::string> UbiquityContainer::URLForUbiquityContainerIdentifier(const std::string&) {
    // One container stands for every identifier of the application.
    return Container::iCloudPath();
}

bool UbiquityContainer::startDownloadingUbiquitousItemAtURL(const std::string& path) {
    auto root = Container::iCloudPath();
    // The root is tested first because the prefix comparison dereferences it. A refused path
    // returns before the list is touched.
    if (!root || path.compare(0, root->size(), *root) != 0 || !FileManager::fileExistsAtPath(path)) return false;
    auto requests = InstanceOwner::shared<Requests>();
    std::lock_guard lock(requests->mutex);
    requests->paths.push_back(path);
    return true;
}

std::vector<std::string> UbiquityContainer::downloadRequests() {
    auto requests = InstanceOwner::shared<Requests>();
    std::lock_guard lock(requests->mutex);
    // Copied under the lock, so later requests do not alter the caller's list, where a repeated
    // path appears repeatedly.
    return requests->paths;
}

}  // namespace platform
