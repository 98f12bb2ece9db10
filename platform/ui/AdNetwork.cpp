/*
 * Logs each load at once and posts its answer to the main loop, one answer call per load; shared()
 * gives the instance kept by InstanceOwner.
 */
#include "platform/ui/AdNetwork.h"

#include <algorithm>

#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"

namespace platform {

AdNetwork& AdNetwork::shared() { return *InstanceOwner::shared<AdNetwork>(); }

size_t AdNetwork::loadCount(Format format) const {
    return static_cast<size_t>(std::count_if(loads_.begin(), loads_.end(), [format](const Load& l) { return l.format == format; }));
}

void AdNetwork::load(Format format, const std::string& unitId, const AdRequest& request,
                     std::function<void(bool, const std::string&)> answer) {
    loads_.push_back({format, unitId, request});
    // Copied at request time, so a setAnswer made before the posted block runs changes later loads
    // but not this one.
    const Answer chosen = answer_;
    RunLoop::main().post([chosen, answer = std::move(answer)] {
        switch (chosen) {
            case Answer::Ad: answer(true, ""); break;
            case Answer::NoFill: answer(false, "no fill"); break;
            case Answer::Error: answer(false, "request error"); break;
        }
    });
}

}  // namespace platform
