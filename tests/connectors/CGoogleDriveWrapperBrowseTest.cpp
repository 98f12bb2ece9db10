/*
 * Checks how the Google Drive connector lists, renames, creates and deletes entries, run against a
 * fake Drive service that the tests fill beforehand. A typical test starts an operation with a
 * browser recorder and a task, turns the main loop until the recorder holds the reply, then
 * compares the recorder, the task's error code and the requests the fake received. Several drain
 * the loop once more after the reply, so that a second report would be seen. The last test goes
 * below the connector and calls the client itself.
 */
#include "GoogleDriveTestSupport.h"

#include <algorithm>

using quilltest::GoogleDriveFixture;

namespace {

class GoogleDriveBrowse : public GoogleDriveFixture {
protected:
    using FileArray = CGoogleDriveWrapper::FileArray;
    // A null list and an empty one both come out as an empty vector, so a test that must tell them
    // apart looks at the pointer as well.
    std::vector<std::string> namesOf(const std::shared_ptr<FileArray>& list) {
        std::vector<std::string> names;
        if (list) {
            for (const auto& record : *list) names.push_back(record->stringFileName().value_or("?"));
        }
        // Sorting frees the comparisons from the order the service lists in. Capitals come first,
        // so "Sub.pdf" stands before "archive.tar.gz".
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(GoogleDriveBrowse, AFolderOfSeveralPagesIsReportedWholeInOneListing) {
    const std::string folder = fake.addFolder("root", "Work");
    for (int i = 0; i < 5; ++i) fake.addFile(folder, "f" + std::to_string(i) + ".txt", "x");
    fake.addFile("root", "elsewhere.txt", "y");
    // Two entries a page split the five files into pages of 2, 2 and 1, so one listing takes three
    // requests.
    fake.setPageSize(2);
    auto task = browseTask(folder);
    ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, task));
    ASSERT_TRUE(runUntil([&] { return !browser->listings.empty(); }));
    // The loop runs dry before the count, so a report per page or a repeated one would make the
    // size differ from 1.
    platform::RunLoop::main().runUntilIdle();
    ASSERT_EQ(browser->listings.size(), 1u);
    EXPECT_EQ(browser->listings[0].task, task);
    EXPECT_EQ(namesOf(browser->listings[0].list),
              (std::vector<std::string>{"f0.txt", "f1.txt", "f2.txt", "f3.txt", "f4.txt"}));
    EXPECT_EQ(task->errorCode(), 0u);
    auto requests = fake.http().requestsTo("/drive/v3/files");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].params["q"], "'" + folder + "' in parents");
    // The client asks for 1000 entries while the fake hands out two, so a short page must not be
    // taken for the last one; the continuation token decides.
    EXPECT_EQ(requests[0].params["pageSize"], "1000");
    EXPECT_EQ(requests[0].params["fields"], "*");
    EXPECT_EQ(requests[0].params["supportsTeamDrives"], "true");
    EXPECT_EQ(requests[0].params["includeTeamDriveItems"], "true");
    // The first request carries no token. The third carries the fake's token for offset 4, the two
    // pages of two entries already served.
    EXPECT_EQ(requests[0].params.count("pageToken"), 0u);
    EXPECT_EQ(requests[2].params["pageToken"], "page-4");
}

TEST_F(GoogleDriveBrowse, EntriesBecomeRecordsWithFlagsNamesDatesAndSizes) {
    // A folder whose name looks like a file's: the folder flag has to come from the entry's type,
    // and the name stays as it is.
    const std::string sub = fake.addFolder("root", "Sub.pdf");
    // The service gives the extension apart from the name here, so "report" with "pdf" is expected
    // as "report.pdf".
    const std::string report = fake.addFile("root", "report", "12345", "application/pdf", std::string("pdf"));
    fake.addFile("root", "Report.PDF", "1", "application/pdf", std::string("pdf"));
    fake.addFile("root", "archive.tar.gz", "1", "application/gzip", std::string("gz"));
    fake.addFile("root", "plain", "1");
    // The name ends in the letters pdf without a dot and is still expected unchanged, not as
    // "scanpdf.pdf".
    fake.addFile("root", "scanpdf", "1", "application/pdf", std::string("pdf"));
    fake.addDocument("root", "Notes", "application/vnd.google-apps.document");
    fake.trash(fake.addFile("root", "gone.txt", "1"));
    ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, browseTask("root")));
    ASSERT_TRUE(runUntil([&] { return !browser->listings.empty(); }));
    auto list = browser->listings[0].list;
    ASSERT_TRUE(list);
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"Notes", "Report.PDF", "Sub.pdf", "archive.tar.gz", "plain",
                                                       "report.pdf", "scanpdf"}));
    for (const auto& record : *list) {
        SCOPED_TRACE(*record->stringFileName());
        ASSERT_TRUE(record->hasDriveFile());
        ASSERT_TRUE(record->fileIdentifer());
        const bool folder = record->fileIdentifer() == sub;
        EXPECT_EQ(record->checkFileFlag(CFileObject::kFlagFolder), folder);
        EXPECT_EQ(record->checkFileFlag(CFileObject::kFlagFile), !folder);
        // 2024-05-07T08:09:10.500Z
        ASSERT_TRUE(record->modifyTime());
        // Midnight UTC of that day is 1715040000, and 8 h 9 min 10.5 s add 29350.5; the half
        // second must survive the parsing.
        EXPECT_DOUBLE_EQ(record->modifyTime()->timeIntervalSince1970(), 1715069350.5);
        if (record->fileIdentifer() == report) {
            EXPECT_EQ(record->fileSize(), 5);
        }
        // Folders and Google documents have no size.
        if (folder || *record->stringFileName() == "Notes") {
            EXPECT_FALSE(record->fileSize());
        }
    }
}

TEST_F(GoogleDriveBrowse, EmptyFailedAndAllTrashedFoldersAreToldApart) {
    const std::string empty = fake.addFolder("root", "Empty");
    const std::string trashed = fake.addFolder("root", "Trashed");
    fake.trash(fake.addFile(trashed, "old.txt", "1"));

    struct Case {
        const char* what;
        std::string folder;
        int status;  // a cued failure, or 0
        bool listed;
        uint64_t code;
    };
    // A missing list does not by itself mean failure: an empty folder gives no list and code 0, a
    // server error no list and the listing code. The query does not exclude trashed entries, so a
    // folder holding nothing else gives a list that exists but is empty.
    const Case cases[] = {
        {"empty folder", empty, 0, false, 0},
        {"every entry trashed", trashed, 0, true, 0},
        {"server error", "root", 500, false, TaskErrorCode::kList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the wait below would be satisfied at once by the previous case's reply.
        browser->listings.clear();
        if (c.status) fake.http().cueNext("/drive/v3/files", {c.status, R"({"error":{"message":"no"}})"});
        auto task = browseTask(c.folder);
        ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, task));
        ASSERT_TRUE(runUntil([&] { return !browser->listings.empty(); }));
        ASSERT_EQ(browser->listings.size(), 1u);
        EXPECT_EQ(browser->listings[0].list != nullptr, c.listed);
        if (c.listed) {
            EXPECT_TRUE(browser->listings[0].list->empty());
        }
        EXPECT_EQ(task->errorCode(), c.code);
    }
}

// An id is outside input: quotes in it cannot change what the query asks.
TEST_F(GoogleDriveBrowse, AFolderIdWithQuotesStaysOneLiteralOfTheQuery) {
    const std::string hostile = "x' or name contains 'a";
    ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, browseTask(hostile)));
    ASSERT_TRUE(runUntil([&] { return !browser->listings.empty(); }));
    auto requests = fake.http().requestsTo("/drive/v3/files");
    ASSERT_EQ(requests.size(), 1u);
    // Each inner quote gets a backslash. Left bare, the first would close the literal after x and
    // the rest would be read as a further condition.
    EXPECT_EQ(requests[0].params["q"], R"('x\' or name contains \'a' in parents)");
    // The fake reads the literal back whole: a folder of that id, empty.
    EXPECT_FALSE(browser->listings[0].list);
    EXPECT_EQ(browser->listings[0].task->errorCode(), 0u);
}

// A listing that a newer one replaced reports nothing; the newer one reports
// to its own browser and task.
TEST_F(GoogleDriveBrowse, ASupersededListingsLateReplyIsDropped) {
    const std::string slow = fake.addFolder("root", "Slow");
    fake.addFile(slow, "late.txt", "1");
    fake.addFile("root", "now.txt", "1");
    fake.http().cueNext("/drive/v3/files", {0, "", true});
    auto firstBrowser = std::make_shared<quilltest::DriveBrowserRecorder>();
    auto first = browseTask(slow);
    ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(firstBrowser, first));
    // The cue goes by path alone, so the second listing has to wait until the first request has
    // taken it; otherwise the wrong one could stall.
    ASSERT_TRUE(runUntil([&] { return fake.http().stalledCount() == 1; }));
    auto second = browseTask("root");
    ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, second));
    ASSERT_TRUE(runUntil([&] { return !browser->listings.empty(); }));
    // The old answer is let go after the new listing has reported, which makes it late. Waiting
    // for no live call and then draining the loop gives a wrong report time to show.
    fake.http().releaseStalls();
    ASSERT_TRUE(runUntil([] { return platform::HttpCall::liveCount() == 0; }));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(firstBrowser->listings.empty());
    ASSERT_EQ(browser->listings.size(), 1u);
    EXPECT_EQ(browser->listings[0].task, second);
    EXPECT_EQ(namesOf(browser->listings[0].list), (std::vector<std::string>{"Slow", "now.txt"}));
}

TEST_F(GoogleDriveBrowse, OperationsMissingWhatTheyNeedSendNothingAndReportNothing) {
    auto withName = [](std::optional<std::string> folder, std::optional<std::string> name) {
        auto task = std::make_shared<CGoogleDriveTaskObject>();
        task->setTargetFolderID(std::move(folder));
        task->setFileOperationName(std::move(name));
        return task;
    };
    auto renameOf = [this](std::shared_ptr<CFileObject> record, std::optional<std::string> name) {
        auto task = std::make_shared<CGoogleDriveTaskObject>();
        task->setDriveFileObj(std::move(record));
        task->setFileOperationName(std::move(name));
        return wrapper->startRenameFileWithControllerTaskItem(browser, task);
    };
    const std::string id = fake.addFile("root", "a.txt", "1");
    EXPECT_FALSE(wrapper->startGetListWithControllerTaskItem(browser, browseTask("")));
    EXPECT_FALSE(wrapper->startGetListWithControllerTaskItem(browser, withName(std::nullopt, std::nullopt)));
    EXPECT_FALSE(wrapper->startMakeDirWithControllerTaskItem(browser, withName("root", "")));
    EXPECT_FALSE(wrapper->startMakeDirWithControllerTaskItem(browser, withName("", "New")));
    EXPECT_FALSE(renameOf(listed(id), ""));
    // A Drive record without an id, then a record that is no Drive record at all: neither names an
    // entry to rename.
    EXPECT_FALSE(renameOf(std::make_shared<CGoogleDriveFileObject>(), "b.txt"));
    EXPECT_FALSE(renameOf(std::make_shared<CFileObject>(), "b.txt"));
    EXPECT_FALSE(wrapper->startDeleteFileWithControllerTaskItemDeleteArr(browser, browseTask("root"), {}));
    // A refusal is told by the return value alone; the drained loop would bring out a report
    // posted for later.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(fake.http().requests().empty());
    EXPECT_EQ(browser->replies(), 0u);
}

TEST_F(GoogleDriveBrowse, RenameAndNewFolderReportToTheirOwnTask) {
    const std::string id = fake.addFile("root", "old.txt", "1");
    auto rename = std::make_shared<CGoogleDriveTaskObject>();
    rename->setDriveFileObj(listed(id));
    rename->setFileOperationName(std::string("new.txt"));
    ASSERT_TRUE(wrapper->startRenameFileWithControllerTaskItem(browser, rename));
    // A second operation before the first answers does not take its reply.
    auto make = browseTask("root");
    make->setFileOperationName(std::string("Folder"));
    auto otherBrowser = std::make_shared<quilltest::DriveBrowserRecorder>();
    ASSERT_TRUE(wrapper->startMakeDirWithControllerTaskItem(otherBrowser, make));
    ASSERT_TRUE(runUntil([&] { return browser->renamed.size() == 1 && otherBrowser->made.size() == 1; }));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(browser->renamed[0], rename);
    EXPECT_EQ(rename->errorCode(), 0u);
    EXPECT_EQ(fake.entry(id)->name, "new.txt");
    // The service's entry has the new name, but the record held by the task keeps the old one, so
    // a caller must not read the new name from it.
    EXPECT_EQ(rename->driveFileObj()->stringFileName(), "old.txt");
    EXPECT_TRUE(browser->made.empty());

    EXPECT_EQ(otherBrowser->made[0], make);
    EXPECT_EQ(make->errorCode(), 0u);
    auto folder = std::dynamic_pointer_cast<CGoogleDriveFileObject>(make->driveFileObj());
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->stringFileName(), "Folder");
    EXPECT_TRUE(folder->checkFileFlag(CFileObject::kFlagFolder));
    ASSERT_TRUE(folder->modifyTime());
    // That is 2024-05-06T07:08:09.25Z, a day earlier than the modification time checked for listed
    // entries, so a mix-up of the two fields would show.
    EXPECT_DOUBLE_EQ(folder->modifyTime()->timeIntervalSince1970(), 1714979289.25);  // its creation time
    auto made = fake.entry(*folder->fileIdentifer());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->mimeType, "application/vnd.google-apps.folder");
    EXPECT_EQ(made->parent, "root");
}

TEST_F(GoogleDriveBrowse, FailedRenameAndNewFolderSetTheirCodes) {
    auto rename = std::make_shared<CGoogleDriveTaskObject>();
    auto ghost = std::make_shared<CGoogleDriveFileObject>();
    // With an id present the start is accepted, and the failure comes from the service, which
    // knows no such entry.
    ghost->setFileIdentifer(std::string("no-such-id"));
    rename->setDriveFileObj(ghost);
    rename->setFileOperationName(std::string("x"));
    ASSERT_TRUE(wrapper->startRenameFileWithControllerTaskItem(browser, rename));
    auto make = browseTask("no-such-folder");
    make->setFileOperationName(std::string("Folder"));
    ASSERT_TRUE(wrapper->startMakeDirWithControllerTaskItem(browser, make));
    ASSERT_TRUE(runUntil([&] { return browser->renamed.size() == 1 && browser->made.size() == 1; }));
    EXPECT_EQ(rename->errorCode(), TaskErrorCode::kRename);
    EXPECT_EQ(make->errorCode(), TaskErrorCode::kNewFolder);
    EXPECT_FALSE(make->driveFileObj());
}

// Deleting stops at the first failure: the records after it are neither
// tried nor listed.
TEST_F(GoogleDriveBrowse, DeletionGoesInOrderAndStopsAtTheFirstFailure) {
    const std::string a = fake.addFile("root", "a.txt", "1");
    const std::string b = fake.addFile("root", "b.txt", "1");
    const std::string c = fake.addFile("root", "c.txt", "1");
    auto records = CGoogleDriveWrapper::FileArray{listed(a), listed(b), listed(c)};
    // The path holds b's id, so the refusal hits that deletion alone and the one for a goes
    // through.
    fake.http().cueNext("/drive/v3/files/" + b, {403, R"({"error":{"message":"insufficient permissions"}})"});
    auto task = browseTask("root");
    ASSERT_TRUE(wrapper->startDeleteFileWithControllerTaskItemDeleteArr(browser, task, records));
    ASSERT_TRUE(runUntil([&] { return !browser->deleted.empty(); }));
    platform::RunLoop::main().runUntilIdle();
    ASSERT_EQ(browser->deleted.size(), 1u);
    EXPECT_EQ(browser->deleted[0], task);
    EXPECT_EQ(task->errorCode(), TaskErrorCode::kDelete);
    // The list holds b, as the same object that was passed in. It is not a full list of what
    // remains: c still exists but is absent.
    ASSERT_TRUE(browser->undeletedLists[0]);
    ASSERT_EQ(browser->undeletedLists[0]->size(), 1u);
    EXPECT_EQ((*browser->undeletedLists[0])[0], records[1]);
    EXPECT_FALSE(fake.entry(a));
    EXPECT_TRUE(fake.entry(b));
    EXPECT_TRUE(fake.entry(c));
    EXPECT_TRUE(fake.http().requestsTo("/drive/v3/files/" + c).empty());

    browser->deleted.clear();
    browser->undeletedLists.clear();
    auto again = browseTask("root");
    // The cued 403 was spent on the first attempt, so the same record can now be deleted.
    ASSERT_TRUE(wrapper->startDeleteFileWithControllerTaskItemDeleteArr(browser, again, {records[1], records[2]}));
    ASSERT_TRUE(runUntil([&] { return !browser->deleted.empty(); }));
    // Full success gives no list at all, not an empty one.
    EXPECT_FALSE(browser->undeletedLists[0]);
    EXPECT_EQ(again->errorCode(), 0u);
    EXPECT_TRUE(fake.children("root").empty());
}

}  // namespace

namespace {

// Answers a hostile service may give to a listing: each ends the listing with
// the listing error, nothing listed, the process alive.
TEST_F(GoogleDriveBrowse, HostileListingsEndWithTheListingError) {
    CCloudListingGuard::setLimits(quilltest::kHostileListingLimits);
    const auto cases = quilltest::hostileListings(
        R"({"id":"f1","name":"a.txt","mimeType":"text/plain","size":"1"})",
        [](const std::string& entries, const std::string& next) {
            // Wraps the entries as one Drive page. An empty token leaves nextPageToken out, which
            // marks the last page.
            return R"({"files":[)" + entries + "]" + (next.empty() ? "" : R"(,"nextPageToken":")" + next + "\"") + "}";
        });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Shared because the route's handler keeps its own copy in the fake. Successive requests
        // get the bodies for index 0, 1 and so on.
        auto pages = std::make_shared<int>(0);
        fake.http().route("/drive/v3/files", [&c, pages](const auto&) {
            return quilltest::FakeHttpService::jsonResponse(c.body((*pages)++));
        });
        const size_t before = browser->listings.size();
        auto task = browseTask("hostile");
        ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, task));
        ASSERT_TRUE(runUntil([&] { return browser->listings.size() > before; }));
        EXPECT_FALSE(browser->listings.back().list);
        EXPECT_EQ(task->errorCode(), TaskErrorCode::kList);
        // The exact number of pages asked for: the listing has to give up at the expected page,
        // neither earlier nor later.
        EXPECT_EQ(*pages, c.pages);
    }
}

}  // namespace

namespace {

// Each page of a listing is read and handed to the digest on the request's
// worker while the main loop goes on turning; the pages so taken are not
// gathered again into the reply.
TEST_F(GoogleDriveBrowse, AListingsPagesAreReadOnTheWorkerWhileTheMainLoopRuns) {
    for (int i = 0; i < 5; ++i) fake.addFile("root", "f" + std::to_string(i) + ".txt", "x");
    fake.setPageSize(2);
    quilltest::MainLoopWitness witness;
    // Written by the worker, read after the reply.
    std::vector<size_t> pageSizes;
    bool loopRanWhileReading = false;
    std::optional<CGoogleDriveClient::Result> reply;
    // The first callback gets the final reply, the second the files array of each page. Both write
    // to locals by reference, so these must outlive the request.
    CGoogleDriveClient::shared().listFiles(
        "root", [&](const CGoogleDriveClient::Result& result) { reply = result; },
        [&](const nlohmann::json& files) {
            pageSizes.push_back(files.size());
            if (pageSizes.size() == 1) loopRanWhileReading = witness.whileReading();
        });
    ASSERT_TRUE(witness.runMainLoopUntil([&] { return reply.has_value(); }));
    EXPECT_TRUE(loopRanWhileReading);
    EXPECT_EQ(pageSizes, (std::vector<size_t>{2, 2, 1}));
    EXPECT_TRUE(reply->ok);
    // The key stays in the reply as an empty array, so code that reads it needs no separate case.
    EXPECT_TRUE(reply->value["files"].empty());
}

}  // namespace
