#include "platform/ui/UILog.h"

#include <iostream>
#include <mutex>

#include "platform/services/HookSlot.h"

namespace platform {

namespace {
HookSlot<void(const std::string&)>& handlerSlot() {
    static HookSlot<void(const std::string&)> handler;
    return handler;
}
// One message at a time, so a handler need not be thread-safe and lines on
// standard error never interleave; recursive for a handler that warns itself.
std::recursive_mutex& deliveryMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}
}  // namespace

void UILog::warn(const std::string& message) {
    std::lock_guard<std::recursive_mutex> lock(deliveryMutex());
    if (auto handler = handlerSlot().get()) {
        handler(message);
        return;
    }
    std::cerr << "[ui] " << message << std::endl;
}

void UILog::setHandler(std::function<void(const std::string&)> handler) { handlerSlot().set(std::move(handler)); }

}  // namespace platform
