/*
 * Presents a share sheet from a controller in a window, works it by tapping titles as a user
 * would, and checks what the completion handler reports. The fixture's present() builds the sheet
 * with two items and stores each outcome in its vectors, while a recording activity counts how it
 * was prepared and performed. A tap must be followed by finishAnimations() before the outcomes are
 * read, since the report is expected once the sheet has closed.
 */
#include <gtest/gtest.h>

#include "platform/driver/UIDriver.h"
#include "platform/ui/UIActivityViewController.h"
#include "platform/ui/UITestSupport.h"

using namespace platform;

namespace {

// An activity that finishes at once: performActivity() counts the call and reports its end before
// returning, so no test has to wait for it.
class RecordingActivity : public UIActivity {
public:
    RecordingActivity(std::string type, std::string title, bool completes = true)
        : type_(std::move(type)), title_(std::move(title)), completes_(completes) {}
    std::string activityType() const override { return type_; }
    std::string activityTitle() const override { return title_; }
    // Keeps only the number of items from the latest call, which is compared with the two that
    // present() supplies.
    void prepareWithActivityItems(const std::vector<UIActivityItem>& items) override { prepared = items.size(); }
    void performActivity() override {
        ++performed;
        activityDidFinish(completes_);
    }
    size_t prepared = 0;
    int performed = 0;

private:
    std::string type_, title_;
    // Passed on to activityDidFinish(); with true, the handler is expected to log "save done".
    bool completes_;
};

class ShareSheetTest : public quilltest::UITest {
protected:
    // Replaces presenter and window, which the fixture holds so that they outlive this call. The
    // returned sheet is already on screen, with its handler set before it was presented.
    std::shared_ptr<UIActivityViewController> present(std::vector<std::shared_ptr<UIActivity>> activities) {
        presenter = std::make_shared<UIViewController>();
        window = showInWindow(presenter);
        auto sheet = std::make_shared<UIActivityViewController>(
            std::vector<UIActivityItem>{UIActivityItem::fileURL("/a.txt"), UIActivityItem::plainText("hello")},
            std::move(activities));
        sheet->setCompletionHandler([this](const std::optional<std::string>& type, bool completed) {
            // The type is empty when no activity was picked, so cancelling logs "none not done".
            outcomes.push_back((type ? *type : "none") + (completed ? " done" : " not done"));
            // Sampled inside the handler, because a check made after the test's finishAnimations()
            // could not tell whether the sheet had closed before or after the report.
            stillPresented.push_back(presenter->presentedViewController() != nullptr);
        });
        presenter->presentViewController(sheet, false);
        finishAnimations();
        return sheet;
    }
    std::shared_ptr<UIViewController> presenter;
    std::shared_ptr<UIWindow> window;
    std::vector<std::string> outcomes;
    std::vector<bool> stillPresented;
    UIDriver driver;
};

TEST_F(ShareSheetTest, ShowsItsActivitiesAndReportsThePickedOneAfterClosing) {
    auto save = std::make_shared<RecordingActivity>("save", "Save Here");
    auto hidden = std::make_shared<RecordingActivity>("hidden", "Hidden");
    auto sheet = present({save, hidden});
    // The exclusion is set on a sheet that is already presented, before the screen is read.
    sheet->setExcludedActivityTypes({"hidden"});
    const std::string screen = driver.screenText();
    EXPECT_NE(screen.find("Share 2 items"), std::string::npos) << screen;
    ASSERT_TRUE(driver.tap("Save Here")) << driver.lastError() << screen;
    finishAnimations();
    EXPECT_EQ(save->performed, 1);
    EXPECT_EQ(save->prepared, 2u);
    EXPECT_EQ(outcomes, std::vector<std::string>{"save done"});
    EXPECT_EQ(stillPresented, std::vector<bool>{false});
    EXPECT_FALSE(sheet->pickActivityWithTitle("Hidden"));
}

TEST_F(ShareSheetTest, ExcludedTypesAreNotOfferedAndCancelReportsNothingDone) {
    auto hidden = std::make_shared<RecordingActivity>("hidden", "Hidden");
    // This sheet is never presented: the exclusion applies to the offered list and to picking by
    // title without a window.
    auto sheet = std::make_shared<UIActivityViewController>(std::vector<UIActivityItem>{}, std::vector<std::shared_ptr<UIActivity>>{hidden});
    sheet->setExcludedActivityTypes({"hidden"});
    EXPECT_TRUE(sheet->offeredActivities().empty());
    EXPECT_FALSE(sheet->pickActivityWithTitle("Hidden"));

    // With no activities at all the sheet still offers Cancel.
    auto shown = present({});
    ASSERT_TRUE(driver.tap("Cancel")) << driver.lastError();
    finishAnimations();
    EXPECT_EQ(outcomes, std::vector<std::string>{"none not done"});
    EXPECT_FALSE(presenter->presentedViewController());
}

}  // namespace
