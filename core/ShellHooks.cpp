/*
 * Passes the core's calls on to functions held in the installed hooks and gives 0, false or no
 * action when the needed function is empty. Each call fetches the hooks afresh and keeps them in a
 * local while it uses references into them.
 */
#include "core/ShellHooks.h"

#include "platform/services/InstanceOwner.h"

#include <atomic>

struct ShellHooks::IdleTimerState {
    std::atomic<bool> disabled{false};
};

int64_t ShellHooks::inQuiryUserObject(const std::string& userObject) {
    const auto hooks = CoreHooks::installed();
    return hooks->alertRegister.inQuiryUserObject ? hooks->alertRegister.inQuiryUserObject(userObject) : 0;
}

bool ShellHooks::registerAlert(std::shared_ptr<platform::UIAlertView> alert, const std::string& userObject) {
    const auto hooks = CoreHooks::installed();
    const auto& registration = hooks->alertRegister.registration;
    return registration && alert ? registration(std::move(alert), userObject) : false;
}

bool ShellHooks::registerInformingAlert(const std::string& title, const std::string& message,
                                        const std::string& button, const std::string& userObject) {
    const auto hooks = CoreHooks::installed();
    const auto& make = hooks->alertRegister.makeInformingAlert;
    // A null alert from the maker is turned down by registerAlert, so the result is false then
    // too.
    return make && registerAlert(make(title, message, button), userObject);
}

void ShellHooks::setIdleTimerDisabled(bool disabled) {
    // Stored before the hook is called, so the value can be read back even when no idle timer hook
    // is set.
    platform::InstanceOwner::shared<IdleTimerState>()->disabled.store(disabled);
    const auto hooks = CoreHooks::installed();
    if (hooks->idleTimer) hooks->idleTimer(disabled);
}

bool ShellHooks::idleTimerDisabled() {
    auto state = platform::InstanceOwner::installed<IdleTimerState>();
    // False as long as the owner holds no state.
    return state && state->disabled.load();
}
