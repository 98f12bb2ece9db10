/*
 * Keeps one module per service bit in a table belonging to the current owner, and finds or makes
 * the service's connector from it. Modules are completed as copies, then installed as shared
 * constants, and lookups hand out those shared pointers. One mutex guards the map and the order
 * list together.
 */
#include "transfer/CServiceModule.h"

#include "core/CFileObject.h"
#include "platform/services/InstanceOwner.h"
#include "transfer/CWrapperObject.h"

#include <map>
#include <mutex>

struct CServiceModule::Table {
    std::mutex mutex;
    std::map<uint64_t, std::shared_ptr<const CServiceModule>> modules;
    // The service bits in the order they were first installed.
    std::vector<uint64_t> order;
};

namespace {
// Reading never makes the table: a task's worker may ask for its connector
// while the owner ends, and finds no module then.
std::shared_ptr<CServiceModule::Table> readTable() { return platform::InstanceOwner::installed<CServiceModule::Table>(); }
}  // namespace

// An upload with no remote path, or a download with no record, gives nullopt.
std::optional<std::string> CServiceTaskRequest::remoteFolder() const {
    if (!download) return remotePath;
    return record ? record->stringFilePath() : std::nullopt;
}

CServiceModule CServiceModule::completedWith(DownloadSourceFiller filler,
                                             std::function<std::shared_ptr<CWrapperObject>()> madeConnector) const {
    CServiceModule module = *this;
    // An empty filler keeps the one already in the module, which may be one that refuses every
    // record; the connector below is replaced even by an empty one.
    if (filler) module.fillDownloadSource = std::move(filler);
    module.connector = std::move(madeConnector);
    return module;
}

void CServiceModule::install(CServiceModule module) {
    // Replacing a module swaps the pointer and leaves the old object untouched, so a caller still
    // holding it can go on using it.
    auto installedModule = std::make_shared<const CServiceModule>(std::move(module));
    auto table = platform::InstanceOwner::shared<Table>();
    auto& state = *table;
    std::lock_guard lock(state.mutex);
    const uint64_t bit = installedModule->serviceBit;
    // Must run before the map is written, or the bit would always look present. Installing bits 1,
    // 2 and 1 again gives the order 1, 2.
    if (!state.modules.contains(bit)) state.order.push_back(bit);
    state.modules[bit] = std::move(installedModule);
}

std::vector<std::shared_ptr<const CServiceModule>> CServiceModule::installedModules() {
    auto table = readTable();
    if (!table) return {};
    auto& state = *table;
    std::lock_guard lock(state.mutex);
    std::vector<std::shared_ptr<const CServiceModule>> modules;
    modules.reserve(state.order.size());
    // at() finds every bit, since install() adds to both containers under the same lock and
    // nothing here erases.
    for (uint64_t bit : state.order) modules.push_back(state.modules.at(bit));
    return modules;
}

std::shared_ptr<const CServiceModule> CServiceModule::installed(uint64_t serviceBit) {
    auto table = readTable();
    if (!table) return nullptr;
    auto& state = *table;
    std::lock_guard lock(state.mutex);
    auto found = state.modules.find(serviceBit);
    return found == state.modules.end() ? nullptr : found->second;
}

std::shared_ptr<CWrapperObject> CServiceModule::connectorFor(uint64_t serviceBit) {
    if (auto connector = CWrapperObject::installedConnector(serviceBit)) return connector;
    auto module = installed(serviceBit);
    if (!module || !module->connector) return nullptr;
    // The table's mutex is already released here, so the factory may itself look up modules.
    auto made = module->connector();
    CWrapperObject::installConnector(serviceBit, made);
    return made;
}
