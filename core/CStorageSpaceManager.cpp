/*
 * Decides whether the disk has room and, when it has not, sends the making of the alert to the
 * main run loop. The checks ask the alert register first and then compare the free byte count,
 * which comes from the shared object's query or, without one, from the file system. The register
 * alone tells whether an alert is pending, as the class keeps no flag of its own.
 */
#include "core/CStorageSpaceManager.h"

#include "core/ShellHooks.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"

std::shared_ptr<CStorageSpaceManager> CStorageSpaceManager::sharedSpaceManagerPointer() {
    // Checks come from any thread at any time; alerts on screen hold it
    // weakly as their delegate.
    return platform::InstanceOwner::shared<CStorageSpaceManager>();
}

CStorageSpaceManager::CStorageSpaceManager(std::function<uint64_t()> freeSpaceQuery)
    : freeSpaceQuery_(std::move(freeSpaceQuery)) {}

CStorageSpaceManager& CStorageSpaceManager::sharedSpaceManager() { return *sharedSpaceManagerPointer(); }

uint64_t CStorageSpaceManager::freeDiskSpace() {
    if (const auto& query = sharedSpaceManager().freeSpaceQuery_) return query();
    // An unreadable size counts as 0 bytes, so both checks refuse instead of letting a write go
    // ahead blindly.
    return platform::FileManager::freeSpaceOfFileSystem(platform::Container::documentsPath()).value_or(0);
}

bool CStorageSpaceManager::alertPending() { return ShellHooks::inQuiryUserObject(kAlertUserObject) > 0; }

void CStorageSpaceManager::requestAlert() {
    // The shared object is looked up when the block runs, so no pointer to it is held while the
    // block waits.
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
    // The limits are inclusive. A write of 100 MiB takes the 20 MiB margin and needs more than 220
    // MiB free: with 221, left is 121 and 21 > 20 passes; with 220, 20 > 20 fails.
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
    // Several checks may post before the first alert is registered; the later blocks find it
    // pending here and stop.
    if (alertPending()) return;
    const auto& bundle = platform::Bundle::mainBundle();
    ShellHooks::registerInformingAlert(bundle.localizedString("Alert_Title_Disk_Not_Enough_Key"),
                                       bundle.localizedString("Alert_Msg_Disk_Not_Enough_Key"),
                                       bundle.localizedString("Alert_Button_OK_Key"), kAlertUserObject);
}
