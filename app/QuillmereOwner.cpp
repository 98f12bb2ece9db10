#include "QuillmereOwner.h"

#include "Common/ImportExportKey/CKeyFileImport.h"
#include "Common/ImportExportKey/CPrivateKeyManager.h"
#include "ServiceModules.h"
#include "connectors/Box/CBoxClient.h"
#include "connectors/Box/CBoxWrapper.h"
#include "connectors/ConnectorArchiveClasses.h"
#include "connectors/Dropbox/CDropboxClient.h"
#include "connectors/Dropbox/CDropboxWrapper.h"
#include "connectors/GoogleDrive/CGoogleDriveClient.h"
#include "connectors/GoogleDrive/CGoogleDriveWrapper.h"
#include "connectors/OneDrive/COneDriveClient.h"
#include "connectors/OneDrive/CSkyDriveWrapper.h"
#include "connectors/Website/CWebsiteDownloadWrapper.h"
#include "core/CFileObject.h"
#include "core/CMostRecentTouch.h"
#include "core/CPathManager.h"
#include "core/CScreenLocker.h"
#include "core/CStorageSpaceManager.h"
#include "core/CoreArchiveClasses.h"
#include "remote/CTaskTabVarViewController.h"
#include "shell/CAlertViewManager.h"
#include "transfer/CFTPSWrapper.h"
#include "transfer/CFTPWrapper.h"
#include "transfer/CSFTPWrapper.h"
#include "transfer/CTaskCenter.h"
#include "transfer/TaskArchiveClasses.h"

QuillmereOwner::QuillmereOwner() {
    installPlatformServices();
    installStores();
    installTaskCenter();
    installServiceModules();
    installScreens();
}

void QuillmereOwner::installPlatformServices() {
    // The thumbnail threads, for the file records of every screen.
    CFileObject::thumbnailPool();
}

void QuillmereOwner::installStores() {
    // The classes of the stored records, layer by layer, before any store
    // reads its file: the only place a run registers them.
    registerCoreArchiveClasses();
    registerTaskArchiveClasses();
    registerConnectorArchiveClasses();
    CPathManager::sharedPathManager();
    CPrivateKeyManager::sharedKeyManager();
    CKeyFileImport::shareKeyImport();
    CMostRecentTouch::sharedRecent();
    CScreenLocker::sharedLocker();
    CStorageSpaceManager::sharedSpaceManager();
}

void QuillmereOwner::installTaskCenter() { CTaskCenter::sharedTaskCenter(); }

std::vector<QuillmereOwner::ServiceModule> QuillmereOwner::serviceModules() {
    // Each service's client, then its connector.
    return {
        [](platform::InstanceOwner&) { CFTPWrapper::shareFTPWrapper(); },
        [](platform::InstanceOwner&) { CFTPSWrapper::shareFTPSWrapper(); },
        [](platform::InstanceOwner&) { CSFTPWrapper::shareSFTPWrapper(); },
        [](platform::InstanceOwner&) {
            CDropboxClient::shared();
            CDropboxWrapper::shareDropBox();
        },
        [](platform::InstanceOwner&) {
            CBoxClient::shared();
            CBoxWrapper::shareBox();
        },
        [](platform::InstanceOwner&) {
            CGoogleDriveClient::shared();
            CGoogleDriveWrapper::shareGoogleDrive();
        },
        [](platform::InstanceOwner&) {
            COneDriveClient::shared();
            CSkyDriveWrapper::shareSkyDrive();
        },
        [](platform::InstanceOwner&) { CWebsiteDownloadWrapper::sharedWebDownloader(); },
    };
}

void QuillmereOwner::installServiceModules() {
    // What each service is (its task factory, connector maker, browser
    // maker), then its client and connector in order.
    ::installServiceModules();
    for (const auto& module : serviceModules()) module(owner_);
}

void QuillmereOwner::installScreens() {
    // The alert register and the progress screen; the settings screen and
    // the rest are made when first shown, and ended here with the rest.
    CAlertViewManager::sharedInstance();
    CTaskTabVarViewController::sharedProgress();
}
