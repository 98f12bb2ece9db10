/*
 * Drives the screen that lists the photo albums through its whole life: loading, showing rows,
 * opening an album, pulling to refresh, and leaving after a failed load. Pictures written under
 * the library's folder are the input, and the helper installed in SetUp either reads them for real
 * or reports a chosen outcome to the screen. A tap on a row then passes through the albumContents
 * hook, which records what it was given and returns a plain controller in place of the grid. Loads
 * end on the main run loop, so a test must settle the screen before it reads the rows.
 */
#include <gtest/gtest.h>

#include "PhotoLibraryFixture.h"
#include "media/CLocalPhotoViewController.h"
#include "media/CPotoAlbumGroupCell.h"
#include "media/MediaHooks.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/Device.h"
#include "platform/ui/DialogView.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIViewAnimation.h"
#include "shell/CFrameworkViewController.h"
#include "shell/ShellTestSupport.h"

using namespace quilltest;
using platform::RunLoop;

namespace {

// The helper with its loads counted, or failing with an error code.
class FakePhotoHelper : public PhotoAlbumHelper {
public:
    // Counted on entry, before an outcome is chosen, so a load that fails or reports at once
    // counts as well.
    int loads = 0;
    // The error code to report; left empty, the real library is read. The report comes before the
    // call returns, as with reportAtOnce.
    std::optional<int64_t> failWith;
    bool reportAtOnce = false;  // with no album, before the call returns
    // The branches go in order: reportAtOnce wins over failWith, and the real load runs only when
    // neither is set. The faked outcomes lock the delegate first, so a screen already gone gets no
    // report.
    void asynchronizeLoadFullPhotoAlbumWithDelegate(const std::weak_ptr<PhotoAlbumHelperLoadData>& delegate) override {
        ++loads;
        if (reportAtOnce) {
            if (auto d = delegate.lock()) d->photoAlbumHelperCompletedWithFailResultAndError(false, std::nullopt);
            return;
        }
        if (!failWith) return PhotoAlbumHelper::asynchronizeLoadFullPhotoAlbumWithDelegate(delegate);
        if (auto d = delegate.lock()) d->photoAlbumHelperCompletedWithFailResultAndError(true, PhotoLibraryError{*failWith, ""});
    }
};

class CLocalPhotoViewControllerTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        helper = std::make_shared<FakePhotoHelper>();
        // Installed before a test makes its screen, so that the first load already goes to the
        // fake and is counted.
        owner().install<PhotoAlbumHelper>(helper);
        MediaHooks::change([&](MediaHooks& hooks) {
            // Each opening leaves one line of title, mode and asset count. An album Trip with one
            // picture, opened with mode 0x7a800000, gives "Trip 2055208960 1".
            hooks.albumContents = [this](const std::shared_ptr<PhotoAlbumGroup>& group, const std::string& title,
                                         uint64_t mode) {
                opened.push_back(title + " " + std::to_string(mode) + " " + std::to_string(group->assetCount()));
                return std::make_shared<platform::UIViewController>();
            };
        });
    }
    void TearDown() override {
        // The window and the stack are fixture members and would otherwise live until the fixture
        // is destroyed, after the base's TearDown. Dropping them here releases the fixture's hold
        // on the screens while the shell is still up.
        window.reset();
        nav.reset();
        ShellTest::TearDown();
    }
    std::string library() const { return PHPhotoLibrary::libraryPath(); }
    // Writes an 8 by 8 red picture at a path relative to the library. The folder decides the
    // album: "a.png" counts under Saved Photos, while "Trip/c.png" makes the folder and with it an
    // album named Trip.
    void picture(const std::string& relative) {
        const std::string path = library() + "/" + relative;
        platform::FileManager::createDirectory(std::filesystem::path(path).parent_path().string());
        images::writeFile(path, images::pngBytes(images::filled(8, 8, images::kRed)));
    }
    // The list on its own stack in a window (the phone), after its first load.
    std::shared_ptr<CLocalPhotoViewController> openOnPhone(uint64_t mode = 0, bool settle = true) {
        auto list = CLocalPhotoViewController::initViewController();
        // Set before the list is pushed, so the mode is in place before any row can be chosen.
        list->setControllerMode(mode);
        // A plain controller is the stack's root and the list is pushed above it, so there is a
        // screen to go back to when a failed load makes the list leave.
        nav = std::make_shared<CNavigationController>(std::make_shared<platform::UIViewController>(), 0);
        window = showInWindow(nav);
        nav->pushViewController(list, false);
        // With settle false the caller gets the list while the load's report may still be waiting.
        if (settle) loaded(*list);
        return list;
    }
    // The screen's load to its end (or its failure's alert): the library is
    // read on workers.
    void loaded(const CLocalPhotoViewController& list) {
        finishAnimations();
        // Either condition ends the wait, because a failed load is recognised by its alert.
        // Running out of time fails the test but does not stop it.
        EXPECT_TRUE(RunLoop::main().runUntil(
            [&] { return !list.isLoadingData() || !platform::DialogView::shownDialogs().empty(); }, 60.0));
        // Finishes what the report itself set moving, such as an alert or the end of the refresh.
        finishAnimations();
    }
    std::string screen() const { return platform::UIDriver(window).screenText(); }
    static std::vector<std::string> dialogMessages() {
        std::vector<std::string> out;
        for (const auto& dialog : platform::DialogView::shownDialogs()) out.push_back(dialog->message());
        return out;
    }

    // Shared with the installed service, so a test can set the outcome or read the count while the
    // screen uses it.
    std::shared_ptr<FakePhotoHelper> helper;
    std::vector<std::string> opened;
    std::shared_ptr<CNavigationController> nav;
    std::shared_ptr<platform::UIWindow> window;
};

// Two pictures at the root and one in Trip must give the counts 2 and 1, with Saved Photos as row
// 0.
TEST_F(CLocalPhotoViewControllerTest, ListsAlbumsWithTheirCountsInSixtyPointRowsAndOpensTheChosenOneWithTheMode) {
    picture("a.png");
    picture("b.png");
    picture("Trip/c.png");
    auto list = openOnPhone(0x7a800000);
    EXPECT_EQ(helper->loads, 1);
    EXPECT_FALSE(list->isLoadingData());
    const std::string text = screen();
    EXPECT_NE(text.find("title: Photo Albums"), std::string::npos) << text;
    EXPECT_NE(text.find("row 0: Saved Photos | 2"), std::string::npos) << text;
    EXPECT_NE(text.find("row 1: Trip | 1"), std::string::npos) << text;
    auto table = list->tableView();
    EXPECT_EQ(list->tableViewHeightForRowAtIndexPath(*table, platform::NSIndexPath(1, 0)), 60.0);
    // The rows are the helper's own list.
    EXPECT_EQ(list->groupArr(), helper->allGroups());
    platform::UIDriver driver(window);
    ASSERT_TRUE(driver.tap("Trip | 1")) << driver.lastError();
    finishAnimations();
    // Title, mode and asset count in one line: the mode given to the list reaches the hook
    // unchanged.
    EXPECT_EQ(opened, (std::vector<std::string>{"Trip " + std::to_string(0x7a800000) + " 1"}));
    EXPECT_EQ(list->indexCellSelected(), 1);
    // The controller the hook returned is both kept by the list and pushed on the list's own
    // stack.
    EXPECT_EQ(nav->topViewController(), list->albumContentsViewController());
    EXPECT_EQ(list->albumContentsViewController()->title(), "Trip");
}

TEST_F(CLocalPhotoViewControllerTest, OnThePadTheChosenAlbumOpensInTheDetailPaneInItsOwnStack) {
    // Comes before launch, so that the shell is built for the pad and has a detail pane.
    usePad();
    picture("a.png");
    auto app = launch();
    auto list = CLocalPhotoViewController::initViewController();
    nav = std::make_shared<CNavigationController>(list, 0);
    window = showInWindow(nav);
    loaded(*list);
    ASSERT_TRUE(platform::UIDriver(window).tap("Saved Photos | 1"));
    finishAnimations();
    auto detail = std::dynamic_pointer_cast<CNavigationController>(app->cframework()->detailViewController());
    ASSERT_TRUE(detail);
    // The album is the first screen of the detail pane's stack, not pushed on top of something
    // else there.
    EXPECT_EQ(detail->viewControllers().front(), list->albumContentsViewController());
    // The list's own stack still holds just the list; on the phone the album would have been
    // pushed here.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(CLocalPhotoViewControllerTest, AnEmptyLibraryShowsOneNoticeRowThatCannotBeChosen) {
    // Not settled, so that the state during the load can be checked first.
    auto list = openOnPhone(0, false);
    // While the load's report waits, an empty list has no rows at all.
    EXPECT_TRUE(list->isLoadingData());
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->tableView(), 0), 0);
    // A pull during the load starts none.
    list->refresh();
    EXPECT_EQ(helper->loads, 1);
    loaded(*list);
    // The single row is the notice and stands for no album, which is why a tap on it must be
    // refused and open nothing.
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->tableView(), 0), 1);
    const std::string text = screen();
    EXPECT_NE(text.find("row 0: No photos or videos"), std::string::npos) << text;
    EXPECT_FALSE(platform::UIDriver(window).tapRow(0));
    EXPECT_TRUE(opened.empty());
    // A pull after it reads the library again and finds the new picture.
    picture("new.png");
    ASSERT_TRUE(platform::UIDriver(window).pull());
    loaded(*list);
    // The first load and this pull make 2; the refresh asked for during the load added none.
    EXPECT_EQ(helper->loads, 2);
    EXPECT_NE(screen().find("row 0: Saved Photos | 1"), std::string::npos) << screen();
}

// The refresh control's reveal runs for a quarter second; a list whose
// albums are read shows at once, without waiting for it to end.
TEST_F(CLocalPhotoViewControllerTest, AReadListIsShownWithoutWaitingForTheRefreshReveal) {
    helper->reportAtOnce = true;
    auto list = openOnPhone(0, false);
    // Used instead of loaded(), which finishes the animations itself and would hide a list that
    // waits for the reveal.
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(list->isLoadingData());
    EXPECT_EQ(platform::UIViewAnimation::inFlight(), 0);
    EXPECT_NE(screen().find("row 0: No photos or videos"), std::string::npos) << screen();
}

TEST_F(CLocalPhotoViewControllerTest, AFailedLoadShowsTheAccessAlertOnceByCodeAndVersionThenLeaves) {
    // The text depends on the code and the system version together: -3311 names the location
    // settings on 5.1 but not on 13.0, and -1 gives the busy message instead of an access one.
    struct Case {
        int64_t code;
        const char* version;
        const char* message;
    } cases[] = {
        {-3311, "5.1", "Quillmere may not use your photos. You can allow it in the device's location and privacy settings."},
        {-3312, "6.0", "Quillmere may not use your photos. You can allow it in the device's privacy settings."},
        {-3311, "13.0", "Quillmere may not use your photos. You can allow it in the device's privacy settings."},
        {-1, "13.0", "The photo library is busy. Please try again later."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The version and the code are set before the list opens, since its first load fails at
        // once and the message is chosen then.
        platform::Device::currentDevice().setSystemVersion(c.version);
        helper->failWith = c.code;
        auto list = openOnPhone();
        EXPECT_EQ(dialogMessages(), std::vector<std::string>{c.message});
        // A second failed report shows nothing more.
        list->photoAlbumHelperCompletedWithFailResultAndError(true, PhotoLibraryError{c.code, ""});
        finishAnimations();
        EXPECT_EQ(dialogMessages().size(), 1u);
        // The second report was neither shown nor counted.
        EXPECT_EQ(list->pickAlbumErrorCount(), 1);
        auto alert = std::dynamic_pointer_cast<platform::UIAlertView>(platform::DialogView::shownDialogs().front());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), CLocalPhotoViewController::kAccessErrorAlertTag);
        ASSERT_TRUE(platform::UIDriver(window).pressAlertButton("OK"));
        // The screen leaves half a second later.
        RunLoop::main().advanceBy(0.4);
        // The two advances bracket the half second: at 0.4 s the list is still on top, and at 0.6
        // s it has been popped.
        EXPECT_EQ(nav->topViewController(), list);
        RunLoop::main().advanceBy(0.2);
        finishAnimations();
        EXPECT_NE(nav->topViewController(), list);
    }
}

TEST_F(CLocalPhotoViewControllerTest, WithoutAnInstalledGridAChosenAlbumOpensNothing) {
    // Takes away the hook that SetUp installed, leaving the list nothing to build an album's
    // screen with.
    MediaHooks::change([&](MediaHooks& hooks) { hooks.albumContents = nullptr; });
    picture("a.png");
    auto list = openOnPhone();
    ASSERT_TRUE(platform::UIDriver(window).tap("Saved Photos | 1"));
    finishAnimations();
    EXPECT_EQ(nav->topViewController(), list);
    EXPECT_FALSE(list->albumContentsViewController());
}

// A plain test without the fixture: the cell needs neither a library nor a shell.
TEST(CPotoAlbumGroupCellTest, TheInterfaceFileGivesARowWithItsOverlaysHidden) {
    auto cell = CPotoAlbumGroupCell::loadFromInterfaceFile();
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->groupIconImgView() && cell->groupTitleLabel() && cell->groupCountLabel() && cell->groupView());
    EXPECT_TRUE(cell->groupIconTranslueImgView()->isHidden());
    EXPECT_TRUE(cell->groupIconPlayImgView()->isHidden());
    EXPECT_TRUE(cell->noGroupTextLabel()->isHidden());
    // The same height the list gives its rows, so the file's layout fits without being stretched.
    EXPECT_EQ(cell->frame().size.height, 60.0);
    // Each load makes its own row.
    EXPECT_NE(CPotoAlbumGroupCell::loadFromInterfaceFile(), cell);
}

}  // namespace
