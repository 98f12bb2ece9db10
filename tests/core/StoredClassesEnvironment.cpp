// The core's stored classes, registered in every owner the suite makes as the
// application's owner registers them.
#include "core/CoreArchiveClasses.h"

#include "support/TestContainer.h"

namespace {
[[maybe_unused]] const bool kFilled = quilltest::fillEveryOwner(registerCoreArchiveClasses);
}  // namespace
