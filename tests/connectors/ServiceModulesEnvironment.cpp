// The service modules and stored classes as the application installs them
// (without the screens' browser makers), for every test of the suite: each
// service's task files read back and its tasks find its connector.
#include "connectors/Box/CBoxWrapper.h"
#include "connectors/Dropbox/CDropboxWrapper.h"
#include "connectors/GoogleDrive/CGoogleDriveWrapper.h"
#include "connectors/OneDrive/CSkyDriveWrapper.h"
#include "connectors/ServiceModulesFill.h"

#include "support/TestContainer.h"

namespace {
// Filled into every owner the suite makes, as the application's owner fills
// its own; the cloud services are the connectors' own.
[[maybe_unused]] const bool kFilled = quilltest::fillEveryOwner([] {
    quilltest::installServiceModules({CDropboxWrapper::serviceModule(), CBoxWrapper::serviceModule(),
                                      CGoogleDriveWrapper::serviceModule(), CSkyDriveWrapper::serviceModule()});
});
}  // namespace
