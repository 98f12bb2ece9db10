// The stored classes of the core and the transfer layer, registered in every
// owner the suite makes as the application's owner registers them, so that
// task files and saved servers read back in every test.
#include "core/CoreArchiveClasses.h"
#include "transfer/TaskArchiveClasses.h"

#include "support/TestContainer.h"

namespace {
[[maybe_unused]] const bool kFilled = quilltest::fillEveryOwner([] {
    registerCoreArchiveClasses();
    registerTaskArchiveClasses();
});
}  // namespace
