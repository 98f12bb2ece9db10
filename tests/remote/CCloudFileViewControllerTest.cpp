// The four cloud browsers, one table of services, each against its loopback
// fake through the real connector, on the driven clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <string>

#include "CloudBrowserTestSupport.h"
#include "ServerBrowserTestSupport.h"
#include "core/CMostRecentTouch.h"
#include "core/Utils.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/DialogView.h"
#include "remote/CServerPickViewController.h"
#include "transfer/CTaskCenter.h"

using namespace quilltest;

namespace {

// What differs between the services, as the user sees it.
struct CloudCase {
    // Also the suffix of the test's name, where googletest takes only letters, digits and
    // underscores.
    const char* name;
    // Makes a new service for each test, so entries and cued answers do not carry over.
    std::function<std::unique_ptr<CloudService>()> make;
    uint64_t recordType;
    const char* title;
    const char* rootIdentity;
    // Both delays are seconds on the driven clock from the call to the new listing; 0 means the
    // same driven moment.
    double renameRelistDelay;
    double deleteRelistDelay;
    // A new folder is shown from a new listing (else at once, without one).
    bool newFolderRelists;
    // Where a new folder shown at once goes: the top of the list, else the end.
    bool madeFolderAtTop;
    // The task center's mode once the upload item has been tapped in a browser of this service.
    uint64_t uploadMode;
};

// The bare values follow the field order above. Google Drive's 0.2, 0.5, false, true say that it
// lists again 0.2 s after a rename and 0.5 s after a delete, and that a new folder shows without a
// listing, at the top.
const CloudCase kServices[] = {
    {"Dropbox", [] { return std::make_unique<DropboxService>(); }, CMostRecentRecord::kTypeDropbox, "Dropbox", "/",
     0, 1.0, false, false, 0x8400},
    {"Box", [] { return std::make_unique<BoxService>(); }, CMostRecentRecord::kTypeBox, "Box", "0", 0, 0, true, false,
     0x10400},
    {"GoogleDrive", [] { return std::make_unique<GoogleDriveService>(); }, CMostRecentRecord::kTypeGoogleDrive,
     "Google Drive", "root", 0.2, 0.5, false, true, 0x20400},
    {"OneDrive", [] { return std::make_unique<OneDriveService>(); }, CMostRecentRecord::kTypeOneDrive, "OneDrive",
     "root", 0, 0, true, false, 0x80400},
};

// Found by googletest through the type's namespace; without it a failure would print the case as
// raw bytes.
void PrintTo(const CloudCase& c, std::ostream* out) { *out << c.name; }

// Driven times are sums of delays: equal up to rounding.
constexpr double kSameTime = 1e-9;

constexpr const char* kListError = "The folder could not be listed.";

// A browser of one service on its fake, in a window.
class CloudBrowserTest : public ServerBrowserTest {
protected:
    // Called from SetUp and not from a constructor, where the override of the derived fixture
    // would not be reached yet.
    virtual std::unique_ptr<CloudService> makeService() = 0;
    void SetUp() override {
        ServerBrowserTest::SetUp();
        // Rows by name, so that a test knows where an entry shows.
        platform::UserDefaults::standard().setInteger(Utils::kSortMethodKey, Utils::kSortByName);
        service = makeService();
        // A failed start leaves SetUp here, and googletest then skips the test body but still
        // calls TearDown.
        ASSERT_TRUE(service->start()) << service->http().error();
        service->installConnector();
    }
    void TearDown() override {
        // The service stops first, while what the base fixture set up still stands.
        service->stop();
        ServerBrowserTest::TearDown();
    }

    // The root browser, first screen of a navigation controller over a home
    // screen, listed.
    std::shared_ptr<CFileTableViewController> openRoot(uint64_t mode = CFileTableViewController::kModeCloudPad) {
        auto browser = service->makeBrowser();
        browser->setControllerMode(mode);
        root = std::make_shared<platform::UIViewController>();
        root->setTitle("Home");
        // The home screen lies below the browser, so a browser that has to close itself has
        // somewhere to return to.
        nav = std::make_shared<CNavigationController>(root);
        window = showInWindow(nav);
        nav->pushViewController(browser, false);
        waitIdle();
        return browser;
    }

    // Runs the loop until the condition holds; the driven time then.
    double when(const std::function<bool()>& condition) {
        // A timeout after 60 s fails the test but does not stop it, so the time answered is then
        // that of the timeout and later comparisons may fail along with it.
        EXPECT_TRUE(platform::RunLoop::main().runUntil(condition, 60));
        return platform::RunLoop::main().now();
    }

    // Whether an alert on screen says that.
    bool alertShows(const std::string& text) { return shows("message: " + text); }

    static std::vector<std::string> names(const CFileTableViewController::FileList& list) {
        std::vector<std::string> out;
        for (const auto& f : list) out.push_back(f->stringFileName().value_or(""));
        return out;
    }

    // Counts in the visible list, so the number fits a tap on the row even during a search; -1
    // when no visible row has the name.
    static int64_t rowNumber(const CFileTableViewController& browser, const std::string& name) {
        const auto& list = browser.visibleList();
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i]->stringFileName() == name) return int64_t(i);
        }
        return -1;
    }

    // Puts the table at an offset that no scroll to a row gives; answers it.
    static double unusualOffset(CFileTableViewController& browser) {
        browser.tableView()->setContentOffset({0, 123});
        // Read back instead of assumed, since the table may have limited the offset.
        return browser.tableView()->contentOffset().y;
    }

    // Files enough that the table scrolls to any row.
    void addFillers(const std::string& folder) {
        // Gives f00.txt to f29.txt, padded so that name order is number order. A name such as
        // f14b.txt then sorts among the middle rows, far enough from the start for a scroll to it
        // to move the table.
        for (int i = 0; i < 30; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%02d.txt", i);
            service->addFile(folder, name, "x");
        }
    }

    std::unique_ptr<CloudService> service;
};

class CloudBrowser : public CloudBrowserTest, public ::testing::WithParamInterface<CloudCase> {
protected:
    std::unique_ptr<CloudService> makeService() override { return GetParam().make(); }
};

TEST_P(CloudBrowser, RootTakesItsIdentityAndTitleAndOpensSubFolders) {
    const auto& c = GetParam();
    auto docs = service->addFolder(service->root(), "Docs");
    service->addFile(docs, "inner.txt", "inside");
    service->addFolder(service->root(), "Empty");
    service->addFile(service->root(), "b.txt", "bee");
    service->addFile(service->root(), "a.txt", "ay");

    auto browser = openRoot();
    EXPECT_EQ(service->folderIdentity(*browser), c.rootIdentity);
    EXPECT_EQ(browser->title(), c.title);
    EXPECT_EQ(service->browsedType(*browser), c.recordType);
    // Files and folders are sorted together by name, without folders first.
    EXPECT_EQ(names(*browser->fileArray()), (std::vector<std::string>{"a.txt", "b.txt", "Docs", "Empty"}));
    EXPECT_FALSE(browser->isLoadingViewShown());

    // While searching, a tap opens the folder of the search result's row.
    browser->searchBarTextDidBeginEditing(*browser->searchBar());
    browser->searchBarTextDidChange(*browser->searchBar(), "doc");
    // Docs is row 0 here but row 2 of the full list, where row 0 is a.txt. A tap looked up in the
    // wrong list would therefore open nothing, and the checks below would notice.
    ASSERT_EQ(names(browser->visibleList()), std::vector<std::string>{"Docs"});
    ASSERT_TRUE(browser->tableView()->tapRowAtIndexPath({0, 0}));
    waitIdle();
    auto sub = top();
    ASSERT_NE(sub, browser);
    EXPECT_EQ(service->folderIdentity(*sub), docs);
    EXPECT_EQ(sub->title(), "Docs");
    // The mode passes on to the sub folder, so it offers the same actions as its parent.
    EXPECT_EQ(sub->controllerMode(), browser->controllerMode());
    EXPECT_EQ(names(*sub->fileArray()), std::vector<std::string>{"inner.txt"});
    // A file row opens nothing.
    ASSERT_TRUE(sub->tableView()->tapRowAtIndexPath({0, 0}));
    waitIdle();
    EXPECT_EQ(top(), sub);

    // An empty folder shows no rows and no alert.
    nav->popViewControllerAnimated(false);
    // The search has to end first: with "doc" still in force, Empty has no row to tap.
    browser->searchBarCancelButtonClicked(*browser->searchBar());
    waitIdle();
    ASSERT_TRUE(driver.tapRow(rowNumber(*browser, "Empty")));
    waitIdle();
    ASSERT_EQ(top()->title(), "Empty");
    EXPECT_TRUE(top()->fileArray()->empty());
    EXPECT_FALSE(platform::DialogView::topDialog()) << screen();
}

// A long listing is sorted on a worker (here every listing: the bound is
// lowered): it shows in the same order, and the loading ends once it shows;
// a search under way filters the new entries.
TEST_P(CloudBrowser, AListingSortedOnTheWorkerShowsInTheSameOrder) {
    // Set before the browser opens, so that its first listing already takes the worker's path.
    CFileTableViewController::setSortOffMainFrom(1);
    for (const char* name : {"b.txt", "D.txt", "c.txt", "a.txt"}) service->addFile(service->root(), name, "x");
    auto browser = openRoot();
    // Both parts are needed: the count tells that the sorted entries have arrived, the indicator
    // that the loading has ended.
    when([&] { return browser->fileArray()->size() == 4 && !browser->isLoadingViewShown(); });
    // D.txt comes last because case is ignored; by byte value the capital would put it first.
    EXPECT_EQ(names(*browser->fileArray()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "D.txt"}));
    EXPECT_TRUE(browser->tableView()->isUserInteractionEnabled());

    browser->searchBarTextDidBeginEditing(*browser->searchBar());
    browser->searchBarTextDidChange(*browser->searchBar(), "b");
    // Added while the search for "b" is on. The array grows from four to five and the visible list
    // from one to two, with nothing typed again.
    service->addFile(service->root(), "bb.txt", "x");
    browser->refreshDataSource();
    when([&] { return browser->fileArray()->size() == 5 && !browser->isLoadingViewShown(); });
    EXPECT_EQ(names(*browser->fileArray()), (std::vector<std::string>{"a.txt", "b.txt", "bb.txt", "c.txt", "D.txt"}));
    EXPECT_EQ(names(browser->visibleList()), (std::vector<std::string>{"b.txt", "bb.txt"}));
}

TEST_P(CloudBrowser, FailedListingAlertsAndKeepsTheEntries) {
    service->addFile(service->root(), "kept.txt", "k");
    auto browser = openRoot();
    ASSERT_EQ(names(*browser->fileArray()), std::vector<std::string>{"kept.txt"});

    // Makes a listing that got through tell itself apart: it would show two entries, whereas the
    // refused one must leave the single old one.
    service->addFile(service->root(), "unseen.txt", "u");
    // Cued after openRoot, so that the refusal meets the refresh and not the first listing.
    service->http().cueNext(service->listPath(service->root()), {500, R"({"error":"internal"})"});
    browser->refreshDataSource();
    when([&] { return platform::DialogView::topDialog() != nullptr; });
    waitIdle();
    EXPECT_TRUE(alertShows(kListError)) << screen();
    EXPECT_EQ(names(*browser->fileArray()), std::vector<std::string>{"kept.txt"});
    EXPECT_FALSE(browser->isLoadingViewShown());
    EXPECT_TRUE(browser->tableView()->isUserInteractionEnabled());
    EXPECT_EQ(top(), browser);
}

// Names come from the service: each shows as one line whatever it holds (the
// record keeps it byte for byte), and a name longer than a file system holds
// is left out with an alert instead of becoming a download that must fail.
TEST_P(CloudBrowser, OverlongNamesAreLeftOutAndControlCharactersShowEscaped) {
    const std::string forged = "a.txt\r\nrow 9: forged.txt";
    // 251 letters and ".txt" make exactly 255 bytes, the longest name still kept; the 300-letter
    // one comes to 304 and is left out.
    const std::string longest = std::string(251, 'm') + ".txt";
    service->addFile(service->root(), forged, "c");
    service->addFile(service->root(), longest, "k");
    service->addFile(service->root(), std::string(300, 'n') + ".txt", "l");

    auto browser = openRoot();
    EXPECT_EQ(names(*browser->fileArray()), (std::vector<std::string>{forged, longest}));
    EXPECT_TRUE(alertShows("Some names in this folder are longer than 255 bytes and were left out.")) << screen();
    const std::string text = screen();
    // The doubled backslashes look for the visible characters \r\n, the escaped form the screen
    // shows; the record checked above holds the real control characters.
    EXPECT_NE(text.find("a.txt\\r\\nrow 9: forged.txt"), std::string::npos) << text;
    // A real line break before "row 9" would make part of a name look like a row of its own in the
    // screen text.
    EXPECT_EQ(text.find("\nrow 9: forged.txt"), std::string::npos) << text;
    EXPECT_EQ(text.find(std::string(300, 'n')), std::string::npos);
}

TEST_P(CloudBrowser, RenameMarksTheNewNameAndScrollsToItAfterItsDelays) {
    const auto& c = GetParam();
    addFillers(service->root());
    const auto file = service->addFile(service->root(), "zz.txt", "z");
    auto browser = openRoot();
    // A reference to the service's own record, so its size grows with each new listing; the 1 is
    // the listing by openRoot.
    const auto& times = service->listTimes(*browser);
    ASSERT_EQ(times.size(), 1u);
    const double offset = unusualOffset(*browser);
    auto record = find(*browser, "zz.txt");
    ASSERT_TRUE(record);
    // rename() is given only the new name and takes the selected record as the one to change.
    record->addFileFlag(CFileObject::kFlagSelected);

    // Refused by the service: alert, loading ended, no new listing.
    service->http().cueNext(service->renamePath(file), {500, R"({"error":"internal"})"});
    browser->rename("f14b.txt");
    when([&] { return platform::DialogView::topDialog() != nullptr; });
    EXPECT_TRUE(alertShows("The item could not be renamed.")) << screen();
    EXPECT_FALSE(browser->isLoadingViewShown());
    // Closes the refusal's alert, so that the check for no dialog at the end speaks of the second
    // attempt alone.
    run("alert OK");
    EXPECT_EQ(times.size(), 1u);

    const double start = platform::RunLoop::main().now();
    browser->rename("f14b.txt");
    // Stops the loop at the moment of the second listing, so the difference is the service's own
    // delay and not the length of the wait.
    const double relisted = when([&] { return times.size() == 2; });
    EXPECT_NEAR(relisted - start, c.renameRelistDelay, kSameTime);
    auto renamed = [&] { return find(*browser, "f14b.txt"); };
    const double marked =
        when([&] { return renamed() && renamed()->checkFileFlag(CFileObject::kFlagHighlighted); });
    // The mark comes with the listing, in the same driven moment, and the table must not have
    // moved yet. For Google Drive that puts listing and mark at 0.2 s and the scroll at 0.5 s.
    EXPECT_NEAR(marked, relisted, kSameTime);
    EXPECT_EQ(browser->tableView()->contentOffset().y, offset);
    // Compares with the odd offset set above: a change shows that the table went to the row, 0.3 s
    // after the mark.
    const double scrolled = when([&] { return browser->tableView()->contentOffset().y != offset; });
    EXPECT_NEAR(scrolled - marked, 0.3, kSameTime);
    EXPECT_FALSE(platform::DialogView::topDialog()) << screen();
    EXPECT_FALSE(find(*browser, "zz.txt"));
}

TEST_P(CloudBrowser, NewFolderIsMarkedScrolledToAndOpenedAfterItsDelays) {
    const auto& c = GetParam();
    addFillers(service->root());
    auto browser = openRoot();
    const auto& times = service->listTimes(*browser);
    const double offset = unusualOffset(*browser);

    // Refused by the service: alert, loading ended, no new listing.
    service->http().cueNext(service->makeFolderPath(service->root()), {500, R"({"error":"internal"})"});
    browser->addNewFolder("f14x");
    when([&] { return platform::DialogView::topDialog() != nullptr; });
    EXPECT_TRUE(alertShows("The folder could not be created.")) << screen();
    EXPECT_FALSE(browser->isLoadingViewShown());
    run("alert OK");
    EXPECT_EQ(times.size(), 1u);
    EXPECT_EQ(top(), browser);
    // Starts the second attempt from the known offset again, since the scroll is recognised by the
    // table leaving it.
    browser->tableView()->setContentOffset({0, offset});

    const double start = platform::RunLoop::main().now();
    browser->addNewFolder("f14x");
    auto made = [&] { return find(*browser, "f14x"); };
    const double marked =
        when([&] { return made() && made()->checkFileFlag(CFileObject::kFlagHighlighted); });
    // Holds for both kinds of service: those that list again do it with no delay, so their mark
    // falls at the start too.
    EXPECT_NEAR(marked, start, kSameTime);
    if (c.newFolderRelists) {
        ASSERT_EQ(times.size(), 2u);
        EXPECT_NEAR(times[1], start, kSameTime);
    } else {
        // Shown at once, unsorted, without a new listing.
        EXPECT_EQ(times.size(), 1u);
        // Compares the record itself, not its name. In name order the folder would stand in the
        // middle of the fillers, so first or last place shows that the array was not sorted again.
        EXPECT_EQ(c.madeFolderAtTop ? browser->fileArray()->front() : browser->fileArray()->back(), made());
    }
    // Both times count from the start: the scroll at 0.1 s, the opening at 0.3 s. The order of
    // these two waits matters, because each runs the clock on and the scroll would be over after
    // the second.
    EXPECT_NEAR(when([&] { return browser->tableView()->contentOffset().y != offset; }) - start, 0.1, kSameTime);
    EXPECT_NEAR(when([&] { return top() != browser; }) - start, 0.3, kSameTime);
    waitIdle();
    EXPECT_FALSE(browser->isLoadingViewShown());
    auto opened = top();
    EXPECT_EQ(opened->title(), "f14x");
    // Where no listing followed, the identity cannot have come from one, yet the opened folder
    // needs it for its own listing.
    EXPECT_FALSE(service->folderIdentity(*opened).empty());
    EXPECT_TRUE(opened->fileArray()->empty());
    EXPECT_FALSE(platform::DialogView::topDialog()) << screen();
}

TEST_P(CloudBrowser, DeleteListsAgainAfterItsDelayAndAlertsWhenAFileStays) {
    const auto& c = GetParam();
    // Name to identity, needed because the path of the delete request to refuse is built from the
    // identity.
    std::map<std::string, std::string> ids;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) ids[name] = service->addFile(service->root(), name, name);
    auto browser = openRoot();
    const auto& times = service->listTimes(*browser);

    struct Step {
        const char* what;
        std::vector<std::string> remove;
        const char* refused;  // the file whose delete the service refuses, if any
        // How many entries the folder holds after the step.
        size_t left;
    };
    // The steps share one folder, so their order counts: three files, two after a.txt goes, and
    // one after b.txt goes while c.txt stays.
    const Step steps[] = {
        {"one deleted", {"a.txt"}, nullptr, 2},
        {"two asked, one refused", {"b.txt", "c.txt"}, "c.txt", 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        CFileTableViewController::FileList records;
        for (const auto& name : step.remove) records.push_back(find(*browser, name));
        if (step.refused) service->http().cueNext(service->deletePath(ids[step.refused]), {500, R"({"error":"no"})"});
        const size_t before = times.size();
        const double start = platform::RunLoop::main().now();
        // The deletion is called directly, so the test puts up the indicator itself; the wait
        // below then checks that the new listing takes it down.
        browser->showLoadingView("");
        browser->userDeleteFiles(records);
        // The refused delete must not hold this up: the folder is listed again after the same
        // delay, which brings back the true state.
        EXPECT_NEAR(when([&] { return times.size() == before + 1; }) - start, c.deleteRelistDelay, kSameTime);
        when([&] { return !browser->isLoadingViewShown(); });
        waitIdle();
        EXPECT_EQ(browser->fileArray()->size(), step.left) << ::testing::PrintToString(names(*browser->fileArray()));
        if (step.refused) {
            EXPECT_TRUE(alertShows("The file could not be deleted.")) << screen();
            run("alert OK");
        } else {
            EXPECT_FALSE(platform::DialogView::topDialog()) << screen();
        }
    }
}

TEST_P(CloudBrowser, DownloadQueuesOnlySelectedFilesIntoDocumentsOrThePickersFolder) {
    const std::string alpha = randomBytes(70000, 7);
    const std::string beta = "beta bytes";
    auto docs = service->addFolder(service->root(), "Docs");
    service->addFile(docs, "inside.txt", "in");
    service->addFile(service->root(), "alpha.bin", alpha);
    service->addFile(service->root(), "beta.txt", beta);
    auto browser = openRoot();

    // The folder is selected too but hidden by the search: only the file goes.
    find(*browser, "Docs")->addFileFlag(CFileObject::kFlagSelected);
    find(*browser, "alpha.bin")->addFileFlag(CFileObject::kFlagSelected);
    browser->searchBarTextDidBeginEditing(*browser->searchBar());
    browser->searchBarTextDidChange(*browser->searchBar(), "alpha");
    ASSERT_EQ(names(browser->visibleList()), std::vector<std::string>{"alpha.bin"});
    browser->downloadFileStart();
    // A reference to the center's own array, read before the loop runs again, while the download
    // is still waiting in it.
    const auto& queued = CTaskCenter::sharedTaskCenter()->downloadArray();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front()->localFileName(), "alpha.bin");
    run("alert OK");
    ASSERT_TRUE(waitForDownload("alpha.bin"));
    auto bytes = platform::FileManager::readFile(documentsFile("alpha.bin"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), alpha);
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(documentsFile("Docs")));

    // In the picker's download-from flow the folder it chose stays the target.
    browser->searchBarCancelButtonClicked(*browser->searchBar());
    browser->setControllerMode(CFileTableViewController::kModeDownloadFrom);
    // Docs and alpha.bin may still carry their marks, and with the search ended they would be
    // visible and go along with beta.txt.
    for (const auto& f : *browser->fileArray()) f->removeFileFlag(CFileObject::kFlagSelected);
    find(*browser, "beta.txt")->addFileFlag(CFileObject::kFlagSelected);
    const std::string chosen = documentsFile("Chosen");
    ASSERT_TRUE(platform::FileManager::createDirectory(chosen));
    // Set before the start, as the picker would do it; the download must not put the Documents
    // folder in its place.
    CTaskCenter::sharedTaskCenter()->setupTaskLocalPath(chosen);
    browser->downloadFileStart();
    run("alert OK");
    const std::string target = platform::TextUtils::pathByAppendingComponent(chosen, "beta.txt");
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] {
            // An empty array alone could also mean a download that ended without a file, so the
            // file must be there too.
            return CTaskCenter::sharedTaskCenter()->downloadArray().empty() &&
                   platform::FileManager::fileExistsAtPath(target);
        },
        60));
    bytes = platform::FileManager::readFile(target);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), beta);
    // The file must be in the chosen folder only, with no copy in Documents.
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(documentsFile("beta.txt")));
}

TEST_P(CloudBrowser, UploadsGoIntoTheShownFolder) {
    const auto& c = GetParam();
    const auto docs = service->addFolder(service->root(), "Docs");
    const std::string bytes = randomBytes(50000, 11);
    ASSERT_TRUE(platform::FileManager::writeAtomically(documentsFile("up.bin"), bytes));
    auto browser = openRoot();
    ASSERT_TRUE(driver.tapRow(rowNumber(*browser, "Docs")));
    waitIdle();
    auto sub = top();
    ASSERT_NE(sub, browser);
    auto& center = *CTaskCenter::sharedTaskCenter();

    // The upload item of a plain browser opens the picker to choose from,
    // with this folder's service as the pending upload.
    sub->didItemClicked(CFileTableViewController::kTagUpload);
    finishAnimations();
    // Either the browser or its navigation controller may hold the presented screen, so both are
    // asked.
    auto presented = sub->presentedViewController() ? sub->presentedViewController() : nav->presentedViewController();
    auto flow = std::dynamic_pointer_cast<platform::UINavigationController>(presented);
    ASSERT_TRUE(flow && !flow->viewControllers().empty()) << screen();
    auto picker = std::dynamic_pointer_cast<CServerPickViewController>(flow->viewControllers().front());
    ASSERT_TRUE(picker) << screen();
    EXPECT_EQ(picker->controllerMode(), CFileTableViewController::kModeUploadFrom);
    EXPECT_EQ(center.taskMode(), c.uploadMode);
    // Taken away again so that the second half of the test works on the browser itself.
    presented->dismissViewControllerAnimated(false);
    finishAnimations();
    center.cleanupTempFileInFileQueue();

    // In the picker's upload-to flow the queued local file goes into the folder.
    auto local = std::make_shared<CFileObject>();
    // Name and containing folder are set apart; together they lead to the up.bin written above,
    // whose real size is given as well.
    local->setStringFileName("up.bin");
    local->setStringFilePath(platform::Container::documentsPath());
    local->setFileFlag(CFileObject::kFlagFile);
    local->setFileSize(static_cast<int64_t>(bytes.size()));
    // The browser still has the mode it took over from the root, so this call must queue nothing
    // and show nothing.
    sub->uploadToEnd();
    EXPECT_TRUE(center.uploadArray().empty()) << "only in the upload-to flow";
    EXPECT_FALSE(platform::DialogView::topDialog()) << screen();
    // Goes into the file queue first; uploadToEnd() then turns what is there into uploads, here
    // exactly one.
    center.addFileObjToFileQueue(local);
    sub->setControllerMode(CFileTableViewController::kModeUploadTo);
    sub->uploadToEnd();
    ASSERT_EQ(center.uploadArray().size(), 1u);
    finishAnimations();
    EXPECT_TRUE(alertShows("The files were added to the uploads.")) << screen();
    run("alert OK");
    // Waits for both ends: nothing left to send here, and the file present on the service.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return center.uploadArray().empty() && service->contentOf(docs, "up.bin"); }, 60));
    EXPECT_EQ(service->contentOf(docs, "up.bin"), bytes);
    // Tells the shown folder from the root, where an upload that lost its target might land.
    EXPECT_FALSE(service->contentOf(service->root(), "up.bin"));
}

INSTANTIATE_TEST_SUITE_P(Services, CloudBrowser, ::testing::ValuesIn(kServices),
                         [](const auto& info) { return std::string(info.param.name); });

// A Dropbox listing that finds the sign-in no longer valid signs out and goes
// back to the first screen, with no alert.
class DropboxSignInExpired : public CloudBrowserTest {
protected:
    std::unique_ptr<CloudService> makeService() override { return std::make_unique<DropboxService>(); }
    // The cast holds because makeService() above makes nothing but a DropboxService.
    FakeDropboxService& fake() { return static_cast<DropboxService&>(*service).fake; }
};

TEST_F(DropboxSignInExpired, SignsOutAndReturnsToTheFirstScreen) {
    service->addFolder("/", "Docs");
    service->addFile("/Docs", "a.txt", "a");
    auto browser = openRoot();
    ASSERT_TRUE(browser->tableView()->tapRowAtIndexPath({0, 0}));
    waitIdle();
    auto docs = top();
    ASSERT_NE(docs, browser);
    ASSERT_EQ(docs->fileArray()->size(), 1u);

    // Both tokens are replaced: with a valid refresh token the connector could fetch a new access
    // token and the listing would go through.
    fake().setAccessToken("revoked");
    fake().setRefreshToken("revoked too");
    docs->refreshDataSource();
    when([&] { return nav->topViewController() == root; });
    waitIdle();
    // Home, root browser and Docs were on the stack; only Home is left, so both browsers went.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // No client is left, which is what being signed out means here.
    EXPECT_EQ(CDropboxWrapper::shareDropBox()->restClient(), nullptr);
    // The local pointer keeps the popped browser alive, so its state can still be read.
    EXPECT_TRUE(docs->fileArray()->empty());
    EXPECT_FALSE(docs->isLoadingViewShown());
    EXPECT_FALSE(platform::DialogView::topDialog()) << screen();
}

}  // namespace
