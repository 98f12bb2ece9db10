#pragma once
#include "core/CoreHooks.h"

#include <memory>
#include <string>

namespace platform {
class UIAlertView;
}

// The core's calls to the application shell, through the installed
// CoreHooks: the alert register and the keep-awake switch.
class ShellHooks {
public:
    // The last keep-awake value set, held by the current owner.
    struct IdleTimerState;

    static int64_t inQuiryUserObject(const std::string& userObject);
    static bool registerAlert(std::shared_ptr<platform::UIAlertView> alert, const std::string& userObject);
    // Makes an informing alert and registers it under the user object; false
    // when the register is missing or does not add it.
    static bool registerInformingAlert(const std::string& title, const std::string& message,
                                       const std::string& button, const std::string& userObject);

    // The device's auto-lock switch (idle timer disabled = stay awake).
    static void setIdleTimerDisabled(bool disabled);
    // The last value set in this owner.
    static bool idleTimerDisabled();
};
