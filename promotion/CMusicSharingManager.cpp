/*
 * Fetches an on/off switch from the service and stores the result for allowSharing to read.
 * startLoad sets up a call and a timer, and whichever finishes first ends the load through
 * loadEnd, which clears both. A failed, late or unusable reply leaves the stored switch as it was.
 * The callbacks hold the manager weakly, so a running request doesn't keep it alive.
 */
#include "promotion/CMusicSharingManager.h"

#include <cmath>

#include "core/CSecureValueStore.h"
#include "platform/services/HttpCall.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/MainThread.h"
#include "platform/services/Timer.h"
#include "platform/ui/UILog.h"
#include "promotion/InterfaceCaller.h"

std::shared_ptr<CMusicSharingManager> CMusicSharingManager::sharedManager() {
    return platform::InstanceOwner::shared<CMusicSharingManager>();
}

bool CMusicSharingManager::allowSharing() const {
    // An absent value or any text other than "YES" counts as off.
    return CSecureValueStore::getSecureValueForKey(kSwitchKey) == std::optional<std::string>("YES");
}

void CMusicSharingManager::start() {
    QUILL_MAIN_THREAD("CMusicSharingManager");
    if (allowSharing()) return;
    startLoad();
}

void CMusicSharingManager::startLoad() {
    QUILL_MAIN_THREAD("CMusicSharingManager");
    // Ends the previous load first, so that its call and timer are not left running when the
    // members are overwritten.
    loadEnd();
    auto url = InterfaceCaller::serviceURL(kRequestPath);
    if (!url) {
        platform::UILog::warn("no options service is configured (QUILLMERE_OPTIONS_HOST)");
        return;
    }
    const auto request = InterfaceCaller::serviceRequest(*url);
    std::weak_ptr<CMusicSharingManager> weak = weak_from_this();
    // After a restart connection_ is set again, so it alone can't tell a late reply of the old
    // call from the new one; the number can.
    const uint64_t generation = ++generation_;
    auto call = platform::HttpCall::start(
        "configure switch", [request](platform::HttpCall& c) { return c.perform(request); }, {},
        [weak, generation](const platform::HttpResponse& response) {
            auto self = weak.lock();
            // Only the reply of the request running now counts.
            if (self && self->connection_ && self->generation_ == generation) self->connectionDidFinish(response);
        });
    connection_ = call;
    // The request has three seconds on the main loop's clock.
    timer_ = platform::Timer::scheduledTimer(kTimeoutSeconds, false, [weak, call](platform::Timer&) {
        auto self = weak.lock();
        if (self && self->connection_ == call) self->loadEnd();
    });
}

void CMusicSharingManager::loadEnd() {
    QUILL_MAIN_THREAD("CMusicSharingManager");
    if (timer_) timer_->invalidate();
    timer_.reset();
    // The member is emptied before cancel, so a completion that arrives during the cancel finds no
    // connection and is dropped.
    auto connection = std::move(connection_);
    connection_.reset();
    if (connection) connection->cancel();
}

void CMusicSharingManager::connectionDidFinish(const platform::HttpResponse& response) {
    if (auto reply = InterfaceCaller::dealWithResponse(response)) {
        if (auto value = switchValue(*reply)) {
            // Only 1 and 0 change the switch; another number, such as 2, leaves it alone.
            if (*value == 1) {
                CSecureValueStore::storeSecureValueForKey("YES", kSwitchKey);
            } else if (*value == 0) {
                CSecureValueStore::deleteSecureKey(kSwitchKey);
            }
        }
    }
    // Runs for unusable replies too, since it also stops the timer and makes isLoading false.
    loadEnd();
}

std::optional<uint16_t> CMusicSharingManager::switchValue(const nlohmann::json& reply) {
    if (!reply.is_object()) return std::nullopt;
    auto it = reply.find(kReplyKey);
    if (it == reply.end()) return std::nullopt;
    // Tested first because the library also reports unsigned numbers as integers.
    if (it->is_number_unsigned()) return static_cast<uint16_t>(it->get<uint64_t>());
    // Negative numbers wrap: -1 becomes 65535.
    if (it->is_number_integer()) return static_cast<uint16_t>(static_cast<uint64_t>(it->get<int64_t>()));
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // A number's unsigned 16-bit value: its whole part, wrapped.
        if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
        return static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
    }
    return std::nullopt;
}
