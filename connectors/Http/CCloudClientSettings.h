#pragma once
#include <mutex>
#include <string>
#include <utility>

#include "connectors/Http/CCloudAuthSession.h"

// How the cloud services' clients keep their settings: read and replaced
// whole under the client's lock. A replacement first points the client's
// sign-in session at the new token address and application id.
struct CCloudClientSettings {
    template <class Settings>
    static Settings read(std::mutex& mutex, const Settings& kept) {
        std::lock_guard lock(mutex);
        return kept;
    }

    template <class Settings>
    static void replace(std::mutex& mutex, Settings& kept, Settings settings, CCloudAuthSession& auth,
                        std::string tokenURL) {
        auth.setTokenURL(std::move(tokenURL));
        auth.setClientId(settings.clientId);
        std::lock_guard lock(mutex);
        kept = std::move(settings);
    }
};
