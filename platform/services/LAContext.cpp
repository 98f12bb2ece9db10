#include "platform/services/LAContext.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/services/Device.h"
#include "platform/services/InstanceOwner.h"

namespace platform {

// The sensor of the current owner's device.
struct LAContext::LAContextState {
    std::mutex lock;
    bool enrolled = true;
    int64_t answer = 0;
    std::string lastReason;
    int64_t count = 0;
    // Replies under way: each reply thread keeps the state it counts in, so
    // one that outlives the owner counts down in the state it counted up in.
    std::atomic<int64_t> pending{0};
};

namespace {
LAContext::LAContextState& state() { return *InstanceOwner::shared<LAContext::LAContextState>(); }
}  // namespace

bool LAContext::classAvailable() { return Device::currentDevice().biometryType() != BiometryType::None; }

bool LAContext::canEvaluatePolicy(int64_t policy, int64_t* error) const {
    int64_t code = 0;
    if (policy != kPolicyDeviceOwnerAuthenticationWithBiometrics || !classAvailable()) {
        code = kErrorBiometryNotAvailable;
    } else {
        std::lock_guard<std::mutex> guard(state().lock);
        if (!state().enrolled) code = kErrorBiometryNotEnrolled;
    }
    if (error) *error = code;
    return code == 0;
}

void LAContext::evaluatePolicy(int64_t policy, const std::string& localizedReason, Reply reply) {
    int64_t answer = 0;
    if (!canEvaluatePolicy(policy, &answer)) {
        // Refused before the user is asked; still answered on another thread.
    } else {
        std::lock_guard<std::mutex> guard(state().lock);
        state().lastReason = localizedReason;
        ++state().count;
        answer = state().answer;
    }
    auto counted = InstanceOwner::shared<LAContextState>();
    ++counted->pending;
    std::thread([reply = std::move(reply), answer, counted] {
        if (reply) reply(answer == 0, answer);
        --counted->pending;
    }).detach();
}

void LAContext::setEnrolled(bool enrolled) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().enrolled = enrolled;
}

void LAContext::setEvaluationAnswer(int64_t error) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().answer = error;
}

std::string LAContext::lastReason() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().lastReason;
}

int64_t LAContext::evaluationCount() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().count;
}

int64_t LAContext::pendingReplies() {
    // Reading never makes the state: none means nothing asked.
    const auto counted = InstanceOwner::installed<LAContextState>();
    return counted ? counted->pending.load() : 0;
}

}  // namespace platform
