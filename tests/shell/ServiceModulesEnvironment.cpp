// The service modules as the application installs them, the cloud services
// with their screen halves (the remote screens' browser makers are not in
// this suite), and the stored classes, for every test of the suite: each
// service's task files read back, its tasks find its connector, and the
// screens find its rows.
#include "connectors/ConnectorArchiveClasses.h"
#include "connectors/Website/CWebsiteDownloadWrapper.h"
#include "core/CoreArchiveClasses.h"
#include "shell/CBoxService.h"
#include "shell/CDropboxService.h"
#include "shell/CGoogleDriveService.h"
#include "shell/COneDriveService.h"
#include "transfer/CFTPSWrapper.h"
#include "transfer/CFTPWrapper.h"
#include "transfer/CSFTPWrapper.h"
#include "transfer/CSMBTask.h"
#include "transfer/CServiceModule.h"
#include "transfer/TaskArchiveClasses.h"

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
    CServiceModule::install(CDropboxService::serviceModule());
    CServiceModule::install(CBoxService::serviceModule());
    CServiceModule::install(CGoogleDriveService::serviceModule());
    CServiceModule::install(COneDriveService::serviceModule());
    CServiceModule::install(CWebsiteDownloadWrapper::serviceModule());
});
}  // namespace
