#include "ServiceModules.h"

#include "connectors/Website/CWebsiteDownloadWrapper.h"
#include "platform/services/InstanceOwner.h"
#include "remote/CBoxViewController.h"
#include "remote/CCloudBrowserFactory.h"
#include "remote/CDropboxViewController.h"
#include "remote/CGoogleDriveViewController.h"
#include "remote/CSkyDriveViewController.h"
#include "shell/CBoxService.h"
#include "shell/CDropboxService.h"
#include "shell/CGoogleDriveService.h"
#include "shell/COneDriveService.h"
#include "shell/CServiceScreens.h"
#include "transfer/CFTPSWrapper.h"
#include "transfer/CFTPWrapper.h"
#include "transfer/CSFTPWrapper.h"
#include "transfer/CSMBTask.h"
#include "transfer/CServiceModule.h"

#include <cassert>

namespace {
// A cloud service's module, with its screen half, and the maker of its root
// browser, which lives above the screen half.
template <class BrowserTraits>
void installCloudModule(CServiceModule module) {
    assert(module.screens && module.screens->recordType == BrowserTraits::kRecordType);
#ifndef NDEBUG
    // Each service has a browser type and a row number of its own.
    for (const auto& other : CServiceModule::installedModules()) {
        if (!other->screens || other->serviceBit == module.serviceBit) continue;
        assert(other->screens->recordType != module.screens->recordType);
        assert(other->screens->placeNumber != module.screens->placeNumber);
    }
#endif
    CServiceModule::install(std::move(module));
    CCloudBrowserFactory::installBrowserMaker(BrowserTraits::kRecordType,
                                              CCloudBrowserFactory::makerOf<typename BrowserTraits::Browser>());
}
}  // namespace

void installServiceModules() {
    CServiceModule::install(CFTPWrapper::serviceModule());
    CServiceModule::install(CFTPSWrapper::serviceModule());
    CServiceModule::install(CSFTPWrapper::serviceModule());
    CServiceModule::install(CSMBTask::serviceModule());
    // The cloud services, in the order of their rows.
    installCloudModule<CDropboxBrowserTraits>(CDropboxService::serviceModule());
    installCloudModule<CBoxBrowserTraits>(CBoxService::serviceModule());
    installCloudModule<CGoogleDriveBrowserTraits>(CGoogleDriveService::serviceModule());
    installCloudModule<CSkyDriveBrowserTraits>(COneDriveService::serviceModule());
    CServiceModule::install(CWebsiteDownloadWrapper::serviceModule());
}

std::string serviceSettingsHelp() {
    // Asked before the application's owner is made: the modules go into an
    // owner of the help's own.
    platform::InstanceOwner owner;
    installServiceModules();
    std::string text;
    for (const auto& service : CServiceScreens::installed()) text += service->helpText;
    return text;
}
