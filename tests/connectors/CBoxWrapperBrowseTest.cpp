/*
 * Runs the wrapper's browsing operations (list, delete, rename, make a folder) against the fake
 * and compares three things: what the browser delegate was told, the error code left on the task,
 * and what the service now holds. Operations return a bool at once, false meaning refused with no
 * request, and deliver their result later through the run loop. A task's code is therefore read
 * only after the matching callback was recorded. The remaining tests cover the start-up clean-up
 * of upload copies, the archive form of a record's id, malformed listings and the thread on which
 * answers are read.
 */
#include "BoxTestSupport.h"

#include "platform/services/FileManager.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "transfer/TaskErrorCode.h"

#include <algorithm>
#include <functional>
#include <set>

namespace {

using quilltest::BoxFixture;
using quilltest::FakeHttpService;

class CBoxWrapperBrowseTest : public BoxFixture {
protected:
    std::shared_ptr<CBoxTaskObject> listTask(const std::string& folderId) {
        auto task = std::make_shared<CBoxTaskObject>();
        task->setTargetFolderID(folderId);
        return task;
    }
    // Lists the folder and answers what the browser was told.
    quilltest::BoxBrowserRecorder::Listing list(const std::string& folderId) {
        // Taken before the start, so an answer from an earlier listing in the same test is not
        // mistaken for this one.
        const size_t before = browser->listings.size();
        EXPECT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, listTask(folderId)));
        EXPECT_TRUE(runUntil([&] { return browser->listings.size() > before; }));
        // After a time-out with nothing recorded this gives an empty Listing, whose task is null;
        // back() on an empty vector would be undefined.
        return browser->listings.empty() ? quilltest::BoxBrowserRecorder::Listing{} : browser->listings.back();
    }
    // Sorted, so tests do not depend on the order of the replies. The order is by byte value,
    // which puts capitals first: "Photos" comes before "file0.txt".
    static std::vector<std::string> names(const CBoxBasedFileOperationDelegate::FileArray& list) {
        std::vector<std::string> out;
        for (const auto& r : list) out.push_back(r->stringFileName().value_or("?"));
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(CBoxWrapperBrowseTest, AFolderOfSeveralPagesIsListedWhole) {
    signIn();
    // Seven entries at two a page need four pages (2, 2, 2, 1), hence at least four requests to
    // the items address below.
    fake.setMaxPageSize(2);
    const std::string folder = fake.addFolder("0", "Photos");
    // File i holds i + 1 bytes, which lets the size be worked out from the name later on.
    for (int i = 0; i < 5; ++i) fake.addFile("0", "file" + std::to_string(i) + ".txt", std::string(i + 1, 'x'));
    fake.addWebLink("0", "a link");

    auto listing = list("0");
    ASSERT_TRUE(listing.list);
    // The web link is missing from the result: it takes up a place on a page but is not shown as a
    // file or folder.
    EXPECT_EQ(names(*listing.list), (std::vector<std::string>{"Photos", "file0.txt", "file1.txt", "file2.txt",
                                                              "file3.txt", "file4.txt"}));
    EXPECT_GE(fake.http().requestsTo("/2.0/folders/0/items").size(), 4u);
    EXPECT_EQ(listing.task->errorCode(), TaskErrorCode::kNone);
    for (const auto& r : *listing.list) {
        SCOPED_TRACE(*r->stringFileName());
        ASSERT_TRUE(r->boxObj());
        // The id is kept both on the record and in its item, and the two must agree, since later
        // operations start from such a record.
        EXPECT_EQ(r->boxID(), r->boxObj()->id);
        EXPECT_TRUE(r->modifyTime().has_value());
        if (*r->stringFileName() == "Photos") {
            EXPECT_EQ(r->fileFlag(), CFileObject::kFlagFolder);
            EXPECT_EQ(r->boxID(), folder);
        } else {
            EXPECT_EQ(r->fileFlag(), CFileObject::kFlagFile);
            // The character at index 4 is the file's digit: "file3.txt" gives '3' - '0' + 1 = 4
            // bytes, as created above.
            EXPECT_EQ(r->fileSize(), static_cast<int64_t>(r->stringFileName()->at(4) - '0' + 1));
        }
    }
}

TEST_F(CBoxWrapperBrowseTest, EmptyFoldersLinkOnlyFoldersAndFailedEntries) {
    signIn();
    const std::string empty = fake.addFolder("0", "Empty");
    const std::string links = fake.addFolder("0", "Links");
    fake.addWebLink(links, "one");
    fake.addWebLink(links, "two");
    const std::string mixed = fake.addFolder("0", "Mixed");
    const std::string broken = fake.addFile(mixed, "broken.bin", "b");
    fake.addFile(mixed, "fine.bin", "f");
    // The last entry needs no information request of its own, so the listing must still notice
    // that it is complete, and do so only once.
    fake.addWebLink(mixed, "last is a link");
    FakeHttpService::Cue failure;
    failure.status = 500;
    // Fails the information request for one file only. The folder's own listing succeeds, so this
    // is a partial failure and not a listing error.
    fake.http().cueNext("/2.0/files/" + broken, failure);

    // An empty folder is reported without a list and without a code.
    auto listing = list(empty);
    // A null list and an empty list are different answers: null for a folder without entries, an
    // empty list when entries existed but none could be shown.
    EXPECT_FALSE(listing.list);
    EXPECT_EQ(listing.task->errorCode(), TaskErrorCode::kNone);
    // Web links only: an empty list, reported once.
    listing = list(links);
    ASSERT_TRUE(listing.list);
    EXPECT_TRUE(listing.list->empty());
    // The entry whose information fails is left out; the rest is reported once.
    listing = list(mixed);
    ASSERT_TRUE(listing.list);
    EXPECT_EQ(names(*listing.list), (std::vector<std::string>{"fine.bin"}));
    // Lets late replies come in before counting; three listings must have given exactly three
    // reports.
    platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(browser->listings.size(), 3u);
}

TEST_F(CBoxWrapperBrowseTest, AFailedOrSignedOutListingReportsCode2) {
    // Signed out: nothing reaches the service.
    auto listing = list("0");
    EXPECT_FALSE(listing.list);
    EXPECT_EQ(listing.task->errorCode(), TaskErrorCode::kList);
    // The whole log is empty, so the refusal happened before any request, yet the browser still
    // got its callback with a code.
    EXPECT_TRUE(fake.http().requests().empty());

    signIn();
    // Signed in this time, so the same code now comes from the service's answer about an unknown
    // folder.
    listing = list("no-such-folder");
    EXPECT_FALSE(listing.list);
    EXPECT_EQ(listing.task->errorCode(), TaskErrorCode::kList);
}

TEST_F(CBoxWrapperBrowseTest, ALateReplyOfASupersededListingReachesNoBrowser) {
    signIn();
    const std::string a = fake.addFolder("0", "A");
    fake.addFile(a, "in-a.txt", "a");
    const std::string b = fake.addFolder("0", "B");
    fake.addFile(b, "in-b.txt", "b");
    FakeHttpService::Cue stall;
    stall.stall = true;
    // Only folder A's next items request is held; B's listing has another path and runs through
    // unhindered.
    fake.http().cueNext("/2.0/folders/" + a + "/items", stall);

    // A recorder of its own for the first listing, so a late reply would be seen at the browser
    // that asked for it.
    auto first = std::make_shared<quilltest::BoxBrowserRecorder>();
    ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(first, listTask(a)));
    // The first request must already be waiting at the service. If B were started earlier, the
    // test might cancel a request that had not been sent yet.
    ASSERT_TRUE(runUntil([&] { return fake.http().stalledCount() == 1; }));
    auto second = list(b);
    ASSERT_TRUE(second.list);
    EXPECT_EQ(names(*second.list), (std::vector<std::string>{"in-b.txt"}));

    // Only now does A's answer arrive, after B has been reported. Everything is drained before the
    // check that nobody heard of it.
    fake.http().releaseStalls();
    platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(first->listings.empty());
    EXPECT_EQ(browser->listings.size(), 1u);
}

TEST_F(CBoxWrapperBrowseTest, DeletingStopsAtTheFirstFailure) {
    signIn();
    const std::string one = fake.addFile("0", "one.txt", "1");
    const std::string folder = fake.addFolder("0", "two");
    fake.addFile(folder, "inside.txt", "i");
    const std::string three = fake.addFile("0", "three.txt", "3");
    FakeHttpService::Cue failure;
    failure.status = 500;
    // The failure is set on the second of three records, so there is one before it that succeeds
    // and one after it that must not be tried.
    fake.http().cueNext("/2.0/folders/" + folder, failure);

    auto task = std::make_shared<CBoxTaskObject>();
    // The order matters, as records are deleted in sequence: one.txt goes, the folder fails,
    // three.txt is never requested.
    CBoxBasedFileOperationDelegate::FileArray records{record(one, "file", "one.txt"),
                                                      record(folder, "folder", "two"),
                                                      record(three, "file", "three.txt")};
    ASSERT_TRUE(wrapper->startDeleteFilesWithControllerTaskItemFileObjs(browser, task, records));
    // The caller is not held while the requests run.
    EXPECT_TRUE(browser->deleted.empty());
    ASSERT_TRUE(runUntil([&] { return !browser->deleted.empty(); }));

    EXPECT_FALSE(fake.item(one));
    EXPECT_TRUE(fake.item(folder));
    EXPECT_TRUE(fake.item(three));
    // That three.txt still exists would not prove this alone; the log shows that no request was
    // made for it.
    EXPECT_TRUE(fake.http().requestsTo("/2.0/files/" + three).empty());
    EXPECT_EQ(task->errorCode(), TaskErrorCode::kDelete);
    ASSERT_TRUE(browser->undeletedLists[0]);
    // Only the record that failed is reported. three.txt was not deleted either, but it is not in
    // the list.
    ASSERT_EQ(browser->undeletedLists[0]->size(), 1u);
    // Compares pointers: the browser gets back the caller's own record, not a copy.
    EXPECT_EQ(browser->undeletedLists[0]->at(0), records[1]);
}

TEST_F(CBoxWrapperBrowseTest, DeletingAFolderTakesItsContentAndLinksAreSkipped) {
    signIn();
    const std::string folder = fake.addFolder("0", "full");
    const std::string inside = fake.addFile(folder, "inside.txt", "i");
    auto task = std::make_shared<CBoxTaskObject>();
    // The link's id 77 does not exist in the fake. Since no error is reported, the link was passed
    // over and did not stop the folder after it from being deleted.
    ASSERT_TRUE(wrapper->startDeleteFilesWithControllerTaskItemFileObjs(
        browser, task, {record("77", "web_link", "link"), record(folder, "folder", "full")}));
    ASSERT_TRUE(runUntil([&] { return !browser->deleted.empty(); }));
    // With nothing left over the list is null, not empty.
    EXPECT_FALSE(browser->undeletedLists[0]);
    EXPECT_EQ(task->errorCode(), TaskErrorCode::kNone);
    EXPECT_FALSE(fake.item(folder));
    EXPECT_FALSE(fake.item(inside));
    // An empty selection is refused at once by the return value.
    EXPECT_FALSE(wrapper->startDeleteFilesWithControllerTaskItemFileObjs(browser, task, {}));
}

TEST_F(CBoxWrapperBrowseTest, RenameAndNewFolder) {
    signIn();
    const std::string file = fake.addFile("0", "old.txt", "x");
    const std::string folder = fake.addFolder("0", "Old folder");
    fake.addFile("0", "taken.txt", "t");

    struct Case {
        std::string id, type, name;
        uint64_t code;
        std::string nameAfter;
    };
    // The rows build on each other. The third tries to give the first row's file a name that is
    // already taken, so the name it must keep is the one from row one. The quotation marks in that
    // name have to reach the service unchanged.
    const Case cases[] = {
        {file, "file", "new \"quoted\" name.txt", TaskErrorCode::kNone, "new \"quoted\" name.txt"},
        {folder, "folder", "New folder name", TaskErrorCode::kNone, "New folder name"},
        {file, "file", "taken.txt", TaskErrorCode::kRename, "new \"quoted\" name.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = std::make_shared<CBoxTaskObject>();
        // The record still carries "old" as its name; the new name is taken from the task's
        // operation name, and the item's type tells file from folder.
        task->setBoxFileObj(record(c.id, c.type, "old"));
        task->setFileOperationName(c.name);
        // One recorder serves every row, so each row waits for the count to grow by one.
        const size_t before = browser->renamed.size();
        ASSERT_TRUE(wrapper->startRenameFileWithControllerTaskItem(browser, task));
        ASSERT_TRUE(runUntil([&] { return browser->renamed.size() > before; }));
        EXPECT_EQ(task->errorCode(), c.code);
        // Read from the service, not from the record, so a rename that was only reported would
        // fail here.
        EXPECT_EQ(fake.item(c.id)->name, c.nameAfter);
    }

    // Refused without a request: no name, or a record without its item.
    auto unnamed = std::make_shared<CBoxTaskObject>();
    unnamed->setBoxFileObj(record(file, "file", "x"));
    unnamed->setFileOperationName(std::string());
    EXPECT_FALSE(wrapper->startRenameFileWithControllerTaskItem(browser, unnamed));
    auto bare = std::make_shared<CBoxTaskObject>();
    // This record has neither an id nor an item, so there is nothing to address a request to, even
    // though a name is given.
    bare->setBoxFileObj(std::make_shared<CBoxFileObject>());
    bare->setFileOperationName(std::string("n"));
    EXPECT_FALSE(wrapper->startRenameFileWithControllerTaskItem(browser, bare));

    auto make = std::make_shared<CBoxTaskObject>();
    // The target folder was renamed above; its id stays the same, so it can still be used here.
    make->setTargetFolderID(folder);
    make->setFileOperationName(std::string("Made"));
    ASSERT_TRUE(wrapper->startMakeDirWithControllerTaskItem(browser, make));
    ASSERT_TRUE(runUntil([&] { return browser->made.size() == 1; }));
    EXPECT_EQ(make->errorCode(), TaskErrorCode::kNone);
    ASSERT_EQ(fake.children(folder).size(), 1u);
    EXPECT_EQ(fake.children(folder)[0].name, "Made");
    // The same name again fails with code 4.
    auto again = std::make_shared<CBoxTaskObject>();
    again->setTargetFolderID(folder);
    again->setFileOperationName(std::string("Made"));
    ASSERT_TRUE(wrapper->startMakeDirWithControllerTaskItem(browser, again));
    ASSERT_TRUE(runUntil([&] { return browser->made.size() == 2; }));
    EXPECT_EQ(again->errorCode(), TaskErrorCode::kNewFolder);
    auto nameless = std::make_shared<CBoxTaskObject>();
    nameless->setTargetFolderID(folder);
    // The operation name was never set, as opposed to the empty string in the rename check; both
    // are refused before a request.
    EXPECT_FALSE(wrapper->startMakeDirWithControllerTaskItem(browser, nameless));
}

TEST_F(CBoxWrapperBrowseTest, ItemIdsAreEscapedIntoTheAddress) {
    signIn();
    // This id holds slashes, dot segments and a question mark. Put into the address unescaped, it
    // would climb out of the folder's path and turn the trailing "/items" into part of a query.
    auto listing = list("0/../../oauth2/token?x=");
    EXPECT_FALSE(listing.list);
    EXPECT_TRUE(fake.http().requestsTo("/oauth2/token").empty());
    // The whole id stays one segment of the folder's address.
    EXPECT_EQ(fake.http().requests().back().path, "/2.0/folders/0/../../oauth2/token?x=/items");
}

TEST_F(CBoxWrapperBrowseTest, LeftoverUploadCopiesAreRemovedAtStartUp) {
    const std::string caches = CTaskObject::localCachesFolderPath();
    // A directory with content, so the clean-up must remove whole trees and not only single files.
    ASSERT_TRUE(platform::FileManager::createDirectory(caches + "/Box_Upload_Cache_folder/inner"));
    ASSERT_TRUE(platform::FileManager::writeAtomically(caches + "/Box_Upload_Cache_1.jpg", std::string_view("x")));
    // Contains the upload prefix but does not begin with it, and must survive: only the start of a
    // name counts.
    ASSERT_TRUE(platform::FileManager::writeAtomically(caches + "/Other_Box_Upload_Cache_2", std::string_view("x")));
    ASSERT_TRUE(platform::FileManager::writeAtomically(caches + "/6B1D3E1A-2F4C-4E7B-9A0D-5C8E2B7F1A34",
                                                       std::string_view("x")));
    // Runs without a sign-in, as it only touches the local caches folder.
    wrapper->clearUploadTempCopyOnV1_9();
    auto left = platform::FileManager::contentsOfDirectory(caches);
    ASSERT_TRUE(left);
    // The order of a directory's entries is not fixed, so they are sorted before the exact
    // comparison.
    std::sort(left->begin(), left->end());
    EXPECT_EQ(*left, (std::vector<std::string>{"6B1D3E1A-2F4C-4E7B-9A0D-5C8E2B7F1A34", "Other_Box_Upload_Cache_2"}));
}

// A record archived as older versions wrote it: the id under
// "kNumberBoxID" as the given value.
class OlderBoxRecord : public CBoxFileObject {
public:
    // Without a value the key is left out altogether, which gives a record that never had an id.
    explicit OlderBoxRecord(std::optional<platform::PlistValue> id) : id_(std::move(id)) {}
    // Calls the grandparent's encoder and skips the one of CBoxFileObject, so the only id in the
    // archive is the one written here, in the form the test chose.
    void encodeWithCoder(platform::KeyedArchiver& coder) const override {
        CFileObject::encodeWithCoder(coder);
        if (id_) coder.encodeValue("kNumberBoxID", id_);
    }

private:
    std::optional<platform::PlistValue> id_;
};

TEST_F(CBoxWrapperBrowseTest, TheBoxIdOfARecordReadsBackAsText) {
    struct Case {
        std::optional<platform::PlistValue> stored;
        std::optional<std::string> read;
    };
    // The number is larger than 32 bits can hold, so reading it through a narrower integer would
    // change its digits. An absent id must stay absent and not become an empty text or "0".
    const Case cases[] = {
        {platform::PlistValue(int64_t(1234567890123)), std::string("1234567890123")},
        {platform::PlistValue(std::string("9876")), std::string("9876")},
        {std::nullopt, std::nullopt},
    };
    // The classes the unarchiver may create: the record's own and its base.
    const std::set<std::string> allowed{CFileObject::kArchiveClassName, CBoxFileObject::kArchiveClassName};
    for (const auto& c : cases) {
        OlderBoxRecord written(c.stored);
        written.setStringFileName(std::string("n.txt"));
        written.setBoxObj(CBoxItem{"1", "file", "n.txt"});
        auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(written);
        ASSERT_TRUE(bytes);
        // The archive was written from an OlderBoxRecord but has to read back as a CBoxFileObject;
        // the cast gives null if it does not.
        auto read = std::dynamic_pointer_cast<CBoxFileObject>(platform::KeyedUnarchiver::unarchiveObjectWithData(*bytes, allowed));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->boxID(), c.read);
        // The item set before writing does not come back. A record read from such an archive knows
        // its id and name, but has no item for a rename to use.
        EXPECT_FALSE(read->boxObj());
        EXPECT_EQ(read->stringFileName(), std::optional<std::string>("n.txt"));
    }
    // Written by this version: the id always, as text.
    CBoxFileObject current;
    current.setBoxID(std::string("42"));
    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(current);
    ASSERT_TRUE(bytes);
    auto read = std::dynamic_pointer_cast<CBoxFileObject>(platform::KeyedUnarchiver::unarchiveObjectWithData(*bytes, allowed));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->boxID(), std::optional<std::string>("42"));
}

}  // namespace

namespace {

// Answers a hostile service may give to a listing: each ends the listing with
// the listing error, nothing listed, the process alive.
TEST_F(CBoxWrapperBrowseTest, HostileListingsEndWithTheListingError) {
    signIn();
    CCloudListingGuard::setLimits(quilltest::kHostileListingLimits);
    // The lambda wraps a case's entries in the shape of a Box page. With the marker "m1" the page
    // ends in "next_marker":"m1"; with an empty marker the key is left out, which says there is no
    // further page.
    const auto cases = quilltest::hostileListings(
        R"({"type":"file","id":"11","name":"a.txt"})", [](const std::string& entries, const std::string& next) {
            return R"({"entries":[)" + entries + "]" + (next.empty() ? "" : R"(,"next_marker":")" + next + "\"") + "}";
        });
    int folder = 0;
    for (const auto& c : cases) {
        // Each case gets a folder id of its own (hostile1, hostile2 and so on), so its route and
        // page counter are not shared with the case before.
        const std::string id = "hostile" + std::to_string(++folder);
        const std::string path = "/2.0/folders/" + id + "/items";
        // Shared between the route's handler and the check below; the handler stays registered
        // after this turn of the loop has ended.
        auto pages = std::make_shared<int>(0);
        fake.http().route(path, [&c, pages](const auto&) {
            // The post-increment serves body(0) to the first request and leaves the counter at the
            // number of pages served.
            return FakeHttpService::jsonResponse(c.body((*pages)++));
        });
        auto listing = list(id);
        EXPECT_FALSE(listing.list) << c.what;
        ASSERT_TRUE(listing.task) << c.what;
        EXPECT_EQ(listing.task->errorCode(), TaskErrorCode::kList) << c.what;
        // Also checks when the listing gave up: it must neither stop early nor go on asking for
        // pages after the one that ended it.
        EXPECT_EQ(*pages, c.pages) << c.what;
    }
}

}  // namespace

namespace {

// A listing's answer is read and handed to the digest on the request's
// worker while the main loop goes on turning; so is every other answer.
TEST_F(CBoxWrapperBrowseTest, AnswersAreReadOnTheWorkerWhileTheMainLoopRuns) {
    signIn();
    fake.setMaxPageSize(2);
    for (int i = 0; i < 5; ++i) fake.addFile("0", "file" + std::to_string(i) + ".txt", "x");
    quilltest::MainLoopWitness witness;
    // Written by the worker, read after the reply.
    size_t entries = 0;
    // Plain variables without a lock: the worker writes them before the reply is delivered, and
    // the main thread reads them only after seeing it.
    bool loopRanWhileReading = false;
    std::optional<CBoxClient::Result> reply;
    // The second argument is the reply, the third the digest, which gets the result first and may
    // change it. Both capture locals by reference, so this function must not go on before the
    // reply is in.
    CBoxClient::shared().folderItems(
        "0", [&](const CBoxClient::Result& result) { reply = result; },
        [&](CBoxClient::Result& result) {
            entries = result.value["entries"].size();
            // Asked from inside the digest, while the main thread is turning its loop below. If
            // the digest ran on the main thread, the loop could not turn meanwhile.
            loopRanWhileReading = witness.whileReading();
        });
    ASSERT_TRUE(witness.runMainLoopUntil([&] { return reply.has_value(); }));
    EXPECT_TRUE(loopRanWhileReading);
    // Five entries at two a page make three pages (2, 2, 1). The digest sees them already joined,
    // not page by page.
    EXPECT_EQ(entries, 5u);
    ASSERT_TRUE(reply->ok);
    EXPECT_EQ(reply->value["total_count"], 5);
    // The reply carries the joined entries too, so the digest and the reply look at the same
    // complete result.
    EXPECT_EQ(reply->value["entries"].size(), 5u);
}

}  // namespace
