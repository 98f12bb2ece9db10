/*
 * Keeps the audio session's category and active flag as plain values; both setters clear the
 * caller's error if one was passed, store the value unchecked and report success.
 */
#include "platform/ui/AVAudioSession.h"

#include "platform/services/InstanceOwner.h"

namespace platform {

std::shared_ptr<AVAudioSession> AVAudioSession::sharedInstance() { return InstanceOwner::shared<AVAudioSession>(); }

bool AVAudioSession::setCategory(const std::string& category, std::optional<Error>* error) {
    if (error) error->reset();
    category_ = category;
    return true;
}

bool AVAudioSession::setActive(bool active, std::optional<Error>* error) {
    if (error) error->reset();
    active_ = active;
    return true;
}

}  // namespace platform
