#pragma once
#include "platform/services/Archivable.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

// The table of archivable classes of the current owner: name -> factory and
// class chain (the class itself, its parents, ending with "NSObject"). Each
// owner starts with none: the application's owner registers each layer's
// classes before any store reads a file, a test's owner is filled by its
// suite. Without a current owner (or before any registration) every class is
// unregistered. Thread-safe.
class ArchiveClassRegistry {
public:
    // The owner's table (declared by the application's owner).
    struct Table;

    using Factory = std::function<std::shared_ptr<Archivable>()>;

    // parents: the parent classes nearest first, e.g. {"CFTPTask", "CTaskObject"}
    // for "CFTPSTask". The chain is completed with the name in front and
    // "NSObject" at the end. Registering a name again replaces it.
    static void registerClass(const std::string& name, std::vector<std::string> parents, Factory factory);

    template <class T>
    static void registerType(const std::string& name, std::vector<std::string> parents = {}) {
        registerClass(name, std::move(parents), [] { return std::static_pointer_cast<Archivable>(std::make_shared<T>()); });
    }

    static bool isRegistered(const std::string& name);
    // The full chain written as "$classes"; {name, "NSObject"} when unregistered.
    static std::vector<std::string> classChain(const std::string& name);
    // A new object of the class; empty when unregistered.
    static std::shared_ptr<Archivable> make(const std::string& name);
    // True when the class or one of its registered parents is in the set.
    static bool isAllowed(const std::string& name, const std::set<std::string>& allowed);
};

}  // namespace platform
