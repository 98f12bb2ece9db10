#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class UIAlertView;
}

// What the core asks of the application shell, installed by the shell at
// start-up. Until then the alert register is missing (no alert is pending,
// none can be shown) and the keep-awake switch is only remembered.
class ShellHooks {
public:
    // The application's alert register, as the core uses it.
    struct AlertRegister {
        // How many registered alerts carry that user object.
        std::function<int64_t(const std::string& userObject)> inQuiryUserObject;
        // Registers the alert under the user object; true when it was added
        // (false while the register is locked or for no alert).
        std::function<bool(std::shared_ptr<platform::UIAlertView> alert, const std::string& userObject)>
            registration;
        // Makes an alert that only informs: a title, a message and one button
        // that closes it (the core builds no views itself).
        std::function<std::shared_ptr<platform::UIAlertView>(const std::string& title, const std::string& message,
                                                             const std::string& button)>
            makeInformingAlert;
    };
    static void setAlertRegister(AlertRegister alertRegister);
    static int64_t inQuiryUserObject(const std::string& userObject);
    static bool registerAlert(std::shared_ptr<platform::UIAlertView> alert, const std::string& userObject);
    // Makes an informing alert and registers it under the user object; false
    // when the register is missing or does not add it.
    static bool registerInformingAlert(const std::string& title, const std::string& message,
                                       const std::string& button, const std::string& userObject);

    // The device's auto-lock switch (idle timer disabled = stay awake).
    static void setIdleTimerHook(std::function<void(bool disabled)> hook);
    static void setIdleTimerDisabled(bool disabled);
    // The last value set.
    static bool idleTimerDisabled();

    // Back to no hooks and the idle timer on (tests).
    static void reset();
};
