/*
 * Keeps a map from file name to builder function for the current owner and runs a builder on each
 * load, so every load yields freshly filled contents. One mutex in the registry guards the map,
 * and load copies the builder out before calling it. Registering creates the registry on demand,
 * while the other calls treat an absent one as empty.
 */
#include "platform/ui/InterfaceFile.h"

#include <map>
#include <mutex>

#include "platform/services/Device.h"
#include "platform/services/InstanceOwner.h"
#include "platform/ui/UILog.h"

namespace platform {

struct InterfaceFile::Registry {
    std::mutex mutex;
    std::map<std::string, InterfaceFile::Builder> builders;
};

namespace {

// The test is in pixels: 568 points at scale 2 gives 1136 and passes, 480 points gives 960 and
// fails. An unknown scale counts as 1 and fails.
bool isFourInchPhone() {
    const auto& device = Device::currentDevice();
    if (device.userInterfaceIdiom() != DeviceIdiom::Phone) return false;
    const double scale = device.screenScale().value_or(1.0);
    return scale >= 2.0 && device.screenHeight() * scale >= 1136.0;
}

}  // namespace

void InterfaceFileContents::addObject(std::shared_ptr<UIView> view) {
    // Each entry holds either a view or a controller, with the other pointer null; a null object
    // adds no entry.
    if (view) entries_.push_back(Entry{std::move(view), nullptr});
}

void InterfaceFileContents::addObject(std::shared_ptr<UIViewController> controller) {
    if (controller) entries_.push_back(Entry{nullptr, std::move(controller)});
}

void InterfaceFile::registerBuilder(const std::string& name, Builder builder) {
    // An empty function removes the name, so the map never holds one and load can take an empty
    // builder to mean "not registered".
    if (!builder) {
        unregisterBuilder(name);
        return;
    }
    auto registry = InstanceOwner::shared<Registry>();
    std::lock_guard lock(registry->mutex);
    registry->builders[name] = std::move(builder);
}

// Reading never makes the registry: an owner that registered nothing has no
// files.
void InterfaceFile::unregisterBuilder(const std::string& name) {
    auto registry = InstanceOwner::installed<Registry>();
    if (!registry) return;
    std::lock_guard lock(registry->mutex);
    registry->builders.erase(name);
}

bool InterfaceFile::isRegistered(const std::string& name) {
    auto registry = InstanceOwner::installed<Registry>();
    if (!registry) return false;
    std::lock_guard lock(registry->mutex);
    return registry->builders.count(name) != 0;
}

std::optional<InterfaceFileContents> InterfaceFile::load(const std::string& name, const InterfaceFileOwner& owner) {
    Builder builder;
    if (auto registry = InstanceOwner::installed<Registry>()) {
        std::lock_guard lock(registry->mutex);
        auto it = registry->builders.find(name);
        // Copied, so the builder stays valid if it is replaced or unregistered while it runs.
        if (it != registry->builders.end()) builder = it->second;
    }
    if (!builder) {
        UILog::warn("no interface file named \"" + name + "\"");
        return std::nullopt;
    }
    // Called outside the lock: a builder may load the files of its cells.
    InterfaceFileContents contents;
    builder(contents, owner);
    return contents;
}

std::string InterfaceFile::nameForDevice(const std::string& base) {
    if (Device::currentDevice().userInterfaceIdiom() == DeviceIdiom::Pad) {
        // A pad without its own form gets the base name, never the iPhone5 form.
        if (isRegistered(base + "-iPad")) return base + "-iPad";
    } else if (isFourInchPhone() && isRegistered(base + "-iPhone5")) {
        return base + "-iPhone5";
    }
    return base;
}

}  // namespace platform
