#include "platform/services/UbiquityContainer.h"

#include "platform/services/Container.h"
#include "platform/services/FileManager.h"

namespace platform {

namespace {
std::mutex requestsMutex;
std::vector<std::string>& requests() {
    static std::vector<std::string> list;
    return list;
}
}  // namespace

std::optional<std::string> UbiquityContainer::URLForUbiquityContainerIdentifier(const std::string&) {
    // One container stands for every identifier of the application.
    return Container::iCloudPath();
}

bool UbiquityContainer::startDownloadingUbiquitousItemAtURL(const std::string& path) {
    auto root = Container::iCloudPath();
    if (!root || path.compare(0, root->size(), *root) != 0 || !FileManager::fileExistsAtPath(path)) return false;
    std::lock_guard lock(requestsMutex);
    requests().push_back(path);
    return true;
}

std::vector<std::string> UbiquityContainer::downloadRequests() {
    std::lock_guard lock(requestsMutex);
    return requests();
}

void UbiquityContainer::reset() {
    std::lock_guard lock(requestsMutex);
    requests().clear();
}

}  // namespace platform
