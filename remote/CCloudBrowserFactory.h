#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CFileTableViewController;

// Makes the root browser of a cloud service, as the home menu and the
// location picker open it. Each service's browser maker is installed in the
// current owner with the service's module.
class CCloudBrowserFactory {
public:
    // The current owner's makers (declared by the application's owner).
    struct Makers;

    using BrowserMaker = std::function<std::shared_ptr<CFileTableViewController>()>;
    // The maker of a new root browser of the service of that remembered-browser
    // type (107 Dropbox, 104 Box, 109 Google Drive, 108 OneDrive), replacing
    // one installed before. Main thread.
    static void installBrowserMaker(uint64_t recordType, BrowserMaker maker);
    // The maker of a browser class: its new root browser.
    template <class Browser>
    static BrowserMaker makerOf() {
        return [] { return std::static_pointer_cast<CFileTableViewController>(Browser::create()); };
    }

    // A new root browser of the service of that remembered-browser type,
    // given the mode word when one is set; empty for a type without a maker.
    static std::shared_ptr<CFileTableViewController> rootBrowser(uint64_t recordType, std::optional<uint64_t> mode);
};
