// The end of an upload chosen inside the location picker: OK closes the
// picker flow, and only then the review prompt is asked, and the full-screen
// advertisement over the screen that presented the picker when the review
// asked nothing.
#include <gtest/gtest.h>

#include "local/CLocalFileViewController.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/RunLoop.h"
#include "remote/CFileTableCell.h"
#include "shell/CInterstitialPrompt.h"
#include "shell/CNavigationController.h"
#include "shell/CReviewPrompt.h"
#include "shell/ShellLayerHooks.h"
#include "shell/ShellTestSupport.h"

using namespace platform;

namespace {

using L = CLocalFileViewController;

// One log shared by both fakes, so the order of their calls can be compared as a single list. A
// call made while the framework controller still presents something gets a suffix: a review asked
// too early reads "review (flow still up)" and no longer equals "review". Until framework is set,
// no suffix is added.
struct PromptLog {
    std::vector<std::string> calls;
    std::shared_ptr<CFrameworkViewController> framework;
    void note(const std::string& what) {
        const bool flowUp = framework && framework->presentedViewController();
        calls.push_back(what + (flowUp ? " (flow still up)" : ""));
    }
};
// The answer is what the case under test varies: true must end the sequence, false must lead on to
// the advertisement. The log is held by reference and has to outlive the fake.
struct ReviewFake : CReviewPrompt {
    ReviewFake(PromptLog& log, bool answer) : log(log), answer(answer) {}
    bool askForReview() override {
        log.note("review");
        return answer;
    }
    PromptLog& log;
    bool answer;
};
struct InterstitialFake : CInterstitialPrompt {
    explicit InterstitialFake(PromptLog& log) : log(log) {}
    bool askForFulliAD(const std::shared_ptr<UIViewController>& controller) override {
        // Compares object identity, so the expected text appears only if the advertisement is
        // asked for over the very controller that presented the picker's flow.
        log.note(controller == log.framework ? "interstitial over the presenter" : "interstitial elsewhere");
        return true;
    }
    PromptLog& log;
};

class LocalUploadPromptsTest : public quilltest::ShellTest {};

TEST_F(LocalUploadPromptsTest, OkClosesThePickerThenAsksTheReviewAndTheAdvertisementOnlyWhenItDeclined) {
    struct Case {
        const char* name;
        bool reviewAnswer;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"review requested", true, {"review"}},
        {"review declined", false, {"review", "interstitial over the presenter"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: reset first, then install the fakes, then launch, so the application
        // starts with this round's prompts and log.
        resetApplication();
        PromptLog log;
        CAppDelegate::UpperHooks hooks;
        hooks.makeAskForReview = [&log, &c] { return std::make_shared<ReviewFake>(log, c.reviewAnswer); };
        hooks.makeAskForFulliAD = [&log] { return std::make_shared<InterstitialFake>(log); };
        ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.application = hooks; });
        auto delegate = launch();
        log.framework = delegate->cframework();
        // Written before the browser is shown, so its first scan already lists the file.
        ASSERT_TRUE(FileManager::writeAtomically(Container::documentsPath() + "/up.txt", std::string_view("up")));

        // The picker's flow with the browser in its upload-from mode.
        auto browser = L::initViewController();
        browser->setControllerMode(L::kModeUploadFrom);
        auto flow = CNavigationController::initWithRootViewControllerNavigationStyle(browser, 0);
        log.framework->rootViewPresentViewController(flow);
        finishAnimations();
        // Before the first scan starts isScanning() is false as well, so the count of started
        // scans is needed to tell "finished" from "not begun".
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return browser->scansStarted() > 0 && !browser->isScanning(); }, 10));
        // Finds the row by name, since Documents may list other entries; -1 means not listed and
        // stops the test at the check below.
        const int64_t row = [&] {
            const auto& list = browser->currentList();
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i]->stringFileName() == "up.txt") return static_cast<int64_t>(i);
            }
            return int64_t{-1};
        }();
        ASSERT_GE(row, 0);
        auto cell = std::dynamic_pointer_cast<CFileTableCell>(browser->tableView()->cellForRowAtIndexPath({0, row}));
        ASSERT_TRUE(cell);
        browser->fileSelected(cell->selectButton());
        browser->didItemClickedWithTag(L::kTagUpload);
        finishAnimations();

        UIDriver driver;
        // The press only starts the closing. The log has to be empty at this point, and the calls
        // may come only once finishAnimations() has let the flow go away.
        EXPECT_TRUE(driver.pressAlertButton("OK")) << driver.lastError() << driver.screenText();
        EXPECT_TRUE(log.calls.empty()) << "nothing is asked while the flow closes";
        finishAnimations();
        EXPECT_EQ(log.framework->presentedViewController(), nullptr);
        // Compares the whole list, so an advertisement after an accepted review, a repeated prompt
        // or a wrong order fails too.
        EXPECT_EQ(log.calls, c.calls);
    }
}

}  // namespace
