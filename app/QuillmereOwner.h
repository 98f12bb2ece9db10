#pragma once
#include "platform/services/InstanceOwner.h"

#include <functional>
#include <vector>

// Builds every long-lived object of the application in one declared order
// and ends them in the reverse order when it goes, after the orderly end in
// main. The groups, in order:
//   1. platform services,
//   2. stores,
//   3. the task centre,
//   4. the service modules (each service's connector and client), in the
//      order of serviceModules(),
//   5. the screens' shared instances.
// Each shared instance is one line in its group; its sharedX() accessor then
// answers the object built here.
class QuillmereOwner {
public:
    // Installs one service into the owner.
    using ServiceModule = std::function<void(platform::InstanceOwner&)>;

    QuillmereOwner();
    ~QuillmereOwner() = default;
    QuillmereOwner(const QuillmereOwner&) = delete;
    QuillmereOwner& operator=(const QuillmereOwner&) = delete;

    // The service modules, installed in this order.
    static std::vector<ServiceModule> serviceModules();

private:
    void installPlatformServices();
    void installStores();
    void installTaskCenter();
    void installServiceModules();
    void installScreens();

    platform::InstanceOwner owner_;
};
