#pragma once
#include "platform/services/InstanceOwner.h"

#include <functional>
#include <vector>

// Every long-lived object of the application, one line each in its group, in
// the declared order; they end in the reverse order when the owner goes,
// after the orderly end in main. The groups, in order:
//   1. platform services (and the core's services over them),
//   2. stores,
//   3. the task centre,
//   4. the service modules (each service's connector and client), in the
//      order of serviceModules(),
//   5. the screens' shared instances, layer by layer,
//   6. the hooks: each lower layer's one struct of hooks (CoreHooks,
//      TransferHooks, ...), filled and installed once (app/UpperHooks).
// A line either makes its object now or declares it: a declared object is
// made by its accessor on first use, in its declared place. Once the owner
// is whole, an object that no line declared is an error in a debug build.
// Each shared instance's accessor (sharedX(), X::shared(), ...) answers the
// object of this owner.
class QuillmereOwner {
public:
    // Installs one service into the owner.
    using ServiceModule = std::function<void(platform::InstanceOwner&)>;

    // Group 1, so that main can choose the device and the network settings
    // before the rest is made.
    QuillmereOwner();
    ~QuillmereOwner() = default;
    QuillmereOwner(const QuillmereOwner&) = delete;
    QuillmereOwner& operator=(const QuillmereOwner&) = delete;

    // Groups 2 to 6; then the owner is whole.
    void installApplication();

    // The service modules, installed in this order.
    static std::vector<ServiceModule> serviceModules();

private:
    void installPlatformServices();
    void installStores();
    void installTaskCenter();
    void installServiceModules();
    void installScreens();
    void installHooks();

    platform::InstanceOwner owner_;
};
