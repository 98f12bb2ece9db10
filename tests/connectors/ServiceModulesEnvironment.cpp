// The service modules and stored classes as the application installs them
// (without the screens' browser makers), for every test of the suite: each
// service's task files read back and its tasks find its connector.
#include "connectors/ConnectorArchiveClasses.h"
#include "connectors/Box/CBoxWrapper.h"
#include "connectors/Dropbox/CDropboxWrapper.h"
#include "connectors/GoogleDrive/CGoogleDriveWrapper.h"
#include "connectors/OneDrive/CSkyDriveWrapper.h"
#include "connectors/Website/CWebsiteDownloadWrapper.h"
#include "transfer/CFTPSWrapper.h"
#include "transfer/CFTPWrapper.h"
#include "transfer/CSFTPWrapper.h"
#include "transfer/CSMBTask.h"
#include "transfer/CServiceModule.h"
#include "transfer/TaskArchiveClasses.h"
#include "core/CoreArchiveClasses.h"

#include "support/TestContainer.h"

namespace {
// Filled into every owner the suite makes, as the application's owner fills
// its own.
[[maybe_unused]] const bool kFilled = quilltest::fillEveryOwner([] {
    registerCoreArchiveClasses();
    registerTaskArchiveClasses();
    registerConnectorArchiveClasses();
    CServiceModule::install(CFTPWrapper::serviceModule());
    CServiceModule::install(CFTPSWrapper::serviceModule());
    CServiceModule::install(CSFTPWrapper::serviceModule());
    CServiceModule::install(CSMBTask::serviceModule());
    CServiceModule::install(CDropboxWrapper::serviceModule());
    CServiceModule::install(CBoxWrapper::serviceModule());
    CServiceModule::install(CGoogleDriveWrapper::serviceModule());
    CServiceModule::install(CSkyDriveWrapper::serviceModule());
    CServiceModule::install(CWebsiteDownloadWrapper::serviceModule());
});
}  // namespace
