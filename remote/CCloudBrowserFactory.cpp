/*
 * Keeps one table of browser makers per owner, keyed by record type. Installing fills it, and
 * rootBrowser looks a maker up, runs it and returns the new browser.
 */
#include "remote/CCloudBrowserFactory.h"

#include "platform/services/InstanceOwner.h"
#include "remote/CFileTableViewController.h"

#include <map>

struct CCloudBrowserFactory::Makers {
    std::map<uint64_t, BrowserMaker> table;
};

void CCloudBrowserFactory::installBrowserMaker(uint64_t recordType, BrowserMaker maker) {
    platform::InstanceOwner::shared<Makers>()->table[recordType] = std::move(maker);
}

std::shared_ptr<CFileTableViewController> CCloudBrowserFactory::rootBrowser(uint64_t recordType,
                                                                            std::optional<uint64_t> mode) {
    // Reading never makes the table: an owner without makers opens nothing.
    const auto makers = platform::InstanceOwner::installed<Makers>();
    if (!makers) return nullptr;
    auto found = makers->table.find(recordType);
    // An empty maker counts as none, since calling an empty std::function throws.
    if (found == makers->table.end() || !found->second) return nullptr;
    // Copied so that the running maker survives if its table entry is replaced meanwhile.
    const auto maker = found->second;
    auto browser = maker();
    // Tests whether a mode is present, not its value, so a mode of 0 is set too.
    if (browser && mode) browser->setControllerMode(*mode);
    return browser;
}
