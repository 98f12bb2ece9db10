// The local file browser's listing: hidden names, the hidden-files setting,
// links, sorting, search, overlapping scans, the hand-over of an imported
// file, the highlight and the delete-all notification.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <set>

#include "LocalBrowserTestSupport.h"
#include "core/CoreHooks.h"
#include "platform/imaging/DecodeBudget.h"
#include "local/LocalHooks.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/TextUtils.h"
#include "remote/CBlankCell.h"
#include "shell/CSettingViewController.h"

using namespace quilltest;
using namespace platform;

namespace {

using Browser = RecordingLocalBrowser;

// Two separate rules are checked. The application's own names, such as Inbox and .Trash, are left
// out in Documents itself whatever the setting says, but are ordinary names in a subfolder. Names
// with a leading dot go only when the setting is exactly "NO"; a lower-case "no" or no setting at
// all shows them.
TEST_F(LocalBrowserTest, TheApplicationsNamesHideOnlyAtTheTopAndDotNamesOnlyForTheExactNo) {
    makeFolder("Inbox");
    makeFolder(".Trash");
    makeFolder(".KeyFiles");
    makeFolder("SavedFiles");
    makeFile(".flurrySent1234");
    makeFile(".profile");
    makeFile("a.txt");
    makeFolder("x.jpg");
    makeFile("Sub/inner.txt");
    makeFolder("Sub/Inbox");
    makeFolder("Sub/.Trash");
    makeFile("Sub/.profile");
    // A link to a folder outside Documents.
    std::filesystem::create_directories(containerRoot() + "/Outside");
    std::filesystem::create_directory_symlink(containerRoot() + "/Outside", docs + "/outside");

    struct Case {
        std::optional<std::string> setting;
        std::string folder;
        std::vector<std::string> expected;
    };
    // Both lists are in plain string order, as sorted() compares them: the dot comes before
    // capitals and capitals before small letters. The browser's own order is not the subject here.
    const std::vector<std::string> rootAll{".profile", "Sub", "a.txt", "outside", "x.jpg"};
    const std::vector<std::string> subAll{".Trash", ".profile", "Inbox", "inner.txt"};
    const Case cases[] = {
        {std::nullopt, "", rootAll},
        {"no", "", rootAll},
        {"NO", "", {"Sub", "a.txt", "outside", "x.jpg"}},
        {std::nullopt, "Sub", subAll},
        {"YES", "Sub", subAll},
        {"NO", "Sub", {"Inbox", "inner.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.setting ? *c.setting : "(absent)") + " in /" + c.folder);
        auto& defaults = UserDefaults::standard();
        // The absent case has to remove the key: the fourth case follows "NO", which would
        // otherwise still be stored and hide the dot names.
        if (c.setting) defaults.setString(CLocalFileViewController::kShowHiddenFileKey, *c.setting);
        else defaults.removeObjectForKey(CLocalFileViewController::kShowHiddenFileKey);
        auto browser = std::make_shared<Browser>();
        // Set before the browser is pushed, so its first scan already reads the folder of the
        // case.
        if (!c.folder.empty()) browser->setFolderPath(docs + "/" + c.folder);
        rootScreen = std::make_shared<UIViewController>();
        nav = std::make_shared<CNavigationController>(rootScreen, 0);
        window = showInWindow(nav);
        nav->pushViewController(browser, false);
        finishAnimations();
        waitForScans(*browser);
        EXPECT_EQ(sorted(names(browser->fileArray())), c.expected);
    }
}

TEST_F(LocalBrowserTest, ALinkToAFolderIsAFileAndAFolderNamedLikeAPictureOpensAsAFolder) {
    std::filesystem::create_directories(containerRoot() + "/Outside");
    std::filesystem::create_directory_symlink(containerRoot() + "/Outside", docs + "/outside");
    makeFolder("x.jpg");
    makeFile("x.jpg/in.txt");
    auto browser = open(CLocalFileViewController::kModeLocalFiles);

    auto link = record(*browser, "outside");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->checkFileFlag(CFileObject::kFlagFile));
    EXPECT_FALSE(link->checkFileFlag(CFileObject::kFlagFolder));
    ASSERT_TRUE(browser->tableView()->tapRowAtIndexPath({0, row(*browser, "outside")}));
    finishAnimations();
    // The tap on the link pushes no screen; it goes down the path of opening a file, which the
    // recording browser notes by name.
    EXPECT_EQ(nav->topViewController(), browser);
    EXPECT_EQ(browser->opened, std::vector<std::string>{"outside"});

    auto folder = record(*browser, "x.jpg");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->checkFileFlag(CFileObject::kFlagFolder));
    // isImgFile() is true here although the record is a folder, so it cannot decide what a tap
    // does. The folder flag has to win, or x.jpg would be opened as a picture.
    EXPECT_TRUE(folder->isImgFile());
    ASSERT_TRUE(browser->tableView()->tapRowAtIndexPath({0, row(*browser, "x.jpg")}));
    finishAnimations();
    auto sub = std::dynamic_pointer_cast<CLocalFileViewController>(nav->topViewController());
    ASSERT_TRUE(sub);
    ASSERT_NE(sub, browser);
    EXPECT_EQ(sub->folderPath(), docs + "/x.jpg");
    EXPECT_EQ(sub->title(), "x.jpg");
    // The pushed browser takes over the mode of the one it came from, along with the folder's path
    // and name.
    EXPECT_EQ(sub->controllerMode(), CLocalFileViewController::kModeLocalFiles);
    waitForScans(*sub);
    EXPECT_EQ(names(sub->fileArray()), std::vector<std::string>{"in.txt"});
}

// A folder of many pictures makes thumbnails for the rows on screen only,
// and keeps a bounded number of them once the rows leave.
TEST_F(LocalBrowserTest, ThumbnailsAreMadeOnlyForTheRowsShownAndABoundedNumberIsKept) {
    // The maker runs on pool threads while the test reads the set on the main thread, so both
    // sides take the lock.
    std::mutex mutex;
    std::set<std::string> asked;
    CoreHooks::change([&](CoreHooks& hooks) {
        hooks.thumbnailMaker = [&](const std::string& path) -> std::optional<std::shared_ptr<UIImage>> {
            std::lock_guard lock(mutex);
            asked.insert(path);
            return UIImage::imageNamed("made");
        };
    });
    // Takes the maker out even when an ASSERT leaves the test early. It is declared after the
    // mutex and the set, so it is destroyed before them and the hook does not keep references to
    // dead locals.
    struct RestoreMaker {
        ~RestoreMaker() {
            CoreHooks::change([&](CoreHooks& hooks) { hooks.thumbnailMaker = nullptr; });
        }
    } restore;
    constexpr int kPictures = 2000;
    for (int i = 0; i < kPictures; ++i) makeFile("pic" + std::to_string(i) + ".jpg");
    auto browser = open(0);
    auto table = browser->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), kPictures);
    // A record never asked for is not loading either, so this becomes true as soon as the rows
    // asked for are done, not after 2000 pictures.
    auto allMade = [&] {
        return RunLoop::main().runUntil(
            [&] {
                for (const auto& file : browser->fileArray()) {
                    if (file->loadingThumbnail()) return false;
                }
                return true;
            },
            30);
    };
    ASSERT_TRUE(allMade());
    // The number of rows with cells is the yardstick: with 2000 pictures in the list, exactly that
    // many different paths may have been asked for.
    const size_t rowsInReach = table->visibleCells().size();
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(asked.size(), rowsInReach);
    }
    // A page at a time to the end: every row that showed got its picture.
    for (double y = 0; y < table->maximumContentOffset().y; y += table->bounds().height()) {
        // Each step is one screen height, so the rows pass in adjoining pages. Waiting on every
        // page lets its thumbnails finish before its rows leave again.
        table->setContentOffset(Point{0, y});
        ASSERT_TRUE(allMade());
    }
    size_t held = 0;
    // Counts over all records, not only the visible ones, so a record that kept its picture after
    // its row left would raise the sum. The browser's own store of kept thumbnails has a separate
    // limit, checked below.
    for (const auto& file : browser->fileArray()) held += file->thumbnailImg() ? 1 : 0;
    EXPECT_LE(held, table->visibleCells().size()) << "only rows with cells hold their thumbnails";
    EXPECT_LE(browser->keptThumbnailCount(), RowThumbnails::kKeptThumbnails);
    // Back to the top: the first rows come back from the kept ones or are made again.
    table->setContentOffset(Point{0, 0});
    ASSERT_TRUE(allMade());
    auto first = std::dynamic_pointer_cast<CFileTableCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_TRUE(browser->currentList().front()->thumbnailImg());
}

// Thumbnails under way stop when the list leaves the screen, covered by
// another screen or taken off it: each making in the pool stops at its
// decode's next look at its cancellation, the queued ones are skipped, and
// none is made. A list that comes back asks for them again.
TEST_F(LocalBrowserTest, ThumbnailsUnderWayStopWhenTheListLeavesAndAreMadeWhenItComesBack) {
    // A decode that goes on until it is cancelled, while the test holds it.
    std::atomic<bool> hold{true};
    // Counted on the pool threads and read on the main thread, hence atomic. The first counts the
    // makings that began, the second those that ended by cancellation; neither is reset during the
    // test.
    std::atomic<int> entered{0}, stopped{0};
    CoreHooks::change([&](CoreHooks& hooks) {
        hooks.thumbnailMaker = [&](const std::string&) -> std::optional<std::shared_ptr<UIImage>> {
            ++entered;
            while (hold) {
                if (platform::DecodeBudget::cancelled()) {
                    ++stopped;
                    // An optional that holds a null image, not an empty optional: the making ends
                    // without a picture, and the record must still stop loading.
                    return std::shared_ptr<UIImage>();
                }
                std::this_thread::yield();
            }
            return UIImage::imageNamed("made");
        };
    });
    // Releases the held decodes before the hook is cleared. If an ASSERT left the test with hold
    // still true, a decode that nobody cancelled would spin for good.
    struct RestoreMaker {
        std::atomic<bool>& hold;
        ~RestoreMaker() {
            hold = false;
            CoreHooks::change([&](CoreHooks& hooks) { hooks.thumbnailMaker = nullptr; });
        }
    } restore{hold};
    for (const char* name : {"a.mov", "b.mov", "c.mov"}) makeFile(name);
    const auto allReported = [](const CLocalFileViewController& browser) {
        return RunLoop::main().runUntil(
            [&] {
                for (const auto& file : browser.fileArray())
                    if (file->loadingThumbnail()) return false;
                return true;
            },
            30);
    };
    // Goes by the image's name, so a thumbnail that did not come from the maker above is not
    // counted.
    const auto made = [](const CLocalFileViewController& browser) {
        size_t count = 0;
        for (const auto& file : browser.fileArray())
            count += file->thumbnailImg() && file->thumbnailImg()->name() == "made" ? 1 : 0;
        return count;
    };
    // Two decodes run at a time while the third video waits in the queue. The count only grows, so
    // the caller passes the value from before its list was opened.
    const auto bothThreadsDecode = [&](int before) {
        return RunLoop::main().runUntil([&] { return entered.load() >= before + 2; }, 30);
    };

    auto browser = open(0);
    ASSERT_EQ(browser->fileArray().size(), 3u);
    ASSERT_TRUE(bothThreadsDecode(0));
    // Covered by a screen pushed over it.
    nav->pushViewController(std::make_shared<platform::UIViewController>(), false);
    finishAnimations();
    ASSERT_TRUE(allReported(*browser));
    // Two and not three: the queued video is skipped without entering the maker. Had it been
    // started and then cancelled, this would be 3.
    EXPECT_EQ(stopped.load(), 2);
    EXPECT_EQ(made(*browser), 0u);
    // Back on screen: asked for again, and made.
    hold = false;
    // hold is already false here, so the makings asked for on return finish at once instead of
    // waiting for a cancellation.
    nav->popViewControllerAnimated(false);
    finishAnimations();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return made(*browser) == 3; }, 30));

    // A list taken off the screen (back to the screen under it).
    hold = true;
    // The first list has entered the maker at least five times by now, two cancelled and three
    // made. Without this baseline the wait below would be over before the new list had started
    // anything.
    const int before = entered.load();
    auto again = open(0);
    ASSERT_TRUE(bothThreadsDecode(before));
    nav->popViewControllerAnimated(false);
    finishAnimations();
    ASSERT_TRUE(allReported(*again));
    // The total for both lists: two stopped when the first was covered and two more when this one
    // was popped.
    EXPECT_EQ(stopped.load(), 4);
    EXPECT_EQ(made(*again), 0u);
}

// The name is hidden only for a folder. The first test has a folder called Inbox at the same place
// and expects it to be missing.
TEST_F(LocalBrowserTest, AFileNamedInboxIsListedAtTheTop) {
    makeFile("Inbox");
    auto browser = open(0);
    EXPECT_EQ(names(browser->fileArray()), std::vector<std::string>{"Inbox"});
}

TEST_F(LocalBrowserTest, TheSortSettingIsReadAtEveryScan) {
    // The arguments after the name are size and modification time; the folder takes only a time.
    // The values are spread so that each sort method gives a different order.
    makeFile("a", 10, 1000);
    makeFile("b", 30, 3000);
    makeFile("C", 20, 2000);
    makeFolder("d", 2500);
    auto browser = open(0);
    struct Case {
        std::optional<int64_t> method;
        std::vector<std::string> expected;  // the folder's place is by its size only for 1
    };
    // Absent and 0 sort by time, newest first: b 3000, d 2500, C 2000, a 1000. 1 sorts by size,
    // largest first: 30, 20, 10. 2 sorts by name without regard to case, so C stands between b and
    // d, and an unknown value such as 7 gives the same order.
    const Case cases[] = {
        {std::nullopt, {"b", "d", "C", "a"}},
        {0, {"b", "d", "C", "a"}},
        {1, {"b", "C", "a"}},
        {2, {"a", "b", "C", "d"}},
        {7, {"a", "b", "C", "d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method ? std::to_string(*c.method) : "(absent)");
        if (c.method) UserDefaults::standard().setInteger("sortMethod", *c.method);
        else UserDefaults::standard().removeObjectForKey("sortMethod");
        // The same browser is used throughout, so the new order can only come from the setting
        // being read again by the scan this starts.
        pull(*browser);
        auto listed = names(browser->fileArray());
        if (c.method == 1) std::erase(listed, "d");
        EXPECT_EQ(listed, c.expected);
    }
}

TEST_F(LocalBrowserTest, SearchIgnoresCaseAndAccentsAndARescanRebuildsTheResults) {
    UserDefaults::standard().setInteger("sortMethod", 2);
    makeFile("ABC.txt");
    makeFile("Äbc.txt");
    makeFile("xabcx");
    makeFile("ab c");
    auto browser = open(0);
    auto bar = browser->searchBar();
    browser->searchBarTextDidBeginEditing(*bar);
    browser->searchBarTextDidChange(*bar, "abc");
    // xabcx shows that a match may lie inside the name, while "ab c" fails because of its space.
    // The accented name comes last since its first UTF-8 byte is greater than any ASCII letter.
    EXPECT_EQ(sorted(names(browser->resultArray())), (std::vector<std::string>{"ABC.txt", "xabcx", "Äbc.txt"}));
    EXPECT_EQ(browser->tableView()->numberOfRowsInSection(0), 3);

    makeFile("new abc");
    // The rescan must keep the search open and filter the new list with the same text: the three
    // earlier matches plus "new abc" make four.
    pull(*browser);
    EXPECT_TRUE(browser->isSearching());
    EXPECT_EQ(browser->currentSearchString(), "abc");
    EXPECT_EQ(browser->resultArray().size(), 4u);
    EXPECT_EQ(browser->tableView()->numberOfRowsInSection(0), 4);

    browser->searchBarTextDidChange(*bar, "nothing like it");
    // A search without matches still has a row 0, a blank cell that carries the message.
    auto blank = std::dynamic_pointer_cast<CBlankCell>(browser->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->titleLabel()->text(), CLocalFileViewController::localized("File_Cell_Empty_Search_Result_Key"));

    browser->searchBarCancelButtonClicked(*bar);
    // Cancelling brings back the full list: the four files from the start and the one added during
    // the search.
    EXPECT_EQ(browser->tableView()->numberOfRowsInSection(0), 5);
}

TEST_F(LocalBrowserTest, AnOlderScanEndingAfterANewerOneIsNotInstalled) {
    makeFile("kept.txt");
    makeFile("gone.txt");
    auto browser = open(0);
    ASSERT_EQ(browser->fileArray().size(), 2u);

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> heldPromise;
    auto held = heldPromise.get_future();
    // Scans are numbered as they start, so this is the number the next refresh() will get.
    const uint64_t slow = browser->scansStarted() + 1;
    LocalHooks::change([&](LocalHooks& hooks) {
        hooks.scanForTests = [&, slow, released](uint64_t scan) {
            // Lets the newer scan pass while the older one waits. It also keeps set_value() to a
            // single call, as a second one on the same promise would throw.
            if (scan != slow) return;
            heldPromise.set_value();
            released.wait();
        };
    });
    browser->refresh();  // reads both files, then waits at the seam
    // The file may be deleted only after the older scan has read the folder; otherwise both scans
    // would agree and the test would prove nothing.
    ASSERT_EQ(held.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // While a scan runs outside a search the rows take no taps.
    EXPECT_FALSE(browser->tableView()->isUserInteractionEnabled());
    EXPECT_FALSE(browser->tableView()->tapRowAtIndexPath({0, 0}));

    std::filesystem::remove(docs + "/gone.txt");
    browser->refresh();  // a newer scan, after the deletion
    // The older scan is still held here, so a list that holds only kept.txt must be the newer
    // scan's result.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !browser->fileArray().empty(); }, 10));
    EXPECT_EQ(names(browser->fileArray()), std::vector<std::string>{"kept.txt"});

    // The older scan now ends with both files in hand. Its result has to be dropped, or gone.txt
    // would come back into the list.
    release.set_value();
    waitForScans(*browser);
    EXPECT_EQ(names(browser->fileArray()), std::vector<std::string>{"kept.txt"});
    EXPECT_TRUE(browser->tableView()->isUserInteractionEnabled());
}

TEST_F(LocalBrowserTest, AHandedOverFileOpensOnceAndNotAgainOnReturn) {
    makeFile("Report.pdf");
    makeFile("Report 2.pdf");
    makeFile("other.txt");
    struct Case {
        const char* what;
        std::string copyFileName;
        std::optional<std::string> selected;
        uint64_t mode;
    };
    // The stored name may be bare or a full path, and the browser may or may not be given the file
    // as its selection. Both ways must lead to the same single opening.
    const Case cases[] = {
        {"handed over (bare name, browser of the copy)", "Report 2.pdf", docs + "/Report 2.pdf", 0},
        {"imported (full path, plain home-menu browser)", docs + "/Report 2.pdf", std::nullopt,
         CLocalFileViewController::kModeLocalFiles},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& defaults = UserDefaults::standard();
        defaults.setBool(CLocalFileViewController::kCopyFileFlagKey, true);
        defaults.setString(CLocalFileViewController::kCopyFileNameKey, c.copyFileName);
        auto browser = open(c.mode, c.selected);
        EXPECT_EQ(browser->opened, std::vector<std::string>{"Report 2.pdf"});
        // The flag is used up by the opening; left set, it would make a later browser open the
        // file again.
        EXPECT_FALSE(defaults.boolForKey(CLocalFileViewController::kCopyFileFlagKey));
        EXPECT_EQ(browser->folderPath(), docs);
        auto copy = record(*browser, "Report 2.pdf");
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->checkFileFlag(CFileObject::kFlagHighlighted));
        // The whole name has to match: Report.pdf, which shares its beginning with the copy, must
        // not be highlighted.
        EXPECT_FALSE(record(*browser, "Report.pdf")->checkFileFlag(CFileObject::kFlagHighlighted));
        EXPECT_FALSE(browser->needSelectedFileFullPath());

        // Away and back, then a pull: nothing opens again.
        nav->pushViewController(std::make_shared<UIViewController>(), false);
        finishAnimations();
        nav->popViewControllerAnimated(false);
        finishAnimations();
        pull(*browser);
        // Returning to the screen and pulling both give the browser a chance to act on the
        // hand-over again, so the count must still be one.
        EXPECT_EQ(browser->opened.size(), 1u);
    }
}

TEST_F(LocalBrowserTest, AHandedOverNameNotInTheListOpensNothingAndClearsTheFlag) {
    makeFile("a.txt");
    auto& defaults = UserDefaults::standard();
    defaults.setBool(CLocalFileViewController::kCopyFileFlagKey, true);
    defaults.setString(CLocalFileViewController::kCopyFileNameKey, "missing.pdf");
    auto browser = open(CLocalFileViewController::kModeLocalFiles);
    EXPECT_TRUE(browser->opened.empty());
    // The flag is cleared even though no record matched, so the request does not linger until a
    // file of that name turns up.
    EXPECT_FALSE(defaults.boolForKey(CLocalFileViewController::kCopyFileFlagKey));
}

TEST_F(LocalBrowserTest, TheViewerMovesTheHighlight) {
    makeFile("a.txt");
    makeFile("b.txt");
    auto browser = open(0);
    ASSERT_TRUE(browser->tableView()->tapRowAtIndexPath({0, row(*browser, "a.txt")}));
    EXPECT_TRUE(record(*browser, "a.txt")->checkFileFlag(CFileObject::kFlagHighlighted));
    // The viewer reports a full path, while the rows show names. The old highlight has to go as
    // the new one is set, so that a single row is marked.
    browser->refreshCurrentFile(docs + "/b.txt");
    EXPECT_FALSE(record(*browser, "a.txt")->checkFileFlag(CFileObject::kFlagHighlighted));
    EXPECT_TRUE(record(*browser, "b.txt")->checkFileFlag(CFileObject::kFlagHighlighted));
}

TEST_F(LocalBrowserTest, TheEmptyRowIsBlankBeforeTheFirstScanAndNamesAnEmptyFolderAfter) {
    auto browser = std::make_shared<Browser>();
    rootScreen = std::make_shared<UIViewController>();
    nav = std::make_shared<CNavigationController>(rootScreen, 0);
    window = showInWindow(nav);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Holds back every scan, so the state before the first result can be looked at without a race.
    // The future is captured by value, and once it is ready any further scan passes straight
    // through.
    LocalHooks::change([&](LocalHooks& hooks) { hooks.scanForTests = [released](uint64_t) { released.wait(); }; });
    // Loads the view without putting the browser on screen, so the table can be asked for its
    // empty row before the browser is pushed.
    browser->loadViewIfNeeded();
    browser->tableView()->reloadData();
    auto blank = std::dynamic_pointer_cast<CBlankCell>(browser->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->titleLabel()->text(), "");
    nav->pushViewController(browser, false);
    finishAnimations();
    release.set_value();
    waitForScans(*browser);
    // The cell is fetched again, because the one from before the scan need not be the one the
    // table shows now.
    blank = std::dynamic_pointer_cast<CBlankCell>(browser->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->titleLabel()->text(), CLocalFileViewController::localized("File_Cell_EmptyFolder_Key"));
}

TEST_F(LocalBrowserTest, DeleteAllPopsEveryBrowserToTheFirstScreen) {
    makeFolder("Sub");
    auto browser = open(CLocalFileViewController::kModeLocalFiles);
    ASSERT_TRUE(browser->tableView()->tapRowAtIndexPath({0, row(*browser, "Sub")}));
    finishAnimations();
    // The first screen, the browser and the browser for Sub. With two browsers stacked, the
    // notification has to clear both and not just the top one.
    ASSERT_EQ(nav->viewControllers().size(), 3u);
    NotificationCenter::defaultCenter().postNotificationName(CSettingViewController::kDeleteAllNotification);
    finishAnimations();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->topViewController(), rootScreen);
}

}  // namespace
