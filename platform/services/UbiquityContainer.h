#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The application's iCloud container as the file manager offers it: its
// folder by container identifier (the folder configured for the container,
// absent when iCloud is off) and the requests to bring an item down from the
// cloud, recorded in order. Thread-safe.
class UbiquityContainer {
public:
    static std::optional<std::string> URLForUbiquityContainerIdentifier(const std::string& identifier);
    // False for a path outside the container or one that does not exist.
    static bool startDownloadingUbiquitousItemAtURL(const std::string& path);
    static std::vector<std::string> downloadRequests();
    // The requests, held by the current owner.
    struct Requests;
};

}  // namespace platform
