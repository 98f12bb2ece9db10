#include "platform/ui/InterfaceFile.h"

#include <map>
#include <mutex>

#include "platform/services/Device.h"
#include "platform/ui/UILog.h"

namespace platform {

namespace {

// Process-wide: a table of code (what each interface file builds), the same
// for every owner of a run; screens register their files on first use, and
// tests once per suite.
struct Registry {
    std::mutex mutex;
    std::map<std::string, InterfaceFile::Builder> builders;
};

Registry& table() {
    static Registry r;
    return r;
}
std::mutex& registryMutex() { return table().mutex; }
std::map<std::string, InterfaceFile::Builder>& registry() { return table().builders; }

bool isFourInchPhone() {
    const auto& device = Device::currentDevice();
    if (device.userInterfaceIdiom() != DeviceIdiom::Phone) return false;
    const double scale = device.screenScale().value_or(1.0);
    return scale >= 2.0 && device.screenHeight() * scale >= 1136.0;
}

}  // namespace

void InterfaceFileContents::addObject(std::shared_ptr<UIView> view) {
    if (view) entries_.push_back(Entry{std::move(view), nullptr});
}

void InterfaceFileContents::addObject(std::shared_ptr<UIViewController> controller) {
    if (controller) entries_.push_back(Entry{nullptr, std::move(controller)});
}

void InterfaceFile::registerBuilder(const std::string& name, Builder builder) {
    std::lock_guard lock(registryMutex());
    if (builder) {
        registry()[name] = std::move(builder);
    } else {
        registry().erase(name);
    }
}

void InterfaceFile::unregisterBuilder(const std::string& name) {
    std::lock_guard lock(registryMutex());
    registry().erase(name);
}

bool InterfaceFile::isRegistered(const std::string& name) {
    std::lock_guard lock(registryMutex());
    return registry().count(name) != 0;
}

std::optional<InterfaceFileContents> InterfaceFile::load(const std::string& name, const InterfaceFileOwner& owner) {
    Builder builder;
    {
        std::lock_guard lock(registryMutex());
        auto it = registry().find(name);
        if (it != registry().end()) builder = it->second;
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
        if (isRegistered(base + "-iPad")) return base + "-iPad";
    } else if (isFourInchPhone() && isRegistered(base + "-iPhone5")) {
        return base + "-iPhone5";
    }
    return base;
}

}  // namespace platform
