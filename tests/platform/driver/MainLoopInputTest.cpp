#include "platform/driver/MainLoopInput.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <istream>
#include <sstream>
#include <thread>

#include "platform/driver/ConsoleFrontEnd.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/RunLoop.h"
#include "platform/services/Timer.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIViewAnimation.h"
#include "platform/ui/UITestSupport.h"

using namespace platform;

// The console as the application runs it: commands come through a pipe while
// the main loop runs, and what changes meanwhile is printed at the loop's
// idle points, on the driven clock.
class MainLoopInputTest : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        ASSERT_EQ(pipe(fds), 0);
        root = std::make_shared<UIViewController>();
        label = std::make_shared<UILabel>(Rect(10, 100, 300, 30));
        label->setText("Waiting");
        root->view()->addSubview(label);
        window = showInWindow(root);
    }
    void TearDown() override {
        endInput();
        ::close(fds[0]);
        UITest::TearDown();
    }
    void endInput() {
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }

    struct Printed {
        double at;
        std::string screen;
    };
    // Runs the console until the input ends; `whenIdle` runs after each of
    // the console's looks at the screen, with what it printed then.
    std::vector<Printed> runConsole(const std::function<void(const std::vector<Printed>&)>& whenIdle,
                                    std::string* all = nullptr, double animationWait = ConsoleFrontEnd::kAnimationWaitSeconds) {
        MainLoopInput input(fds[0], {});
        std::istream in(&input);
        std::ostringstream out;
        UIDriver driver;
        ConsoleFrontEnd console(driver, in, out);
        console.setAnimationWait(animationWait);
        std::vector<Printed> printed;
        input.setIdleAction([&] {
            const size_t before = out.str().size();
            console.showChanges();
            if (out.str().size() > before) printed.push_back({RunLoop::main().now(), out.str().substr(before)});
            whenIdle(printed);
        });
        console.run();
        if (all) *all = out.str();
        return printed;
    }

    int fds[2] = {-1, -1};
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<UILabel> label;
    std::shared_ptr<UIWindow> window;
};

TEST_F(MainLoopInputTest, WhatAWorkerDeliversIsPrintedAtOnceWithoutWaitingForAPoll) {
    // A page drawn by a helper thread, started half a second in.
    std::thread worker;
    RunLoop::main().performAfterDelay(root, 0.5, [&] {
        worker = std::thread([this] { RunLoop::main().post([this] { label->setText("page 1 drawn"); }); });
    });
    const auto printed = runConsole([this](const std::vector<Printed>& printed) {
        if (!printed.empty()) endInput();
    });
    worker.join();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_NE(printed[0].screen.find("label: page 1 drawn"), std::string::npos) << printed[0].screen;
    // Within the gap between two looks at the screen, not a poll's period.
    EXPECT_GE(printed[0].at, 0.5);
    EXPECT_LE(printed[0].at, 0.5 + MainLoopInput::kIdleGapSeconds + 1e-9);
}

TEST_F(MainLoopInputTest, AChangeSoonAfterAnotherIsPrintedAtOnce) {
    // Two pages drawn five milliseconds apart: the look at the first does
    // not hold the second back (the looks cost no time on the driven clock).
    RunLoop::main().performAfterDelay(root, 0.5, [this] { label->setText("first page drawn"); });
    RunLoop::main().performAfterDelay(root, 0.505, [this] { label->setText("second page drawn"); });
    const auto printed = runConsole([this](const std::vector<Printed>& printed) {
        if (!printed.empty() && printed.back().screen.find("second page drawn") != std::string::npos) endInput();
    });
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_NEAR(printed[0].at, 0.5, 1e-9);
    EXPECT_NEAR(printed[1].at, 0.505, 1e-9);
}

TEST_F(MainLoopInputTest, InAFloodOfChangesTheLooksAtTheScreenTakeATenthOfTheTime) {
    // A change of words every millisecond for a fifth of a second, and each
    // look at the screen takes a millisecond.
    int ticks = 0;
    auto ticker = Timer::scheduledTimer(0.001, true, [&](Timer& timer) {
        label->setText(ticks % 2 ? "tick" : "tock");
        if (++ticks == 200) timer.invalidate();
    });
    int looks = 0;
    const auto printed = runConsole([&](const std::vector<Printed>&) {
        ++looks;
        RunLoop::main().advanceBy(0.001);
        if (ticks >= 200) endInput();
    });
    // A look and the pause after it take 11 ms: about 18 in 200 ms, not 100.
    EXPECT_LE(looks, 20);
    EXPECT_GE(looks, 10);
    ASSERT_FALSE(printed.empty());
}

TEST_F(MainLoopInputTest, ChangesOfFiguresAlonePrintOncePerIntervalOthersAtOnceAndTheLastAlways) {
    // Progress moves every tenth of a second for five seconds; at 2.05 s the
    // text around the figure changes.
    int percent = 0;
    auto ticker = Timer::scheduledTimer(0.1, true, [&](Timer& timer) {
        ++percent;
        label->setText(std::string(RunLoop::main().now() < 2.05 ? "Uploading " : "Paused at ") +
                       std::to_string(percent) + " %");
        if (percent == 50) timer.invalidate();
    });
    const auto printed = runConsole([this](const std::vector<Printed>& printed) {
        if (!printed.empty() && printed.back().screen.find(" 50 %") != std::string::npos) endInput();
    });
    ASSERT_FALSE(printed.empty());
    EXPECT_NE(printed.back().screen.find("label: Paused at 50 %"), std::string::npos) << printed.back().screen;
    // Five seconds at one screen a second, the change of words and the last.
    EXPECT_LE(printed.size(), 7u);
    for (size_t i = 1; i < printed.size(); ++i) {
        const bool words = printed[i].screen.find("Paused") != std::string::npos &&
                           printed[i - 1].screen.find("Paused") == std::string::npos;
        if (!words) {
            EXPECT_GE(printed[i].at - printed[i - 1].at, ConsoleFrontEnd::kFiguresIntervalSeconds - 1e-9);
        }
    }
    bool wordsAtOnce = false;
    for (const auto& p : printed)
        wordsAtOnce |= p.screen.find("Paused at 21 %") != std::string::npos && std::abs(p.at - 2.1) < 1e-6;
    EXPECT_TRUE(wordsAtOnce) << "the first screen with the new words is printed when they come";
}

TEST_F(MainLoopInputTest, AListMovingOnByItselfPrintsAFewAtOnceThenAboutOncePerInterval) {
    // A file finishes every twentieth of a second for five seconds and the
    // list moves on to the next name: a hundred changes of words.
    int finished = 0;
    auto ticker = Timer::scheduledTimer(0.05, true, [&](Timer& timer) {
        ++finished;
        label->setText("row 0: file" + std::to_string(finished * 7919 % 1000) + ".txt");
        if (finished == 100) timer.invalidate();
    });
    const auto printed = runConsole([&](const std::vector<Printed>& printed) {
        if (finished == 100 && !printed.empty() && printed.back().screen.find("file900.txt") != std::string::npos)
            endInput();
    });
    ASSERT_FALSE(printed.empty());
    EXPECT_NE(printed.back().screen.find("label: row 0: file900.txt"), std::string::npos) << printed.back().screen;
    // The burst after the start, one a second for five seconds and the last
    // state, not a hundred.
    EXPECT_LE(printed.size(), static_cast<size_t>(ConsoleFrontEnd::kBurstScreens) + 6) << printed.size();
    for (size_t i = static_cast<size_t>(ConsoleFrontEnd::kBurstScreens) + 1; i < printed.size(); ++i) {
        EXPECT_GE(printed[i].at - printed[i - 1].at, ConsoleFrontEnd::kFiguresIntervalSeconds - 0.05 - 1e-9);
    }
}

TEST_F(MainLoopInputTest, ACommandsScreenIsPrintedOnlyOnceAnAnimationLongerThanTheWaitHasEnded) {
    // A tap starts an opening that hides the screen's words and holds the
    // screen as an animation for two seconds, past the command's wait for
    // animations (none here: a wait in real time would cost the test that
    // much); then the opened screen shows.
    std::shared_ptr<void> hold;
    auto open = std::make_shared<UIButton>(Rect(10, 200, 100, 40));
    open->setTitleForState("Open", UIControlStateNormal);
    open->addAction(
        [&](UIControl& button) {
            hold = UIViewAnimation::hold();
            label->setHidden(true);
            button.setHidden(true);
            RunLoop::main().performAfterDelay(root, 2.0, [&] {
                label->setText("Opened");
                label->setHidden(false);
                hold.reset();
            });
        },
        UIControlEventTouchUpInside);
    root->view()->addSubview(open);
    ASSERT_EQ(::write(fds[1], "tap Open\n", 9), 9);

    std::string all;
    const auto printed = runConsole(
        [&](const std::vector<Printed>& printed) {
            if (!printed.empty() && printed.back().screen.find("label: Opened") != std::string::npos) endInput();
        },
        &all, 0.0);
    // The start's screen, then the opened one: never the empty one between.
    EXPECT_EQ(all.find("(no screen)"), std::string::npos) << all;
    ASSERT_FALSE(printed.empty()) << all;
    EXPECT_NEAR(printed.back().at, 2.0, MainLoopInput::kIdleGapSeconds + 1e-9);
    EXPECT_NE(printed.back().screen.find("label: Opened"), std::string::npos) << all;
}
