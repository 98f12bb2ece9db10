// The local file viewer over fake children: its toolbar by type and mode,
// paging at the ends, full-screen mode, an unknown file shown as text within
// the bound, open in (space, a failed copy, the helper reused), share, print
// orientation, the pad's close, and the way cleared for an incoming file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ImageFixtures.h"
#include "ReaderHubTestSupport.h"
#include "core/CStorageSpaceManager.h"
#include "local/CLocalFileDetailViewController.h"
#include "local/CLocalFileViewController.h"
#include "local/TARNOpenIn.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/ui/UIPrintInteractionController.h"
#include "platform/ui/WebPageLoader.h"
#include "remote/CTaskTabVarViewController.h"
#include "shell/CNavigationController.h"
#include "shell/COpenURLHandler.h"
#include "shell/CToolBarControl.h"
#include "shell/ShellLayerHooks.h"
#include "shell/ShellTestSupport.h"

using namespace platform;

namespace {

using V = CLocalFileDetailViewController;
using R = CGReaderViewController;

// A child that pages over its list.
class ViewerFakeChild : public CReaderChild {
public:
    // The index must lie inside the list, because currentFile() reads the entry without a check.
    ViewerFakeChild(std::vector<std::string> paths, int64_t index) : paths(std::move(paths)), index(index) {}
    std::shared_ptr<UIViewController> viewController() override { return controller; }
    bool next() override { return move(+1); }
    bool previous() override { return move(-1); }
    // There is no bounds check here: an empty list would be read out of range. move() keeps a
    // valid index valid.
    std::optional<std::string> currentFile() const override { return paths[static_cast<size_t>(index)]; }
    // Records each layout number it is given, so a test reads the latest with back().
    void setConfigure(int64_t layout) override { layouts.push_back(layout); }
    void stop() override { ++stops; }
    // play() and pause() only flip the flag that isPlaying() returns; nothing runs in time. A test
    // can also set the flag itself to stand for a running player.
    void play() override { playing = true; }
    void pause() override { playing = false; }
    bool isPlaying() const override { return playing; }

    std::shared_ptr<UIViewController> controller = std::make_shared<UIViewController>();
    std::vector<std::string> paths;
    int64_t index;
    std::vector<int64_t> layouts;
    int stops = 0;
    bool playing = false;

private:
    // A refused step leaves the index alone: with one file, 0 + 1 = 1 is not below the size and
    // the answer is NO.
    bool move(int64_t step) {
        const int64_t to = index + step;
        if (to < 0 || to >= static_cast<int64_t>(paths.size())) return false;
        index = to;
        return true;
    }
};

// Stands in for the browser behind the viewer and notes which files the viewer reports as current,
// in order and by name only.
class ShownFiles : public CLocalFileDetailDataSource {
public:
    void refreshCurrentFile(const std::string& fullPath) override {
        shown.push_back(std::filesystem::path(fullPath).filename().string());
    }
    std::vector<std::string> shown;
};

// Starts the application shell for each test and puts the viewer in the place where the device
// would show it. The makers give it fake children, so no real player or page is needed.
class LocalViewerTest : public quilltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Read after the base set-up, and the folder is created here because the tests write into
        // it directly.
        docs = Container::documentsPath();
        std::filesystem::create_directories(docs);
        quilltest::installReaderChildMakers([this](const std::string& kind, std::vector<std::string> paths, int64_t index) {
            made.push_back(kind);
            child = std::make_shared<ViewerFakeChild>(std::move(paths), index);
            return child;
        });
    }
    void TearDown() override {
        // Lets go of the child before the base class takes its own set-up down.
        child.reset();
        ShellTest::TearDown();
    }

    std::string write(const std::string& name, const std::string& bytes = "x") {
        const std::string path = docs + "/" + name;
        // The stream is a temporary that closes at the end of the statement, so the bytes are
        // written out before the path is returned. Writing the same name again replaces the old
        // content.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::shared_ptr<CNavigationController> home() {
        // Gives null when the root is not a navigation controller. The tests use the result
        // unchecked, so they call launch() first.
        return std::dynamic_pointer_cast<CNavigationController>(
            CAppDelegate::sharedAppDelegate()->cframework()->rootViewController());
    }
    // The viewer on the files, pushed on the home stack (phone) or shown in
    // the detail pane (pad).
    std::shared_ptr<V> open(const std::vector<std::string>& names, int64_t index, int32_t type,
                            uint64_t mode = CLocalFileViewController::kModeLocalFiles) {
        std::vector<std::string> paths;
        for (const auto& n : names) paths.push_back(docs + "/" + n);
        auto viewer = V::initReaderWithFilesCurrentIndexFileType(paths, index, type);
        // The mode and the data source are set before the viewer is shown, so what it builds on
        // appearing can already depend on them.
        viewer->setControllerMode(mode);
        viewer->setDataSource(files);
        // The device is asked at each call, so a test for the pad has to call usePad() before it
        // opens a viewer.
        if (Device::currentDevice().userInterfaceIdiom() == DeviceIdiom::Pad) {
            CAppDelegate::sharedAppDelegate()->cframework()->detailViewShowViewController(
                CNavigationController::initWithRootViewControllerNavigationStyle(viewer, 0));
        } else {
            home()->pushViewController(viewer, false);
        }
        // Lets the transition finish, so callers see the viewer in its final place.
        finishAnimations();
        return viewer;
    }
    static std::vector<uint64_t> toolbarTags(const V& viewer) {
        std::vector<uint64_t> tags;
        // A viewer without a toolbar gives an empty list, which is also what the table expects for
        // the picker modes.
        if (!viewer.toolBar()) return tags;
        for (const auto& item : viewer.toolBar()->toolBarItems()) tags.push_back(item->itemTag());
        return tags;
    }
    static void click(V& viewer, uint64_t tag) {
        // The item is made here and not taken from the toolbar, so a tag can be sent even when the
        // toolbar shows no button for it, as with the print tag.
        auto item = CToolBarItem::initWithFrameWithStyle(Rect(0, 0, 50, 50), 1);
        item->setItemTag(tag);
        viewer.didItemClicked(*item);
    }
    static std::string topMessage() {
        auto dialog = DialogView::topDialog();
        // Without a dialog the message is empty, so a check for a certain text fails instead of
        // reading through null.
        return dialog ? dialog->message() : std::string();
    }
    static std::vector<std::string> tmpNames() {
        // A folder that cannot be listed counts as empty, for example after it was removed.
        return FileManager::contentsOfDirectory(Container::tmpPath(), true).value_or(std::vector<std::string>{});
    }

    std::string docs;
    std::vector<std::string> made;
    std::shared_ptr<ViewerFakeChild> child;
    std::shared_ptr<ShownFiles> files = std::make_shared<ShownFiles>();
    UIDriver driver;
};

TEST_F(LocalViewerTest, TheToolbarFollowsTheTypeAndThePickerModesHaveNoneAndIgnoreTaps) {
    launch();
    using L = CLocalFileViewController;
    struct Case {
        const char* file;
        int32_t type;
        uint64_t mode;
        std::vector<uint64_t> tags;
    };
    // The two expected sets differ by the previous and next buttons between open in and share; the
    // order of the tags is compared too.
    const std::vector<uint64_t> plain{V::kTagOpenIn, V::kTagShare};
    const std::vector<uint64_t> paging{V::kTagOpenIn, V::kTagPrevious, V::kTagNext, V::kTagShare};
    // An empty tag list stands for a picker mode and also drives the checks on the height and on
    // full screen below. Move To is not one of them: it keeps the whole toolbar.
    const Case cases[] = {
        {"a.pdf", R::kTypePDF, L::kModeLocalFiles, plain},
        {"a.txt", R::kTypeDocument, L::kModeLocalFiles, paging},
        {"a.htm", R::kTypeWeb, L::kModeLocalFiles, paging},
        {"a.mov", R::kTypeVideo, L::kModeLocalFiles, plain},
        {"a.mp3", R::kTypeAudio, L::kModeLocalFiles, plain},
        {"a.png", R::kTypePicture, L::kModeLocalFiles, paging},
        {"a.zip", R::kTypeOtherDocument, L::kModeMoveTo, paging},
        {"a.xyz", R::kTypeUnknown, L::kModeLocalFiles, plain},
        {"a.txt", R::kTypeDocument, L::kModeUploadTo, {}},
        {"a.png", R::kTypePicture, L::kModeDownloadFrom, {}},
        {"a.mov", R::kTypeVideo, L::kModeUploadFrom, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(c.mode));
        write(c.file);
        auto viewer = open({c.file}, 0, c.type, c.mode);
        EXPECT_EQ(toolbarTags(*viewer), c.tags);
        EXPECT_EQ(viewer->toolBarHeight(), c.tags.empty() ? 0.0 : 50.0);
        if (!c.tags.empty()) {
            // The toolbar is placed in the banner view of the home navigation controller, not in
            // the viewer's own view.
            EXPECT_EQ(viewer->toolBar()->superviewPointer(), home()->toolbarBannerView().get());
        }
        // A single tap turns full screen on, except in the picker modes.
        viewer->readerViewSingleTaped();
        EXPECT_EQ(viewer->isFullScreen(), !c.tags.empty());
        // The tap may have hidden the navigation bar of the home controller, which all cases
        // share, so it is shown again before the next one.
        home()->setNavigationBarHidden(false);
        // Clears alerts left by a case, such as the one an unknown file brings up, so they do not
        // pile up over the next viewer.
        alerts()->removeAllAlert();
        home()->popToRootViewControllerAnimated(false);
        finishAnimations();
    }
}

// Sends the toolbar's tags to a viewer over two pictures and follows the index, the alert and the
// name passed to the data source.
TEST_F(LocalViewerTest, PreviousAndNextPageTellTheBrowserAndAlertAtTheEnds) {
    launch();
    for (const char* name : {"a.png", "b.png"}) write(name);
    auto viewer = open({"a.png", "b.png"}, 0, R::kTypePicture);
    ASSERT_EQ(made, std::vector<std::string>{"picture"});

    // From index 0 the step would lead to -1. The child refuses, the viewer says so and stays at
    // 0.
    click(*viewer, V::kTagPrevious);
    EXPECT_EQ(topMessage(), "This is the first file.");
    alerts()->removeAllAlert();
    EXPECT_EQ(viewer->curIndex(), 0);

    click(*viewer, V::kTagNext);
    EXPECT_EQ(viewer->curIndex(), 1);
    EXPECT_EQ(viewer->title(), "b.png");
    // The browser hears of a file only after the step has succeeded; the refused first step left
    // no entry.
    EXPECT_EQ(files->shown, std::vector<std::string>{"b.png"});
    EXPECT_TRUE(DialogView::shownDialogs().empty());

    click(*viewer, V::kTagNext);
    EXPECT_EQ(topMessage(), "This is the last file.");
    EXPECT_EQ(viewer->curIndex(), 1);
    // The refused step past the end must not report b.png a second time.
    EXPECT_EQ(files->shown.size(), 1u);
}

TEST_F(LocalViewerTest, ASingleTapFadesTheToolbarOutOnTheClockAndASecondBringsItBack) {
    // Counts the reloads of the ads; the hook refers to this local, so it must not run after the
    // test has returned.
    int adLoads = 0;
    CAppDelegate::UpperHooks hooks;
    hooks.reloadAds = [&adLoads] { ++adLoads; };
    // Installed before launch(), so the application starts with the hook in place.
    ShellLayerHooks::change([&](ShellLayerHooks& layer) { layer.application = hooks; });
    launch();
    write("a.pdf");
    auto viewer = open({"a.pdf"}, 0, R::kTypePDF);
    EXPECT_EQ(adLoads, 1);
    auto holder = home()->toolbarBannerView();
    // Both heights are read anew at each call, because the frames change while the test runs.
    auto childHeight = [&] { return child->controller->view()->frame().height(); };
    auto viewerHeight = [&] { return viewer->view()->bounds().height(); };
    // Carries out any layout still due, so the child's frame already allows for the 50 points of
    // the toolbar.
    home()->view()->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(childHeight(), viewerHeight() - 50);

    viewer->readerViewSingleTaped();
    EXPECT_TRUE(home()->isNavigationBarHidden());
    // Read before the clock moves: the navigation bar and the holder's alpha change with the tap
    // itself, while the toolbar stays until the fade ends.
    EXPECT_DOUBLE_EQ(holder->alpha(), 0.6);
    RunLoop::main().advanceBy(0.3);
    EXPECT_TRUE(viewer->toolBar()) << "removed only when the fade ends";
    // 0.3 s was too early and 0.3 + 0.2 = 0.5 s is enough, so the end of the fade is pinned
    // between the two.
    RunLoop::main().advanceBy(0.2);
    EXPECT_FALSE(viewer->toolBar());
    EXPECT_DOUBLE_EQ(childHeight(), viewerHeight()) << "the child takes the freed height";

    viewer->readerViewSingleTaped();
    EXPECT_FALSE(viewer->isFullScreen());
    ASSERT_TRUE(viewer->toolBar());
    EXPECT_DOUBLE_EQ(holder->alpha(), 1.0);
    // Gives the way back the same half second before the child's height is measured again.
    RunLoop::main().advanceBy(0.5);
    EXPECT_DOUBLE_EQ(childHeight(), viewerHeight() - 50);

    // A second tap while the first fade runs: the bars and the toolbar stay.
    viewer->readerViewSingleTaped();
    // At 0.2 s the first fade is still running, since the toolbar was seen in place at 0.3 s
    // above. The second tap therefore arrives before the toolbar is removed.
    RunLoop::main().advanceBy(0.2);
    viewer->readerViewSingleTaped();
    // Goes well past the time the first fade would have ended. If its end still removed the
    // toolbar, the checks below would find none.
    RunLoop::main().advanceBy(0.5);
    EXPECT_FALSE(viewer->isFullScreen());
    ASSERT_TRUE(viewer->toolBar());
    EXPECT_EQ(viewer->toolBar()->superviewPointer(), holder.get());
}

TEST_F(LocalViewerTest, MediaGetsOnePlayAndPauseButtonThatFollowsThePlayer) {
    launch();
    write("song.mp3");
    auto viewer = open({"song.mp3"}, 0, R::kTypeAudio);
    EXPECT_EQ(child->layouts.back(), 3) << "the phone's media bar";
    // Looks for the buttons by tag and counts them, so other items on the right do not disturb the
    // check.
    auto playButtons = [&] {
        std::vector<std::shared_ptr<UIBarButtonItem>> found;
        for (const auto& item : viewer->navigationItem()->rightBarButtonItems()) {
            if (item->tag() == V::kTagPlayPause) found.push_back(item);
        }
        return found;
    };
    // The start of playback is reported twice on purpose: the second report must not add another
    // button.
    viewer->playerPlaybackBeginPlay();
    viewer->playerPlaybackBeginPlay();
    ASSERT_EQ(playButtons().size(), 1u);
    auto button = playButtons()[0];
    // The picture follows the player's own isPlaying() and not the report that playback began; the
    // fake has not been told to play yet.
    EXPECT_EQ(button->image()->name(), "video_control_play") << "the player is not playing yet";
    viewer->playOrPauseBtnClicked(*button);
    // The same button object serves both ways: a click asks the player for the opposite state and
    // then changes the picture.
    EXPECT_TRUE(child->playing);
    EXPECT_EQ(button->image()->name(), "video_control_suspend");
    viewer->playOrPauseBtnClicked(*button);
    EXPECT_FALSE(child->playing);
    EXPECT_EQ(button->image()->name(), "video_control_play");
    // The end of a song puts a fresh button in its place; the viewer does
    // not pause its player when the application goes to the background.
    child->playing = true;
    // A step of 0 ends playback without going to another file.
    viewer->playerPlaybackEndPlayAndNextDurationIndex(0);
    ASSERT_EQ(playButtons().size(), 1u);
    // button still holds the old object, so the new one cannot have taken its address and the
    // comparison is sound.
    EXPECT_NE(playButtons()[0], button);
    viewer->appDidEnterBackgroud();
    EXPECT_TRUE(child->playing);
}

// Opens three files as unknown and presses the same alert button in each. They differ only in
// encoding and size, so the result shows which check refused.
TEST_F(LocalViewerTest, AnUnknownFileIsShownAsTextOnlyWhenItIsUTF8WithinTheBound) {
    launch();
    struct Case {
        const char* name;
        bool shown;
    };
    write("notes.log", "plain words\nand lines\n");
    // The length is given because the third byte is zero and would otherwise end the string. A
    // byte of 0xff cannot occur in UTF-8.
    write("blob.bin", std::string("\xff\xfe\x00\x81", 4));
    // One byte over the bound, without writing it: a sparse file.
    const std::string huge = write("huge.log", "");
    // Extending a file this way fills it with zero bytes, which are well-formed UTF-8. The
    // encoding therefore gives no reason to refuse, and the size has to.
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(WebPageLoader::kMaxFileBytes + 1)), 0);
    const Case cases[] = {{"notes.log", true}, {"blob.bin", false}, {"huge.log", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        made.clear();
        auto viewer = open({c.name}, 0, R::kTypeUnknown);
        // Opening an unknown file brings up this alert by itself; the test has pressed nothing
        // yet.
        ASSERT_EQ(topMessage(), R::localized("Alert_Lable_UseAnotherApp_Key"));
        ASSERT_TRUE(driver.pressAlertButton("View as Text")) << driver.lastError();
        if (c.shown) {
            EXPECT_EQ(made, std::vector<std::string>{"text"});
            EXPECT_EQ(viewer->fileType(), R::kTypeText);
            EXPECT_TRUE(DialogView::shownDialogs().empty());
        } else {
            // The text child must not even be made, so the refusal comes before any reader is
            // built.
            EXPECT_TRUE(made.empty()) << "nothing read beyond the check";
            EXPECT_EQ(topMessage(), "This file cannot be shown as text.");
            // Its OK closes the viewer.
            ASSERT_TRUE(driver.pressAlertButton("OK")) << driver.lastError();
            finishAnimations();
            EXPECT_NE(home()->topViewController(), viewer);
        }
        // A viewer that showed its text is still on the stack here; popping to the root gives each
        // case the same start.
        home()->popToRootViewControllerAnimated(false);
        finishAnimations();
    }
}

// Runs open in twice on one file, first cancelled and then sent, and follows the helper and the
// copy in the temporary folder.
TEST_F(LocalViewerTest, OpenInCopiesTheFileAndHandsTheCopyToTheChosenApplication) {
    launch();
    // Registers an application for txt. Without one the menu would not open and the viewer would
    // show an alert instead.
    UIDocumentInteractionController::registerApplication({"Writer", {"txt"}});
    write("notes.txt", "first");
    auto viewer = open({"notes.txt"}, 0, R::kTypeDocument);

    click(*viewer, V::kTagOpenIn);
    auto helper = viewer->openInHelper();
    ASSERT_TRUE(helper);
    // The viewer's helper is also the one the class gives out as the current one.
    EXPECT_EQ(TARNOpenIn::currentOpenIn(), helper);
    EXPECT_EQ(helper->viewRect(), home()->toolbarBannerView()->frame());
    // The application gets a copy in the temporary folder, not the document itself.
    EXPECT_EQ(FileManager::readTextFile(Container::tmpPath() + "/notes.txt"), "first");
    // Closed without sending: the helper stays for the next time.
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));

    // Twice in a row: the same helper, a new copy.
    write("notes.txt", "second");
    // The source was rewritten since the first copy. Reading "second" below proves that the old
    // copy was replaced and not used again.
    click(*viewer, V::kTagOpenIn);
    EXPECT_EQ(viewer->openInHelper(), helper);
    EXPECT_EQ(FileManager::readTextFile(Container::tmpPath() + "/notes.txt"), "second");
    ASSERT_TRUE(driver.pressAlertButton("Writer")) << driver.lastError();
    const auto handed = UIDocumentInteractionController::handovers();
    ASSERT_EQ(handed.size(), 1u);
    // Only one hand-over is recorded, so the cancelled menu sent nothing.
    EXPECT_EQ(handed[0].path, Container::tmpPath() + "/notes.txt");
    // Sending ended: the helper is dropped and the indicator goes.
    EXPECT_FALSE(viewer->openInHelper());
    EXPECT_FALSE(viewer->isBeginSendToApps());
    // The indicator object outlives the helper; it stops showing once its animation has run.
    ASSERT_TRUE(viewer->loadingHUB());
    finishAnimations();
    EXPECT_FALSE(viewer->loadingHUB()->isShowing());
}

// Three ways to end without a hand-over, one after the other: no application for the kind, no
// room, and a copy that fails. Each must leave no helper behind.
TEST_F(LocalViewerTest, OpenInHandsNothingOverWithoutRoomOrCopyAndSaysSoWhenNoApplicationOpensIt) {
    launch();
    write("notes.txt", "text");
    write("data.xyz", "data");

    // No application for the kind: the unknown file's Open In, 0.4 s later.
    auto unknown = open({"data.xyz"}, 0, R::kTypeUnknown);
    ASSERT_TRUE(driver.pressAlertButton("Open In")) << driver.lastError();
    // The button only starts a delay, so right after the press there is no helper yet; the alert
    // comes once the clock has passed the delay.
    EXPECT_FALSE(unknown->openInHelper());
    RunLoop::main().advanceBy(V::kOpenInDelaySeconds);
    EXPECT_EQ(topMessage(), "No application can open this file.");
    alerts()->removeAllAlert();
    home()->popToRootViewControllerAnimated(false);
    finishAnimations();

    // From here an application for txt exists, so the refusals below come from the room and from
    // the copy, not from the lack of an application.
    UIDocumentInteractionController::registerApplication({"Writer", {"txt"}});
    auto viewer = open({"notes.txt"}, 0, R::kTypeDocument);
    // Removes what the first part may have copied, so that an empty listing below proves nothing
    // was written.
    std::filesystem::remove_all(Container::tmpPath());
    // Too little room: the space check's alert, nothing copied.
    owner().install(std::make_shared<CStorageSpaceManager>([] { return uint64_t(0); }));
    click(*viewer, V::kTagOpenIn);
    // Lets pending work on the main loop finish before the alert is looked for.
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(viewer->openInHelper());
    EXPECT_TRUE(tmpNames().empty());
    EXPECT_EQ(alerts()->inQuiryUserObject(CStorageSpaceManager::kAlertUserObject), 1);
    alerts()->removeAllAlert();
    // Ends the manager that reports no free space. Otherwise the next tap would stop at the space
    // check and never reach the copy.
    owner().end<CStorageSpaceManager>();

    // The copy fails (tmp/ cannot be made): no menu, nothing handed over, a
    // warning, no alert.
    quilltest::blockFolder(Container::tmpPath());
    // Drops earlier warnings, so exactly one must come from the failed copy.
    warnings.clear();
    click(*viewer, V::kTagOpenIn);
    EXPECT_FALSE(viewer->openInHelper());
    EXPECT_TRUE(DialogView::shownDialogs().empty());
    EXPECT_TRUE(UIDocumentInteractionController::handovers().empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("nothing handed over"), std::string::npos);

    // Nor does share show a sheet after a failed copy.
    click(*viewer, V::kTagShare);
    // The temporary folder is still blocked, so share fails at the same point and must not leave a
    // sheet half presented.
    EXPECT_FALSE(viewer->activityViewController());
    EXPECT_EQ(viewer->presentedViewController(), nullptr);
}

// Uses one viewer for both cases and changes only the cloud path, so the number of offered
// activities can only follow from that.
TEST_F(LocalViewerTest, ShareOffersTheCopyAndSaveToiCloudOnlyWithAContainer) {
    launch();
    write("a.txt", "shared");
    auto viewer = open({"a.txt"}, 0, R::kTypeDocument);
    struct Case {
        bool iCloud;
        size_t activities;
    };
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.iCloud);
        const std::string cloud = Container::root() + "/cloud";
        // An empty optional means that there is no container. It is set before the tap, as the
        // sheet is built on it.
        Container::setICloudPath(c.iCloud ? std::optional<std::string>(cloud) : std::nullopt);
        click(*viewer, V::kTagShare);
        auto sheet = viewer->activityViewController();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(viewer->presentedViewController(), sheet);
        ASSERT_EQ(sheet->activityItems().size(), 1u);
        // The shared item is the path of the copy in the temporary folder, not that of the
        // document.
        EXPECT_EQ(sheet->activityItems()[0].text, Container::tmpPath() + "/a.txt");
        EXPECT_EQ(sheet->offeredActivities().size(), c.activities);
        auto popover = sheet->popoverPresentationController();
        // The popover hangs on the toolbar at the bottom, with its arrow pointing down to it.
        EXPECT_EQ(popover->sourceView(), viewer->toolBar());
        EXPECT_EQ(popover->permittedArrowDirections(), UIPopoverArrowDirectionDown);
        sheet->cancel();
        finishAnimations();
        // The viewer drops its sheet after Cancel, so the next case gets a sheet built under the
        // new setting.
        EXPECT_FALSE(viewer->activityViewController());
    }
}

TEST_F(LocalViewerTest, PrintNamesTheJobAndTurnsAWidePictureOnlyWhileTheSheetHoldsNoItem) {
    launch();
    const std::string wide = docs + "/wide.png";
    const std::string tall = docs + "/tall.png";
    // 40 by 20 is wider than high and 20 by 40 is the reverse; the orientation checks rest on
    // these sizes.
    quilltest::images::writeFile(wide, quilltest::images::pngBytes(quilltest::images::filled(40, 20, quilltest::images::kRed)));
    quilltest::images::writeFile(tall, quilltest::images::pngBytes(quilltest::images::filled(20, 40, quilltest::images::kRed)));
    auto viewer = open({"wide.png", "tall.png"}, 0, R::kTypePicture);
    struct Case {
        const char* name;
        bool sheetHeldAnItem;
        UIPrintInfo::Orientation orientation;
    };
    // The third case prints the same wide picture as the first, but the sheet already holds an
    // item, so it stays in portrait. The text file has no picture size and stays in portrait too.
    const Case cases[] = {
        {"wide.png", false, UIPrintInfo::Orientation::Landscape},
        {"tall.png", false, UIPrintInfo::Orientation::Portrait},
        {"wide.png", true, UIPrintInfo::Orientation::Portrait},
        {"notes.txt", false, UIPrintInfo::Orientation::Portrait},
    };
    write("notes.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner().end<UIPrintInteractionController::PrintSheetHolder>();  // no sheet yet
        // Gives the shared sheet another file before printing starts. The final check shows that
        // this file is replaced, even though it held back the turn.
        if (c.sheetHeldAnItem) UIPrintInteractionController::makeShared()->setPrintingItem(tall);
        viewer->printStartWithFileUrl(docs + "/" + c.name);
        auto sheet = UIPrintInteractionController::sharedPrintController();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isPresented());
        EXPECT_EQ(sheet->printInfo()->jobName, c.name);
        EXPECT_EQ(sheet->printInfo()->outputType, UIPrintInfo::OutputType::General);
        EXPECT_EQ(sheet->printInfo()->orientation, c.orientation);
        EXPECT_EQ(sheet->printingItem(), docs + "/" + c.name);
    }
    // The print tag reaches it with the file on screen.
    owner().end<UIPrintInteractionController::PrintSheetHolder>();  // no sheet yet
    // The toolbar has no print button in any expected set, so the tag is sent directly. The viewer
    // is still on its first file, wide.png.
    click(*viewer, V::kTagPrint);
    ASSERT_TRUE(UIPrintInteractionController::sharedPrintController());
    EXPECT_EQ(UIPrintInteractionController::sharedPrintController()->printInfo()->jobName, "wide.png");
    EXPECT_FALSE(UIPrintInteractionController::sharedPrintController()->presentedFromRect().has_value());
}

TEST_F(LocalViewerTest, OnThePadClosingInPortraitTurnsBackToLandscapeBeforeThePaneCloses) {
    // The device is chosen before launch(), so the application starts in its pad form and open()
    // uses the detail pane.
    usePad();
    launch();
    auto& app = UIApplication::sharedApplication();
    // Set before the viewer opens, because the first checks expect it to start with the portrait
    // layout.
    app.setStatusBarOrientationAnimated(UIInterfaceOrientation::Portrait, false);
    write("a.mov");
    auto viewer = open({"a.mov"}, 0, R::kTypeVideo);
    auto framework = CAppDelegate::sharedAppDelegate()->cframework();
    ASSERT_TRUE(framework->detailViewController());
    // Portrait: no full-width button, the media bar's portrait layout.
    EXPECT_FALSE(viewer->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(child->layouts.back(), 2);
    app.setStatusBarOrientationAnimated(UIInterfaceOrientation::LandscapeLeft, false);
    // Called by hand after the orientation changes, so that the viewer brings its button and the
    // media bar up to date.
    viewer->adjustFrame();
    EXPECT_EQ(viewer->navigationItem()->leftBarButtonItem(), viewer->fullBtnItem());
    EXPECT_EQ(child->layouts.back(), 0);
    viewer->padFullAndBackBtnClicked();
    EXPECT_TRUE(viewer->isFullModeOniPad());
    EXPECT_TRUE(framework->allowPortraitOniPad());
    EXPECT_EQ(viewer->fullBtnItem()->title(), "Back");
    // The layouts seen on the pad are 2 in portrait, 0 in the landscape pane and 1 at full width.
    EXPECT_EQ(child->layouts.back(), 1);

    // Portrait is now allowed by the full-width mode. Closing has to undo that permission and turn
    // the screen back first.
    app.setStatusBarOrientationAnimated(UIInterfaceOrientation::Portrait, false);
    viewer->padCloseBtnClicked();
    // Checked before the clock moves: the turn and the end of the permission happen with the tap,
    // and only the pane waits for the delay.
    EXPECT_EQ(app.statusBarOrientation(), UIInterfaceOrientation::LandscapeRight);
    EXPECT_FALSE(framework->allowPortraitOniPad());
    EXPECT_EQ(framework->presentedViewController(), nullptr);
    EXPECT_TRUE(framework->detailViewController()) << "the pane closes 0.3 s later";
    RunLoop::main().advanceBy(V::kPadCloseDelaySeconds);
    finishAnimations();
    EXPECT_FALSE(framework->detailViewController());
}

TEST_F(LocalViewerTest, AnIncomingFileClearsAFullScreenViewerOnThePhoneAndClosesThePadsViewer) {
    launch();
    write("a.pdf");
    auto viewer = open({"a.pdf"}, 0, R::kTypePDF);
    // Puts the viewer into full screen, so clearing the way has to undo that as well as leave the
    // viewer.
    viewer->readerViewSingleTaped();
    finishAnimations();
    ASSERT_TRUE(viewer->isFullScreen());
    COpenURLHandler::clearTheWay();
    finishAnimations();
    EXPECT_FALSE(viewer->isFullScreen());
    // Only the root of the home stack is left, so the viewer was popped and not just brought out
    // of full screen.
    EXPECT_EQ(home()->viewControllers().size(), 1u);

    // Ends the phone's application before the device changes; the pad's part then starts from a
    // new launch.
    resetApplication();
    usePad();
    launch();
    auto padViewer = open({"a.pdf"}, 0, R::kTypePDF);
    auto framework = CAppDelegate::sharedAppDelegate()->cframework();
    ASSERT_TRUE(framework->detailViewController());
    COpenURLHandler::clearTheWay();
    // The pane does not close at once: the clock has to pass the same delay as for the pad's own
    // close button.
    RunLoop::main().advanceBy(V::kPadCloseDelaySeconds);
    finishAnimations();
    EXPECT_FALSE(framework->detailViewController());
}

// The viewer's way to the progress screen: the status bar comes back and
// the framework presents the one progress screen in a navigation controller
// of its own, over the current context, on either device.
TEST_F(LocalViewerTest, GoProgressPresentsTheProgressScreenOverTheViewer) {
    write("a.pdf");
    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        if (pad) {
            // The second round runs on the other device, so the phone's application must be ended
            // first.
            resetApplication();
            usePad();
        }
        launch();
        auto viewer = open({"a.pdf"}, 0, R::kTypePDF);
        auto& app = UIApplication::sharedApplication();
        // Hides the status bar first; without this, the check that it is visible afterwards would
        // prove nothing.
        app.setStatusBarHiddenWithAnimation(true, false);
        viewer->goProgress();
        finishAnimations();
        EXPECT_FALSE(app.isStatusBarHidden());
        auto framework = CAppDelegate::sharedAppDelegate()->cframework();
        auto shown = std::dynamic_pointer_cast<CNavigationController>(framework->presentedViewController());
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->modalPresentationStyle(), UIModalPresentationStyle::CurrentContext);
        ASSERT_FALSE(shown->viewControllers().empty());
        // The controller is new but the screen in it is the shared one, so both rounds compare
        // with what sharedProgress() gives.
        EXPECT_EQ(shown->viewControllers().front(), CTaskTabVarViewController::sharedProgress());
        // The framework presents the screen, so it is dismissed there before the round ends.
        framework->dismissViewControllerAnimated(false);
        finishAnimations();
    }
}

TEST_F(LocalViewerTest, ATappedFileOpensTheViewerOnTheFilesOfItsKind) {
    launch();
    write("b.txt");
    write("a.txt");
    write("c.png");
    // A name without an extension: only the first bytes can make it a PDF.
    write("report", "%PDF-1.4 by content only");
    auto browser = CLocalFileViewController::initViewController();
    browser->setControllerMode(CLocalFileViewController::kModeLocalFiles);
    home()->pushViewController(browser, false);
    finishAnimations();
    // Waits for a scan that has begun and ended. Not scanning alone would also be true before the
    // first scan starts, with the list still empty.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return browser->scansStarted() > 0 && !browser->isScanning(); }, 10));
    // Looks the row up by name, so the test does not depend on the order of the list. An unknown
    // name gives -1.
    auto rowOf = [&](const std::string& name) {
        const auto& list = browser->currentList();
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i]->stringFileName() == name) return static_cast<int64_t>(i);
        }
        return int64_t(-1);
    };
    struct Case {
        const char* name;
        int32_t type;
        size_t files;
    };
    // b.txt opens with both text files; the picture and the PDF stay out of its list. The report
    // stands alone, being the only PDF.
    const Case cases[] = {{"b.txt", R::kTypeDocument, 2}, {"report", R::kTypePDF, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(browser->tableView()->tapRowAtIndexPath(NSIndexPath(0, rowOf(c.name))));
        finishAnimations();
        auto viewer = std::dynamic_pointer_cast<V>(home()->topViewController());
        ASSERT_TRUE(viewer);
        // The browser keeps the viewer it opened, and the check for dataSource below shows that
        // the viewer reports back to that same browser.
        EXPECT_EQ(viewer, browser->fileDetailController());
        EXPECT_EQ(viewer->fileType(), c.type);
        EXPECT_EQ(viewer->filePathArr().size(), c.files);
        EXPECT_EQ(viewer->currentFile(), docs + "/" + c.name);
        EXPECT_EQ(viewer->title(), c.name);
        EXPECT_EQ(viewer->dataSource(), browser);
        // Goes back to the browser, so the next row is tapped with its list on top again.
        home()->popViewControllerAnimated(false);
        finishAnimations();
    }
}

}  // namespace
