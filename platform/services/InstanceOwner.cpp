/*
 * Owners form a chain through previous_, and one atomic pointer names the owner that accessors
 * ask. An owner's objects live in entries_, whose order decides the order of ending, while index_
 * maps a class to the raw holder pointer owned there, so both must change together under mutex_. A
 * class that is declared but not made has an entry and no index_ record, which is how a lookup
 * sees it as missing. Objects being ended or replaced are moved out under the lock and released
 * after it is dropped.
 */
#include "platform/services/InstanceOwner.h"

#include "platform/services/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>

namespace platform {

namespace {
// Process-wide: which owner the accessors answer from.
std::atomic<InstanceOwner*> currentOwner{nullptr};

// Entries are keyed by pointer type, so a demangled "Foo*" is shown as "Foo". If demangling fails,
// the raw type name is used.
std::string readableName(const std::type_index& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : type.name();
    // __cxa_demangle allocates with malloc, hence free; text already holds its own copy, and
    // freeing null does nothing.
    std::free(name);
    if (!text.empty() && text.back() == '*') text.pop_back();  // the class, not its pointer
    return text;
}
}  // namespace

InstanceOwner::InstanceOwner() : previous_(currentOwner.exchange(this)) { RunLoop::main().discardPendingWork(); }

InstanceOwner::~InstanceOwner() {
    // The work left on the main loop was posted for this owner's objects: it
    // goes first, unrun, releasing what it kept alive while they can still
    // reach the owner.
    RunLoop::main().discardPendingWork();
    // Newest first; an object ended here may still reach the older ones (and
    // one it makes on the way, declared or not, is ended in turn).
    {
        std::lock_guard lock(mutex_);
        // Reopened so that an object first made by another's destructor does not run into the
        // undeclared-use stop in adoptLocked().
        closed_ = false;
    }
    for (;;) {
        std::unique_ptr<Holder> last;
        {
            std::lock_guard lock(mutex_);
            if (entries_.empty()) break;
            last = std::move(entries_.back().holder);
            index_.erase(entries_.back().type);
            entries_.pop_back();
        }
        // Released outside the lock, so a destructor that waits for another thread does not
        // deadlock with one asking for a shared object. For a class declared but never made, this
        // does nothing.
        last.reset();
    }
    InstanceOwner* self = this;
    // Succeeds only while this owner is still the current one, which enforces that owners end in
    // reverse order.
    if (!currentOwner.compare_exchange_strong(self, previous_)) {
        std::fprintf(stderr, "InstanceOwner: an owner ended while a newer one was current\n");
        std::abort();
    }
}

InstanceOwner* InstanceOwner::currentOrNull() { return currentOwner.load(); }

InstanceOwner& InstanceOwner::current(const std::type_info& wanted) {
    InstanceOwner* owner = currentOwner.load();
    if (!owner) {
        std::fprintf(stderr, "InstanceOwner: no owner is current to hold the shared %s\n", readableName(wanted).c_str());
        std::abort();
    }
    return *owner;
}

// The caller holds mutex_, and the pointer is good only while the entry keeps its holder.
InstanceOwner::Holder* InstanceOwner::findLocked(const std::type_index& type) const {
    auto found = index_.find(type);
    return found == index_.end() ? nullptr : found->second;
}

void InstanceOwner::adopt(const std::type_index& type, std::unique_ptr<Holder> holder) {
    std::unique_ptr<Holder> replaced;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.type == type; });
        if (found != entries_.end() && found->declared && !found->holder) {
            // Installed in its declared place.
            index_[type] = holder.get();
            found->holder = std::move(holder);
            return;
        }
        if (found != entries_.end()) {
            // The new object does not inherit this place: it goes to the back, so it ends before
            // everything already installed.
            replaced = std::move(found->holder);
            index_.erase(type);
            entries_.erase(found);
        }
        entries_.push_back(Entry{type, std::move(holder)});
        index_[type] = entries_.back().holder.get();
    }
    replaced.reset();
}

// Called by shared() with mutex_ held, after the maker has run. If making A asks for B and neither
// was declared, B is adopted first and stands before A, so A ends first and can use B until then.
void InstanceOwner::adoptLocked(const std::type_index& type, std::unique_ptr<Holder> holder) {
    index_[type] = holder.get();
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.type == type; });
    if (found != entries_.end()) {
        found->holder = std::move(holder);  // made in its declared place
        return;
    }
    if (closed_) {
        undeclared_.push_back(readableName(type));
        if (undeclaredUseStops()) {
            std::fprintf(stderr, "InstanceOwner: the shared %s was made on first use but the owner never declared it\n",
                         undeclared_.back().c_str());
            std::abort();
        }
    }
    entries_.push_back(Entry{type, std::move(holder)});
}

void InstanceOwner::endType(const std::type_index& type) {
    std::unique_ptr<Holder> ended;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.type == type; });
        if (found == entries_.end()) return;
        ended = std::move(found->holder);
        index_.erase(type);
        // A declared class keeps its place for the one made next.
        if (!found->declared) entries_.erase(found);
    }
    ended.reset();
}

void InstanceOwner::declareType(const std::type_index& type) {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.type == type; });
    if (found != entries_.end()) {
        // An object already installed keeps its place; the flag makes endType() preserve that
        // place later.
        found->declared = true;
        return;
    }
    entries_.push_back(Entry{type, nullptr, true});
}

bool InstanceOwner::undeclaredUseStops() {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

void InstanceOwner::closeDeclarations() {
    std::lock_guard lock(mutex_);
    // Read only by adoptLocked(), so an explicit install() is still accepted without a
    // declaration.
    closed_ = true;
}

std::vector<std::string> InstanceOwner::undeclaredUses() const {
    std::lock_guard lock(mutex_);
    return undeclared_;
}

}  // namespace platform
