#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

// Owns the objects that live as long as the application: the shared
// instances of the platform services, stores, task centre, connectors and
// screens. One owner is current at a time: the application's, built in main,
// or a test's, built by its fixture. A newer owner is current until it ends;
// the one current before it (a test suite's) is current again then, so owners
// end in the reverse order of their making. Every shared-instance accessor
// (sharedTaskCenter(), sharedManager(), ...) answers the object of its class
// installed in the current owner; one not yet installed is made on first use
// and installed then. The owner ends its objects in the reverse order of
// installation, each taken out of reach before it is released, so an object
// may use any installed before it until its own end.
//
// An owner may declare its objects ahead (declare<T>()): a declared class
// takes its place in the order of ending when declared, and its accessor
// makes it there on first use. An owner whose declarations are closed
// (closeDeclarations(), the application's) treats the first use of a class
// it never declared as a programming error in a debug build: the process
// stops with a message naming the class. A release build makes it on first
// use as before. A test's owner declares nothing and makes on first use.
//
// The main run loop belongs to no owner (workers may post to it while the
// process ends), but its work does: an owner starts with an empty main loop
// on the real clock, and what its objects posted and left unrun is discarded
// when it ends (waiters released, timers invalidated), before its objects end.
//
// Reading and installing are thread-safe. Without a current owner (before
// main builds it or after it ended) an accessor is a programming error: the
// process stops with a message naming the class.
class InstanceOwner {
public:
    // Becomes the current owner.
    InstanceOwner();
    // Ends every installed object, newest first, then hands being current
    // back to the owner current before it.
    ~InstanceOwner();
    InstanceOwner(const InstanceOwner&) = delete;
    InstanceOwner& operator=(const InstanceOwner&) = delete;

    // Installs the object as its class's shared instance (replacing and
    // ending one installed before) and answers it.
    template <class T>
    std::shared_ptr<T> install(std::shared_ptr<T> object) {
        auto held = std::make_unique<Held<T>>(object);
        adopt(typeid(T*), std::move(held));
        return object;
    }
    // Ends the installed object of the class, if any, as a restart of the
    // application would; the next accessor call makes a new one (in its
    // declared place, when declared).
    template <class T>
    void end() {
        endType(typeid(T*));
    }

    // Declares the class's object: its place in the order of ending is
    // taken now, the object is made by its accessor on first use. The class
    // may be only declared here (a holder private to its class's file).
    template <class T>
    void declare() {
        declareType(typeid(T*));
    }
    // From now on a class nothing declared or installed is an error on its
    // first use (debug builds).
    void closeDeclarations();
    // The classes made on first use without a declaration after
    // closeDeclarations() (a release build goes on with them).
    std::vector<std::string> undeclaredUses() const;
    // Whether this build stops at such a use (a debug build).
    static bool undeclaredUseStops();

    // The instance of T in the current owner; made by the maker and
    // installed when there is none.
    template <class T>
    static std::shared_ptr<T> shared(const std::function<std::shared_ptr<T>()>& make) {
        InstanceOwner& owner = current(typeid(T*));
        std::lock_guard lock(owner.mutex_);
        if (auto* held = owner.findLocked(typeid(T*))) return static_cast<Held<T>*>(held)->object;
        auto object = make();
        owner.adoptLocked(typeid(T*), std::make_unique<Held<T>>(object));
        return object;
    }
    template <class T>
    static std::shared_ptr<T> shared() {
        return shared<T>([] { return std::make_shared<T>(); });
    }
    // The instance of T in the current owner, or null when none is installed
    // (or no owner is current). Never makes one.
    template <class T>
    static std::shared_ptr<T> installed() {
        InstanceOwner* owner = currentOrNull();
        if (!owner) return nullptr;
        std::lock_guard lock(owner->mutex_);
        auto* held = owner->findLocked(typeid(T*));
        return held ? static_cast<Held<T>*>(held)->object : nullptr;
    }

    // The current owner, if any.
    static InstanceOwner* currentOrNull();

private:
    struct Holder {
        virtual ~Holder() = default;
    };
    template <class T>
    struct Held : Holder {
        explicit Held(std::shared_ptr<T> o) : object(std::move(o)) {}
        std::shared_ptr<T> object;
    };
    // Classes are told apart by their pointer type, which a class only
    // declared (not defined) has too.
    struct Entry {
        std::type_index type;
        std::unique_ptr<Holder> holder;  // null while declared and not made
        bool declared = false;
    };

    static InstanceOwner& current(const std::type_info& wanted);
    Holder* findLocked(const std::type_index& type) const;
    void adopt(const std::type_index& type, std::unique_ptr<Holder> holder);
    void adoptLocked(const std::type_index& type, std::unique_ptr<Holder> holder);
    void endType(const std::type_index& type);
    void declareType(const std::type_index& type);

    // Recursive: making an object may ask for the objects it needs.
    mutable std::recursive_mutex mutex_;
    std::vector<Entry> entries_;  // in the order of installation
    // The entries by class, for the accessors called on every layout and
    // every notification.
    std::unordered_map<std::type_index, Holder*> index_;
    bool closed_ = false;
    std::vector<std::string> undeclared_;
    InstanceOwner* previous_;
};

}  // namespace platform
