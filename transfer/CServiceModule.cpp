#include "transfer/CServiceModule.h"

#include "core/CFileObject.h"
#include "transfer/CWrapperObject.h"

#include <map>
#include <mutex>

namespace {
std::mutex& tableMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<uint64_t, std::shared_ptr<const CServiceModule>>& table() {
    static std::map<uint64_t, std::shared_ptr<const CServiceModule>> modules;
    return modules;
}
}  // namespace

std::optional<std::string> CServiceTaskRequest::remoteFolder() const {
    if (!download) return remotePath;
    return record ? record->stringFilePath() : std::nullopt;
}

CServiceModule CServiceModule::completedWith(DownloadSourceFiller filler,
                                             std::function<std::shared_ptr<CWrapperObject>()> madeConnector) const {
    CServiceModule module = *this;
    if (filler) module.fillDownloadSource = std::move(filler);
    module.connector = std::move(madeConnector);
    return module;
}

void CServiceModule::install(CServiceModule module) {
    auto installedModule = std::make_shared<const CServiceModule>(std::move(module));
    std::lock_guard lock(tableMutex());
    table()[installedModule->serviceBit] = std::move(installedModule);
}

std::shared_ptr<const CServiceModule> CServiceModule::installed(uint64_t serviceBit) {
    std::lock_guard lock(tableMutex());
    auto found = table().find(serviceBit);
    return found == table().end() ? nullptr : found->second;
}

std::shared_ptr<CWrapperObject> CServiceModule::connectorFor(uint64_t serviceBit) {
    if (auto connector = CWrapperObject::installedConnector(serviceBit)) return connector;
    auto module = installed(serviceBit);
    if (!module || !module->connector) return nullptr;
    auto made = module->connector();
    CWrapperObject::installConnector(serviceBit, made);
    return made;
}
