#pragma once
#include "platform/services/LayerHooks.h"
#include "platform/services/NetworkInterfaces.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class NetServiceBrowser;

// What the platform layer reaches of the application above it (its back
// ends, its questions to the user) and what tests put in the place of the
// system, installed once by the application's owner at start-up (tests
// install their own). An empty hook leaves the platform's own behaviour.
struct PlatformHooks : LayerHooks<PlatformHooks> {
    // Where the UI layer's warnings go; empty: standard error.
    std::function<void(const std::string& message)> uiWarning;
    // The service discovery back end's maker; empty: a browser that cannot
    // search.
    std::function<std::shared_ptr<NetServiceBrowser>()> netServiceBrowserMaker;
    // The interface list to answer instead of the system's (tests).
    std::function<std::optional<std::vector<NetworkInterface>>()> networkInterfaces;
    // The path of the file a URL that is no file URL stands for (the music
    // library's asset URLs), or none.
    std::function<std::optional<std::string>(const std::string& url)> assetURLResolver;
    // Runs on an asset's loading worker before the file is read (tests hold a
    // load there).
    std::function<void(const std::string& url)> assetLoad;
    // Asks the user on the main thread for access to a library ("Photos",
    // "Music"); `answer` takes whether the user allowed it (on the main
    // thread, once). Empty: the status is answered as it is.
    std::function<void(const std::string& library, std::function<void(bool allowed)> answer)> libraryQuestion;
};

}  // namespace platform
