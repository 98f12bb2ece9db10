/*
 * Browse tests call the wrapper directly against a real sshd, with the recorder as the receiver of
 * results, and then compare the recorded event with what lies on the server's disk. Each browse
 * request must give exactly one result, which awaitResult fetches; a test that makes a second
 * request clears the recorder first. The transfer tests at the end go through the shared task
 * centre instead, with the same wrapper installed as its connector, and watch the centre's arrays.
 * Results arrive through the main run loop, so a test has to run that loop before it can see them.
 */
#include "SFTPTestSupport.h"
#include "core/CoreHooks.h"
#include "transfer/ParseListLine.h"

#include "core/CHistoryObject.h"
#include "core/Utils.h"
#include "platform/services/Bundle.h"
#include "platform/services/UserDefaults.h"
#include "support/TestUser.h"
#include "transfer/CSFTPTask.h"
#include "transfer/CServiceModule.h"
#include "transfer/CTaskCenter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

namespace sftptest {
namespace {

using quilltest::SshdServer;

class CSFTPWrapperTest : public SFTPTest {
protected:
    // Waits for the one result of a browse request.
    const Event& awaitResult() {
        // Clear recorder->events before asking for a second result in one test. Otherwise ends()
        // is already above zero and this returns the old event at once.
        EXPECT_TRUE(runUntil([&] { return recorder->ends() > 0; })) << "no result";
        // A second result would come within a moment.
        platform::RunLoop::main().runUntil([] { return false; }, 0.2);
        // Counted only after the extra 0.2 seconds, so a result reported twice fails here and not
        // in some later request.
        EXPECT_EQ(recorder->ends(), 1u);
        static const Event none;
        return recorder->events.empty() ? none : recorder->events.front();
    }

    // Makes the folder straight on the disk and not through the wrapper, so a fault in the code
    // under test cannot spoil the preparation. The test process creates it, hence the change of
    // owner afterwards.
    void makeServerFolder(const SshdServer& server, const std::string& relative) {
        std::filesystem::create_directories(server.sftpFilePath(relative));
        quilltest::TestUser::chownTree(server.sftpFilePath(relative));
    }

    // Builds an entry directly in the server's root folder, as the delete requests take them. The
    // flag is stored as given: 0 makes a record that is neither file nor folder.
    std::shared_ptr<CFileObject> record(const SshdServer& server, const std::string& name, uint64_t flag) {
        auto file = std::make_shared<CFileObject>();
        file->setStringFilePath(server.sftpPath());
        file->setStringFileName(name);
        file->setFileFlag(flag);
        return file;
    }

    // An event without a list gives an empty set. The set sorts, so tests do not depend on the
    // order in which the server lists entries, but it also merges equal names and cannot show an
    // entry listed twice.
    std::set<std::string> names(const Event& e) {
        std::set<std::string> out;
        if (e.list)
            for (const auto& f : *e.list) out.insert(f->stringFileName().value_or("?"));
        return out;
    }
};

TEST_F(CSFTPWrapperTest, ErrorTexts) {
    for (uint64_t code : {0u, 1u, 14u, 501u, 502u, 503u}) EXPECT_EQ(CSFTPWrapper::stringErrorCode(code), "") << code;
    EXPECT_EQ(CSFTPWrapper::stringErrorCode(9),
              platform::Bundle::mainBundle().localizedString("Alert_Session_Error_Key", "InfoPlist"));
    // Both ends are included, so twelve codes are checked, 2 to 13. The codes that the tests below
    // expect as numbers, such as 3 for rename and 13 for an unresolved host, lie in this range.
    for (uint64_t code = 2; code <= 13; ++code) EXPECT_NE(CSFTPWrapper::stringErrorCode(code), "") << code;
}

// Hidden entries off (the setting absent, then written as "NO") and on;
// folders, links and hostile names.
TEST_F(CSFTPWrapperTest, ListsAFolder) {
    SshdServer server;
    QUILL_START_SERVER(server);
    ASSERT_TRUE(server.writeFile("a.txt", "abc"));
    ASSERT_TRUE(server.writeFile(".hidden", "h"));
    // A line feed inside a name cuts the long listing line: the record must
    // still carry the real name, never the name of another file ("line").
    ASSERT_TRUE(server.writeFile("line\nfeed", "lf"));
    ASSERT_TRUE(server.writeFile("bad\xff\xfe.bin", "x"));  // not UTF-8: left out
    makeServerFolder(server, "sub");
    // The target is relative and is resolved from the link's own folder, so the link leads to the
    // a.txt beside it. The listing is expected to flag the link as a file.
    std::filesystem::create_symlink("a.txt", server.sftpFilePath("link"));

    auto host = hostFor(server);
    auto array = std::make_shared<CSFTPWrapper::FileArray>();
    wrapper->targetListHostWithPathFillArray(recorder, host, server.sftpPath(), array);
    const Event& e = awaitResult();
    ASSERT_EQ(e.kind, "listed") << e.code << " " << e.message;
    EXPECT_EQ(e.code, 0u);
    // Compares the pointers: the event must carry the very array the caller passed in, not a copy
    // of it.
    EXPECT_EQ(e.list, array);
    EXPECT_EQ(names(e), (std::set<std::string>{"a.txt", "line\nfeed", "link", "sub"}));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(Utils::kShowHiddenFileKey), "NO");
    EXPECT_TRUE(e.task->checkTaskMode(CTaskObject::kModeList));
    for (const auto& f : *array) {
        EXPECT_EQ(f->stringFilePath(), server.sftpPath());
        EXPECT_TRUE(f->checkFileFlag(CFileObject::kFlagRemoteListing));
        const bool folder = f->stringFileName() == "sub";
        // Exactly one of the two flags must be set on each entry: "sub" is a folder and not a
        // file, while the other three, the link among them, are files and not folders.
        EXPECT_EQ(f->checkFileFlag(CFileObject::kFlagFolder), folder) << *f->stringFileName();
        EXPECT_EQ(f->checkFileFlag(CFileObject::kFlagFile), !folder) << *f->stringFileName();
        if (f->stringFileName() == "a.txt") {
            // The three bytes "abc" written above.
            EXPECT_EQ(f->fileSize(), 3);
        }
    }

    Utils::setSwitchValueForKey(true, Utils::kShowHiddenFileKey);
    // Also ends the use of e, which refers into this vector.
    recorder->events.clear();
    auto second = std::make_shared<CSFTPWrapper::FileArray>();
    wrapper->targetListHostWithPathFillArray(recorder, host, server.sftpPath(), second);
    const Event& shown = awaitResult();
    ASSERT_EQ(shown.kind, "listed");
    // Only .hidden joins the earlier four names. The name that is not UTF-8 stays out, so its
    // absence does not depend on the switch.
    EXPECT_EQ(names(shown), (std::set<std::string>{".hidden", "a.txt", "line\nfeed", "link", "sub"}));
}

// A folder of more entries than a listing keeps (the bound lowered here from
// a million) fails the listing instead of growing it without end.
TEST_F(CSFTPWrapperTest, AFolderOfMoreEntriesThanKeptFailsTheListing) {
    // The bound is shared by the whole process, so the destructor puts it back even when an ASSERT
    // leaves the test early. Left at 2, it would make later listings of larger folders fail.
    // Declared before the server, it is restored after the server is gone.
    struct Bound {
        Bound() { setMaxListEntries(2); }
        ~Bound() { setMaxListEntries(kMaxListEntries); }
    } bound;
    SshdServer server;
    QUILL_START_SERVER(server);
    // Three files against a bound of two, so at the latest the third one goes over it.
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) ASSERT_TRUE(server.writeFile(name, "x"));
    auto array = std::make_shared<CSFTPWrapper::FileArray>();
    wrapper->targetListHostWithPathFillArray(recorder, hostFor(server), server.sftpPath(), array);
    const Event& e = awaitResult();
    EXPECT_EQ(e.kind, "error") << e.code << " " << e.message;
    EXPECT_EQ(e.code, TaskErrorCode::kList);
    // The entries read before the bound was passed must not reach the caller's array.
    EXPECT_TRUE(array->empty());
}

// An empty folder is a successful listing. The array starts with one record, so its size of 1 at
// the end shows that the listing neither cleared it nor added anything. A caller that wants a
// fresh list must pass a fresh array.
TEST_F(CSFTPWrapperTest, EmptyFolderLeavesTheArrayAsItWas) {
    SshdServer server;
    QUILL_START_SERVER(server);
    makeServerFolder(server, "empty");
    auto array = std::make_shared<CSFTPWrapper::FileArray>();
    array->push_back(std::make_shared<CFileObject>());
    wrapper->targetListHostWithPathFillArray(recorder, hostFor(server), server.sftpFilePath("empty"), array);
    const Event& e = awaitResult();
    EXPECT_EQ(e.kind, "listed");
    EXPECT_EQ(array->size(), 1u);
}

// One row of the failure table: which request to send, whether to spoil the password, and the code
// the single error must carry.
struct BrowseFailure {
    const char* name;
    const char* operation;  // list, rename, mkdir
    bool wrongPassword;
    uint64_t code;
    // GoogleTest finds this function by the argument's type and uses it to show the parameter.
    // Without it the struct would be printed as raw bytes.
    friend void PrintTo(const BrowseFailure& c, std::ostream* os) { *os << c.name; }
};

// The fixture already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class CSFTPWrapperFailureTest : public CSFTPWrapperTest, public ::testing::WithParamInterface<BrowseFailure> {};

// A listing reports the session's own cause; rename and new folder report
// their operation's code whatever the cause.
TEST_P(CSFTPWrapperFailureTest, ReportsOneErrorWithItsCode) {
    const auto& c = GetParam();
    SshdServer server;
    QUILL_START_SERVER(server);
    auto host = hostFor(server);
    // Must come before the request. The host is otherwise the one that works in the other tests,
    // so the login is the only thing that can fail.
    if (c.wrongPassword) host->setUserPassword(std::string("wrong"));
    // A std::string, so that the comparisons below look at the text and not at pointers.
    const std::string op = c.operation;
    if (op == "list") {
        wrapper->targetListHostWithPathFillArray(recorder, host, server.sftpFilePath("missing"),
                                                 std::make_shared<CSFTPWrapper::FileArray>());
    } else if (op == "rename") {
        // With the right password this still fails, because no entry "a" was ever put on the
        // server.
        wrapper->targetRenameHostFromNameToNameWithPath(recorder, host, "a", "b", server.sftpPath());
    } else {
        // The parent folder does not exist, and an SFTP mkdir makes only the last level of a path.
        wrapper->targetMakedirHostDirectoryNameWithPath(recorder, host, "d", server.sftpFilePath("missing"));
    }
    const Event& e = awaitResult();
    EXPECT_EQ(e.kind, "error");
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.message, CSFTPWrapper::stringErrorCode(c.code));
}

// Wrong password and missing folder give a listing two different codes, 11 and 12, while both
// rename rows expect 3. The names become part of the test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Failures, CSFTPWrapperFailureTest,
                         ::testing::Values(BrowseFailure{"ListWrongPassword", "list", true, 11},
                                           BrowseFailure{"ListMissingFolder", "list", false, 12},
                                           BrowseFailure{"RenameWrongPassword", "rename", true, 3},
                                           BrowseFailure{"RenameMissingEntry", "rename", false, 3},
                                           BrowseFailure{"MakeDirInMissingFolder", "mkdir", false, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CSFTPWrapperTest, UnresolvableHostGivesOneDnsErrorAndNoWorker) {
    CoreHooks::change([&](CoreHooks& hooks) {
        // Answers each lookup with "no result" whatever the name, so the test needs no network and
        // does not wait for a real resolver.
        hooks.resolveIPv4 = [](const std::string&) { return std::optional<std::vector<std::string>>(); };
    });
    auto host = std::make_shared<CSFTPHost>();
    host->setHostAddress(std::string("no-such-host.invalid"));
    host->setHostPort(22);
    wrapper->targetListHostWithPathFillArray(recorder, host, "/", std::make_shared<CSFTPWrapper::FileArray>());
    const Event& e = awaitResult();
    EXPECT_EQ(e.kind, "error");
    EXPECT_EQ(e.code, 13u);
    EXPECT_EQ(e.message, CSFTPWrapper::stringErrorCode(13));
    auto task = wrapper->currentUITaskObj();
    ASSERT_TRUE(task && task->taskThread());
    // Both states must be false: the task owns a thread object, but that thread was never started.
    // A finished thread would mean that a worker had run after all.
    EXPECT_FALSE(task->taskThread()->isExecuting() || task->taskThread()->isFinished());
}

TEST_F(CSFTPWrapperTest, RenameMovesTheEntryAndRefusesAnExistingName) {
    SshdServer server;
    QUILL_START_SERVER(server);
    ASSERT_TRUE(server.writeFile("old.txt", "old"));
    ASSERT_TRUE(server.writeFile("taken.txt", "taken"));
    auto host = hostFor(server);

    // The target name is taken. Both files are read back below, since an error code alone would
    // not show that taken.txt kept its content.
    wrapper->targetRenameHostFromNameToNameWithPath(recorder, host, "old.txt", "taken.txt", server.sftpPath());
    const Event& clash = awaitResult();
    EXPECT_EQ(clash.kind, "error");
    EXPECT_EQ(clash.code, 3u);
    EXPECT_EQ(server.readFile("old.txt"), "old");
    EXPECT_EQ(server.readFile("taken.txt"), "taken");

    // From here on clash must not be used, because it refers to the event removed here.
    recorder->events.clear();
    wrapper->targetRenameHostFromNameToNameWithPath(recorder, host, "old.txt", "new.txt", server.sftpPath());
    const Event& done = awaitResult();
    ASSERT_EQ(done.kind, "renamed");
    EXPECT_TRUE(done.task->checkTaskMode(CTaskObject::kModeRename));
    // The event holds the task by its base type. The cast relies on the kind checked just above,
    // which says that the rename was done by this wrapper.
    auto task = std::static_pointer_cast<CSFTPTask>(done.task);
    // After the rename the task names the entry by its new name, while the folder stays the same.
    EXPECT_EQ(task->remoteFileName(), "new.txt");
    EXPECT_EQ(task->remoteFilePath(), server.sftpPath());
    EXPECT_EQ(server.readFile("new.txt"), "old");
    EXPECT_FALSE(std::filesystem::exists(server.sftpFilePath("old.txt")));
}

// Paths beyond what the operations take are refused whole, never cut (a cut
// path names another entry).
TEST_F(CSFTPWrapperTest, OverlongPathsAreRefusedNotCut) {
    SshdServer server;
    QUILL_START_SERVER(server);
    ASSERT_TRUE(server.writeFile("keep.txt", "k"));
    auto host = hostFor(server);
    // One folder name of 4100 characters, to which the root path and a slash are added.
    const std::string longFolder = server.sftpPath() + "/" + std::string(4100, 'x');
    wrapper->targetRenameHostFromNameToNameWithPath(recorder, host, "keep.txt", "gone", longFolder);
    EXPECT_EQ(awaitResult().code, 3u);

    recorder->events.clear();
    auto longRecord = std::make_shared<CFileObject>();
    longRecord->setStringFilePath(server.sftpPath() + "/" + std::string(1100, 'y'));
    longRecord->setStringFileName("keep.txt");
    longRecord->setFileFlag(CFileObject::kFlagFile);
    // The good record comes first on purpose. keep.txt must survive although its own record is in
    // order, so the lengths have to be checked for the whole array before the first entry is
    // deleted. A refusal by the server is different: it comes in the middle of the work, and what
    // was deleted before it stays deleted.
    wrapper->targetDeleteHostDeleteArray(recorder, host, {record(server, "keep.txt", CFileObject::kFlagFile), longRecord});
    EXPECT_EQ(awaitResult().code, 5u);
    EXPECT_EQ(server.readFile("keep.txt"), "k");
}

TEST_F(CSFTPWrapperTest, DeleteStopsAtTheFirstRefusal) {
    SshdServer server;
    QUILL_START_SERVER(server);
    ASSERT_TRUE(server.writeFile("first.txt", "1"));
    ASSERT_TRUE(server.writeFile("full/inside.txt", "i"));
    ASSERT_TRUE(server.writeFile("third.txt", "3"));
    // Records are worked through in the order given. first.txt is removed, "full" is refused
    // because a folder must be empty to be removed, and third.txt is never reached. Nothing is
    // rolled back, so the caller gets an error although part of the work is done.
    wrapper->targetDeleteHostDeleteArray(recorder, hostFor(server),
                                         {record(server, "first.txt", CFileObject::kFlagFile),
                                          record(server, "full", CFileObject::kFlagFolder),
                                          record(server, "third.txt", CFileObject::kFlagFile)});
    const Event& e = awaitResult();
    EXPECT_EQ(e.kind, "error");
    EXPECT_EQ(e.code, 5u);
    EXPECT_FALSE(std::filesystem::exists(server.sftpFilePath("first.txt")));
    EXPECT_TRUE(std::filesystem::exists(server.sftpFilePath("full/inside.txt")));
    EXPECT_TRUE(std::filesystem::exists(server.sftpFilePath("third.txt")));
}

TEST_F(CSFTPWrapperTest, DeleteRemovesFilesAndEmptyFoldersAndPassesOverOtherRecords) {
    SshdServer server;
    QUILL_START_SERVER(server);
    ASSERT_TRUE(server.writeFile("f.txt", "1"));
    ASSERT_TRUE(server.writeFile("untouched.txt", "u"));
    makeServerFolder(server, "empty");
    // The record with flag 0 is passed over without an error and does not stop the run: the folder
    // after it is still deleted.
    wrapper->targetDeleteHostDeleteArray(recorder, hostFor(server),
                                         {record(server, "f.txt", CFileObject::kFlagFile),
                                          record(server, "untouched.txt", 0),
                                          record(server, "empty", CFileObject::kFlagFolder)});
    const Event& e = awaitResult();
    EXPECT_EQ(e.kind, "deleted");
    EXPECT_FALSE(std::filesystem::exists(server.sftpFilePath("f.txt")));
    EXPECT_FALSE(std::filesystem::exists(server.sftpFilePath("empty")));
    EXPECT_TRUE(std::filesystem::exists(server.sftpFilePath("untouched.txt")));
}

TEST_F(CSFTPWrapperTest, MakesAFolderWithMode0755) {
    SshdServer server;
    QUILL_START_SERVER(server);
    wrapper->targetMakedirHostDirectoryNameWithPath(recorder, hostFor(server), "made", server.sftpPath());
    const Event& e = awaitResult();
    ASSERT_EQ(e.kind, "madedir") << e.code;
    auto task = std::static_pointer_cast<CSFTPTask>(e.task);
    EXPECT_EQ(task->remoteFileName(), "made");
    EXPECT_EQ(task->remoteFilePath(), server.sftpPath());
    struct stat st {};
    ASSERT_EQ(::stat(server.sftpFilePath("made").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits,
    // so an extra bit of that kind would fail the test too.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(CSFTPWrapperTest, ANewerRequestReplacesTheOlderOnesResult) {
    SshdServer server;
    QUILL_START_SERVER(server);
    ASSERT_TRUE(server.writeFile("only-in-root.txt", "r"));
    makeServerFolder(server, "sub");
    ASSERT_TRUE(server.writeFile("sub/only-in-sub.txt", "s"));
    auto host = hostFor(server);
    wrapper->targetListHostWithPathFillArray(recorder, host, server.sftpPath(),
                                             std::make_shared<CSFTPWrapper::FileArray>());
    // Sent without running the loop in between, so the first request is still open. awaitResult
    // accepts only one result, and it must be the second one's: names from the first listing would
    // be "only-in-root.txt" and "sub".
    wrapper->targetListHostWithPathFillArray(recorder, host, server.sftpFilePath("sub"),
                                             std::make_shared<CSFTPWrapper::FileArray>());
    const Event& e = awaitResult();
    ASSERT_EQ(e.kind, "listed");
    EXPECT_EQ(names(e), (std::set<std::string>{"only-in-sub.txt"}));
}

// The road of a transfer: the task centre makes the task, the task hands
// itself to this connector, the reports come back to the centre.
class CSFTPWrapperCentreTest : public CSFTPWrapperTest {
protected:
    // The base set-up runs first, then the module and the connector are registered. The connector
    // is stored under kModeSFTP, the bit which the tests below combine with download or upload,
    // and this is how the centre's tasks reach this fixture's wrapper.
    void SetUp() override {
        CSFTPWrapperTest::SetUp();
        CServiceModule::install(CSFTPTask::serviceModule());
            CWrapperObject::installConnector(CTaskObject::kModeSFTP, wrapper);
    }
    void TearDown() override {
        CSFTPWrapperTest::TearDown();
    }

    // The folder is on the source side of the transfer: a server folder for a download, a local
    // one for an upload.
    std::shared_ptr<CFileObject> file(const std::string& folder, const std::string& name) {
        auto f = std::make_shared<CFileObject>();
        f->setStringFilePath(folder);
        f->setStringFileName(name);
        f->setFileFlag(CFileObject::kFlagFile);
        return f;
    }
};

TEST_F(CSFTPWrapperCentreTest, DownloadAndUploadThroughTheTaskCentre) {
    SshdServer server;
    QUILL_START_SERVER(server);
    const std::string down = testBytes(300000, 21);
    ASSERT_TRUE(server.writeFile("down.bin", down));
    const std::string up = testBytes(250000, 22);
    writeLocal(documents() + "/up.bin", up);
    auto host = hostFor(server);
    auto centre = CTaskCenter::sharedTaskCenter();

    // The centre collects mode, host and destination first, then the files; dumpTaskObjects turns
    // the queue into tasks.
    centre->setupTaskMode(CTaskObject::kModeSFTP | CTaskObject::kModeDownload);
    centre->setupTaskHost(host);
    centre->setupTaskLocalPath(documents());
    centre->addFileObjToFileQueue(file(server.sftpPath(), "down.bin"));
    centre->dumpTaskObjects();
    // Needed before the wait: an array that was empty from the start would satisfy it at once,
    // with nothing transferred.
    ASSERT_EQ(centre->downloadArray().size(), 1u);
    EXPECT_TRUE(runUntil([&] { return centre->downloadArray().empty(); }));
    // A finished download leaves the active array and appears in the history.
    ASSERT_EQ(centre->downloadHistoryArr().size(), 1u);
    EXPECT_EQ(readLocal(documents() + "/down.bin"), down);

    centre->setupTaskMode(CTaskObject::kModeSFTP | CTaskObject::kModeUpload);
    centre->setupTaskHost(host);
    // An upload has its destination on the server, so the remote path is set here where the
    // download set the local one.
    centre->setupTaskRemotePath(server.sftpPath());
    centre->addFileObjToFileQueue(file(documents(), "up.bin"));
    centre->dumpTaskObjects();
    ASSERT_EQ(centre->uploadArray().size(), 1u);
    EXPECT_TRUE(runUntil([&] { return centre->uploadArray().empty(); }));
    EXPECT_EQ(centre->uploadHistoryArr().size(), 1u);
    EXPECT_EQ(server.readFile("up.bin"), up);
}

TEST_F(CSFTPWrapperCentreTest, UnresolvableHostFailsTheTaskWithoutAStart) {
    CoreHooks::change([&](CoreHooks& hooks) {
        hooks.resolveIPv4 = [](const std::string&) { return std::optional<std::vector<std::string>>(); };
    });
    auto host = std::make_shared<CSFTPHost>();
    host->setHostAddress(std::string("no-such-host.invalid"));
    host->setHostPort(22);
    host->setLoginType(SFTPLoginType::Password);
    auto centre = CTaskCenter::sharedTaskCenter();
    centre->setupTaskMode(CTaskObject::kModeSFTP | CTaskObject::kModeDownload);
    centre->setupTaskHost(host);
    centre->setupTaskLocalPath(documents());
    centre->addFileObjToFileQueue(file("/remote", "x.bin"));
    centre->dumpTaskObjects();
    ASSERT_EQ(centre->downloadArray().size(), 1u);
    // Held by the test itself, so that the task can still be examined if the centre drops it from
    // the array.
    auto task = centre->downloadArray().front();
    EXPECT_TRUE(runUntil([&] { return task->checkTaskStatu(CTaskObject::kStatuFailed); }, 10.0));
    platform::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(task->errorCode(), 13u);
    // Fails only if the task has a start time and is also in the running state.
    EXPECT_FALSE(task->startTime() && task->checkTaskStatu(CTaskObject::kStatuRunning));
}

}  // namespace
}  // namespace sftptest
