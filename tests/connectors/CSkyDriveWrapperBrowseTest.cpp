/*
 * Exercises folder listing, deletion, renaming and folder creation against the fake OneDrive
 * service, and also the archived form of a file record and the progress fraction. A task object
 * carries the input to the wrapper together with a browser recorder; the outcome comes back in the
 * task's error code and in the recorder's lists. A start that returns false has sent nothing and
 * reports nothing. Since reports arrive through the main loop, the tests run it until the recorder
 * has an entry before they look at results.
 */
#include "OneDriveTestSupport.h"

#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "transfer/TaskErrorCode.h"

using quilltest::OneDriveFixture;

namespace {

class SkyDriveBrowse : public OneDriveFixture {
protected:
    std::shared_ptr<CSkyDriveTaskObject> listTask(const std::string& folderId) {
        auto task = std::make_shared<CSkyDriveTaskObject>();
        task->setSkyDriveFolderID(folderId);
        return task;
    }
    // A record without a name turns into "?", so a missing name shows up as a difference in the
    // compared lists.
    std::vector<std::string> names(const CSkyDriveBasedFileOperationDelegate::FileArray& list) {
        std::vector<std::string> out;
        for (const auto& entry : list) out.push_back(entry->stringFileName().value_or("?"));
        return out;
    }
};

TEST_F(SkyDriveBrowse, AFolderOfThreePagesIsReportedOnceWithEveryItemInReplyOrder) {
    const std::string folder = fake.addFolder("root", "Photos");
    std::vector<std::string> expected;
    for (int i = 0; i < 7; ++i) {
        const std::string name = "p" + std::to_string(i) + ".jpg";
        // Sizes run from 1 to 7 bytes, so the first record's size of 1 below can be told from its
        // neighbours'.
        fake.addFile(folder, name, std::string(static_cast<size_t>(i + 1), 'x'));
        expected.push_back(name);
    }
    fake.addFolder(folder, "sub");
    expected.push_back("sub");
    // Seven files and one folder at three a page make pages of 3, 3 and 2, hence the three
    // requests counted below.
    fake.setPageSize(3);
    auto task = listTask(folder);
    ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, task));
    ASSERT_TRUE(runUntil([&] { return !browser->listings.empty(); }));
    // Waiting for the client to have nothing pending, and then for an idle loop, lets a second
    // report arrive before the count of one is checked. Without it a report per page could go
    // unnoticed.
    ASSERT_TRUE(runUntil([] { return COneDriveClient::pendingCount() == 0; }));
    platform::RunLoop::main().runUntilIdle();
    ASSERT_EQ(browser->listings.size(), 1u);
    EXPECT_EQ(browser->listings[0].task, task);
    ASSERT_TRUE(browser->listings[0].list);
    const auto& list = *browser->listings[0].list;
    EXPECT_EQ(names(list), expected);
    EXPECT_EQ(task->listArray().size(), expected.size());
    EXPECT_EQ(fake.http().requestsTo(quilltest::FakeOneDriveService::itemPath(folder) + "/children").size(), 3u);
    // Records carry what the item said.
    EXPECT_TRUE(list[0]->checkFileFlag(CFileObject::kFlagFile));
    EXPECT_EQ(list[0]->fileSize(), 1);
    EXPECT_TRUE(list[0]->skyDriveID());
    // The folder was added last, so reply order puts it at the back of the list.
    EXPECT_TRUE(list.back()->checkFileFlag(CFileObject::kFlagFolder));
    ASSERT_TRUE(list[0]->modifyTime());
    EXPECT_DOUBLE_EQ(list[0]->modifyTime()->timeIntervalSince1970(), 1714979289.0);
    EXPECT_EQ(task->errorCode(), 0u);
}

// Tells two outcomes apart: an empty folder reports a list that exists and has no entries, while a
// failure at whatever page reports no list at all. Entries of a good first page must not survive
// in the task either.
TEST_F(SkyDriveBrowse, AnEmptyFolderIsAnEmptyListAndAFailedPageIsNone) {
    const std::string empty = fake.addFolder("root", "Empty");
    const std::string full = fake.addFolder("root", "Full");
    for (int i = 0; i < 4; ++i) fake.addFile(full, "f" + std::to_string(i), "f");
    // Four files at two a page give the full folder a second page, which the last two cases need.
    fake.setPageSize(2);
    struct Case {
        const char* what;
        std::string folder;
        std::function<void()> arrange;
        bool listed;
        size_t count;
    };
    // The order matters. The changed next-link base is not put back, so the case that sets it
    // stands last. Its link keeps the port and differs in the host part of the address, which is
    // enough for the listing to stop.
    const Case cases[] = {
        {"empty folder", empty, [] {}, true, 0},
        {"missing folder", "NOPE!1", [] {}, false, 0},
        {"second page fails",
         full,
         [&] {
             // Cues are used up in order: the empty one lets the first page through as usual, and
             // the 500 then meets the request for the second.
             fake.http().cueNext(quilltest::FakeOneDriveService::itemPath(full) + "/children", {});
             fake.http().cueNext(quilltest::FakeOneDriveService::itemPath(full) + "/children", {500, "{}"});
         },
         false, 0},
        {"next page on another host",
         full,
         [&] { fake.setNextLinkBase("https://localhost:" + std::to_string(fake.http().port())); },
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        browser->listings.clear();
        c.arrange();
        // Taken per case because the request log keeps growing over the whole loop; the last case
        // compares against it.
        const size_t before = fake.http().requests().size();
        auto task = listTask(c.folder);
        ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, task));
        ASSERT_TRUE(runUntil([&] { return !browser->listings.empty(); }));
        ASSERT_EQ(browser->listings.size(), 1u);
        if (c.listed) {
            ASSERT_TRUE(browser->listings[0].list);
            EXPECT_EQ(browser->listings[0].list->size(), c.count);
            EXPECT_EQ(task->errorCode(), 0u);
        } else {
            EXPECT_FALSE(browser->listings[0].list);
            EXPECT_EQ(task->errorCode(), TaskErrorCode::kList);
            EXPECT_TRUE(task->listArray().empty());
        }
        if (std::string(c.what) == "next page on another host") {
            // Only the first page was asked for.
            EXPECT_EQ(fake.http().requests().size(), before + 1);
        }
    }
}

// Only the newest listing reports; a late reply of one it replaced is dropped.
TEST_F(SkyDriveBrowse, ALateReplyOfAReplacedListingIsDropped) {
    const std::string first = fake.addFolder("root", "First");
    const std::string second = fake.addFolder("root", "Second");
    fake.addFile(first, "old.txt", "o");
    fake.addFile(second, "new.txt", "n");
    quilltest::FakeHttpService::Cue stall;
    stall.stall = true;
    fake.http().cueNext(quilltest::FakeOneDriveService::itemPath(first) + "/children", stall);
    auto oldTask = listTask(first);
    // The replaced listing gets a recorder of its own, so a late report would show there and could
    // not be mistaken for the new listing's.
    auto oldBrowser = std::make_shared<quilltest::SkyDriveBrowserRecorder>();
    ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(oldBrowser, oldTask));
    // The first request has to be held at the server before the second listing starts; otherwise
    // there would be no late reply to drop.
    ASSERT_TRUE(runUntil([&] { return fake.http().stalledCount() == 1; }));
    auto newTask = listTask(second);
    ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, newTask));
    ASSERT_TRUE(runUntil([&] { return !browser->listings.empty(); }));
    fake.http().releaseStalls();
    // Both counts must reach zero so that the released reply has gone all the way through the
    // client. Checking earlier would pass merely because the reply had not come yet.
    ASSERT_TRUE(runUntil([] { return platform::HttpCall::liveCount() == 0 && COneDriveClient::pendingCount() == 0; }));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(oldBrowser->listings.empty());
    ASSERT_EQ(browser->listings.size(), 1u);
    EXPECT_EQ(browser->listings[0].task, newTask);
    EXPECT_EQ(names(*browser->listings[0].list), (std::vector<std::string>{"new.txt"}));
}

TEST_F(SkyDriveBrowse, DeletingThreeWhereOneFailsReportsThatOneAndKeepsTheArray) {
    const std::string a = fake.addFile("root", "a", "a");
    const std::string c = fake.addFile("root", "c", "c");
    // The unknown id stands in the middle, so the three requests counted below prove that a
    // failure does not stop the deletions after it.
    CSkyDriveBasedFileOperationDelegate::FileArray records = {record(a, "a"), record("GONE!9", "b"), record(c, "c")};
    auto task = std::make_shared<CSkyDriveTaskObject>();
    ASSERT_TRUE(wrapper->startDeleteFilesWithControllerTaskItemFileObjs(browser, task, records));
    ASSERT_TRUE(runUntil([&] { return !browser->deleted.empty(); }));
    EXPECT_EQ(fake.http().requests().size(), 3u);
    // The recorder gets one list entry per report. The entry is null when everything was deleted,
    // and otherwise holds the records that are still there.
    ASSERT_TRUE(browser->undeletedLists[0]);
    ASSERT_EQ(browser->undeletedLists[0]->size(), 1u);
    // Compares pointers: the very record that was passed in comes back, not a copy of it.
    EXPECT_EQ(browser->undeletedLists[0]->at(0), records[1]);
    EXPECT_EQ(wrapper->deletingArr().size(), 3u);
    EXPECT_FALSE(fake.item(a));
    EXPECT_FALSE(fake.item(c));

    // All deleted: no list, and the array is let go.
    const std::string d = fake.addFile("root", "d", "d");
    // Both lists are cleared together, because the wait looks at deleted while the check reads
    // index 0 of undeletedLists.
    browser->deleted.clear();
    browser->undeletedLists.clear();
    ASSERT_TRUE(wrapper->startDeleteFilesWithControllerTaskItemFileObjs(browser, task, {record(d, "d")}));
    ASSERT_TRUE(runUntil([&] { return !browser->deleted.empty(); }));
    EXPECT_FALSE(browser->undeletedLists[0]);
    EXPECT_TRUE(wrapper->deletingArr().empty());
    // With nothing to delete the start is refused, so a caller must not wait for a report.
    EXPECT_FALSE(wrapper->startDeleteFilesWithControllerTaskItemFileObjs(browser, task, {}));
}

TEST_F(SkyDriveBrowse, RenameAndNewFolderReportWithTheirCodes) {
    const std::string id = fake.addFile("root", "old.txt", "x");
    fake.addFolder("root", "Taken");

    auto rename = std::make_shared<CSkyDriveTaskObject>();
    rename->setSkyDriveFileObj(record(id, "old.txt"));
    // The space and '#' have a meaning of their own in an address; the stored name checked below
    // must still be exactly this one.
    rename->setFileOperationName(std::string("new #1.txt"));
    ASSERT_TRUE(wrapper->startRenameFileWithControllerTaskItem(browser, rename));
    ASSERT_TRUE(runUntil([&] { return !browser->renamed.empty(); }));
    EXPECT_EQ(rename->errorCode(), 0u);
    EXPECT_EQ(fake.item(id)->name, "new #1.txt");

    auto renameGone = std::make_shared<CSkyDriveTaskObject>();
    // An id the service does not know is still a valid start: it returns true, and the failure
    // comes later as a report with the rename code. Only missing input is refused at the start.
    renameGone->setSkyDriveFileObj(record("GONE!1", "x"));
    renameGone->setFileOperationName(std::string("y"));
    ASSERT_TRUE(wrapper->startRenameFileWithControllerTaskItem(browser, renameGone));
    ASSERT_TRUE(runUntil([&] { return browser->renamed.size() == 2; }));
    EXPECT_EQ(renameGone->errorCode(), TaskErrorCode::kRename);

    auto make = std::make_shared<CSkyDriveTaskObject>();
    make->setSkyDriveFolderID(std::string("root"));
    make->setFileOperationName(std::string("Fresh"));
    ASSERT_TRUE(wrapper->startMakeDirWithControllerTaskItem(browser, make));
    ASSERT_TRUE(runUntil([&] { return !browser->made.empty(); }));
    EXPECT_EQ(make->errorCode(), 0u);
    // The task had no file object when it started. The wrapper fills it in from the service's
    // reply, so the id is the one the service gave out.
    auto made = std::dynamic_pointer_cast<CSkyDriveFileObject>(make->skyDriveFileObj());
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->checkFileFlag(CFileObject::kFlagFolder));
    EXPECT_EQ(made->skyDriveID(), fake.child("root", "Fresh")->id);

    auto clash = std::make_shared<CSkyDriveTaskObject>();
    clash->setSkyDriveFolderID(std::string("root"));
    clash->setFileOperationName(std::string("Taken"));
    ASSERT_TRUE(wrapper->startMakeDirWithControllerTaskItem(browser, clash));
    ASSERT_TRUE(runUntil([&] { return browser->made.size() == 2; }));
    EXPECT_EQ(clash->errorCode(), TaskErrorCode::kNewFolder);
    // After a name clash the task stays without a file object, so a caller can tell that no folder
    // was made.
    EXPECT_FALSE(clash->skyDriveFileObj());

    // What is missing sends nothing and reports nothing.
    const size_t sent = fake.http().requests().size();
    auto noName = std::make_shared<CSkyDriveTaskObject>();
    noName->setSkyDriveFileObj(record(id, "x"));
    EXPECT_FALSE(wrapper->startRenameFileWithControllerTaskItem(browser, noName));
    auto noId = std::make_shared<CSkyDriveTaskObject>();
    // A record that exists but has no id counts as missing input, just like a missing name or
    // folder.
    noId->setSkyDriveFileObj(std::make_shared<CSkyDriveFileObject>());
    noId->setFileOperationName(std::string("z"));
    EXPECT_FALSE(wrapper->startRenameFileWithControllerTaskItem(browser, noId));
    auto noFolder = std::make_shared<CSkyDriveTaskObject>();
    noFolder->setFileOperationName(std::string("z"));
    EXPECT_FALSE(wrapper->startMakeDirWithControllerTaskItem(browser, noFolder));
    // Lets a stray report come through before the counts are compared; they must still be the two
    // renames and two folders from above.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(fake.http().requests().size(), sent);
    EXPECT_EQ(browser->renamed.size(), 2u);
    EXPECT_EQ(browser->made.size(), 2u);
}

// Follows one record from a listed item into an archive and back. Id and name survive, while the
// attached item is gone after reading, so code that needs the item cannot rely on a record read
// from disk.
TEST(CSkyDriveFileObjectTest, KeepsItsIdThroughAnArchiveButNotTheListedItem) {
    COneDriveClient::Item item;
    item.id = "ABC!12";
    item.name = "song.mp3";
    item.size = 4096;
    // Only id, name and size are set on the item, and that is enough for the record to count as a
    // file.
    auto record = CSkyDriveFileObject::initWithOneDriveItem(item);
    EXPECT_TRUE(record->checkFileFlag(CFileObject::kFlagFile));
    EXPECT_EQ(record->fileSize(), 4096);
    EXPECT_FALSE(record->stringFilePath());
    // The download path is built from the id, not from the name, so a rename leaves it valid.
    EXPECT_EQ(record->downloadPath(), "ABC!12/content");
    const std::set<std::string> allowed = {CSkyDriveFileObject::kArchiveClassName};
    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(*record);
    ASSERT_TRUE(bytes);
    auto read = std::dynamic_pointer_cast<CSkyDriveFileObject>(
        platform::KeyedUnarchiver::unarchiveObjectWithData(*bytes, allowed));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->skyDriveID(), std::optional<std::string>("ABC!12"));
    EXPECT_EQ(read->stringFileName(), std::optional<std::string>("song.mp3"));
    EXPECT_FALSE(read->odItem());
    // A record without an id must come back without one too, rather than with an empty string that
    // would pass for an id.
    CSkyDriveFileObject empty;
    auto emptyBytes = platform::KeyedArchiver::archivedDataWithRootObject(empty);
    ASSERT_TRUE(emptyBytes);
    auto emptyRead = std::dynamic_pointer_cast<CSkyDriveFileObject>(
        platform::KeyedUnarchiver::unarchiveObjectWithData(*emptyBytes, allowed));
    ASSERT_TRUE(emptyRead);
    EXPECT_FALSE(emptyRead->skyDriveID());
}

}  // namespace

namespace {

// The fraction observed during a transfer stays between 0 and 1, and an
// unknown total leaves it where it was.
TEST(COneDriveProgressTest, TheFractionStaysFiniteAndWithinBounds) {
    COneDriveClient::Progress progress;
    std::vector<double> seen;
    const uint64_t token = progress.addObserver([&](double fraction) { seen.push_back(fraction); });
    // The totals of 0 in the first and third update count as unknown and report nothing. 50 of 200
    // gives 0.25, 400 of 200 is cut from 2.0 to 1.0, and 200 of 200 reports 1.0 again, as an
    // unchanged value is not held back. That leaves the three values expected below.
    const std::pair<uint64_t, uint64_t> updates[] = {{0, 0}, {50, 200}, {300, 0}, {400, 200}, {200, 200}};
    for (const auto& [done, total] : updates) progress.update(done, total);
    EXPECT_EQ(seen, (std::vector<double>{0.25, 1.0, 1.0}));
    progress.removeObserver(token);
    // Without its observer the progress still moves on to 1/2 = 0.5, but nothing more is added to
    // seen.
    progress.update(1, 2);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_DOUBLE_EQ(progress.fractionCompleted(), 0.5);
}

}  // namespace

namespace {

// Answers a hostile service may give to a listing: each ends the listing with
// the listing error, nothing listed, the process alive.
TEST_F(SkyDriveBrowse, HostileListingsEndWithTheListingError) {
    // The limits have to be in place before the first listing starts, since the cases are made to
    // go past these values.
    CCloudListingGuard::setLimits(quilltest::kHostileListingLimits);
    const std::string children = quilltest::FakeOneDriveService::itemPath("hostile") + "/children";
    // Next links point back at the fake service itself, so a listing that ends early was not
    // stopped by a change of host.
    const std::string link = fake.http().baseURL() + children + "?$skiptoken=";
    // The helper supplies the cases and the callback gives them OneDrive's shape: entries go into
    // "value", and the next link is left out when there is no further page.
    const auto cases = quilltest::hostileListings(
        R"({"id":"i1","name":"a.txt","size":1,"file":{}})", [link](const std::string& entries, const std::string& next) {
            return R"({"value":[)" + entries + "]" + (next.empty() ? "" : R"(,"@odata.nextLink":")" + link + next + "\"") +
                   "}";
        });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Counts the pages served and also gives the page number to the case. It is shared because
        // the route's handler keeps its own copy and stays registered after this round of the
        // loop.
        auto pages = std::make_shared<int>(0);
        fake.http().route(children, [&c, pages](const auto&) {
            return quilltest::FakeHttpService::jsonResponse(c.body((*pages)++));
        });
        // The recorder is not cleared between cases, so growth beyond this size marks the new
        // report, and back() is the one to look at.
        const size_t before = browser->listings.size();
        auto task = listTask("hostile");
        ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, task));
        ASSERT_TRUE(runUntil([&] { return browser->listings.size() > before; }));
        ASSERT_TRUE(runUntil([] { return COneDriveClient::pendingCount() == 0; }));
        EXPECT_FALSE(browser->listings.back().list);
        EXPECT_EQ(task->errorCode(), TaskErrorCode::kList);
        // Checks where the listing stopped: it must have asked for exactly as many pages as the
        // case allows, so one that reads on after a bad page fails here even though its error code
        // is right.
        EXPECT_EQ(*pages, c.pages);
    }
}

}  // namespace
