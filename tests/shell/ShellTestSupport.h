#pragma once
// Fixture of the shell tests: the view-layer fixture (fresh container, driven
// clock, empty dialog layer) with a fresh alert register, application object,
// task centre and iCloud stand-ins, and a launch of CAppDelegate with a
// configuration of the test's own.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <cstdlib>

#include "core/CFileObject.h"
#include "platform/services/Device.h"
#include "platform/services/HttpCall.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/UbiquitousKeyValueStore.h"
#include "platform/services/WorkerPool.h"
#include "platform/services/UbiquityContainer.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UITestSupport.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"
#include "shell/ShellLayerHooks.h"
#include "transfer/CTaskCenter.h"
#include "transfer/TaskFileRemover.h"

namespace quilltest {

class ShellTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The Box set-up at launch probes its service: here a refused port.
        setenv("QUILLMERE_BOX_API_BASE", "https://127.0.0.1:1", 1);
    }
    void TearDown() override {
        platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 20);
        // The saved tasks are read on a worker, which makes the removal worker
        // of old task files: the reading ends within this test, so that what
        // it makes never lands in the suite's owner and outlives the test.
        platform::RunLoop::main().runUntil(
            [] {
                auto center = platform::InstanceOwner::installed<CTaskCenter>();
                return !center || !center->isLoadingSavedTasks();
            },
            30);
        platform::RunLoop::main().runUntilIdle();
        resetApplication();
        UITest::TearDown();
        // A task file removed while the test's owner ended makes its removal
        // worker in the suite's owner; it ends here, not in a later test's
        // way out.
        TaskFileRemover::stop();
    }

    static std::shared_ptr<CAlertViewManager> alerts() { return CAlertViewManager::sharedInstance(); }
    // Titles of the dialogs on screen, bottom first.
    static std::vector<std::string> shownTitles() {
        std::vector<std::string> titles;
        for (const auto& dialog : platform::DialogView::shownDialogs()) titles.push_back(dialog->title());
        return titles;
    }

    void resetApplication() {
        owner().end<platform::UIApplication>();
        ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.application = {}; });
        owner().end<CTaskCenter>();
        owner().end<platform::UbiquitousKeyValueStore>();
        owner().end<platform::UIViewController::RotationAttempts>();
        // An application that ended stopped the thumbnail threads.
        owner().end<CFileObject::ThumbnailPool>();
    }

    void usePad() {
        auto& device = platform::Device::currentDevice();
        device.setUserInterfaceIdiom(platform::DeviceIdiom::Pad);
        device.setScreenSize(1024, 768);
    }

    // Launches the application with this configuration; answers its delegate.
    // The hooks the owner installs for what the launched shell gives the
    // layers below: the core's alert register and the transfer strip's
    // framework and offset.
    std::shared_ptr<CAppDelegate> launch(CAppConfiguration configuration = {}) {
        CoreHooks::change([](CoreHooks& hooks) { hooks.alertRegister = CAlertViewManager::coreAlertRegister(); });
        ShellLayerHooks::change([](ShellLayerHooks& layer) {
            layer.navigation.frameworkController = []() -> std::shared_ptr<platform::UIViewController> {
                auto app = CAppDelegate::sharedAppDelegate();
                return app ? app->cframework() : nullptr;
            };
            layer.navigation.bottomOffset = [] {
                auto app = CAppDelegate::sharedAppDelegate();
                return app ? app->offset() : 0.0f;
            };
        });
        platform::UIApplication::registerDelegateClass(
            "TestAppDelegate", [configuration] { return std::make_shared<CAppDelegate>(configuration); });
        EXPECT_TRUE(platform::UIApplication::sharedApplication().launchWithDelegateClass("TestAppDelegate"));
        finishAnimations();
        return CAppDelegate::sharedAppDelegate();
    }

    // Launches and waits until the saved tasks, read on a worker, are listed.
    void launchAndListSavedTasks() {
        launch();
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [] { return !CTaskCenter::sharedTaskCenter()->isLoadingSavedTasks(); }, 30.0));
    }

    platform::UIApplication& application() { return platform::UIApplication::sharedApplication(); }
};

}  // namespace quilltest
