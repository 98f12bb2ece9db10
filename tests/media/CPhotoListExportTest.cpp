// The photo grid's upload and share of its marks: the items exported in
// grid order with the grid as the coordinator's receiver, queued uploads on
// a picker page (then the picker closes and only then the review and
// advertisement prompts are asked), the location picker and the share sheet
// in normal browsing, a picture that fails among others, and the keep-awake
// hold given back every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "ExportTestSupport.h"
#include "ImageFixtures.h"
#include "PhotoLibraryFixture.h"
#include "core/CFileObject.h"
#include "core/CScreenLocker.h"
#include "media/CPhotoListViewController.h"
#include "media/PHPhotoLibrary.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/Bundle.h"
#include "platform/ui/DialogView.h"
#include "platform/ui/UIActivityViewController.h"
#include "remote/CServerPickViewController.h"
#include "shell/CInterstitialPrompt.h"
#include "shell/CLeftToolbarViewController.h"
#include "shell/CReviewPrompt.h"
#include "shell/ShellLayerHooks.h"
#include "shell/ShellTestSupport.h"
#include "transfer/CTaskCenter.h"
#include "transfer/ExportPool.h"

using namespace quilltest;
using namespace platform;
namespace fs = std::filesystem;

namespace {

using Grid = CPhotoListViewController;

// One ordered record shared by both prompt fakes, so a test can compare which prompts were asked,
// in what order and in what state of the screen.
struct PromptLog {
    std::vector<std::string> calls;
    std::shared_ptr<CFrameworkViewController> framework;
    void note(const std::string& what) {
        // The suffix is added while the framework controller still presents something. A prompt
        // asked too early is logged as "review (flow still up)" and no longer equals the expected
        // "review", so comparing the calls also checks the timing. The framework is null until
        // start has launched the application.
        calls.push_back(what + (framework && framework->presentedViewController() ? " (flow still up)" : ""));
    }
};
// The answer decides how the chain goes on: true ends it after the review prompt, false lets the
// interstitial follow.
struct ReviewFake : CReviewPrompt {
    ReviewFake(PromptLog& log, bool answer) : log(log), answer(answer) {}
    bool askForReview() override {
        log.note("review");
        return answer;
    }
    // Refers to the fixture's own log. A test that wants an empty log assigns a new value to that
    // member, which keeps this reference valid.
    PromptLog& log;
    bool answer;
};
struct InterstitialFake : CInterstitialPrompt {
    explicit InterstitialFake(PromptLog& log) : log(log) {}
    bool askForFulliAD(const std::shared_ptr<UIViewController>& presenter) override {
        // Compares the presenter by identity, so an interstitial asked over some other controller
        // is logged under a different text and fails the comparison.
        log.note(presenter == log.framework ? "interstitial over the presenter" : "interstitial elsewhere");
        return true;
    }
    PromptLog& log;
};

// Launches the whole application with fake prompts, opens the grid the way each mode needs it, and
// drives it through on-screen text. The helpers that use ASSERT return void, and a failed ASSERT
// inside one leaves only that helper, not the test that called it.
class PhotoGridExportTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The hold count is taken as a baseline after the base set-up. Tests compare with it
        // instead of with zero, so holds that existed before do not disturb them.
        holdsBefore = CScreenLocker::sharedLocker().lockerCountNum();
    }
    // The application with prompt fakes; the album "Trip" holds the files.
    void start(bool reviewAnswer = false) {
        CAppDelegate::UpperHooks hooks;
        // The factories capture the fixture and hand out fakes that write to its log, so they may
        // run only while the fixture lives.
        hooks.makeAskForReview = [this, reviewAnswer] { return std::make_shared<ReviewFake>(log, reviewAnswer); };
        hooks.makeAskForFulliAD = [this] { return std::make_shared<InterstitialFake>(log); };
        // The hooks have to be in place before launch, which builds the application that uses
        // them.
        ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.application = hooks; });
        // Known only after the launch; from here on the log can tell whether a flow is still
        // presented.
        log.framework = launch()->cframework();
    }
    static std::string put(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string dir = PHPhotoLibrary::libraryPath() + "/Trip";
        fs::create_directories(dir);
        images::writeFile(dir + "/" + name, bytes);
        return dir + "/" + name;
    }
    // A picker page is opened inside the presented picker flow; normal
    // browsing on the home menu's stack.
    std::shared_ptr<Grid> openGrid(uint64_t mode) {
        auto grid = Grid::initViewController();
        grid->setAssetsGroup(loadedAlbum("Trip"));
        // The mode is set before the page is shown, because isPickerMode below chooses between the
        // two ways of opening it.
        grid->setControllerMode(mode);
        if (grid->isPickerMode()) {
            // The flow starts on an empty controller and the grid is pushed on top of it, so the
            // grid is not the root of the picker. Its presentation is finished before the push.
            flow = CNavigationController::initWithRootViewControllerNavigationStyle(std::make_shared<UIViewController>(), 0);
            log.framework->rootViewPresentViewController(flow);
            finishAnimations();
            flow->pushViewController(grid, false);
        } else {
            auto home = std::dynamic_pointer_cast<UINavigationController>(log.framework->rootViewController());
            // ASSERT cannot be used in a function that returns a value, so the failure is recorded
            // here and the null check below keeps the push from crashing.
            EXPECT_TRUE(home);
            if (home) home->pushViewController(grid, false);
        }
        finishAnimations();
        return grid;
    }
    // Taps the tiles in the order given. The tiles must be unmarked beforehand, since a tap on a
    // marked one takes its mark off.
    void mark(Grid& grid, std::initializer_list<size_t> indexes) {
        // A picker page is in select mode from the start; in browsing the Select button has to be
        // tapped first.
        if (!grid.isInSelectMode()) {
            ASSERT_TRUE(driver.tap("Select")) << driver.lastError();
        }
        for (size_t i : indexes) {
            const auto& item = grid.photoAssetDataArr()->at(i);
            ASSERT_TRUE(driver.tap("tile " + std::to_string(i) + ": " + item->getFileName().value_or("")))
                << driver.lastError() << driver.screenText();
        }
        finishAnimations();
    }
    // Exports are delivered through the main loop, so a test has to run the loop while it waits;
    // blocking the thread would keep the delivery from arriving. The limit turns a missing
    // delivery into a failed test instead of a hang.
    static bool waitFor(const std::function<bool()>& condition) {
        return RunLoop::main().runUntil(condition, 20.0);
    }
    bool waitForDialog() {
        return waitFor([] { return !DialogView::shownDialogs().empty(); });
    }
    // Gives the topmost dialog as "title: message", or an empty string when none is shown, so that
    // a missing dialog fails a comparison instead of reading past an empty list.
    static std::string dialogText() {
        const auto shown = DialogView::shownDialogs();
        return shown.empty() ? std::string() : shown.back()->title() + ": " + shown.back()->message();
    }
    // Reduces the copies to their names without folder and extension, in the order of the array,
    // so they can be compared with the stems of the grid's items.
    static std::vector<std::string> names(const std::vector<std::shared_ptr<CFileObject>>& files) {
        std::vector<std::string> out;
        for (const auto& f : files) out.push_back(fs::path(f->stringFilePathWithName().value_or("")).stem().string());
        return out;
    }
    static size_t poolFiles() {
        size_t n = 0;
        std::error_code error;
        // With the error argument, a pool folder that does not exist gives an empty iteration and
        // a count of 0 instead of an exception.
        for (const auto& e : fs::recursive_directory_iterator(ExportPool::poolPath(), error)) n += e.is_regular_file();
        return n;
    }
    // Takes the name from the loaded grid, so that tests do not depend on the order in which the
    // library lists its files.
    static std::string stem(const Grid& grid, size_t i) {
        return fs::path(grid.photoAssetDataArr()->at(i)->getFileName().value_or("")).stem().string();
    }

    int64_t holdsBefore = 0;
    PromptLog log;
    UIDriver driver;
    // Set by openGrid for picker pages; stays null in normal browsing.
    std::shared_ptr<CNavigationController> flow;
};

// On a picker page the marks, in grid order whatever the tapping order,
// become queued uploads; OK closes the picker and the prompts come after.
TEST_F(PhotoGridExportTest, APickerPageQueuesTheMarksThenClosesAndAsksThePromptsAfterwards) {
    // The second prompt depends on the first: a review that was requested suppresses the
    // interstitial, a declined one is followed by it over the framework controller.
    const struct {
        const char* name;
        bool reviewAnswer;
        std::vector<std::string> calls;
    } cases[] = {
        {"review requested", true, {"review"}},
        {"review declined", false, {"review", "interstitial over the presenter"}},
    };
    put("a.png", images::pngBytes(images::filled(8, 6, images::kRed)));
    put("b.png", images::pngBytes(images::filled(8, 6, images::kGreen)));
    put("c.jpg", images::jpegBytes(images::filled(8, 6, images::kBlue)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh application. The log is emptied before start, which then stores
        // the new framework controller in it.
        resetApplication();
        log = PromptLog{};
        start(c.reviewAnswer);
        // Another receiver took the coordinator meanwhile: the grid's own
        // export still reports to the grid.
        auto other = std::make_shared<ExportRecorder>();
        // The coordinator is shared, so its receiver may be someone else when the export begins.
        // The recorder must stay empty further down, which shows that the grid received its own
        // delivery.
        IMAssetExportCommunication::sharedExportCommunication()->setDelegate(other);

        auto grid = openGrid(Grid::kModeUploadFrom);
        ASSERT_EQ(grid->photoAssetDataArr()->size(), 3u);
        // Tapped as 2 then 0, while the copies are expected as 0 then 2: the order comes from the
        // grid, not from the taps.
        mark(*grid, {2, 0});
        ASSERT_TRUE(driver.tap("Upload")) << driver.lastError();
        ASSERT_TRUE(waitForDialog());
        EXPECT_EQ(dialogText(), "Info: The files were added to the uploads.");
        EXPECT_EQ(names(grid->tmpFilesArr()), (std::vector<std::string>{stem(*grid, 0), stem(*grid, 2)}));
        for (const auto& f : grid->tmpFilesArr()) {
            EXPECT_TRUE(f->checkFileFlag(CFileObject::kFlagFile) && f->checkFileFlag(CFileObject::kFlagExportCopy));
            EXPECT_GT(f->fileSize(), 0);
        }
        EXPECT_TRUE(other->batches.empty());
        EXPECT_EQ(CTaskCenter::sharedTaskCenter()->countFileQueue(), 0);  // handed over as tasks
        // The marks are gone and Upload is disabled as soon as the message is up, before OK is
        // pressed. The keep-awake hold is back by then as well.
        for (const auto& item : *grid->photoAssetDataArr()) EXPECT_FALSE(item->isSelected());
        EXPECT_FALSE(grid->toolBar()->toolBarItemWithTag(Grid::kTagUpload)->isEnable());
        EXPECT_EQ(CScreenLocker::sharedLocker().lockerCountNum(), holdsBefore);

        ASSERT_TRUE(driver.pressAlertButton("OK")) << driver.lastError();
        // Checked before the animations are finished: pressing OK starts the closing, and the
        // prompts wait for its end.
        EXPECT_TRUE(log.calls.empty()) << "nothing is asked while the picker closes";
        finishAnimations();
        EXPECT_EQ(log.framework->presentedViewController(), nullptr);
        EXPECT_EQ(log.calls, c.calls);
    }
}

// A picture that cannot be decoded among three: the alert names it, Cancel
// deletes the two copies made, the other button uploads them.
TEST_F(PhotoGridExportTest, AFailedPictureAmongThreeIsNamedAndTheOthersGoOnOrAreDeleted) {
    put("a.png", images::pngBytes(images::filled(8, 6, images::kRed)));
    put("broken.jpg", images::undecodableJpegBytes(images::filled(16, 12, images::kBlue)));
    put("c.png", images::pngBytes(images::filled(8, 6, images::kGreen)));
    // Both buttons begin from the same state, two copies made and one picture failed, and differ
    // in what becomes of the copies.
    const struct {
        const char* button;
        bool uploaded;
    } cases[] = {{"Cancel", false}, {"Upload the Others", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        resetApplication();
        start();
        auto grid = openGrid(Grid::kModeUploadFrom);
        ASSERT_EQ(grid->photoAssetDataArr()->size(), 3u);
        ASSERT_TRUE(driver.tap("Select All")) << driver.lastError();
        ASSERT_TRUE(driver.tap("Upload")) << driver.lastError();
        ASSERT_TRUE(waitForDialog());
        const auto dialog = DialogView::shownDialogs().back();
        EXPECT_EQ(dialog->tag(), Grid::kTagExportFailed);
        EXPECT_NE(dialogText().find("broken"), std::string::npos) << dialogText();
        // The array holds just the pictures that succeeded, and the pool holds one file for each.
        // Both copies stay on disk until a button is chosen.
        EXPECT_EQ(grid->tmpFilesArr().size(), 2u);
        EXPECT_EQ(poolFiles(), 2u);
        // The hold ends with the export itself, so it is already given back while the alert still
        // waits for an answer.
        EXPECT_EQ(CScreenLocker::sharedLocker().lockerCountNum(), holdsBefore);
        ASSERT_TRUE(driver.pressAlertButton(c.button)) << driver.lastError();
        finishAnimations();
        if (c.uploaded) {
            // Going on with the others leads to the same message as an upload without failures, in
            // a second dialog after the alert has closed.
            ASSERT_TRUE(waitForDialog());
            EXPECT_EQ(dialogText(), "Info: The files were added to the uploads.");
            ASSERT_TRUE(driver.pressAlertButton("OK"));
            finishAnimations();
        } else {
            EXPECT_TRUE(grid->tmpFilesArr().empty());
            EXPECT_EQ(poolFiles(), 0u);
            EXPECT_TRUE(DialogView::shownDialogs().empty());
        }
        // The library is never written.
        EXPECT_TRUE(fs::exists(PHPhotoLibrary::libraryPath() + "/Trip/broken.jpg"));
    }
}

// Normal browsing: Upload opens the location picker in its upload-to mode
// with the copies queued; Share opens the sheet with them; nothing marked
// gets the info alerts and exports nothing.
TEST_F(PhotoGridExportTest, BrowsingUploadOpensTheLocationPickerAndShareTheSheet) {
    put("a.png", images::pngBytes(images::filled(8, 6, images::kRed)));
    put("b.png", images::pngBytes(images::filled(8, 6, images::kGreen)));
    start();
    auto grid = openGrid(0);
    ASSERT_TRUE(driver.tap("Select")) << driver.lastError();

    const struct {
        const char* tool;
        const char* message;
    } empty[] = {{"Upload", "Alert_Message_UnselectUpload_Key"}, {"Share", "Alert_Message_Email_info"}};
    for (const auto& c : empty) {
        SCOPED_TRACE(c.tool);
        // The item is clicked through the grid's own handler, because the toolbar disables Upload
        // while nothing is marked and a tap would not reach this path.
        grid->didItemClicked(*grid->toolBar()->toolBarItemWithTag(std::string(c.tool) == "Upload" ? Grid::kTagUpload
                                                                                                   : Grid::kTagShare));
        ASSERT_TRUE(waitForDialog());
        EXPECT_EQ(DialogView::shownDialogs().back()->message(),
                  Bundle::mainBundle().localizedString(c.message, "InfoPlist"));
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        EXPECT_EQ(poolFiles(), 0u);
    }

    mark(*grid, {0, 1});
    ASSERT_TRUE(driver.tap("Upload")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return log.framework->presentedViewController() != nullptr; }));
    finishAnimations();
    auto pickerFlow = std::dynamic_pointer_cast<UINavigationController>(log.framework->presentedViewController());
    ASSERT_TRUE(pickerFlow);
    auto picker = std::dynamic_pointer_cast<CServerPickViewController>(pickerFlow->viewControllers().front());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->controllerMode(), Grid::kModeUploadTo);
    // In browsing the two copies stay in the file queue while the location is being picked. On a
    // picker page the same count is 0, because there they become tasks at once.
    EXPECT_EQ(CTaskCenter::sharedTaskCenter()->countFileQueue(), 2);
    EXPECT_EQ(CScreenLocker::sharedLocker().lockerCountNum(), holdsBefore);
    // The picker has to be gone before the grid below it can be tapped again.
    log.framework->rootViewDissmisPresentedViewController(pickerFlow);
    finishAnimations();

    // This also shows that the upload cleared its marks: had tile 1 still been marked, the tap
    // would have unmarked it and the sheet would not hold that picture.
    mark(*grid, {1});
    ASSERT_TRUE(driver.tap("Share")) << driver.lastError();
    // The sheet is presented by the grid itself, unlike the location picker, which the framework
    // controller presents.
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<UIActivityViewController>(grid->presentedViewController()) != nullptr; }));
    auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(grid->presentedViewController());
    ASSERT_EQ(sheet->activityItems().size(), 1u);
    EXPECT_EQ(fs::path(sheet->activityItems()[0].text).stem(), stem(*grid, 1));
    // The sheet gets a path and not the data, so the copy has to be on disk while the sheet is up.
    EXPECT_TRUE(fs::exists(sheet->activityItems()[0].text));
    EXPECT_TRUE(grid->isInSelectMode());
    EXPECT_EQ(CScreenLocker::sharedLocker().lockerCountNum(), holdsBefore);
}

// On the pad the grid sits in the detail pane. While its export runs the
// full loading page covers the application and the grid's bar buttons and
// the left column's home button are off; the delivery, a good one or a
// failed one, turns them on again.
TEST_F(PhotoGridExportTest, OnThePadTheLoadingPageTurnsTheBarAndHomeButtonsOffUntilTheDelivery) {
    // The device kind is set before the application is launched, so that the launch lays out the
    // pad's panes.
    usePad();
    put("a.png", images::pngBytes(images::filled(8, 6, images::kRed)));
    put("b.png", images::pngBytes(images::filled(8, 6, images::kGreen)));
    put("broken.jpg", images::undecodableJpegBytes(images::filled(8, 6, images::kBlue)));
    // Each case brings its own sign of delivery: the share sheet for two good pictures, an error
    // dialog for a single picture that fails.
    const struct {
        const char* tool;
        std::vector<std::string> marked;
        std::function<bool(Grid&)> delivered;
    } cases[] = {
        {"Share", {"a", "b"},
         [](Grid& grid) { return std::dynamic_pointer_cast<UIActivityViewController>(grid.presentedViewController()) != nullptr; }},
        {"Upload", {"broken"}, [](Grid&) { return dialogText().starts_with("Error: "); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        resetApplication();
        start();
        auto grid = Grid::initViewController();
        grid->setAssetsGroup(loadedAlbum("Trip"));
        log.framework->detailViewShowViewController(CNavigationController::initWithRootViewControllerNavigationStyle(grid, 0));
        finishAnimations();
        ASSERT_EQ(grid->photoAssetDataArr()->size(), 3u);
        // The indexes are looked up by name, since the order of the three pictures in the grid is
        // not assumed.
        std::vector<size_t> marks;
        for (size_t i = 0; i < 3; ++i)
            if (std::find(c.marked.begin(), c.marked.end(), stem(*grid, i)) != c.marked.end()) marks.push_back(i);
        for (size_t i : marks) mark(*grid, {i});
        auto left = std::dynamic_pointer_cast<CLeftToolbarViewController>(log.framework->toolbarViewController());
        ASSERT_TRUE(left);
        // The buttons are collected once, before the export, so the same objects are looked at
        // before, during and after it.
        const auto item = grid->navigationItem();
        auto barButtons = item->leftBarButtonItems();
        for (const auto& button : item->rightBarButtonItems()) barButtons.push_back(button);
        ASSERT_FALSE(barButtons.empty());
        // Joins page, home button and bar buttons into one text, so one comparison covers them
        // together. "bar partly on" keeps a mixed state from passing as on or off.
        auto loading = [&] {
            const auto page = log.framework->fullLoadingView();
            std::string state = page && page->isShowing() ? "page" : "no page";
            state += left->homeBtnEnable() ? ", home on" : ", home off";
            const auto on = std::count_if(barButtons.begin(), barButtons.end(), [](const auto& b) { return b->isEnabled(); });
            return state + (on == 0 ? ", bar off" : on == std::ssize(barButtons) ? ", bar on" : ", bar partly on");
        };
        EXPECT_EQ(loading(), "no page, home on, bar on");

        // The delivery waits for the main loop: this is the screen meanwhile.
        ASSERT_TRUE(driver.tap(c.tool)) << driver.lastError();
        // Read straight after the tap, without running the loop in between, so the page and the
        // disabled buttons must be set within the tap itself.
        EXPECT_EQ(loading(), "page, home off, bar off");
        ASSERT_TRUE(waitFor([&] { return c.delivered(*grid); })) << dialogText();
        finishAnimations();
        EXPECT_EQ(loading(), "no page, home on, bar on");
        EXPECT_EQ(CScreenLocker::sharedLocker().lockerCountNum(), holdsBefore);
    }
}

}  // namespace
