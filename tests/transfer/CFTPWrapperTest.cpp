/*
 * Exercises listing, renaming, folder creation and deletion over plain FTP. A real vsftpd process
 * shows the effect on files; a scripted fake server serves where a test must hold back a reply,
 * supply an exact listing or inspect the commands received. Operations start on the wrapper and
 * report as events on the recording browser, and since the tests never clear these, the awaited
 * counts run up within a test. Failures are judged by code and localized text together, and a
 * resolver guard replaces name look-ups where a test depends on them.
 */
#include "FtpTestSupport.h"
#include "support/FakeFtpServer.h"
#include "support/ServerProcess.h"
#include "support/TestContainer.h"
#include "support/VsftpdServer.h"

#include "platform/services/Bundle.h"
#include "platform/services/FileManager.h"
#include "transfer/TaskErrorCode.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

using namespace ftptest;

class CFTPWrapperTest : public quilltest::TestContainer {
protected:
    // Replaces any earlier server, whose references end with it. `vsftpdHost` reads address, port
    // and log-in from the running server, so it can be called only after this.
    quilltest::VsftpdServer& serve(quilltest::VsftpdServer::Options options = {}) {
        server_ = std::make_unique<quilltest::VsftpdServer>(std::move(options));
        return *server_;
    }
    std::shared_ptr<CFTPHost> vsftpdHost() {
        return makeHost(server_->host(), server_->port(), server_->user(), server_->password());
    }
    // Builds by hand what a listing would have produced, so that a deletion can be asked for
    // without listing first. `flag` says whether the entry is a file or a folder.
    std::shared_ptr<CFileObject> entry(const std::string& folder, const std::string& name, uint64_t flag) {
        auto f = std::make_shared<CFileObject>();
        f->setStringFilePath(folder);
        f->setStringFileName(name);
        f->setFileFlag(flag);
        return f;
    }

    std::shared_ptr<CFTPWrapper> wrapper_ = CFTPWrapper::shareFTPWrapper();
    std::shared_ptr<RecordingBrowser> browser_ = std::make_shared<RecordingBrowser>();
    std::unique_ptr<quilltest::VsftpdServer> server_;
};

TEST_F(CFTPWrapperTest, ListRenameMakeFolderAndDeleteOnARealServer) {
    quilltest::VsftpdServer::Options options;
    // The nested path also creates the folder "docs/sub", which the listing must report as a
    // folder, and ".secret" is there to be left out.
    options.homeFiles = {{"docs/a.txt", "hello"}, {"docs/sub/x.bin", "1"}, {"docs/.secret", "s"}};
    QUILL_START_SERVER(serve(options));
    auto host = vsftpdHost();

    auto list = std::make_shared<FileArray>();
    wrapper_->targetListHostWithPathFillArray(browser_, host, "/docs", list);
    ASSERT_TRUE(waitForEvents(*browser_, 1));
    ASSERT_EQ(browser_->events[0].kind, "list") << browser_->events[0].message << server_->log();
    EXPECT_TRUE(browser_->events[0].onMainThread);
    // Compares pointers: the event carries the array that the caller passed in, not a copy.
    EXPECT_EQ(browser_->events[0].list, list);
    const CFileObject* a = findEntry(*list, "a.txt");
    // `findEntry` returns null for a missing name, so the test has to stop here before it uses the
    // pointer.
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->checkFileFlag(CFileObject::kFlagFile));
    // The five bytes of "hello".
    EXPECT_EQ(a->fileSize(), 5);
    EXPECT_EQ(a->stringFilePath(), "/docs");
    EXPECT_TRUE(a->checkFileFlag(CFileObject::kFlagRemoteListing));
    const CFileObject* sub = findEntry(*list, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->checkFileFlag(CFileObject::kFlagFolder));
    // Hidden entries are left out while the setting is absent.
    EXPECT_EQ(findEntry(*list, ".secret"), nullptr);

    // Blanks, "#", "%" and non-ASCII letters pass as they are.
    const std::string folderName = "new #1 % Ordner ü";
    wrapper_->targetMakedirHostDirectoryNameWithPath(browser_, host, folderName, "/docs");
    ASSERT_TRUE(waitForEvents(*browser_, 2));
    ASSERT_EQ(browser_->events[1].kind, "made") << browser_->events[1].message;
    EXPECT_EQ(browser_->events[1].remoteFileName, folderName);
    EXPECT_EQ(browser_->events[1].remoteFilePath, "/docs");
    // Looked up in the server's home folder under the unescaped name, which shows that no
    // character was encoded on the way.
    EXPECT_TRUE(platform::FileManager::isDirectory(server_->homeFilePath("docs/" + folderName)));

    wrapper_->targetRenameHostFromNameToNameWithPath(browser_, host, "a.txt", "b #2.txt", "/docs");
    ASSERT_TRUE(waitForEvents(*browser_, 3));
    ASSERT_EQ(browser_->events[2].kind, "renamed") << browser_->events[2].message;
    // The event names the entry as it is after the rename.
    EXPECT_EQ(browser_->events[2].remoteFileName, "b #2.txt");
    EXPECT_EQ(server_->readHomeFile("docs/b #2.txt"), "hello");
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(server_->homeFilePath("docs/a.txt")));

    // One call removes a file and a folder and reports once for both, so the total rises from
    // three to four.
    wrapper_->targetDeleteHostDeleteArray(
        browser_, host,
        {entry("/docs", "b #2.txt", CFileObject::kFlagFile), entry("/docs", folderName, CFileObject::kFlagFolder)});
    ASSERT_TRUE(waitForEvents(*browser_, 4));
    ASSERT_EQ(browser_->events[3].kind, "deleted") << browser_->events[3].message;
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(server_->homeFilePath("docs/b #2.txt")));
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(server_->homeFilePath("docs/" + folderName)));
}

TEST_F(CFTPWrapperTest, DeleteStopsAtTheFirstRefusal) {
    quilltest::VsftpdServer::Options options;
    // "b" holds a file and cannot be removed as a folder. It stands between two entries that could
    // be deleted, so the test sees both what was done before the refusal and what was left undone
    // after it.
    options.homeFiles = {{"a", "1"}, {"b/inside", "2"}, {"c", "3"}};
    QUILL_START_SERVER(serve(options));

    wrapper_->targetDeleteHostDeleteArray(browser_, vsftpdHost(),
                                          {entry("/", "a", CFileObject::kFlagFile),
                                           entry("/", "b", CFileObject::kFlagFolder),
                                           entry("/", "c", CFileObject::kFlagFile)});
    ASSERT_TRUE(waitForEvents(*browser_, 1));
    EXPECT_EQ(browser_->events[0].kind, "error");
    EXPECT_EQ(browser_->events[0].code, 5u);
    EXPECT_EQ(browser_->events[0].message, platform::Bundle::mainBundle().localizedString("Alert_Delete_Error_Key"));
    // Nothing is rolled back: "a" stays deleted, "b" keeps its content and "c" was not tried.
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(server_->homeFilePath("a")));
    EXPECT_TRUE(platform::FileManager::fileExistsAtPath(server_->homeFilePath("b/inside")));
    EXPECT_TRUE(platform::FileManager::fileExistsAtPath(server_->homeFilePath("c")));
}

TEST_F(CFTPWrapperTest, QuittingEndsABrowseOperationWaitingOnTheServer) {
    quilltest::FakeFtpServer fake;
    // The fake server withholds its reply to RNFR, which leaves the rename's worker waiting for
    // it.
    fake.stallOn("RNFR");
    QUILL_START_SERVER(fake);
    // The quit request outlasts the operation, so it is withdrawn in a destructor; that also runs
    // when an assertion leaves the test early, and later tests do not start with a quit pending.
    struct ClearQuit {
        ~ClearQuit() { CFTPConfig::clearQuitRequest(); }
    } clearQuit;

    wrapper_->targetRenameHostFromNameToNameWithPath(browser_, makeHost(fake.host(), fake.port(), "u", "p"), "a", "b",
                                                     "/");
    // The quit must fall into the wait for the reply, so the test first makes sure that the
    // command has arrived.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return fake.received("RNFR"); }, 30));
    CFTPConfig::requestQuit();
    ASSERT_TRUE(waitForEvents(*browser_, 1));
    EXPECT_EQ(browser_->events[0].kind, "error");
    // The rename's own code, not the reply time-out's: the quit ended it.
    EXPECT_EQ(browser_->events[0].code, TaskErrorCode::kRename);
    // Lets the stalled server go on, so that it can come to its end.
    fake.release();
}

// A loopback port nobody listens on: bound, then closed.
int closedPort() { return quilltest::ServerProcess::freeLoopbackPort(); }

struct FailureCase {
    const char* name;
    // A function and not a ready record, because port and log-in are known only once the server
    // runs.
    std::function<std::shared_ptr<CFTPHost>(quilltest::VsftpdServer&)> host;
    std::string path;
    uint64_t code;
    const char* key;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class CFTPWrapperFailureTest : public CFTPWrapperTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CFTPWrapperFailureTest, ListingFailsWithTheCodeOfItsCause) {
    const auto& c = GetParam();
    QUILL_START_SERVER(serve());
    ResolverGuard guard([](const std::string& name) -> std::optional<std::vector<std::string>> {
        // Only this name fails to resolve; any other leads to the loopback address.
        if (name == "nowhere.invalid") return std::nullopt;
        return std::vector<std::string>{"127.0.0.1"};
    });

    auto list = std::make_shared<FileArray>();
    wrapper_->targetListHostWithPathFillArray(browser_, c.host(*server_), c.path, list);
    ASSERT_TRUE(waitForEvents(*browser_, 1));
    // An error could be followed by a second event from the same worker. Waiting for its thread
    // before counting makes sure that one event really is all there was.
    auto thread = wrapper_->currentUITaskObj()->taskThread();
    waitForThread(thread);
    ASSERT_EQ(browser_->events.size(), 1u);
    EXPECT_EQ(browser_->events[0].kind, "error");
    EXPECT_EQ(browser_->events[0].code, c.code);
    EXPECT_EQ(browser_->events[0].message, platform::Bundle::mainBundle().localizedString(c.key));
    // If the key were missing from the table, the comparison above could hold with the key itself
    // on both sides; this rules that out.
    EXPECT_NE(browser_->events[0].message, c.key) << "the text is missing from the strings table";
    EXPECT_TRUE(list->empty());
}

// Each case breaks one thing and leaves the rest valid: the password (code 6), the folder (2), the
// port (8) or the name (13). The last one gives its address as a URL with port and path, so the
// resolver fails it only if the bare "nowhere.invalid" reaches it.
INSTANTIATE_TEST_SUITE_P(
    Causes, CFTPWrapperFailureTest,
    ::testing::Values(
        FailureCase{"WrongPassword",
                    [](quilltest::VsftpdServer& s) { return makeHost(s.host(), s.port(), s.user(), "not-it"); }, "/",
                    6, "Alert_Message_LoginFailed_Key"},
        FailureCase{"MissingFolder",
                    [](quilltest::VsftpdServer& s) { return makeHost(s.host(), s.port(), s.user(), s.password()); },
                    "/no/such/folder", 2, "Alert_List_Error_Key"},
        FailureCase{"ClosedPort",
                    [](quilltest::VsftpdServer& s) { return makeHost(s.host(), closedPort(), s.user(), s.password()); },
                    "/", 8, "Alert_Web_Connection_Host_Error_Key"},
        FailureCase{"UnresolvableHost",
                    [](quilltest::VsftpdServer& s) {
                        return makeHost("ftp://nowhere.invalid:2121/pub", s.port(), s.user(), s.password());
                    },
                    "/", 13, "Alert_DNS_Error_Key"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CFTPWrapperTest, AddressIsReducedToItsHostPartBeforeTheLookUp) {
    // Declared before the guard, whose function writes to it by reference, so it outlives that
    // function.
    std::vector<std::string> asked;
    ResolverGuard guard([&](const std::string& name) -> std::optional<std::vector<std::string>> {
        asked.push_back(name);
        return std::nullopt;
    });
    auto host = makeHost("ftp://someone@name.example:2121/pub", 21, "u", "p");
    wrapper_->targetListHostWithPathFillArray(browser_, host, "/", std::make_shared<FileArray>());
    ASSERT_TRUE(waitForEvents(*browser_, 1));
    // Exactly one look-up, and with the bare name: scheme, user, port and path were all cut off
    // before it.
    EXPECT_EQ(asked, std::vector<std::string>{"name.example"});
    EXPECT_EQ(host->hostAddress(), "ftp://someone@name.example:2121/pub") << "the record keeps what was typed";
    EXPECT_EQ(wrapper_->currentUITaskObj()->taskThread(), nullptr) << "no worker for a failed look-up";

    for (const auto& [typed, expected] : std::vector<std::pair<std::string, std::string>>{
             {"plain.example", "plain.example"},
             {"ftp://10.0.0.1", "10.0.0.1"},
             {"user:pw@host.example:21/x?y", "host.example"},
             {"", ""}})
        EXPECT_EQ(CFTPWrapper::hostPartOfAddress(typed), expected) << typed;
}

TEST_F(CFTPWrapperTest, NamesThatWouldSmuggleACommandNeverReachTheServer) {
    quilltest::FakeFtpServer fake;
    QUILL_START_SERVER(fake);
    auto host = makeHost(fake.host(), fake.port(), "someone", "secret");

    // A line break ends an FTP command. Sent as it stands, this name would finish the rename's
    // line after "b" and leave "DELE a.txt" as a command of its own.
    wrapper_->targetRenameHostFromNameToNameWithPath(browser_, host, "a.txt", "b\r\nDELE a.txt", "/");
    wrapper_->targetMakedirHostDirectoryNameWithPath(browser_, host, "x\nRMD y", "/");
    // The length is given because a string built from the literal alone would stop at the zero
    // byte and hold just "x".
    wrapper_->targetMakedirHostDirectoryNameWithPath(browser_, host, std::string("x\0y", 3), "/");
    wrapper_->targetDeleteHostDeleteArray(browser_, host, {entry("/", "a\rDELE b", CFileObject::kFlagFile)});
    wrapper_->targetListHostWithPathFillArray(browser_, host, "/a\r\nDELE b", std::make_shared<FileArray>());
    // Only the last operation answers; run until each worker is done.
    ASSERT_TRUE(waitForEvents(*browser_, 1));
    waitForThread(wrapper_->currentUITaskObj()->taskThread());
    EXPECT_EQ(browser_->events.back().code, 2u);
    // `rfind` with position 0 matches only at the start, so this looks for the commands themselves
    // and not for the same letters inside an argument.
    for (const auto& c : fake.commands()) {
        EXPECT_EQ(c.rfind("DELE", 0), std::string::npos) << c;
        EXPECT_EQ(c.rfind("RMD", 0), std::string::npos) << c;
    }
}

TEST_F(CFTPWrapperTest, RefusedNamesFailWithTheOperationsOwnCode) {
    quilltest::FakeFtpServer fake;
    QUILL_START_SERVER(fake);
    auto host = makeHost(fake.host(), fake.port(), "someone", "secret");
    struct Case {
        std::function<void()> start;
        uint64_t code;
    };
    // The line break sits in another place each time: the new name, the folder's name and, for the
    // deletion, the path instead of the entry's name. The codes are those of rename, folder
    // creation and deletion.
    const std::vector<Case> cases = {
        {[&] { wrapper_->targetRenameHostFromNameToNameWithPath(browser_, host, "a", "b\nc", "/"); }, 3},
        {[&] { wrapper_->targetMakedirHostDirectoryNameWithPath(browser_, host, "b\rc", "/"); }, 4},
        {[&] { wrapper_->targetDeleteHostDeleteArray(browser_, host, {entry("/x\n", "a", CFileObject::kFlagFile)}); },
         5},
    };
    // Each operation is answered before the next starts, so none is superseded and event i belongs
    // to case i.
    for (size_t i = 0; i < cases.size(); ++i) {
        cases[i].start();
        ASSERT_TRUE(waitForEvents(*browser_, i + 1));
        EXPECT_EQ(browser_->events[i].kind, "error");
        EXPECT_EQ(browser_->events[i].code, cases[i].code);
    }
    EXPECT_EQ(fake.connectionCount(), 0) << "refused before connecting";
}

TEST_F(CFTPWrapperTest, ASecondListingSupersedesTheFirst) {
    using namespace std::chrono_literals;
    quilltest::FakeFtpServer fake;
    // The two folders differ in their single file, so the entry that arrives tells which listing
    // was delivered.
    fake.setListing("-rw-r--r--    1 u g   1 Jan 02 03:04 first.txt\r\n", "one");
    fake.setListing("-rw-r--r--    1 u g   2 Jan 02 03:04 second.txt\r\n", "two");
    // The first listing's data is held back until the second has started.
    fake.stallOn("CWD one", 500ms);
    QUILL_START_SERVER(fake);
    auto host = makeHost(fake.host(), fake.port(), "someone", "secret");

    wrapper_->targetListHostWithPathFillArray(browser_, host, "one", std::make_shared<FileArray>());
    // Fetched now, because the second listing becomes the wrapper's current operation and the
    // first one's thread could no longer be reached through it.
    auto firstThread = wrapper_->currentUITaskObj()->taskThread();
    wrapper_->targetListHostWithPathFillArray(browser_, host, "two", std::make_shared<FileArray>());
    ASSERT_TRUE(waitForEvents(*browser_, 1));
    // The first worker must be over before the events are counted; otherwise a late answer from it
    // could slip in after the check.
    ASSERT_TRUE(waitForThread(firstThread));
    ASSERT_EQ(browser_->events.size(), 1u);
    ASSERT_EQ(browser_->events[0].kind, "list");
    EXPECT_EQ(names(*browser_->events[0].list), std::vector<std::string>{"second.txt"});
}

TEST(CFTPWrapperErrorTextTest, CodesWithoutATextGiveTheEmptyText) {
    // Codes without a text give an empty string, so a caller can tell them from codes that have
    // one.
    for (uint64_t code : {0u, 1u, 9u, 10u, 11u, 12u, 14u, 501u, 502u}) EXPECT_EQ(CFTPWrapper::stringErrorCode(code), "") << code;
    EXPECT_EQ(CFTPWrapper::stringErrorCode(13), platform::Bundle::mainBundle().localizedString("Alert_DNS_Error_Key"));
    // Getting the key itself back would mean that the table has no entry for it.
    EXPECT_NE(CFTPWrapper::stringErrorCode(2), "Alert_List_Error_Key");
    EXPECT_FALSE(CFTPWrapper::stringErrorCode(2).empty());
}

}  // namespace
