#include "core/ShellHooks.h"

#include "platform/services/InstanceOwner.h"

#include <atomic>
#include <mutex>

namespace {

struct Hooks {
    std::mutex mutex;
    ShellHooks::AlertRegister alertRegister;
    std::function<void(bool)> idleTimerHook;
    std::atomic<bool> idleTimerDisabled{false};
};

Hooks& hooks() {
    return *platform::InstanceOwner::shared<Hooks>();
}

}  // namespace

void ShellHooks::setAlertRegister(AlertRegister alertRegister) {
    std::lock_guard lock(hooks().mutex);
    hooks().alertRegister = std::move(alertRegister);
}

int64_t ShellHooks::inQuiryUserObject(const std::string& userObject) {
    std::function<int64_t(const std::string&)> inquiry;
    {
        std::lock_guard lock(hooks().mutex);
        inquiry = hooks().alertRegister.inQuiryUserObject;
    }
    return inquiry ? inquiry(userObject) : 0;
}

bool ShellHooks::registerAlert(std::shared_ptr<platform::UIAlertView> alert, const std::string& userObject) {
    decltype(AlertRegister::registration) registration;
    {
        std::lock_guard lock(hooks().mutex);
        registration = hooks().alertRegister.registration;
    }
    return registration && alert ? registration(std::move(alert), userObject) : false;
}

bool ShellHooks::registerInformingAlert(const std::string& title, const std::string& message,
                                        const std::string& button, const std::string& userObject) {
    decltype(AlertRegister::makeInformingAlert) make;
    {
        std::lock_guard lock(hooks().mutex);
        make = hooks().alertRegister.makeInformingAlert;
    }
    return make && registerAlert(make(title, message, button), userObject);
}

void ShellHooks::setIdleTimerHook(std::function<void(bool disabled)> hook) {
    std::lock_guard lock(hooks().mutex);
    hooks().idleTimerHook = std::move(hook);
}

void ShellHooks::setIdleTimerDisabled(bool disabled) {
    std::function<void(bool)> hook;
    {
        std::lock_guard lock(hooks().mutex);
        hook = hooks().idleTimerHook;
        hooks().idleTimerDisabled.store(disabled);
    }
    if (hook) hook(disabled);
}

bool ShellHooks::idleTimerDisabled() { return hooks().idleTimerDisabled.load(); }

void ShellHooks::reset() {
    std::lock_guard lock(hooks().mutex);
    hooks().alertRegister = {};
    hooks().idleTimerHook = nullptr;
    hooks().idleTimerDisabled.store(false);
}
