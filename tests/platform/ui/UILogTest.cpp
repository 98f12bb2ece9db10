#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/services/PlatformHooks.h"
#include "platform/ui/UILog.h"

using platform::UILog;

// Workers (a picture stored in the background, a transfer's report) warn too:
// a handler that is not thread-safe itself still sees every message whole.
TEST(UILog, WarningsFromSeveralThreadsReachTheHandlerOneAtATime) {
    std::vector<std::string> seen;
    platform::PlatformHooks::change([&](platform::PlatformHooks& hooks) {
        hooks.uiWarning = [&seen](const std::string& message) { seen.push_back(message); };
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) UILog::warn("thread " + std::to_string(t));
        });
    }
    for (auto& thread : threads) thread.join();
    platform::PlatformHooks::change([&](platform::PlatformHooks& hooks) { hooks.uiWarning = nullptr; });
    ASSERT_EQ(seen.size(), 800u);
    for (const auto& message : seen) EXPECT_EQ(message.rfind("thread ", 0), 0u);
}

TEST(UILog, AHandlerMayWarnWhileHandling) {
    std::vector<std::string> seen;
    platform::PlatformHooks::change([&](platform::PlatformHooks& hooks) {
        hooks.uiWarning = [&seen](const std::string& message) {
            seen.push_back(message);
            if (message == "outer") UILog::warn("inner");
        };
    });
    UILog::warn("outer");
    platform::PlatformHooks::change([&](platform::PlatformHooks& hooks) { hooks.uiWarning = nullptr; });
    EXPECT_EQ(seen, (std::vector<std::string>{"outer", "inner"}));
}

// A warning names what it refused (a title, a file's name); on standard
// error that text is escaped as the screen's texts are.
TEST(UILog, StandardErrorGetsTheMessageEscaped) {
    const std::string message = "cannot read the theme picture /x/\x1B]0;owned\x07\r\nrow 0: forged.png";
    testing::internal::CaptureStderr();
    UILog::warn(message);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ui] cannot read the theme picture /x/\\x1B]0;owned\\x07\\r\\nrow 0: forged.png\n");
}
