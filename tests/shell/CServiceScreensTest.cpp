// A cloud service is its module alone: the screen half of a module the
// application installs gives the home menu its row, the sign-in flow its
// opener, the launch its step, the incoming-URL handler its redirect and the
// settings screen its sign-out row, with no screen naming the service.
#include <gtest/gtest.h>

#include "CloudSignInTestSupport.h"
#include "platform/ui/DialogView.h"
#include "shell/CServiceScreens.h"
#include "shell/CSettingViewController.h"
#include "shell/CShowHiddenFileCell.h"
#include "transfer/CSMBTask.h"
#include "transfer/CServiceModule.h"

using namespace quilltest;

namespace {

// What the probe service was asked.
struct ProbeCalls {
    int opens = 0;
    int launches = 0;
    std::optional<std::string> launchDropboxKey;
    std::vector<std::string> urls;
    bool signedIn = false;
    int signOuts = 0;
};

// Installs a made-up service and checks that the general screens pick it up. Its callbacks count
// their calls in probe, and a test compares these counts with what the menu, the browser or the
// settings show.
class CServiceScreensTest : public CloudSignInTest {
protected:
    // The three numbers travel separately: the type goes to the sign-in flow and the browser, the
    // place is looked up in the menu's feature list, and the tag marks the confirmation of the
    // sign-out.
    static constexpr uint64_t kProbeType = 199;
    static constexpr uint64_t kProbePlace = 20;
    static constexpr int64_t kProbeTag = 2099;

    void SetUp() override {
        CloudSignInTest::SetUp();
        // The probe takes the place of a service without screens, which
        // TearDown puts back: the module table lives as long as the process.
        auto module = CSMBTask::serviceModule();
        auto screens = std::make_shared<CServiceScreens>();
        screens->recordType = kProbeType;
        screens->placeNumber = kProbePlace;
        screens->titleKey = "Probe_Title";
        screens->iconName = "probe";
        screens->signOutAlertTag = kProbeTag;
        screens->signOutMessageKey = "Probe_Logout";
        // The callbacks copy this pointer to a member of the fixture, so they may be called only
        // while the fixture lives. The module has to be out of the table before then.
        auto* calls = &probe;
        screens->isSignedIn = [calls] { return calls->signedIn; };
        screens->hasTransferTask = [] { return false; };
        screens->signOut = [calls](std::function<void()> done) {
            ++calls->signOuts;
            // Cleared before done is called, so that whatever done refreshes already sees the
            // service as signed out.
            calls->signedIn = false;
            done();
        };
        screens->open = [calls](CCloudSignInFlow& flow) {
            // Counted before the network check, so an offline tap raises this number although no
            // browser follows.
            ++calls->opens;
            if (flow.passesNetworkCheck(kProbeType)) flow.openBrowser(kProbeType, false);
        };
        screens->launch = [calls](const CAppConfiguration& configuration) {
            ++calls->launches;
            calls->launchDropboxKey = configuration.dropboxAppKey;
        };
        screens->openURL = [calls](const std::string& url) {
            // False tells the handler that the address belongs to someone else. Only addresses
            // with the probe's own prefix are recorded.
            if (!url.starts_with("probe-redirect:")) return false;
            calls->urls.push_back(url);
            return true;
        };
        module.screens = std::move(screens);
        // Has to happen before a test launches, because the launch step and the menu row are taken
        // from the installed modules.
        CServiceModule::install(std::move(module));
    }
    void TearDown() override {
        // The settings screen is presented from a root of this test's own, so it is dismissed here
        // before the base class takes down the rest.
        if (settingsRoot && settingsRoot->presentedViewController()) settingsRoot->dismissViewControllerAnimated(false);
        CloudSignInTest::TearDown();
    }

    // The probe's row in the home menu; -1 when it has none.
    int64_t probeRow() {
        const auto& features = menu()->featureArray();
        for (size_t i = 0; i < features.size(); ++i) {
            // Compares places, not types: the feature list holds 20 for the probe, while 199 never
            // appears in it.
            if (features[i] == kProbePlace) return static_cast<int64_t>(i);
        }
        return -1;
    }

    ProbeCalls probe;
    std::shared_ptr<platform::UIViewController> settingsRoot;
    std::shared_ptr<platform::UIWindow> settingsWindow;
};

TEST_F(CServiceScreensTest, AnInstalledServiceIsAMenuRowThatOpensItsBrowserAndALaunchStep) {
    CAppConfiguration configuration;
    configuration.dropboxAppKey = "abcdefghij12345";
    launch(configuration);
    EXPECT_EQ(probe.launches, 1);
    // The launch step receives the configuration given to launch, which this key shows by coming
    // back unchanged.
    EXPECT_EQ(probe.launchDropboxKey, configuration.dropboxAppKey);
    setOnline(true);

    const int64_t row = probeRow();
    ASSERT_GE(row, 0);
    auto cell = std::dynamic_pointer_cast<CRootViewCell>(
        menu()->contentTableView()->cellForRowAtIndexPath(platform::NSIndexPath::indexPathForRowInSection(row, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->featureLabel()->text(), platform::Bundle::mainBundle().localizedString("Probe_Title"));

    tapRow(row);
    EXPECT_EQ(probe.opens, 1);
    ASSERT_TRUE(presentedBrowser());
    EXPECT_EQ(presentedBrowser()->type, kProbeType);
    // The menu keeps the browser under the service's type, and it is the same object that is on
    // screen.
    EXPECT_EQ(menu()->cloudViewController(kProbeType), presentedBrowser());
    closePresented();

    // Offline, the flow's check stops it before a browser.
    setOnline(false);
    tapRow(row);
    EXPECT_EQ(probe.opens, 2);
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Error"});
    // Still the one browser from the online tap. The second opening was counted, but it ended at
    // the error.
    EXPECT_EQ(browsers.size(), 1u);
}

TEST_F(CServiceScreensTest, ItsSignInRedirectIsTakenByIt) {
    start();
    EXPECT_TRUE(COpenURLHandler::applicationOpenURLOptions("probe-redirect:?code=1", {}));
    EXPECT_EQ(probe.urls, std::vector<std::string>{"probe-redirect:?code=1"});
}

TEST_F(CServiceScreensTest, SignedInItHasASignOutRowInTheSettings) {
    start();
    probe.signedIn = true;
    // An empty list sets no service by hand, so the row found below has to come from the installed
    // module.
    CSettingViewController::setCloudServices({});
    settingsRoot = std::make_shared<platform::UIViewController>();
    settingsWindow = showInWindow(settingsRoot);
    auto screen = CSettingViewController::initViewController();
    settingsRoot->presentViewController(std::make_shared<CNavigationController>(screen), false);
    finishAnimations();
    const std::string title = platform::Bundle::mainBundle().localizedString("Probe_Title", "InfoPlist");
    ASSERT_FALSE(screen->dataArr().empty());
    // The signed-in services share the last section, and here the probe is the only one in it.
    ASSERT_EQ(screen->dataArr().back(), std::vector<std::string>{title});

    const auto section = static_cast<int64_t>(screen->dataArr().size() - 1);
    auto cell = std::dynamic_pointer_cast<CShowHiddenFileCell>(
        screen->settingsTableView()->cellForRowAtIndexPath(platform::NSIndexPath::indexPathForRowInSection(0, section)));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->operateBtn()->tap());
    auto confirm = std::dynamic_pointer_cast<platform::UIAlertView>(platform::DialogView::topDialog());
    ASSERT_TRUE(confirm);
    // The tag of the module comes back on the dialog, which is how the answer finds its way to the
    // right service.
    EXPECT_EQ(confirm->tag(), kProbeTag);
    // Button 1 confirms the sign-out.
    ASSERT_TRUE(confirm->pressButtonAtIndex(1));
    finishAnimations();
    EXPECT_EQ(probe.signOuts, 1);
    // With its one service gone the section disappears, so the last section is now a different
    // one.
    EXPECT_TRUE(screen->dataArr().back() != std::vector<std::string>{title});
}

}  // namespace
