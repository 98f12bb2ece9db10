// The song list inside the location picker: marks and the long toolbar, the
// export of the marked songs (those a search hides included) into queued
// uploads, a song that cannot be exported, failed exports with their alert's
// buttons, and the keep-awake hold given back every time.
#include <gtest/gtest.h>

#include <filesystem>

#include "MusicLibraryFixture.h"
#include "core/CFileObject.h"
#include "core/CScreenLocker.h"
#include "core/Utils.h"
#include "local/TARNOpenIn.h"
#include "platform/services/PlatformHooks.h"
#include "platform/ui/UIActivityViewController.h"
#include "platform/ui/UIDocumentInteractionController.h"
#include "platform/ui/UINavigationItem.h"
#include "media/CSongListViewController.h"
#include "media/SongPlayController.h"
#include "platform/driver/UIDriver.h"
#include "media/CSongListCell.h"
#include "platform/ui/DialogView.h"
#include "platform/ui/UIButton.h"
#include "shell/CToolBarControl.h"
#include "transfer/CTaskCenter.h"
#include "transfer/ExportPool.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;
using L = CSongListViewController;

class SongSelectionTest : public quilltest::MusicLibraryFixture {
protected:
    void SetUp() override {
        MusicLibraryFixture::SetUp();
        platform::PlatformHooks::change(
            [](platform::PlatformHooks& hooks) { hooks.assetURLResolver = MPMediaLibrary::assetURLResolver(); });
        holdsBefore = CScreenLocker::sharedLocker().lockerCountNum();
    }
    void TearDown() override {
        SongPlayController::bgPlayer()->stopAllPlay();
        window.reset();
        nav.reset();
        MusicLibraryFixture::TearDown();
    }
    std::shared_ptr<L> pickerSongs(uint64_t mode = L::kModeUploadFrom) {
        auto list = L::initViewController();
        list->setMediaQuery(MPMediaQuery::songsQuery());
        list->setControllerMode(mode);
        nav = std::make_shared<CNavigationController>(std::make_shared<UIViewController>(), 0);
        window = showInWindow(nav);
        nav->pushViewController(list, false);
        run(0.5);
        return list;
    }
    UIDriver driver() const { return UIDriver(window); }
    // Runs until the export's alert is up.
    bool waitForDialog() {
        return waitFor([] { return !DialogView::shownDialogs().empty(); });
    }
    static std::string dialogText() {
        const auto shown = DialogView::shownDialogs();
        return shown.empty() ? std::string() : shown.back()->title() + ": " + shown.back()->message();
    }
    static std::vector<std::string> names(const std::vector<std::shared_ptr<CFileObject>>& files) {
        std::vector<std::string> out;
        for (const auto& f : files) out.push_back(f->stringFileName().value_or(""));
        return out;
    }
    static size_t poolFiles() {
        size_t n = 0;
        std::error_code error;
        for (const auto& e : fs::recursive_directory_iterator(ExportPool::poolPath(), error)) n += e.is_regular_file();
        return n;
    }
    int64_t holdsBefore = 0;
    std::shared_ptr<CNavigationController> nav;
    std::shared_ptr<UIWindow> window;
};

TEST_F(SongSelectionTest, MarksFollowTheToolbarAndSongsHiddenByASearchAreStillExported) {
    putSong("a.m4a", {"Alpha"});
    putSong("b.m4a", {"Bravo"});
    auto list = pickerSongs();
    ASSERT_TRUE(list->isInSelectMode());
    ASSERT_TRUE(list->toolBar());
    auto upload = list->toolBar()->toolBarItemWithTag(L::kTagUpload);
    auto selectAll = list->toolBar()->toolBarItemWithTag(L::kTagSelectAll);
    ASSERT_TRUE(upload && selectAll);
    EXPECT_FALSE(upload->isEnable());

    // Select all marks the shown songs; again, with one marked, unmarks them.
    ASSERT_TRUE(driver().tap("Select All"));
    EXPECT_TRUE(upload->isEnable());
    EXPECT_EQ(selectAll->currentConfigIndex(), 1u);
    ASSERT_TRUE(driver().tap("Unselect All"));
    EXPECT_FALSE(upload->isEnable());
    EXPECT_EQ(selectAll->currentConfigIndex(), 0u);

    // Bravo marked, then a search that hides it, and Alpha marked there.
    ASSERT_TRUE(driver().tapRow(1));
    list->searchBarTextDidBeginEditing(*list->searchBar());
    list->searchBarTextDidChange(*list->searchBar(), "alp");
    ASSERT_EQ(list->shownList()->size(), 1u);
    ASSERT_TRUE(driver().tapRow(0));
    ASSERT_TRUE(driver().tap("Upload"));
    ASSERT_TRUE(waitForDialog());
    EXPECT_EQ(dialogText(), "Info: The files were added to the uploads.");
    EXPECT_EQ(names(list->tmpFilesArr()), (std::vector<std::string>{"Alpha.m4a", "Bravo.m4a"}));
    for (const auto& f : list->tmpFilesArr())
        EXPECT_TRUE(f->checkFileFlag(CFileObject::kFlagFile) && f->checkFileFlag(CFileObject::kFlagExportCopy));
    EXPECT_EQ(CTaskCenter::sharedTaskCenter()->countFileQueue(), 0);  // handed over as tasks
    // The marks are gone, selection stays, the hold is given back.
    EXPECT_TRUE(std::none_of(list->songArr()->begin(), list->songArr()->end(), [](auto& s) { return s->isClicked(); }));
    EXPECT_TRUE(list->isInSelectMode());
    EXPECT_EQ(CScreenLocker::sharedLocker().lockerCountNum(), holdsBefore);
}

// The mark button of a row toggles that row's mark; a row without a file
// has no mark and its button does nothing.
TEST_F(SongSelectionTest, TheMarkButtonOfARowTogglesItsMark) {
    putSong("a.m4a", {"Alpha"});
    MPMediaItem::Properties cloud;
    cloud.title = "Cloud";
    musicLibrary()->addItemWithoutAsset(cloud);
    auto list = pickerSongs();
    ASSERT_EQ(list->shownList()->size(), 2u);
    auto buttonOfRow = [&](int64_t row) -> std::shared_ptr<UIButton> {
        for (const auto& visible : list->tableView()->visibleCells()) {
            auto cell = std::dynamic_pointer_cast<CSongListCell>(visible);
            if (cell && cell->index() == row) return cell->cellClickBtn();
        }
        return nullptr;
    };
    const auto& alpha = (*list->shownList())[0];
    ASSERT_EQ(alpha->mediaName(), "Alpha");
    auto upload = list->toolBar()->toolBarItemWithTag(L::kTagUpload);
    for (bool marked : {true, false}) {
        auto button = buttonOfRow(0);
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->tap());
        EXPECT_EQ(alpha->isClicked(), marked);
        EXPECT_EQ(upload->isEnable(), marked);
    }
    auto cloudButton = buttonOfRow(1);
    ASSERT_TRUE(cloudButton);
    EXPECT_FALSE(cloudButton->hasActionsForControlEvents(UIControlEventTouchUpInside));
    cloudButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_FALSE((*list->shownList())[1]->isClicked());
}

// A song the platform cannot export stops the run before any export; a song
// without a file goes on and comes back failed, and the alert's buttons
// drop the copies made or upload them.
TEST_F(SongSelectionTest, UnexportableAndFailedSongs) {
    putSong("a.m4a", {"Alpha"});
    images::SongOptions encrypted;
    encrypted.encrypted = true;
    images::writeSong(inLibrary("locked.m4a"), 1, encrypted, {{{"title", "Locked"}}, {}});
    MPMediaItem::Properties cloud;
    cloud.title = "Cloud %@";
    musicLibrary()->addItemWithoutAsset(cloud);

    {
        auto list = pickerSongs();
        ASSERT_TRUE(driver().tap("Select All"));
        ASSERT_TRUE(driver().tap("Upload"));
        ASSERT_TRUE(waitForDialog());
        EXPECT_EQ(dialogText(), "Warning: A selected song cannot be exported:\nLocked");
        EXPECT_EQ(poolFiles(), 0u);
        EXPECT_EQ(CScreenLocker::sharedLocker().lockerCountNum(), holdsBefore);
        ASSERT_TRUE(driver().pressAlertButton("OK"));
    }
    fs::remove(inLibrary("locked.m4a"));
    musicLibrary()->refresh();

    const struct {
        const char* button;
        bool uploaded;
    } cases[] = {{"Cancel", false}, {"Upload the Others", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto list = pickerSongs();
        ASSERT_EQ(list->songArr()->size(), 2u);
        ASSERT_TRUE(driver().tap("Select All"));
        ASSERT_TRUE(driver().tap("Upload"));
        ASSERT_TRUE(waitForDialog());
        EXPECT_EQ(dialogText(), "Error: These songs could not be exported:\nCloud %@");
        EXPECT_EQ(names(list->tmpFilesArr()), std::vector<std::string>{"Alpha.m4a"});
        ASSERT_TRUE(driver().pressAlertButton(c.button));
        run(0.3);
        if (c.uploaded) {
            ASSERT_TRUE(waitForDialog());
            EXPECT_EQ(dialogText(), "Info: The files were added to the uploads.");
            ASSERT_TRUE(driver().pressAlertButton("OK"));
        } else {
            EXPECT_TRUE(list->tmpFilesArr().empty());
            EXPECT_EQ(poolFiles(), 0u);
            EXPECT_TRUE(DialogView::shownDialogs().empty());
        }
        EXPECT_EQ(CScreenLocker::sharedLocker().lockerCountNum(), holdsBefore);
    }
}

// Outside the picker: the select button, the toolbar following the marks,
// and the share sheet and open-in menu with the exported files.
TEST_F(SongSelectionTest, OutsideThePickerSelectShareAndOpenIn) {
    putSong("a.m4a", {"Alpha"});
    putSong("b.m4a", {"Bravo"});
    putSong("c.m4a", {"Charlie"});
    auto list = pickerSongs(0);
    EXPECT_FALSE(list->toolBar());
    ASSERT_TRUE(driver().tap("Select"));
    ASSERT_TRUE(list->isInSelectMode());
    ASSERT_TRUE(list->toolBar() && list->selectAllBarBtnItem());
    auto item = [&](uint64_t tag) { return list->toolBar()->toolBarItemWithTag(tag)->isEnable(); };
    const struct {
        std::vector<int64_t> taps;
        bool share, upload, openIn;
        const char* selectAll;
    } steps[] = {
        {{}, false, false, false, "Select All"},
        {{0}, true, true, true, "Unselect All"},
        {{1}, true, true, false, "Unselect All"},
        {{0, 1}, false, false, false, "Select All"},
    };
    for (const auto& step : steps) {
        for (int64_t row : step.taps) ASSERT_TRUE(driver().tapRow(row));
        EXPECT_EQ(item(L::kTagShare), step.share);
        EXPECT_EQ(item(L::kTagUpload), step.upload);
        EXPECT_EQ(item(L::kTagOpenIn), step.openIn);
        EXPECT_EQ(list->selectAllBarBtnItem()->title(), step.selectAll);
    }

    // Share of every song: one sheet with the three files.
    ASSERT_TRUE(driver().tap("Select All"));
    ASSERT_TRUE(driver().tap("Share"));
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<UIActivityViewController>(list->presentedViewController()) != nullptr; }));
    auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(list->presentedViewController());
    ASSERT_EQ(sheet->activityItems().size(), 3u);
    EXPECT_EQ(fs::path(sheet->activityItems()[0].text).filename(), "Alpha.m4a");
    EXPECT_TRUE(list->isInSelectMode());
    ASSERT_TRUE(driver().tap("Cancel"));
    finishAnimations();
    EXPECT_FALSE(list->presentedViewController());

    // Open in of one song; the menu closed without an application drops it.
    UIDocumentInteractionController::registerApplication({"Player", {"m4a"}});
    ASSERT_TRUE(driver().tapRow(2));
    ASSERT_TRUE(driver().tap("Open In"));
    ASSERT_TRUE(waitFor([&] { return list->openInHelper() && TARNOpenIn::currentOpenIn() == list->openInHelper(); }));
    ASSERT_EQ(list->tmpFilesArr().size(), 1u);
    const std::string copy = list->tmpFilesArr()[0]->stringFilePathWithName().value_or("");
    EXPECT_EQ(fs::path(copy).filename(), "Charlie.m4a");
    EXPECT_TRUE(fs::exists(copy));
    ASSERT_TRUE(driver().pressAlertButton("Cancel"));
    run(0.3);
    EXPECT_FALSE(fs::exists(fs::path(copy).parent_path()));
    UIDocumentInteractionController::unregisterAllApplications();
    EXPECT_EQ(CScreenLocker::sharedLocker().lockerCountNum(), holdsBefore);

    // Done leaves selection mode and drops the marks.
    ASSERT_TRUE(driver().tap("Done"));
    EXPECT_FALSE(list->isInSelectMode());
    EXPECT_FALSE(list->toolBar());

    // Closed, the list goes with its player observers, although its open-in
    // helper was given the navigation controller that held it; a list kept
    // alive would still answer every song that fails to play with its alert.
    std::weak_ptr<L> closed = list;
    list.reset();
    window.reset();
    nav.reset();
    run(0.3);
    EXPECT_TRUE(closed.expired());
}

TEST_F(SongSelectionTest, WithoutSharingThereIsNoSelectionAtAll) {
    putSong("a.m4a", {"Alpha"});
    Utils::saveValueForKey(PlistValue(std::string("0")), Utils::kRemoteSwitchKey);
    for (uint64_t mode : {uint64_t(0), L::kModeUploadFrom}) {
        auto list = pickerSongs(mode);
        EXPECT_FALSE(list->toolBar());
        EXPECT_FALSE(list->isInSelectMode());
        EXPECT_FALSE(list->navigationItem()->rightBarButtonItem());
    }
}

// The failure alert's buttons by operation: share and upload offer to go
// on with the files made; open in has only its cancel button.
TEST_F(SongSelectionTest, FailureAlertButtonsByOperation) {
    putSong("a.m4a", {"Alpha"});
    MPMediaItem::Properties cloud;
    cloud.title = "Cloud";
    musicLibrary()->addItemWithoutAsset(cloud);
    const struct {
        const char* tool;
        bool onlyTheFailedSong;
        std::vector<std::string> buttons;
    } cases[] = {
        {"Share", false, {"Cancel", "Share the Others"}},
        {"Upload", false, {"Cancel", "Upload the Others"}},
        {"Open In", true, {"Cancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        auto list = pickerSongs(0);
        ASSERT_TRUE(driver().tap("Select"));
        if (c.onlyTheFailedSong) {
            list->songArr()->back()->setIsClicked(true);  // the song without a file takes no touches
            list->checkToolbarItemsStatus();
        } else {
            ASSERT_TRUE(driver().tap("Select All"));
        }
        ASSERT_TRUE(driver().tap(c.tool));
        ASSERT_TRUE(waitForDialog());
        EXPECT_EQ(dialogText(), "Error: These songs could not be exported:\nCloud");
        const auto dialog = DialogView::shownDialogs().back();
        std::vector<std::string> buttons;
        for (int64_t i = 0; i < dialog->numberOfButtons(); ++i) buttons.push_back(dialog->buttonTitleAtIndex(i));
        EXPECT_EQ(buttons, c.buttons);
        ASSERT_TRUE(driver().pressAlertButton("Cancel"));
        run(0.3);
        EXPECT_EQ(poolFiles(), 0u);
        EXPECT_EQ(CScreenLocker::sharedLocker().lockerCountNum(), holdsBefore);
    }
}

}  // namespace
