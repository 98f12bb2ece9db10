#include "platform/services/ArchiveClassRegistry.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace platform {
namespace {

struct Entry {
    std::vector<std::string> chain;
    ArchiveClassRegistry::Factory factory;
};

// Process-wide: a table of the stored classes' code (what a class name in a
// file makes), the same for every owner of a run; each layer registers its
// classes before any store reads a file (tests and fuzzers once per process).
struct Registry {
    std::shared_mutex mutex;
    std::map<std::string, Entry> entries;
};

Registry& table() {
    static Registry r;
    return r;
}
std::shared_mutex& registryMutex() { return table().mutex; }
std::map<std::string, Entry>& registry() { return table().entries; }

}  // namespace

void ArchiveClassRegistry::registerClass(const std::string& name, std::vector<std::string> parents, Factory factory) {
    std::vector<std::string> chain{name};
    for (auto& p : parents)
        if (p != name && p != "NSObject") chain.push_back(std::move(p));
    chain.push_back("NSObject");
    std::unique_lock lock(registryMutex());
    registry()[name] = Entry{std::move(chain), std::move(factory)};
}

bool ArchiveClassRegistry::isRegistered(const std::string& name) {
    std::shared_lock lock(registryMutex());
    return registry().count(name) != 0;
}

std::vector<std::string> ArchiveClassRegistry::classChain(const std::string& name) {
    std::shared_lock lock(registryMutex());
    auto it = registry().find(name);
    if (it == registry().end()) return {name, "NSObject"};
    return it->second.chain;
}

std::shared_ptr<Archivable> ArchiveClassRegistry::make(const std::string& name) {
    Factory factory;
    {
        std::shared_lock lock(registryMutex());
        auto it = registry().find(name);
        if (it == registry().end() || !it->second.factory) return nullptr;
        factory = it->second.factory;
    }
    return factory();
}

bool ArchiveClassRegistry::isAllowed(const std::string& name, const std::set<std::string>& allowed) {
    std::shared_lock lock(registryMutex());
    auto it = registry().find(name);
    if (it == registry().end()) return false;
    for (const auto& c : it->second.chain)
        if (allowed.count(c)) return true;
    return false;
}

}  // namespace platform
