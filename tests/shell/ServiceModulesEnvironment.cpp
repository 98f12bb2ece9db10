// The service modules as the application installs them, the cloud services
// with their screen halves (the remote screens' browser makers are not in
// this suite), and the stored classes, for every test of the suite: each
// service's task files read back, its tasks find its connector, and the
// screens find its rows.
#include "connectors/ServiceModulesFill.h"
#include "shell/CBoxService.h"
#include "shell/CDropboxService.h"
#include "shell/CGoogleDriveService.h"
#include "shell/COneDriveService.h"

#include "support/TestContainer.h"

namespace {
// Filled into every owner the suite makes, as the application's owner fills
// its own.
[[maybe_unused]] const bool kFilled = quilltest::fillEveryOwner([] {
    quilltest::installServiceModules({CDropboxService::serviceModule(), CBoxService::serviceModule(),
                                      CGoogleDriveService::serviceModule(), COneDriveService::serviceModule()});
});
}  // namespace
