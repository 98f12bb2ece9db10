/*
 * Maps class names to a factory and a chain of ancestors in one shared table, so that objects can
 * be made by name and checked against a set of allowed classes. Registration locks the table
 * exclusively, while lookups share the lock. Each lookup holds its own reference to the table and
 * treats a missing table like an unregistered name.
 */
#include "platform/services/ArchiveClassRegistry.h"

#include "platform/services/InstanceOwner.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace platform {
namespace {

struct Entry {
    std::vector<std::string> chain;
    ArchiveClassRegistry::Factory factory;
};

}  // namespace

struct ArchiveClassRegistry::Table {
    std::shared_mutex mutex;
    std::map<std::string, Entry> entries;
};

namespace {
// Reading never makes the table: a worker may read a file while its owner
// ends, and finds every class unregistered then.
std::shared_ptr<ArchiveClassRegistry::Table> readTable() { return InstanceOwner::installed<ArchiveClassRegistry::Table>(); }

}  // namespace

void ArchiveClassRegistry::registerClass(const std::string& name, std::vector<std::string> parents, Factory factory) {
    std::vector<std::string> chain{name};
    // Name A with parents B, A and NSObject gives A, B, NSObject: the class first, the root once
    // and last.
    for (auto& p : parents)
        if (p != name && p != "NSObject") chain.push_back(std::move(p));
    chain.push_back("NSObject");
    auto table = InstanceOwner::shared<Table>();
    std::unique_lock lock(table->mutex);
    // Registering a name again replaces its earlier entry.
    table->entries[name] = Entry{std::move(chain), std::move(factory)};
}

bool ArchiveClassRegistry::isRegistered(const std::string& name) {
    auto table = readTable();
    if (!table) return false;
    std::shared_lock lock(table->mutex);
    return table->entries.count(name) != 0;
}

std::vector<std::string> ArchiveClassRegistry::classChain(const std::string& name) {
    auto table = readTable();
    if (!table) return {name, "NSObject"};
    std::shared_lock lock(table->mutex);
    auto it = table->entries.find(name);
    if (it == table->entries.end()) return {name, "NSObject"};
    return it->second.chain;
}

std::shared_ptr<Archivable> ArchiveClassRegistry::make(const std::string& name) {
    Factory factory;
    {
        auto table = readTable();
        if (!table) return nullptr;
        std::shared_lock lock(table->mutex);
        auto it = table->entries.find(name);
        if (it == table->entries.end() || !it->second.factory) return nullptr;
        // Copied so that the factory runs after the lock is released; one that registers a class
        // would otherwise wait on its own thread's lock.
        factory = it->second.factory;
    }
    return factory();
}

bool ArchiveClassRegistry::isAllowed(const std::string& name, const std::set<std::string>& allowed) {
    auto table = readTable();
    if (!table) return false;
    std::shared_lock lock(table->mutex);
    auto it = table->entries.find(name);
    if (it == table->entries.end()) return false;
    // The chain starts with the class itself, so allowing it or one of its ancestors is enough. An
    // unregistered name was refused above, even if the set names it.
    for (const auto& c : it->second.chain)
        if (allowed.count(c)) return true;
    return false;
}

}  // namespace platform
