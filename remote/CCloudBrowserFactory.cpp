#include "remote/CCloudBrowserFactory.h"

#include "remote/CFileTableViewController.h"

#include <map>

namespace {
// Process-wide, as the service modules' table is: a table of code (each
// service's browser maker), the same for every owner of a run, installed
// with the service modules (by tests once per process).
std::map<uint64_t, CCloudBrowserFactory::BrowserMaker>& makers() {
    static std::map<uint64_t, CCloudBrowserFactory::BrowserMaker> table;
    return table;
}
}  // namespace

void CCloudBrowserFactory::installBrowserMaker(uint64_t recordType, BrowserMaker maker) {
    makers()[recordType] = std::move(maker);
}

std::shared_ptr<CFileTableViewController> CCloudBrowserFactory::rootBrowser(uint64_t recordType,
                                                                            std::optional<uint64_t> mode) {
    auto found = makers().find(recordType);
    if (found == makers().end() || !found->second) return nullptr;
    auto browser = found->second();
    if (browser && mode) browser->setControllerMode(*mode);
    return browser;
}
