#pragma once
// Shared fixture of the view-layer tests: a fresh container, the main run loop
// bound to the test's thread on a driven clock, no windows or alerts left from
// an earlier test, and the layer's warnings collected instead of printed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestContainer.h"
#include "platform/services/Device.h"
#include "platform/services/PlatformHooks.h"
#include "platform/ui/DialogView.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UIViewAnimation.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

namespace quilltest {

// The view layer made fresh for a test (for fixtures with another base than
// UITest): the main run loop bound to the test's thread on a driven clock, no
// windows, alerts or focus left from an earlier test, and the layer's
// warnings collected instead of printed. The test's owner gives it the
// default device.
inline void prepareViewLayer(std::vector<std::string>& warnings) {
    auto& loop = platform::RunLoop::main();
    loop.bindToCurrentThread();
    loop.useDrivenClock();
    if (auto responder = platform::UIView::currentFirstResponder()) responder->resignFirstResponder();
    platform::PlatformHooks::change([&](platform::PlatformHooks& hooks) {
        hooks.uiWarning = [&warnings](const std::string& m) { warnings.push_back(m); };
    });
}

inline void clearViewLayer() {
    platform::PlatformHooks::change([&](platform::PlatformHooks& hooks) { hooks.uiWarning = nullptr; });
}

class UITest : public TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        prepareViewLayer(warnings);
    }
    void TearDown() override {
        clearViewLayer();
        TestContainer::TearDown();
    }

    // A key window showing the controller.
    std::shared_ptr<platform::UIWindow> showInWindow(const std::shared_ptr<platform::UIViewController>& root) {
        auto window = std::make_shared<platform::UIWindow>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        return window;
    }

    // Lets animations and transitions finish on the driven clock.
    void finishAnimations() { platform::RunLoop::main().advanceBy(1.0); }

    std::vector<std::string> warnings;
};

// A controller that writes its life-cycle calls into a shared log as
// "<name>.<call>".
class RecordingController : public platform::UIViewController {
public:
    RecordingController(std::string name, std::shared_ptr<std::vector<std::string>> log)
        : name_(std::move(name)), log_(std::move(log)) {
        setTitle(name_);
    }
    void viewDidLoad() override { note("viewDidLoad"); }
    void viewWillAppear(bool) override { note("viewWillAppear"); }
    void viewDidAppear(bool) override { note("viewDidAppear"); }
    void viewWillDisappear(bool) override { note("viewWillDisappear"); }
    void viewDidDisappear(bool) override { note("viewDidDisappear"); }
    void willMoveToParentViewController(platform::UIViewController* parent) override {
        note(parent ? "willMoveToParent" : "willMoveToNoParent");
    }
    void didMoveToParentViewController(platform::UIViewController* parent) override {
        note(parent ? "didMoveToParent" : "didMoveToNoParent");
    }
    void note(const std::string& call) { log_->push_back(name_ + "." + call); }

private:
    std::string name_;
    std::shared_ptr<std::vector<std::string>> log_;
};

// Only the appearance calls of a log, for order checks.
inline std::vector<std::string> appearanceCalls(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const auto& e : log) {
        if (e.find("Appear") != std::string::npos || e.find("Disappear") != std::string::npos) out.push_back(e);
    }
    return out;
}

}  // namespace quilltest
