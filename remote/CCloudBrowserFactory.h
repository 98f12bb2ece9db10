#pragma once
#include <cstdint>
#include <memory>
#include <optional>

class CFileTableViewController;

// Makes the root browser of a cloud service, as the home menu and the
// location picker open it.
class CCloudBrowserFactory {
public:
    // A new root browser of the service of that remembered-browser type
    // (107 Dropbox, 104 Box, 109 Google Drive, 108 OneDrive), given the mode
    // word when one is set; empty for any other type.
    static std::shared_ptr<CFileTableViewController> rootBrowser(uint64_t recordType, std::optional<uint64_t> mode);
};
