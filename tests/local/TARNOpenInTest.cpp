// The open-in helper: URLs sorted by scheme against the configured keys and
// names of the maker's other applications, one menu controller reused with
// its delegate, and the menu closed when the helper goes or the application
// asks.
#include <gtest/gtest.h>

#include "local/TARNOpenIn.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/UserDefaults.h"
#include "shell/COpenURLHandler.h"
#include "shell/ShellLayerHooks.h"
#include "shell/ShellTestSupport.h"

using namespace platform;

namespace {

class OpenInSendingLog : public UIDocumentInteractionControllerDelegate {
public:
    void documentInteractionControllerWillBeginSendingToApplication(UIDocumentInteractionController&,
                                                                 const std::string& application) override {
        log.push_back("begin " + application);
    }
    void documentInteractionControllerDidDismissOpenInMenu(UIDocumentInteractionController&) override {
        log.push_back("dismissed");
    }
    std::vector<std::string> log;
};

class TARNOpenInTest : public quilltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        UIDocumentInteractionController::registerApplication({"Writer", {"txt"}});
    }
};

TEST_F(TARNOpenInTest, URLsAreSortedByTheirExactSchemeAgainstTheConfiguredSiblings) {
    CAppConfiguration configuration;
    configuration.dropboxAppKey = "ownkey000000000";
    configuration.siblingDropboxKeys = {"abcdefghij12345", "zyxwvutsrq54321"};
    configuration.siblingApplicationNames = {"Notes", "Reader"};
    launch(configuration);
    struct Case {
        const char* url;
        int type;
    };
    const Case cases[] = {
        {"file:///var/mobile/a.txt", 3},
        {"FILE:///var/mobile/a.txt", 0},
        {"file:/var/mobile/a.txt", 0},
        {"no scheme at all", 0},
        {"db-abcdefghij12345://1/connect", 1},
        {"db-zyxwvutsrq54321://", 1},
        {"db-ownkey000000000://1/connect", 0},
        {"db-unknown12345678://1/connect", 0},
        {"DB-abcdefghij12345://1/connect", 0},
        {"TarnwellAppsRecieverNotes://?name=a&content=b", 2},
        {"TarnwellAppsRecieverReader://", 2},
        {"TarnwellAppsRecieverPaint://", 0},
        {"tarnwellappsrecievernotes://", 0},
        {"TarnwellAppsReciever://", 0},
        {"https://example.net/a://b", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TARNOpenIn::assertOpenInType(c.url), c.type) << c.url;
}

TEST_F(TARNOpenInTest, AURLOfASiblingApplicationIsSetAsideAndAnyOtherSchemeGoesOnAsAFile) {
    CAppConfiguration configuration;
    configuration.siblingApplicationNames = {"Notes"};
    configuration.siblingDropboxKeys = {"abcdefghij12345"};
    launch(configuration);
    COpenURLHandler::Hooks hooks;
    hooks.assertOpenInType = TARNOpenIn::assertOpenInType;
    ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.openURL = hooks; });
    auto& defaults = UserDefaults::standard();
    defaults.setBool(COpenURLHandler::kCopyFileFlagKey, false);
    application().openURLFromOutside("TarnwellAppsRecieverNotes://?name=a&content=b");
    EXPECT_FALSE(defaults.boolForKey(COpenURLHandler::kCopyFileFlagKey));
    // A sibling's Dropbox redirect and an unconfigured sibling scheme go on
    // to the file road, which copies nothing that is not a local file.
    for (const char* url : {"db-abcdefghij12345://1/connect", "TarnwellAppsRecieverPaint://x"}) {
        SCOPED_TRACE(url);
        defaults.setBool(COpenURLHandler::kCopyFileFlagKey, false);
        application().openURLFromOutside(url);
        EXPECT_TRUE(defaults.boolForKey(COpenURLHandler::kCopyFileFlagKey));
    }
}

TEST_F(TARNOpenInTest, TheHelperReusesItsControllerAndDelegateAndClosesTheMenuWhenItGoes) {
    launch();
    auto parent = std::make_shared<UIViewController>();
    auto delegate = std::make_shared<OpenInSendingLog>();
    auto helper = std::make_shared<TARNOpenIn>();
    helper->SetmyParentViewControllerDelegate(parent, delegate);
    helper->setViewRect(Rect(0, 430, 320, 50));

    ASSERT_TRUE(helper->SelectAppToOpenFile("/tmp/one.txt"));
    auto controller = helper->pDocInteractCtrl();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->presentedRect(), Rect(0, 430, 320, 50));
    EXPECT_EQ(controller->presentedInView(), parent->view());
    ASSERT_TRUE(controller->chooseApplication("Writer"));

    // A second file: the same controller, the same delegate, the new file.
    ASSERT_TRUE(helper->SelectAppToOpenFile("/tmp/two.txt"));
    EXPECT_EQ(helper->pDocInteractCtrl(), controller);
    EXPECT_EQ(controller->delegate(), delegate);
    ASSERT_TRUE(controller->chooseApplication("Writer"));
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"begin Writer", "dismissed", "begin Writer", "dismissed"}));
    EXPECT_EQ(UIDocumentInteractionController::handovers().back().path, "/tmp/two.txt");

    // No application for the file: no menu.
    EXPECT_FALSE(helper->SelectAppToOpenFile("/tmp/clip.mov"));
    EXPECT_TRUE(DialogView::shownDialogs().empty());

    // The application closes the current helper's menu, without telling it
    // anything beyond the dismissal.
    ASSERT_TRUE(helper->SelectAppToOpenFile("/tmp/three.txt"));
    TARNOpenIn::setCurrentOpenIn(helper);
    EXPECT_EQ(TARNOpenIn::currentOpenIn(), helper);
    TARNOpenIn::currentOpenIn()->dismissMenuAnimate(false);
    EXPECT_FALSE(controller->isMenuVisible());
    EXPECT_EQ(delegate->log.back(), "dismissed");

    // A helper that goes clears the delegate first, then closes its menu.
    ASSERT_TRUE(helper->SelectAppToOpenFile("/tmp/four.txt"));
    const size_t heard = delegate->log.size();
    helper.reset();
    EXPECT_EQ(TARNOpenIn::currentOpenIn(), nullptr);
    EXPECT_FALSE(controller->isMenuVisible());
    EXPECT_EQ(controller->delegate(), nullptr);
    EXPECT_EQ(delegate->log.size(), heard);
}

}  // namespace
