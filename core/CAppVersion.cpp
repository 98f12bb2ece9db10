/*
 * Both texts are asked of the main bundle on each call; nothing is cached here.
 */
#include "core/CAppVersion.h"

#include "platform/services/Bundle.h"

std::string CAppVersion::appVersion() { return platform::Bundle::mainBundle().shortVersionString(); }

std::string CAppVersion::appBuild() { return platform::Bundle::mainBundle().bundleVersion(); }
