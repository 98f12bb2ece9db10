/*
 * Gives access by reference to the Proxy that InstanceOwner shares, so callers edit it in place.
 */
#include "platform/ui/UINavigationBarAppearance.h"

#include "platform/services/InstanceOwner.h"

namespace platform {

UINavigationBarAppearance::Proxy& UINavigationBarAppearance::appearanceProxy() {
    return *InstanceOwner::shared<Proxy>();
}

}  // namespace platform
