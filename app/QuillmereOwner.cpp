#include "QuillmereOwner.h"

QuillmereOwner::QuillmereOwner() {
    installPlatformServices();
    installStores();
    installTaskCenter();
    installServiceModules();
    installScreens();
}

// Each group builds its shared instances in order, one line each, by calling
// their accessors (which install what they make in owner_). The shared
// instances of today still make themselves on first use; they move here group
// by group.
void QuillmereOwner::installPlatformServices() {}

void QuillmereOwner::installStores() {}

void QuillmereOwner::installTaskCenter() {}

std::vector<QuillmereOwner::ServiceModule> QuillmereOwner::serviceModules() { return {}; }

void QuillmereOwner::installServiceModules() {
    for (const auto& module : serviceModules()) module(owner_);
}

void QuillmereOwner::installScreens() {}
