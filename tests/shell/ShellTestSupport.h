#pragma once
// Fixture of the shell tests: the view-layer fixture (fresh container, driven
// clock, empty dialog layer) with a fresh alert register.
#include "platform/ui/UITestSupport.h"
#include "shell/CAlertViewManager.h"

namespace quilltest {

class ShellTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        CAlertViewManager::resetSharedInstanceForTests();
    }
    void TearDown() override {
        CAlertViewManager::resetSharedInstanceForTests();
        UITest::TearDown();
    }

    static std::shared_ptr<CAlertViewManager> alerts() { return CAlertViewManager::sharedInstance(); }
    // Titles of the dialogs on screen, bottom first.
    static std::vector<std::string> shownTitles() {
        std::vector<std::string> titles;
        for (const auto& dialog : platform::DialogView::shownDialogs()) titles.push_back(dialog->title());
        return titles;
    }
};

}  // namespace quilltest
