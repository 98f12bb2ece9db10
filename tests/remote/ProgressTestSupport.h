#pragma once
// Fixture of the progress screen tests: the real task centre driven by the
// scripted connector on the driven clock, the view layer, a fresh alert
// register, and the progress screen installed as the task centre's screen.
#include <gtest/gtest.h>

#include "TaskCenterFixture.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/Device.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/UITestSupport.h"
#include "remote/CBaseProgressViewController.h"
#include "remote/CDownloadTaskViewController.h"
#include "remote/CProgressCell.h"
#include "remote/CTaskTabVarViewController.h"
#include "remote/CUploadTaskViewController.h"
#include "shell/CAlertViewManager.h"
#include "shell/CNavigationController.h"
#include "shell/ShellLayerHooks.h"
#include "transfer/TransferHooks.h"

namespace quilltest {

// Installs the shared progress screen as the owner does: the task centre's
// rows and the transfer strip's screen.
inline void installProgressScreen() {
    TransferHooks::change(
        [](TransferHooks& hooks) { hooks.progressScreen = CTaskTabVarViewController::sharedProgress(); });
    ShellLayerHooks::change([&](ShellLayerHooks& layer) {
        layer.navigation.progressScreen = [] { return CTaskTabVarViewController::sharedProgress(); };
    });
}

class ProgressScreenTest : public TaskCenterFixture {
protected:
    static constexpr uint64_t kFtpDownload = CTaskObject::kModeFTP | CTaskObject::kModeDownload;
    static constexpr uint64_t kFtpUpload = CTaskObject::kModeFTP | CTaskObject::kModeUpload;

    void SetUp() override {
        TaskCenterFixture::SetUp();
        prepareViewLayer(warnings);
        platform::Device::currentDevice().setScreenSize(320, 600);
        installProgressScreen();
    }
    void TearDown() override {
        window.reset();
        clearViewLayer();
        TaskCenterFixture::TearDown();
    }

    static std::shared_ptr<CTaskTabVarViewController> progress() { return CTaskTabVarViewController::sharedProgress(); }
    static std::shared_ptr<CDownloadTaskViewController> downloads() { return progress()->downloadController(); }
    static std::shared_ptr<CUploadTaskViewController> uploads() { return progress()->uploadController(); }

    // The progress screen presented in its own navigation controller over a
    // plain root screen of a key window, as an opener does.
    void presentProgress() {
        root = std::make_shared<platform::UIViewController>();
        window = std::make_shared<platform::UIWindow>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        auto nav = std::make_shared<CNavigationController>(progress(), 0);
        nav->setModalPresentationStyle(platform::UIModalPresentationStyle::CurrentContext);
        root->presentViewController(nav, true);
        settle();
    }
    void settle() {
        FakeConnector::settle();
        driver.settle();
    }
    // The task's row, made as a shown table would make it.
    static std::shared_ptr<CProgressCell> rowOf(const std::shared_ptr<CTaskObject>& task) {
        if (auto row = std::dynamic_pointer_cast<CProgressCell>(task->taskCell().lock())) return row;
        if (auto row = downloads()->rowForTask(task)) return row;
        return uploads()->rowForTask(task);
    }
    // The row only when one was made.
    static std::shared_ptr<CProgressCell> madeRowOf(const std::shared_ptr<CTaskObject>& task) {
        return std::dynamic_pointer_cast<CProgressCell>(task->taskCell().lock());
    }
    // What a row shows: its visible labels joined.
    static std::string shown(const std::shared_ptr<CProgressCell>& row) {
        return platform::ScreenDescriber::joinedLabelTexts(*row);
    }
    std::string screenText() const { return driver.screenText(); }

    std::vector<std::string> warnings;
    std::shared_ptr<platform::UIViewController> root;
    std::shared_ptr<platform::UIWindow> window;
    platform::UIDriver driver;
};

}  // namespace quilltest
