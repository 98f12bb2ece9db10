// The application's own set of service modules and browser makers, and the
// stored classes its owner registers, for every test of the suite.
#include "app/ServiceModules.h"
#include "connectors/ConnectorArchiveClasses.h"
#include "core/CoreArchiveClasses.h"
#include "transfer/TaskArchiveClasses.h"

#include "support/TestContainer.h"

namespace {
// Filled into every owner the suite makes, as the application's owner fills
// its own.
[[maybe_unused]] const bool kFilled = quilltest::fillEveryOwner([] {
    registerCoreArchiveClasses();
    registerTaskArchiveClasses();
    registerConnectorArchiveClasses();
    installServiceModules();
});
}  // namespace
