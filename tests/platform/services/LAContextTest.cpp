/*
 * Checks biometric authentication through LAContext with a sensor and enrolment that the tests
 * choose. Each test sets the sensor on the current Device and the enrolment or the scripted answer
 * on LAContext, then compares what the context reports. Replies come on another thread, so
 * evaluate() blocks until one arrives, and TearDown waits for the pending count to reach zero
 * before the owner of the test's instances goes away.
 */
#include "platform/services/LAContext.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/services/Device.h"
#include "platform/services/InstanceOwner.h"

using namespace platform;

namespace {

class LAContextTest : public ::testing::Test {
protected:
    void TearDown() override {
        while (LAContext::pendingReplies() > 0) std::this_thread::yield();
    }
    // The test's own device and sensor.
    InstanceOwner owner_;

    struct Answer {
        bool success = false;
        int64_t error = 0;
        std::thread::id thread;
    };
    // Evaluates and waits for the reply.
    static Answer evaluate() {
        // The reply writes to these locals from another thread, so this function must not return
        // before the reply has run.
        std::mutex m;
        std::condition_variable cv;
        std::optional<Answer> answer;
        LAContext().evaluatePolicy(LAContext::kPolicyDeviceOwnerAuthenticationWithBiometrics, "why",
                                   [&](bool success, int64_t error) {
                                       std::lock_guard<std::mutex> guard(m);
                                       answer = Answer{success, error, std::this_thread::get_id()};
                                       // Notifying under the mutex keeps the waiter from
                                       // returning, and so destroying the condition variable,
                                       // before this call is done.
                                       cv.notify_one();
                                   });
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return answer.has_value(); });
        return *answer;
    }
};

TEST_F(LAContextTest, AvailabilityFollowsTheSensorAndEnrolment) {
    // Enrolment without a sensor gives nothing, while TouchID without enrolment leaves the class
    // available but evaluation impossible, with an error set.
    struct Case {
        BiometryType sensor;
        bool enrolled;
        bool available;
        bool canEvaluate;
    } cases[] = {
        {BiometryType::None, true, false, false},
        {BiometryType::TouchID, true, true, true},
        {BiometryType::FaceID, true, true, true},
        {BiometryType::TouchID, false, true, false},
    };
    for (const auto& c : cases) {
        Device::currentDevice().setBiometryType(c.sensor);
        LAContext::setEnrolled(c.enrolled);
        EXPECT_EQ(LAContext::classAvailable(), c.available);
        int64_t error = 0;
        EXPECT_EQ(LAContext().canEvaluatePolicy(LAContext::kPolicyDeviceOwnerAuthenticationWithBiometrics, &error),
                  c.canEvaluate);
        EXPECT_EQ(error == 0, c.canEvaluate);
    }
}

TEST_F(LAContextTest, EvaluationAnswersOnAnotherThreadWithTheSetAnswer) {
    Device::currentDevice().setBiometryType(BiometryType::TouchID);
    auto ok = evaluate();
    EXPECT_TRUE(ok.success);
    EXPECT_NE(ok.thread, std::this_thread::get_id());
    EXPECT_EQ(LAContext::lastReason(), "why");

    LAContext::setEvaluationAnswer(LAContext::kErrorUserCancel);
    auto cancelled = evaluate();
    EXPECT_FALSE(cancelled.success);
    EXPECT_EQ(cancelled.error, LAContext::kErrorUserCancel);

    // Without a sensor the evaluation fails without asking anyone.
    Device::currentDevice().setBiometryType(BiometryType::None);
    // Takes back the cancel set above, so the refusal can only come from the missing sensor.
    LAContext::setEvaluationAnswer(0);
    auto refused = evaluate();
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.error, LAContext::kErrorBiometryNotAvailable);
    // The refused evaluation is not counted: three calls were made, two reached the scripted
    // answer.
    EXPECT_EQ(LAContext::evaluationCount(), 2);
}

}  // namespace
