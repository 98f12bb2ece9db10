/*
 * Runs folder listing, deletion, renaming and folder creation of the Dropbox wrapper against a
 * fake service. A test fills the service, starts an operation with a task, and turns the run loop
 * until the recorder standing in for the browser screen has received the report. Results come back
 * by two ways, the recorder's lists and the error code or result file on the task, and the tests
 * check that both agree. Faults are set up as cued or routed answers, which must be in place
 * before the operation starts.
 */
#include "DropboxTestSupport.h"

#include "transfer/TaskErrorCode.h"

#include <nlohmann/json.hpp>

using quilltest::DropboxFixture;

namespace {

std::shared_ptr<CDropBoxTaskObject> folderTask(const std::string& folder) {
    auto task = std::make_shared<CDropBoxTaskObject>();
    task->setTargetDropboxFolder(folder);
    return task;
}

class DropboxBrowse : public DropboxFixture {};

TEST_F(DropboxBrowse, PagesOfAListingMakeOneReportWithEveryEntry) {
    // The fixture makes five files of 1 to 5 bytes; with the folder added below, the listing has
    // six entries.
    for (int i = 0; i < 5; ++i) fake.addFile("/Photos/p" + std::to_string(i) + ".jpg", std::string(i + 1, 'x'));
    fake.addFolder("/Photos/Trips");
    fake.setPageSize(2);

    auto task = folderTask("/Photos");
    ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, task));
    ASSERT_TRUE(runUntil([&] { return !browser->listings.empty(); }));
    // Draining the loop after the first report brings out a second one, which a report per page
    // would cause.
    platform::RunLoop::main().runUntilIdle();

    ASSERT_EQ(browser->listings.size(), 1u);
    ASSERT_TRUE(browser->listings[0].list);
    const auto& list = *browser->listings[0].list;
    ASSERT_EQ(list.size(), 6u);
    // Six entries at two a page take three requests: one list_folder and two continuations.
    EXPECT_EQ(fake.http().requestsTo("/2/files/list_folder").size(), 1u);
    EXPECT_EQ(fake.http().requestsTo("/2/files/list_folder/continue").size(), 2u);
    int files = 0;
    for (const auto& entry : list) {
        // Files carry a size and a modification time; the folder has no time, so the two kinds are
        // checked apart.
        if (entry->checkFileFlag(CFileObject::kFlagFile)) {
            ++files;
            EXPECT_EQ(*entry->stringFilePath(), "/Photos/" + *entry->stringFileName());
            EXPECT_TRUE(entry->fileSize().has_value());
            EXPECT_TRUE(entry->modifyTime().has_value());
        } else {
            EXPECT_EQ(*entry->stringFileName(), "Trips");
            EXPECT_FALSE(entry->modifyTime().has_value());
        }
    }
    EXPECT_EQ(files, 5);
}

TEST_F(DropboxBrowse, RootIsListedAsTheEmptyPathAndAnEmptyFolderAsAnEmptyList) {
    auto task = folderTask("/");
    ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, task));
    ASSERT_TRUE(runUntil([&] { return !browser->listings.empty(); }));
    // A null list means failure and an empty one means nothing was found, so the pointer is tested
    // before the contents.
    ASSERT_TRUE(browser->listings[0].list) << "an empty folder is an empty list, not a failure";
    EXPECT_TRUE(browser->listings[0].list->empty());
    auto sent = nlohmann::json::parse(fake.http().requestsTo("/2/files/list_folder").at(0).body);
    // The task says "/" but the request must carry "", the form in which the Dropbox API names the
    // root.
    EXPECT_EQ(sent["path"], "");

    // A folder given as nil or empty sends nothing.
    EXPECT_FALSE(wrapper->startGetListWithControllerTaskItem(browser, folderTask("")));
    // This task never had a folder set, which is the nil case; the line before covers the empty
    // string.
    EXPECT_FALSE(wrapper->startGetListWithControllerTaskItem(browser, std::make_shared<CDropBoxTaskObject>()));
}

// Each refused or failed listing reports nothing with its code.
TEST_F(DropboxBrowse, FailedListingsReportNothingWithTheirCode) {
    struct Case {
        const char* what;
        // Runs after the fresh service is up and its tokens are stored, so a case can break a
        // state that would otherwise work.
        std::function<void(quilltest::FakeDropboxService&)> arrange;
        uint64_t code;
    };
    const Case cases[] = {
        {"access refused and no refresh possible",
         [](quilltest::FakeDropboxService& f) {
             // Changing the service's tokens after the client stored the old ones makes both the
             // listing and the refresh fail, which gives the sign-in code instead of the listing
             // code.
             f.setAccessToken("revoked");
             f.setRefreshToken("revoked too");
         },
         TaskErrorCode::kAuthFailed},
        {"the folder is missing", [](quilltest::FakeDropboxService&) {}, TaskErrorCode::kList},
        {"a continuation fails",
         [](quilltest::FakeDropboxService& f) {
             f.addFolder("/Missing");
             f.addFile("/Missing/a", "1");
             f.addFile("/Missing/b", "2");
             // One entry a page forces a continuation for the second file. That request gets the
             // 500, and the entry already received must not be reported as a partial list.
             f.setPageSize(1);
             f.http().cueNext("/2/files/list_folder/continue", {500, R"({"error_summary":"internal/"})"});
         },
         TaskErrorCode::kList},
        {"the answer is cut short",
         [](quilltest::FakeDropboxService& f) {
             // The folder exists here, so the lost body is the one thing that can make the listing
             // fail.
             f.addFolder("/Missing");
             quilltest::FakeHttpService::Cue cue;
             cue.dropBody = true;
             f.http().cueNext("/2/files/list_folder", cue);
         },
         TaskErrorCode::kList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A service per case keeps cues, tokens and page size from leaking into the next. The
        // client's settings are global, so each round must point them at the new address before
        // listing.
        quilltest::FakeDropboxService local;
        ASSERT_TRUE(local.start());
        platform::HttpClient::Settings http;
        // The new service has its own CA file; the HTTP client needs it to accept the TLS
        // connection.
        http.caFile = local.http().caFile();
        platform::HttpClient::setSettings(http);
        auto settings = CDropboxClient::shared().settings();
        settings.apiBase = local.baseURL();
        CDropboxClient::shared().setSettings(settings);
        // The tokens are stored before arrange runs. The other way round, the first case would
        // store "revoked" as a matching token and the listing would not be refused.
        CDropboxClient::shared().auth().storeTokens(local.accessToken(), std::string("refresh-1"));
        c.arrange(local);

        auto seen = std::make_shared<quilltest::BrowserRecorder>();
        auto task = folderTask("/Missing");
        ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(seen, task));
        ASSERT_TRUE(runUntil([&] { return !seen->listings.empty(); }));
        EXPECT_FALSE(seen->listings[0].list);
        EXPECT_EQ(task->errorCode(), c.code);
        // The service is destroyed at the end of this round, so outstanding calls are given time
        // to finish first; the count below then shows that no late second report came.
        runUntil([] { return platform::HttpCall::liveCount() == 0; });
        platform::RunLoop::main().runUntilIdle();
        EXPECT_EQ(seen->listings.size(), 1u);
    }
}

TEST_F(DropboxBrowse, AnExpiredTokenIsRefreshedOnceAndTheListingGoesOn) {
    fake.addFile("/Docs/a.txt", "a");
    fake.setAccessToken("access-rotated");  // the stored token is no longer taken
    auto task = folderTask("/Docs");
    ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, task));
    ASSERT_TRUE(runUntil([&] { return !browser->listings.empty(); }));
    ASSERT_TRUE(browser->listings[0].list);
    EXPECT_EQ(browser->listings[0].list->size(), 1u);
    // One token request shows that the refused listing led to a single refresh, after which the
    // listing was sent again with the new token.
    EXPECT_EQ(fake.http().requestsTo("/oauth2/token").size(), 1u);
    EXPECT_EQ(CDropboxClient::shared().auth().accessToken(), fake.accessToken());
}

// A slow listing of an earlier folder must not land in the screen of the folder shown now.
TEST_F(DropboxBrowse, AReplyOfASupersededListingIsDropped) {
    fake.addFile("/A/old.txt", "a");
    fake.addFile("/B/new.txt", "b");
    quilltest::FakeHttpService::Cue stall;
    stall.stall = true;
    // The cue is for the next listing request alone, so /A hangs while /B is answered normally.
    fake.http().cueNext("/2/files/list_folder", stall);

    auto first = folderTask("/A");
    ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, first));
    // Waiting until the first request is held makes sure that /A, not /B, has taken the cue before
    // the second listing starts.
    ASSERT_TRUE(runUntil([&] { return fake.http().stalledCount() == 1; }));
    auto second = folderTask("/B");
    ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, second));
    ASSERT_TRUE(runUntil([&] { return !browser->listings.empty(); }));
    // Now the answer for /A arrives after the one for /B; the drain below lets it be handled, so
    // that a wrong report would be seen.
    fake.http().releaseStalls();
    runUntil([] { return platform::HttpCall::liveCount() == 0; });
    platform::RunLoop::main().runUntilIdle();

    ASSERT_EQ(browser->listings.size(), 1u);
    EXPECT_EQ(browser->listings[0].task, second);
    ASSERT_EQ(browser->listings[0].list->size(), 1u);
    EXPECT_EQ(*browser->listings[0].list->at(0)->stringFileName(), "new.txt");
    // The wrapper's own file array must also hold just the one entry of /B, not a mix of both
    // folders.
    ASSERT_EQ(wrapper->fileArr().size(), 1u);
}

TEST_F(DropboxBrowse, DeletingThreeOfWhichTheSecondFailsSendsAllThreeAndReportsTheSecond) {
    fake.addFile("/D/one", "1");
    fake.addFile("/D/three", "3");
    fake.addFolder("/D/four");
    fake.addFile("/D/four/inside", "4");
    // "/D/two" was never added to the service, so its deletion fails between two that succeed.
    const CDropboxWrapper::FileArray records = {record("one", "/D/one"), record("two", "/D/two"),
                                                record("three", "/D/three")};
    auto task = std::make_shared<CDropBoxTaskObject>();
    ASSERT_TRUE(wrapper->startDeleteFilesWithControllerTaskItemFileObjs(browser, task, records));
    ASSERT_TRUE(runUntil([&] { return !browser->deleted.empty(); }));

    // Three requests prove that the failure of the second did not stop the third from being sent.
    EXPECT_EQ(fake.http().requestsTo("/2/files/delete_v2").size(), 3u);
    EXPECT_EQ(task->errorCode(), TaskErrorCode::kDelete);
    // The list of what remains is present when something failed and null when all went, as the
    // second deletion shows.
    ASSERT_TRUE(browser->undeletedLists[0]);
    ASSERT_EQ(browser->undeletedLists[0]->size(), 1u);
    EXPECT_EQ(browser->undeletedLists[0]->at(0), records[1]);
    EXPECT_FALSE(fake.entry("/D/one"));
    EXPECT_FALSE(fake.entry("/D/three"));

    // A folder goes with everything in it; all deleted reports no list.
    auto whole = std::make_shared<CDropBoxTaskObject>();
    ASSERT_TRUE(wrapper->startDeleteFilesWithControllerTaskItemFileObjs(browser, whole,
                                                                        {record("four", "/D/four", true)}));
    ASSERT_TRUE(runUntil([&] { return browser->deleted.size() == 2; }));
    EXPECT_FALSE(browser->undeletedLists[1]);
    EXPECT_EQ(whole->errorCode(), 0u);
    // The single record names the folder; that its file is gone too shows the deletion reached the
    // contents.
    EXPECT_FALSE(fake.entry("/D/four/inside"));

    // An empty selection is refused at the start and sends no report.
    EXPECT_FALSE(wrapper->startDeleteFilesWithControllerTaskItemFileObjs(browser, whole, {}));
}

TEST_F(DropboxBrowse, RenameMovesWithinTheFolderAndNewFolderRenamesOnAClash) {
    fake.addFile("/Photos/a.jpg", "jpeg");
    fake.addFolder("/Photos/New");
    auto rename = std::make_shared<CDropBoxTaskObject>();
    rename->setDropBoxFileObj(record("a.jpg", "/Photos/a.jpg"));
    // The new name is a bare file name; the wrapper joins it to the source's folder, so
    // "/Photos/a.jpg" with "b.jpg" becomes "/Photos/b.jpg".
    rename->setFileOperationName("b.jpg");
    ASSERT_TRUE(wrapper->startRenameFileWithControllerTaskItem(browser, rename));
    ASSERT_TRUE(runUntil([&] { return !browser->renamed.empty(); }));
    EXPECT_EQ(rename->errorCode(), 0u);
    ASSERT_TRUE(rename->resultFile());
    EXPECT_EQ(*rename->resultFile()->stringFilePath(), "/Photos/b.jpg");
    EXPECT_TRUE(rename->resultFile()->checkFileFlag(CFileObject::kFlagFile));
    EXPECT_TRUE(fake.entry("/Photos/b.jpg"));

    auto make = std::make_shared<CDropBoxTaskObject>();
    // For a new folder the target is the full path of the folder to make, not its parent. This one
    // is taken, so the service answers with "New (1)" and the task must carry that name.
    make->setTargetDropboxFolder("/Photos/New");
    ASSERT_TRUE(wrapper->startMakeDirWithControllerTaskItem(browser, make));
    ASSERT_TRUE(runUntil([&] { return !browser->made.empty(); }));
    ASSERT_TRUE(make->resultFile());
    EXPECT_EQ(*make->resultFile()->stringFileName(), "New (1)");
    EXPECT_TRUE(make->resultFile()->checkFileFlag(CFileObject::kFlagFolder));

    // Failures: a missing source (3), a refused folder path (4).
    auto missing = std::make_shared<CDropBoxTaskObject>();
    missing->setDropBoxFileObj(record("gone", "/Photos/gone"));
    missing->setFileOperationName("x");
    ASSERT_TRUE(wrapper->startRenameFileWithControllerTaskItem(browser, missing));
    auto bad = std::make_shared<CDropBoxTaskObject>();
    bad->setTargetDropboxFolder("no-slash");
    ASSERT_TRUE(wrapper->startMakeDirWithControllerTaskItem(browser, bad));
    // The two operations run side by side and may end in either order, so the wait asks for both
    // second reports.
    ASSERT_TRUE(runUntil([&] { return browser->renamed.size() == 2 && browser->made.size() == 2; }));
    EXPECT_EQ(missing->errorCode(), TaskErrorCode::kRename);
    EXPECT_EQ(bad->errorCode(), TaskErrorCode::kNewFolder);
}

}  // namespace

namespace {

// Answers a hostile service may give to a listing: each ends the listing with
// the listing error, nothing listed, the process alive.
TEST_F(DropboxBrowse, HostileListingsEndWithTheListingError) {
    // The limits are static state of the guard and have to be set before the listings they bound.
    CCloudListingGuard::setLimits(quilltest::kHostileListingLimits);
    // The shared cases are given one valid Dropbox entry and a function that wraps entries into a
    // page. An empty next cursor makes has_more false and ends the listing; any other text asks
    // for a continuation.
    const auto cases = quilltest::hostileListings(
        R"({".tag":"file","name":"a.txt","path_display":"/H/a.txt","id":"id:1","size":1,"server_modified":"2024-01-02T03:04:05Z"})",
        [](const std::string& entries, const std::string& next) {
            return R"({"entries":[)" + entries + R"(],"cursor":")" + next + R"(","has_more":)" +
                   (next.empty() ? "false" : "true") + "}";
        });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Counts the pages served. Both routes hold copies of the same answer function, so the
        // counter is shared to number pages 0, 1, 2 across the first request and its
        // continuations.
        auto pages = std::make_shared<int>(0);
        auto answer = [&c, pages](const auto&) { return quilltest::FakeHttpService::jsonResponse(c.body((*pages)++)); };
        fake.http().route("/2/files/list_folder", answer);
        fake.http().route("/2/files/list_folder/continue", answer);
        auto seen = std::make_shared<quilltest::BrowserRecorder>();
        auto task = folderTask("/H");
        ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(seen, task));
        ASSERT_TRUE(runUntil([&] { return !seen->listings.empty(); }));
        EXPECT_FALSE(seen->listings[0].list);
        EXPECT_EQ(task->errorCode(), TaskErrorCode::kList);
        // The page count pins down where the listing stopped: it must neither give up early nor go
        // on asking after the page that broke it.
        EXPECT_EQ(*pages, c.pages);
    }
}

}  // namespace
