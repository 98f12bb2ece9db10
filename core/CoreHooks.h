#pragma once
#include "platform/services/LayerHooks.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class UIAlertView;
class UIImage;
}  // namespace platform

// What the core reaches of the layers above it, installed once by the
// application's owner at start-up (tests install their own). Until then the
// alert register is missing (no alert is pending, none can be shown), the
// keep-awake switch is only remembered, thumbnails come from the standard
// maker and names resolve through the system.
struct CoreHooks : platform::LayerHooks<CoreHooks> {
    // The application's alert register, as the core uses it.
    struct AlertRegister {
        // How many registered alerts carry that user object.
        std::function<int64_t(const std::string& userObject)> inQuiryUserObject;
        // Registers the alert under the user object; true when it was added
        // (false while the register is locked or for no alert).
        std::function<bool(std::shared_ptr<platform::UIAlertView> alert, const std::string& userObject)> registration;
        // Makes an alert that only informs: a title, a message and one button
        // that closes it (the core builds no views itself).
        std::function<std::shared_ptr<platform::UIAlertView>(const std::string& title, const std::string& message,
                                                             const std::string& button)>
            makeInformingAlert;
    };
    AlertRegister alertRegister;
    // The device's auto-lock switch (idle timer disabled = stay awake).
    std::function<void(bool disabled)> idleTimer;
    // Makes a file record's thumbnail from its full path on a pool thread;
    // an absent answer leaves the thumbnail as it was. Empty: the standard
    // maker.
    std::function<std::optional<std::shared_ptr<platform::UIImage>>(const std::string& path)> thumbnailMaker;
    // The IPv4 look-up of a saved server's name: the dotted addresses, first
    // answer first; absent when the name does not resolve. Empty: the
    // system's look-up.
    std::function<std::optional<std::vector<std::string>>(const std::string& name)> resolveIPv4;
};
