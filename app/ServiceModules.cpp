#include "ServiceModules.h"

#include "connectors/Box/CBoxWrapper.h"
#include "connectors/Dropbox/CDropboxWrapper.h"
#include "connectors/GoogleDrive/CGoogleDriveWrapper.h"
#include "connectors/OneDrive/CSkyDriveWrapper.h"
#include "connectors/Website/CWebsiteDownloadWrapper.h"
#include "remote/CBoxViewController.h"
#include "remote/CCloudBrowserFactory.h"
#include "remote/CDropboxViewController.h"
#include "remote/CGoogleDriveViewController.h"
#include "remote/CSkyDriveViewController.h"
#include "transfer/CFTPSWrapper.h"
#include "transfer/CFTPWrapper.h"
#include "transfer/CSFTPWrapper.h"
#include "transfer/CSMBTask.h"
#include "transfer/CServiceModule.h"

namespace {
// A cloud service's module and the maker of its root browser, which lives
// with the screens.
template <class BrowserTraits>
void installCloudModule(CServiceModule module) {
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
    installCloudModule<CDropboxBrowserTraits>(CDropboxWrapper::serviceModule());
    installCloudModule<CBoxBrowserTraits>(CBoxWrapper::serviceModule());
    installCloudModule<CGoogleDriveBrowserTraits>(CGoogleDriveWrapper::serviceModule());
    installCloudModule<CSkyDriveBrowserTraits>(CSkyDriveWrapper::serviceModule());
    CServiceModule::install(CWebsiteDownloadWrapper::serviceModule());
}
