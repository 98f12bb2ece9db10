/*
 * Fetches the shared now-playing record from the instance owner, not from a static here.
 */
#include "platform/ui/MPNowPlayingInfoCenter.h"

#include "platform/services/InstanceOwner.h"

namespace platform {

std::shared_ptr<MPNowPlayingInfoCenter> MPNowPlayingInfoCenter::defaultCenter() {
    return InstanceOwner::shared<MPNowPlayingInfoCenter>();
}

}  // namespace platform
