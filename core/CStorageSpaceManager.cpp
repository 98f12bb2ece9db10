#include "core/CStorageSpaceManager.h"

#include "core/ShellHooks.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/RunLoop.h"

#include <mutex>

namespace {

std::mutex& providerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<uint64_t()>& provider() {
    static std::function<uint64_t()> query;
    return query;
}

}  // namespace

std::shared_ptr<CStorageSpaceManager> CStorageSpaceManager::sharedSpaceManagerPointer() {
    // Lives for the whole run: checks come from any thread at any time.
    static auto* manager = new std::shared_ptr<CStorageSpaceManager>(new CStorageSpaceManager());
    return *manager;
}

CStorageSpaceManager& CStorageSpaceManager::sharedSpaceManager() { return *sharedSpaceManagerPointer(); }

void CStorageSpaceManager::setFreeSpaceProviderForTests(std::function<uint64_t()> query) {
    std::lock_guard lock(providerMutex());
    provider() = std::move(query);
}

uint64_t CStorageSpaceManager::freeDiskSpace() {
    std::function<uint64_t()> query;
    {
        std::lock_guard lock(providerMutex());
        query = provider();
    }
    if (query) return query();
    return platform::FileManager::freeSpaceOfFileSystem(platform::Container::documentsPath()).value_or(0);
}

bool CStorageSpaceManager::alertPending() { return ShellHooks::inQuiryUserObject(kAlertUserObject) > 0; }

void CStorageSpaceManager::requestAlert() {
    platform::RunLoop::main().post([] { sharedSpaceManager().openStorageAlert(); });
}

bool CStorageSpaceManager::checkFreeSpace() {
    if (alertPending()) return false;
    if (freeDiskSpace() >= kMinimumFreeSpace) return true;
    requestAlert();
    return false;
}

bool CStorageSpaceManager::checkFreeSpaceFor(uint64_t size) {
    if (alertPending()) return false;
    uint64_t margin = size <= kSmallWriteLimit    ? kSmallWriteMargin
                      : size <= kMediumWriteLimit ? kMediumWriteMargin
                                                  : kLargeWriteMargin;
    uint64_t free = freeDiskSpace();
    // free > size and free - size > size + margin, without overflow.
    if (free > size) {
        uint64_t left = free - size;
        if (left > size && left - size > margin) return true;
    }
    requestAlert();
    return false;
}

void CStorageSpaceManager::openStorageAlert() {
    if (alertPending()) return;
    const auto& bundle = platform::Bundle::mainBundle();
    ShellHooks::registerInformingAlert(bundle.localizedString("Alert_Title_Disk_Not_Enough_Key"),
                                       bundle.localizedString("Alert_Msg_Disk_Not_Enough_Key"),
                                       bundle.localizedString("Alert_Button_OK_Key"), kAlertUserObject);
}
