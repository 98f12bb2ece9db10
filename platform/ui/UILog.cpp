#include "platform/ui/UILog.h"

#include <iostream>
#include <mutex>

#include "platform/services/PlatformHooks.h"
#include "platform/services/TextUtils.h"

namespace platform {

namespace {
// One message at a time, so a handler need not be thread-safe and lines on
// standard error never interleave; recursive for a handler that warns itself.
// Process-wide, as standard error is.
std::recursive_mutex& deliveryMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}
}  // namespace

void UILog::warn(const std::string& message) {
    std::lock_guard<std::recursive_mutex> lock(deliveryMutex());
    if (const auto hooks = PlatformHooks::installed(); hooks->uiWarning) {
        hooks->uiWarning(message);
        return;
    }
    // A message may carry a title or a name from outside: printed through
    // the escaping rule of every printed text.
    std::cerr << "[ui] " << TextUtils::shownText(message) << std::endl;
}

}  // namespace platform
