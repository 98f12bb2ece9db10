// The open-in menu: the applications offered by a file's extension, the
// order of what its delegate hears, a menu closed by code, and the setting
// that registers the device's applications.
#include <gtest/gtest.h>

#include "platform/driver/UIDriver.h"
#include "platform/ui/UIDocumentInteractionController.h"
#include "platform/ui/UITestSupport.h"

using namespace platform;

namespace {

// Keeps all three kinds of delegate call in one log, so that their order relative to each other
// can be compared.
class OpenInMenuLog : public UIDocumentInteractionControllerDelegate {
public:
    void documentInteractionControllerWillBeginSendingToApplication(UIDocumentInteractionController&,
                                                                 const std::string& application) override {
        log.push_back("will begin " + application);
    }
    void documentInteractionControllerDidEndSendingToApplication(UIDocumentInteractionController&,
                                                               const std::string& application) override {
        log.push_back("did end " + application);
    }
    void documentInteractionControllerDidDismissOpenInMenu(UIDocumentInteractionController& controller) override {
        // The suffix appears if the controller still calls its menu visible during this callback.
        // The tests expect the bare word, so the controller has to clear its visible state before
        // it tells the delegate.
        log.push_back(std::string("dismissed") + (controller.isMenuVisible() ? " (still up)" : ""));
    }
    std::vector<std::string> log;
};

class OpenInMenuTest : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // Registration is static, so the table belongs to the class and serves whichever
        // controller a test makes. The extensions mix upper and lower case on purpose of the
        // lookup: "TXT" here has to match "notes.txt". Writer comes first in the expected lists
        // because it is registered first.
        UIDocumentInteractionController::registerApplication({"Writer", {"TXT", "md"}});
        UIDocumentInteractionController::registerApplication({"Viewer", {"pdf", "txt"}});
        view = std::make_shared<UIView>(Rect(0, 0, 320, 480));
    }
    // The caller has to keep the returned pointer: a controller that is destroyed takes its menu
    // off the screen.
    std::shared_ptr<UIDocumentInteractionController> menuFor(const std::string& path) {
        auto controller = UIDocumentInteractionController::interactionControllerWithURL(path);
        controller->setDelegate(delegate);
        return controller;
    }

    std::shared_ptr<OpenInMenuLog> delegate = std::make_shared<OpenInMenuLog>();
    std::shared_ptr<UIView> view;
    UIDriver driver;
};

TEST_F(OpenInMenuTest, OffersTheApplicationsOfTheExtensionAndAnswersNoWhenThereIsNone) {
    struct Case {
        const char* path;
        std::vector<std::string> applications;
    };
    // Case is ignored on both sides, so "NOTES.TXT" finds Writer's "TXT" and Viewer's "txt" alike.
    // A name without an extension, such as "README", is offered to nobody, just like one with an
    // unregistered extension.
    const Case cases[] = {
        {"/tmp/notes.txt", {"Writer", "Viewer"}},
        {"/tmp/NOTES.TXT", {"Writer", "Viewer"}},
        {"/tmp/readme.md", {"Writer"}},
        {"/tmp/clip.mov", {}},
        {"/tmp/README", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(UIDocumentInteractionController::applicationsForFile(c.path), c.applications);
        auto controller = menuFor(c.path);
        // The expected answer is derived from the row's list: with no application to offer,
        // presenting returns false and no menu comes up.
        EXPECT_EQ(controller->presentOpenInMenuFromRectInViewAnimated(Rect(0, 430, 320, 50), view, true),
                  !c.applications.empty());
        EXPECT_EQ(controller->isMenuVisible(), !c.applications.empty());
        // Clears the menu away before the next row. It also runs for rows where none came up, so
        // dismissing has to cope with that.
        controller->dismissMenuAnimated(false);
    }
}

TEST_F(OpenInMenuTest, ChoosingAnApplicationHandsTheFileOverThenCloses) {
    auto controller = menuFor("/tmp/notes.txt");
    ASSERT_TRUE(controller->presentOpenInMenuFromRectInViewAnimated(Rect(0, 430, 320, 50), view, true));
    EXPECT_EQ(controller->presentedRect(), Rect(0, 430, 320, 50));
    EXPECT_EQ(controller->presentedInView(), view);
    // A person sees the file's name and one button per application.
    const std::string screen = driver.screenText();
    EXPECT_NE(screen.find("notes.txt"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Viewer"), std::string::npos) << screen;

    EXPECT_TRUE(driver.pressAlertButton("Viewer")) << driver.lastError();
    // The handover is finished before the menu reports its dismissal.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"will begin Viewer", "did end Viewer", "dismissed"}));
    EXPECT_FALSE(controller->isMenuVisible());
    const auto handed = UIDocumentInteractionController::handovers();
    // The list of handovers is kept by the class, not by the controller, so an exact count of one
    // needs it to be empty when the test starts.
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].application, "Viewer");
    EXPECT_EQ(handed[0].path, "/tmp/notes.txt");

    // The same controller with a new file.
    controller->setURL("/tmp/readme.md");
    ASSERT_TRUE(controller->presentOpenInMenuFromRectInViewAnimated(Rect(), view, true));
    // Viewer is registered for pdf and txt, so it is refused for an md file. The refusal leaves
    // the menu usable, as the choice of Writer on the next line succeeds.
    EXPECT_FALSE(controller->chooseApplication("Viewer"));
    EXPECT_TRUE(controller->chooseApplication("Writer"));
    EXPECT_EQ(UIDocumentInteractionController::handovers().back().path, "/tmp/readme.md");
}

TEST_F(OpenInMenuTest, CancelAndADismissalByCodeHandNothingOver) {
    auto controller = menuFor("/tmp/notes.txt");
    ASSERT_TRUE(controller->presentOpenInMenuFromRectInViewAnimated(Rect(), view, true));
    EXPECT_TRUE(driver.pressAlertButton("Cancel")) << driver.lastError();
    ASSERT_TRUE(controller->presentOpenInMenuFromRectInViewAnimated(Rect(), view, true));
    controller->dismissMenuAnimated(false);
    // The second dismissal finds no menu and must stay silent: two showings give two "dismissed"
    // entries, one from Cancel and one from the first call by code.
    controller->dismissMenuAnimated(false);
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"dismissed", "dismissed"}));
    EXPECT_TRUE(UIDocumentInteractionController::handovers().empty());
    EXPECT_TRUE(DialogView::shownDialogs().empty());

    // A controller that goes while its menu is up takes the menu along and
    // tells nobody.
    ASSERT_TRUE(controller->presentOpenInMenuFromRectInViewAnimated(Rect(), view, true));
    // Drops the pointer the test holds while the menu is up. The dialog has to disappear with the
    // controller, and the log stays at the two entries from before.
    controller.reset();
    EXPECT_TRUE(DialogView::shownDialogs().empty());
    EXPECT_EQ(delegate->log.size(), 2u);
}

TEST_F(OpenInMenuTest, TheSettingRegistersEveryEntryOrNone) {
    // Writer from SetUp also takes txt and md, so it would spoil the exact lists expected at the
    // end.
    UIDocumentInteractionController::unregisterAllApplications();
    struct Case {
        const char* setting;
        bool ok;
    };
    // Accepted settings add up: after the second row, the Notes entry of the first is still there.
    // The refused rows lack the colon, the name or the extensions, have a dot inside an extension,
    // or have a control character in a name. One bad entry refuses the whole setting, even when a
    // good one stands before it.
    const Case cases[] = {
        {"Notes:md", true},
        {"Photo Tool:jpg,PNG;Sheets:csv", true},
        {"Broken", false},
        {":txt", false},
        {"Notes:", false},
        {"Notes:t.xt", false},
        {"Notes:md;Bad\x1b:txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(UIDocumentInteractionController::registerApplicationsFromSetting(c.setting), c.ok) << c.setting;
    EXPECT_EQ(UIDocumentInteractionController::applicationsForFile("/a/shot.png"), std::vector<std::string>{"Photo Tool"});
    EXPECT_EQ(UIDocumentInteractionController::applicationsForFile("/a/n.md"), std::vector<std::string>{"Notes"});
    // Two of the refused settings name txt; that no application is found shows they left nothing
    // behind.
    EXPECT_TRUE(UIDocumentInteractionController::applicationsForFile("/a/x.txt").empty());
}

}  // namespace
