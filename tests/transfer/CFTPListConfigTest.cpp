/*
 * Lists folders through the FTP connector against a scripted server and checks both what the
 * browser receives and which commands reached the server. A test scripts the greeting, replies,
 * listing text or data plan, then calls list(), which sends one request and returns the one event
 * it leads to. The event's kind tells a listing from an error and is checked before its entries
 * are read. The hidden-files setting and the entry limit live outside the fixture, so a test that
 * depends on one sets it before the listing.
 */
#include "FtpTestSupport.h"
#include "support/FakeFtpServer.h"
#include "support/ServerProcess.h"
#include "support/TestContainer.h"

#include "core/Utils.h"
#include "transfer/CFTPListConfig.h"
#include "transfer/ParseListLine.h"
#include "transfer/TaskErrorCode.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace ftptest;
using namespace std::chrono_literals;

// Listings against the scripted server: the forms vsftpd never writes, odd
// greetings and FEAT replies, and data blocks cut inside a line.
class CFTPListConfigTest : public quilltest::TestContainer {
protected:
    // Lists the folder through the connector; the answer the browser got.
    BrowseEvent list(const std::string& path = "/") {
        auto host = makeHost(fake_.host(), fake_.port(), "someone", "secret");
        // Events pile up over a test, so the count is taken before the request and the wait is for
        // one more. With two events already recorded it waits for a third, and back() is then the
        // answer to this call, not to an earlier one.
        const size_t before = browser_->events.size();
        wrapper_->targetListHostWithPathFillArray(browser_, host, path, std::make_shared<FileArray>());
        EXPECT_TRUE(waitForEvents(*browser_, before + 1));
        // EXPECT_TRUE does not leave the function, so a wait that ran out reaches this line. The
        // caller then gets an empty event instead of a stale one, and back() is not called on an
        // empty vector, which would be undefined.
        if (browser_->events.size() <= before) return {};
        return browser_->events.back();
    }
    // The commands after the probe, which ends with its PASV (the
    // operation's own exchange).
    std::vector<std::string> ownCommands() const {
        // The cut is at the first PASV in the log, so the result is one operation's exchange as
        // long as the test has made a single listing. After a second one it would also hold that
        // listing's probe. Without a PASV the result is empty.
        auto all = fake_.commands();
        auto probeEnd = std::find(all.begin(), all.end(), "PASV");
        if (probeEnd == all.end()) return {};
        return std::vector<std::string>(probeEnd + 1, all.end());
    }
    bool ownCommandsHold(const std::string& command) const {
        auto own = ownCommands();
        return std::find(own.begin(), own.end(), command) != own.end();
    }

    quilltest::FakeFtpServer fake_;
    std::shared_ptr<CFTPWrapper> wrapper_ = CFTPWrapper::shareFTPWrapper();
    std::shared_ptr<RecordingBrowser> browser_ = std::make_shared<RecordingBrowser>();
};

TEST_F(CFTPListConfigTest, ListingFormsBecomeRecords) {
    // Four formats share one listing, so the form has to be recognised line by line. Eight lines
    // give seven records, as the total line gives none. NOTES.TXT;1 loses its version, and
    // ARCHIVE.DIR;1 loses .DIR as well and becomes the folder ARCHIVE.
    fake_.setListing(
        // MS-DOS
        "01-02-24  03:04PM       <DIR>          Reports\r\n"
        "01-02-24  03:04PM                 1234 budget.xls\r\n"
        // VMS
        "NOTES.TXT;1             2/4          2-JAN-2024 03:04 [GROUP,OWNER] (RWED,RWED,RE,)\r\n"
        "ARCHIVE.DIR;1           1/3          2-JAN-2024 03:04 [GROUP,OWNER] (RWED,RWED,RE,)\r\n"
        // EPLF
        "+i8388621.48594,m825718503,r,s280,\tdjb.html\r\n"
        "+i8388621.50690,m824255907,/,\t514\r\n"
        // UNIX, with a link and a total line
        "total 12\r\n"
        "lrwxrwxrwx    1 u g   7 Jan 02 03:04 link -> target\r\n");
    QUILL_START_SERVER(fake_);

    auto event = list();
    ASSERT_EQ(event.kind, "list") << event.message;
    const auto& entries = *event.list;
    struct Expect {
        const char* name;
        bool folder;
    };
    for (const auto& e : std::vector<Expect>{{"Reports", true},
                                             {"budget.xls", false},
                                             {"NOTES.TXT", false},
                                             {"ARCHIVE", true},
                                             {"djb.html", false},
                                             {"514", true},
                                             {"link", false}}) {
        // The lines below dereference the result, hence the ASSERT that follows. The link is
        // looked up as plain "link", so its arrow and target must have been cut from the name.
        const CFileObject* f = findEntry(entries, e.name);
        ASSERT_NE(f, nullptr) << e.name << " missing from " << ::testing::PrintToString(names(entries));
        EXPECT_EQ(f->checkFileFlag(CFileObject::kFlagFolder), e.folder) << e.name;
        EXPECT_EQ(f->checkFileFlag(CFileObject::kFlagFile), !e.folder) << e.name;
        EXPECT_EQ(f->stringFilePath(), "/");
    }
    EXPECT_EQ(findEntry(entries, "budget.xls")->fileSize(), 1234);
    EXPECT_EQ(findEntry(entries, "djb.html")->fileSize(), 280);
    // EPLF gives the time as seconds since 1970, so it can be compared exactly, with no time zone
    // or missing year to allow for.
    EXPECT_EQ(findEntry(entries, "djb.html")->modifyTime()->timeIntervalSince1970(), 825718503);
    // The count catches what a lookup by name cannot: an extra record, such as one made from the
    // total line.
    EXPECT_EQ(entries.size(), 7u);
}

TEST_F(CFTPListConfigTest, ALineSplitAcrossTwoDataBlocksIsJoined) {
    const std::string first = "-rw-r--r--    1 u g   10 Jan 02 03:04 alpha.txt\r\n";
    const std::string second = "-rw-r--r--    1 u g   20 Jan 02 03:04 bravo.txt\r\n";
    const std::string third = "-rw-r--r--    1 u g   30 Jan 02 03:04 charlie.txt";  // no line end at all
    fake_.setListing(first + second + third);
    // The first two lines are 49 bytes each. The cuts fall at 69, in the spaces before the second
    // line's size; at 97, between its CR and LF; and at 47, just before the first line's CR LF.
    for (size_t cut : {first.size() + 20, first.size() + second.size() - 1, first.size() - 2}) {
        SCOPED_TRACE(cut);
        fake_.setDataPlan({.splitAt = cut, .dropAfter = std::nullopt, .dropControl = false});
        fake_.setPause(150ms);
        // The port is 0 until the server runs, so the first pass starts it and the later ones
        // reuse it with a new cut.
        if (fake_.port() == 0) QUILL_START_SERVER(fake_);
        auto event = list();
        ASSERT_EQ(event.kind, "list") << event.message;
        EXPECT_EQ(names(*event.list), (std::vector<std::string>{"alpha.txt", "bravo.txt", "charlie.txt"}));
        EXPECT_EQ(findEntry(*event.list, "bravo.txt")->fileSize(), 20);
    }
}

TEST_F(CFTPListConfigTest, HostileNamesAreSkippedAndTheRestKept) {
    // These two names sit on either side of the length bound: 1023 bytes are kept, 1024 are not.
    // The bytes ff and fe in the first name cannot occur in valid UTF-8, while the name with
    // umlauts is valid and stays.
    const std::string longName(1024, 'n');
    const std::string fitting(1023, 'f');
    fake_.setListing("-rw-r--r--    1 u g   1 Jan 02 03:04 bad\xff\xfename\r\n"
                     "-rw-r--r--    1 u g   1 Jan 02 03:04 " + longName + "\r\n"
                     "-rw-r--r--    1 u g   1 Jan 02 03:04 " + fitting + "\r\n"
                     "-rw-r--r--    1 u g   1 Jan 02 03:04 " + std::string(5000, 'x') + "\r\n"
                     "---------- 1 u g   1 Jan 02 03:04 invisible\r\n"
                     "-rw-r--r--    1 u g   1 Jan 02 03:04 .profile\r\n"
                     "-rw-r--r--    1 u g   1 Jan 02 03:04 Grüße.txt\r\n");
    QUILL_START_SERVER(fake_);

    auto event = list();
    ASSERT_EQ(event.kind, "list") << event.message;
    EXPECT_EQ(names(*event.list), (std::vector<std::string>{fitting, "Grüße.txt"}));
    EXPECT_EQ(Utils::getValue(Utils::kShowHiddenFileKey)->stringValue(), "NO") << "the absent setting is written";

    Utils::setSwitchValueForKey(true, Utils::kShowHiddenFileKey);
    // The same listing is fetched again, so the two extra names come from the setting alone. A
    // leading dot had hidden .profile, and a mode without a single permission bit had hidden
    // invisible.
    event = list();
    ASSERT_EQ(event.kind, "list") << event.message;
    EXPECT_EQ(names(*event.list), (std::vector<std::string>{fitting, "invisible", ".profile", "Grüße.txt"}));
}

TEST_F(CFTPListConfigTest, ShownHiddenEntriesStillLeaveOutTheDotFolders) {
    fake_.setListing("drwxr-xr-x    2 u g   1 Jan 02 03:04 .\r\n"
                     "drwxr-xr-x    2 u g   1 Jan 02 03:04 ..\r\n"
                     "drwxr-xr-x    2 u g   1 Jan 02 03:04 .config\r\n");
    Utils::setSwitchValueForKey(true, Utils::kShowHiddenFileKey);
    QUILL_START_SERVER(fake_);
    auto event = list();
    ASSERT_EQ(event.kind, "list") << event.message;
    // Once hidden entries are shown, a leading dot no longer drops a name, so the two dot folders
    // need a check of their own. That .config stays shows the check is on the whole name.
    EXPECT_EQ(names(*event.list), std::vector<std::string>{".config"});
}

// One row of the command test. An empty showHidden leaves the setting unwritten, which must lead
// to the same command as false. gtest calls PrintTo to show a row by its name.
struct ListCommandCase {
    const char* name;
    const char* greeting;
    std::optional<bool> showHidden;
    const char* command;
    friend void PrintTo(const ListCommandCase& c, std::ostream* os) { *os << c.name; }
};

class CFTPListCommandTest : public CFTPListConfigTest, public ::testing::WithParamInterface<ListCommandCase> {};

TEST_P(CFTPListCommandTest, HiddenEntriesAreAskedForOnlyFromServersThatNeedIt) {
    const auto& c = GetParam();
    fake_.setGreeting(c.greeting);
    if (c.showHidden) Utils::setSwitchValueForKey(*c.showHidden, Utils::kShowHiddenFileKey);
    QUILL_START_SERVER(fake_);
    auto event = list();
    ASSERT_EQ(event.kind, "list") << event.message;
    auto own = ownCommands();
    // rfind from position 0 tests for a prefix, so LIST with or without -a is found here, and the
    // full comparison below tells them apart.
    auto listing = std::find_if(own.begin(), own.end(), [](const std::string& s) { return s.rfind("LIST", 0) == 0; });
    ASSERT_NE(listing, own.end()) << ::testing::PrintToString(own);
    EXPECT_EQ(*listing, c.command) << ::testing::PrintToString(own);
}

// LIST -a needs both a tnftpd greeting and the setting switched on; each of the other rows lacks
// one of the two. The last argument names the cases, and gtest wants such names unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Greetings, CFTPListCommandTest,
    ::testing::Values(ListCommandCase{"TnftpdShowing", "220 host FTP server (tnftpd 20100324) ready.", true, "LIST -a"},
                      ListCommandCase{"TnftpdHiding", "220 host FTP server (tnftpd 20100324) ready.", false, "LIST"},
                      ListCommandCase{"TnftpdAbsent", "220 host FTP server (tnftpd 20100324) ready.", std::nullopt,
                                      "LIST"},
                      ListCommandCase{"OtherShowing", "220 Quillmere test server ready.", true, "LIST"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CFTPListConfigTest, FeatRepliesDecideTheGoOn) {
    struct Case {
        const char* name;
        const char* feat;
        const char* kind;
        uint64_t code;
        bool optsSent;
    };
    // OPTS follows when a feature line holds UTF8 and nothing more, so "UTF8 ON" does not bring it
    // about. The last two rows tell the refusals apart: after 500 the listing goes on, while 502
    // ends it with code 2.
    const std::vector<Case> cases = {
        {"four-line 211 with UTF8", "211-Features:\r\n UTF8\r\n SIZE\r\n211 End", "list", 0, true},
        {"UTF8 followed by more words", "211-Features:\r\n UTF8 ON\r\n211 End", "list", 0, false},
        {"500: go on without OPTS", "500 Unknown command.", "list", 0, false},
        {"502: the probe's failure ends it", "502 Not implemented.", "error", 2, false},
    };
    fake_.setListing("-rw-r--r--    1 u g   1 Jan 02 03:04 f\r\n");
    QUILL_START_SERVER(fake_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.setReply("FEAT", c.feat);
        // All cases share one server whose command log keeps growing, so each case looks only at
        // what was added after this count.
        const size_t before = fake_.commands().size();
        auto event = list("~/docs");
        EXPECT_EQ(event.kind, c.kind) << event.message;
        EXPECT_EQ(event.code, c.code);
        auto all = fake_.commands();
        std::vector<std::string> mine(all.begin() + static_cast<long>(before), all.end());
        EXPECT_EQ(std::count(mine.begin(), mine.end(), "OPTS UTF8 ON"), c.optsSent ? 1 : 0)
            << ::testing::PrintToString(mine);
        if (event.kind == "list") {
            // A path that starts with ~ is entered in two steps, the home folder first and then
            // the rest relative to it: ~/docs becomes CWD ~ and CWD docs, one right after the
            // other.
            auto cwd = std::find(mine.begin(), mine.end(), "CWD ~");
            ASSERT_NE(cwd, mine.end());
            ASSERT_NE(cwd + 1, mine.end());
            EXPECT_EQ(*(cwd + 1), "CWD docs");
            EXPECT_EQ(names(*event.list), std::vector<std::string>{"f"});
        }
    }
}

TEST_F(CFTPListConfigTest, AnAbsolutePathIsEnteredWithOneCommand) {
    QUILL_START_SERVER(fake_);
    auto event = list("/pub/files");
    ASSERT_EQ(event.kind, "list") << event.message;
    EXPECT_TRUE(ownCommandsHold("CWD /pub/files")) << ::testing::PrintToString(fake_.commands());
    // The probe lists nothing: the folder's listing is the only one.
    const auto all = fake_.commands();
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& c) { return c.rfind("LIST", 0) == 0; }), 1)
        << ::testing::PrintToString(all);
}

TEST_F(CFTPListConfigTest, ADataConnectionDroppedMidListingFailsTheListing) {
    fake_.setListing(std::string(200, 'x') + "\r\n");
    QUILL_START_SERVER(fake_);
    // Ten of the listing's 202 bytes arrive, less than one line, and the control connection goes
    // too. The result must be an error and not an empty folder.
    fake_.setDataPlan({.splitAt = std::nullopt, .dropAfter = 10, .dropControl = true});
    auto event = list();
    EXPECT_EQ(event.kind, "error");
    EXPECT_NE(event.code, 0u);
}

// A listing holds at most so many entries (lowered here from a million):
// one entry more and the listing fails instead of growing without end;
// exactly the bound is listed whole.
TEST_F(CFTPListConfigTest, AListingOfMoreEntriesThanKeptFails) {
    // The destructor puts the limit back however the test is left, including the early return of a
    // failed ASSERT, so the low bound does not reach later tests.
    struct Bound {
        Bound() { setMaxListEntries(3); }
        ~Bound() { setMaxListEntries(kMaxListEntries); }
    } bound;
    auto lines = [](int count) {
        std::string listing;
        for (int i = 0; i < count; ++i) listing += "-rw-r--r--    1 u g   1 Jan 02 03:04 f" + std::to_string(i) + "\r\n";
        return listing;
    };
    fake_.setListing(lines(4));
    QUILL_START_SERVER(fake_);
    auto event = list();
    EXPECT_EQ(event.kind, "error");
    EXPECT_EQ(event.code, TaskErrorCode::kList);

    fake_.setListing(lines(3));
    event = list();
    ASSERT_EQ(event.kind, "list") << event.message;
    EXPECT_EQ(names(*event.list), (std::vector<std::string>{"f0", "f1", "f2"}));
}

}  // namespace
