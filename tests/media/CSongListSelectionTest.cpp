// The song list inside the location picker: marks and the long toolbar, the
// export of the marked songs (those a search hides included) into queued
// uploads, a song that cannot be exported, failed exports with their alert's
// buttons, and the keep-awake hold given back every time.
#include <gtest/gtest.h>

#include <filesystem>

#include "MusicLibraryFixture.h"
#include "core/CFileObject.h"
#include "core/CScreenLocker.h"
#include "media/CSongListViewController.h"
#include "media/SongPlayController.h"
#include "platform/driver/UIDriver.h"
#include "platform/ui/DialogView.h"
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
        MPMediaLibrary::installAssetURLResolver();
        holdsBefore = CScreenLocker::sharedLocker().lockerCountNum();
    }
    void TearDown() override {
        SongPlayController::bgPlayer()->stopAllPlay();
        window.reset();
        nav.reset();
        MusicLibraryFixture::TearDown();
    }
    std::shared_ptr<L> pickerSongs() {
        auto list = L::initViewController();
        list->setMediaQuery(MPMediaQuery::songsQuery());
        list->setControllerMode(L::kModeUploadFrom);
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
    auto upload = list->toolBar()->toolBarItemWithTag(L::kItemUpload);
    auto selectAll = list->toolBar()->toolBarItemWithTag(L::kItemSelectAll);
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

}  // namespace
