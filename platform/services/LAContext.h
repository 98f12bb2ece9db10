#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// The device's biometric check. The class is present on a device whose
// profile has a biometric sensor (Device::biometryType). A context can
// evaluate the owner-authentication policy when the sensor is present and a
// finger or face is enrolled; an evaluation answers on a thread of its own,
// never on the caller's. What the user does at the sensor is set by tests.
class LAContext {
public:
    // The sensor's state, held by the current owner.
    struct LAContextState;
    // The biometric owner-authentication policy.
    static constexpr int64_t kPolicyDeviceOwnerAuthenticationWithBiometrics = 1;
    // Failure codes of an evaluation.
    static constexpr int64_t kErrorAuthenticationFailed = -1;
    static constexpr int64_t kErrorUserCancel = -2;
    static constexpr int64_t kErrorUserFallback = -3;
    static constexpr int64_t kErrorBiometryNotAvailable = -6;
    static constexpr int64_t kErrorBiometryNotEnrolled = -7;
    static constexpr int64_t kErrorBiometryLockout = -8;

    using Reply = std::function<void(bool success, int64_t error)>;

    // Whether the class exists on this device.
    static bool classAvailable();

    bool canEvaluatePolicy(int64_t policy, int64_t* error = nullptr) const;
    // Asks the user; the reply comes on another thread, once.
    void evaluatePolicy(int64_t policy, const std::string& localizedReason, Reply reply);

    // Test controls: whether something is enrolled, what the next evaluations
    // answer (0 = success, else a failure code), and what was asked.
    static void setEnrolled(bool enrolled);
    static void setEvaluationAnswer(int64_t error);
    static std::string lastReason();
    static int64_t evaluationCount();
    // Evaluations whose reply has not yet returned.
    static int64_t pendingReplies();
};

}  // namespace platform
