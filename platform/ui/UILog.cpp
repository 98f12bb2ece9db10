#include "platform/ui/UILog.h"

#include <iostream>

namespace platform {

namespace {
std::function<void(const std::string&)>& handlerSlot() {
    static std::function<void(const std::string&)> handler;
    return handler;
}
}  // namespace

void UILog::warn(const std::string& message) {
    if (auto& h = handlerSlot()) {
        h(message);
        return;
    }
    std::cerr << "[ui] " << message << std::endl;
}

void UILog::setHandler(std::function<void(const std::string&)> handler) { handlerSlot() = std::move(handler); }

}  // namespace platform
