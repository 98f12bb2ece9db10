#pragma once
#include "connectors/ConnectorArchiveClasses.h"
#include "connectors/Website/CWebsiteDownloadWrapper.h"
#include "core/CoreArchiveClasses.h"
#include "transfer/CFTPSWrapper.h"
#include "transfer/CFTPWrapper.h"
#include "transfer/CSFTPWrapper.h"
#include "transfer/CSMBTask.h"
#include "transfer/CServiceModule.h"
#include "transfer/TaskArchiveClasses.h"

#include <vector>

namespace quilltest {

// The stored classes up to the connectors and the service modules, in the
// order the application installs them, with the cloud services a suite gives
// (the connectors' own wrappers, or the shell's services with their screen
// halves) in the order of their rows. For a suite's fillEveryOwner.
inline void installServiceModules(std::vector<CServiceModule> cloudServices) {
    registerCoreArchiveClasses();
    registerTaskArchiveClasses();
    registerConnectorArchiveClasses();
    CServiceModule::install(CFTPWrapper::serviceModule());
    CServiceModule::install(CFTPSWrapper::serviceModule());
    CServiceModule::install(CSFTPWrapper::serviceModule());
    CServiceModule::install(CSMBTask::serviceModule());
    for (auto& module : cloudServices) CServiceModule::install(std::move(module));
    CServiceModule::install(CWebsiteDownloadWrapper::serviceModule());
}

}  // namespace quilltest
