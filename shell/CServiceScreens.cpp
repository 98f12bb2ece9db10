/*
 * Finds the screen halves of the installed service modules by walking the module list anew at each
 * call; where two share a number, the one installed first wins.
 */
#include "shell/CServiceScreens.h"

#include "transfer/CServiceModule.h"

std::vector<std::shared_ptr<const CServiceScreens>> CServiceScreens::installed() {
    std::vector<std::shared_ptr<const CServiceScreens>> screens;
    for (const auto& module : CServiceModule::installedModules()) {
        // Modules without a screen half are left out, so callers need no null check.
        if (module->screens) screens.push_back(module->screens);
    }
    return screens;
}

std::shared_ptr<const CServiceScreens> CServiceScreens::ofType(uint64_t recordType) {
    for (auto& screens : installed()) {
        if (screens->recordType == recordType) return screens;
    }
    return nullptr;
}

std::shared_ptr<const CServiceScreens> CServiceScreens::atPlace(uint64_t placeNumber) {
    for (auto& screens : installed()) {
        if (screens->placeNumber == placeNumber) return screens;
    }
    return nullptr;
}
