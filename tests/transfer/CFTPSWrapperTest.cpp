/*
 * Runs FTPS browse operations against a real vsftpd process and checks what happens when the
 * server's certificate is unknown, changed or refused. A test starts a server with `serve`, saves
 * a host record for it, and then calls the wrapper; answers come back as events on the browser
 * object while the test runs the main loop. The parameterised suites vary the TLS mode, the way a
 * question ends, the name being checked and the cause of a failure. An event does not show that
 * the worker has ended, so `settle` stands wherever the next step needs the previous operation to
 * be over.
 */
#include "FtpTestSupport.h"
#include "FtpsTestSupport.h"
#include "support/ServerProcess.h"
#include "HostTestSupport.h"
#include "support/TestContainer.h"
#include "support/VsftpdServer.h"

#include "platform/services/Bundle.h"
#include "platform/services/FileManager.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/OpenSslHandles.h"
#include "platform/services/TextUtils.h"
#include "transfer/CFTPSWrapper.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using namespace ftpstest;
using quilltest::VsftpdServer;

// Expected messages are looked up by key, so the tests do not depend on the wording of the strings
// table.
std::string text(const std::string& key) { return platform::Bundle::mainBundle().localizedString(key, "InfoPlist"); }

// Sorted, so that a comparison does not depend on the order in which the server lists its entries;
// an entry without a name counts as an empty string.
std::vector<std::string> names(const FileArray& list) {
    std::vector<std::string> out;
    for (const auto& f : list) out.push_back(f->stringFileName().value_or(""));
    std::sort(out.begin(), out.end());
    return out;
}

class CFTPSWrapperTest : public quilltest::TestContainer {
protected:
    // Must run before `savedHost`, `list` on a failing wait, or anything else that dereferences
    // `server_`. A second call destroys the earlier server, and references to it end there. Keys
    // of `files` are paths below the server's home folder, values are the contents: {"d/a.txt",
    // "hello"} is read back with `readHomeFile("d/a.txt")`.
    VsftpdServer& serve(VsftpdServer::Tls tls, std::map<std::string, std::string> files = {}) {
        VsftpdServer::Options options;
        options.tls = tls;
        // True for the explicit mode alone; the implicit and the plain server both leave it false.
        options.requireTls = tls == VsftpdServer::Tls::Explicit;
        options.homeFiles = std::move(files);
        server_ = std::make_unique<VsftpdServer>(options);
        return *server_;
    }
    // A saved record of the test server, under the given name.
    std::shared_ptr<CFTPSHost> savedHost(const std::string& name = "127.0.0.1") {
        auto host = makeFtpsHost(name, *server_);
        // The record has to be on disk from the start, because `savedFile` and `reread` find it
        // there by its GUUID.
        EXPECT_TRUE(host->coverSaveToFile());
        return host;
    }
    // Gives the raw bytes of the record's file, so that comparing two calls shows any difference
    // in what is stored, not just in the fields a test names. A file that cannot be read gives an
    // empty string.
    std::string savedFile(const std::shared_ptr<CFTPSHost>& host) const {
        auto bytes = platform::FileManager::readFile(
            platform::TextUtils::pathByAppendingComponent(CHostObject::hostConfPath(), host->hostGUUID().value_or("")));
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
    // Builds a second object from the file, so a test sees what was stored and not what the first
    // object holds in memory. The result is null if the file does not yield an FTPS record.
    std::shared_ptr<CFTPSHost> reread(const std::shared_ptr<CFTPSHost>& host) const {
        return std::dynamic_pointer_cast<CFTPSHost>(
            CHostObject::hostObjectWithSavedFile(host->hostGUUID().value_or(""), {CFTPSHost::kArchiveClassName}));
    }
    // Lists and runs the main loop until the browser has `count` events.
    std::shared_ptr<FileArray> list(const std::shared_ptr<CFTPSHost>& host, size_t count, const std::string& path = "/") {
        // The array is shared with the operation, which fills it from its worker's results; the
        // caller gets the same object back. A wait that runs out is recorded as a failure but does
        // not stop the test, so callers check the kinds of the events before they index them.
        auto array = std::make_shared<FileArray>();
        wrapper_->targetListHostWithPathFillArray(browser_, host, path, array);
        EXPECT_TRUE(waitFor(count)) << server_->log();
        return array;
    }
    bool waitFor(size_t count) {
        // `count` is the total held in `events`, not the number of new ones. A test therefore
        // clears the vector before an operation or counts upwards.
        return platform::RunLoop::main().runUntil([&] { return browser_->events.size() >= count; }, 60);
    }
    // Waits until the latest browse operation's worker has ended.
    void settle() {
        // With no current operation there is nothing to wait for.
        if (auto t = wrapper_->currentUITaskObj()) ftptest::waitForThread(t->taskThread());
    }

    std::shared_ptr<CFTPSWrapper> wrapper_ = CFTPSWrapper::shareFTPSWrapper();
    std::shared_ptr<TrustBrowser> browser_ = std::make_shared<TrustBrowser>();
    std::unique_ptr<VsftpdServer> server_;
};

class CFTPSTrustTest : public CFTPSWrapperTest, public ::testing::WithParamInterface<VsftpdServer::Tls> {};

TEST_P(CFTPSTrustTest, TrustedOnceThenNoQuestionUntilTheCertificateChanges) {
    const bool implicit = GetParam() == VsftpdServer::Tls::Implicit;
    // The TLS mode of the client side is set apart from that of the server, which is what lets the
    // failure suite below make the two disagree.
    setImplicit(implicit);
    QUILL_START_SERVER(serve(GetParam(), {{"d/a.txt", "hello"}}));
    auto host = savedHost();
    // Kept as a copy because the server gets another certificate later in the test, and the record
    // must still hold this one then.
    const auto firstDer = bytesOf(server_->certificateDer());

    // First listing: the question comes on the main thread with the
    // certificate's texts; trusting it lets the listing go on.
    auto entries = list(host, 2, "/d");
    // The browser's answer has not been set here, so its default, trusting, applies, and the
    // question is followed by the listing.
    ASSERT_EQ(browser_->kinds(), (std::vector<std::string>{"question", "list"})) << server_->log();
    const Event question = browser_->events[0];
    EXPECT_TRUE(question.onMainThread);
    EXPECT_NE(question.subject.value_or("").find("localhost"), std::string::npos);
    EXPECT_FALSE(question.startDate.value_or("").empty());
    EXPECT_FALSE(question.expireDate.value_or("").empty());
    ASSERT_TRUE(question.presented);
    // No trust store file is set in this test, so the server's certificate has no anchor and the
    // question is due.
    EXPECT_FALSE(question.presented->chainVerified);
    EXPECT_EQ(question.presented->der, firstDer);
    EXPECT_EQ(names(*entries), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(browser_->events[1].code, 0u);

    // The certificate is stored with the record, in memory and in its file.
    EXPECT_TRUE(host->isTrustHost());
    EXPECT_EQ(host->trustedCertificate(), firstDer);
    auto saved = reread(host);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->isTrustHost());
    EXPECT_EQ(saved->trustedCertificate(), firstDer);
    // The stored subject is the very text the user was shown.
    EXPECT_EQ(saved->certSubject(), question.subject);

    // The next listing and a rename go on without asking.
    settle();
    browser_->events.clear();
    // One event is enough now: a question would come before the list and show up in the kinds
    // checked next.
    entries = list(host, 1, "/d");
    ASSERT_EQ(browser_->kinds(), (std::vector<std::string>{"list"}));
    EXPECT_EQ(names(*entries), (std::vector<std::string>{"a.txt"}));
    settle();
    browser_->events.clear();
    wrapper_->targetRenameHostFromNameToNameWithPath(browser_, host, "a.txt", "b.txt", "/d");
    ASSERT_TRUE(waitFor(1));
    ASSERT_EQ(browser_->kinds(), (std::vector<std::string>{"renamed"})) << browser_->events[0].message;
    EXPECT_EQ(server_->readHomeFile("d/b.txt"), "hello");

    // The same server under another certificate: the listing asks again; a
    // refusal ends it empty and leaves the record and its file as they were.
    settle();
    ASSERT_TRUE(server_->restart(true)) << server_->error();
    // Without a different certificate the rest of the test would prove nothing, so this stops it.
    ASSERT_NE(bytesOf(server_->certificateDer()), firstDer);
    const std::string fileBefore = savedFile(host);
    browser_->answer = TrustBrowser::Answer::refuse;
    browser_->events.clear();
    entries = list(host, 2, "/d");
    ASSERT_EQ(browser_->kinds(), (std::vector<std::string>{"question", "list"}));
    EXPECT_TRUE(entries->empty());
    // A refusal is reported as a listing with code 0 and no entries, not as an error.
    EXPECT_EQ(browser_->events[1].code, 0u);
    EXPECT_EQ(host->trustedCertificate(), firstDer);
    EXPECT_TRUE(host->isTrustHost());
    EXPECT_EQ(host->certSubject(), question.subject);
    EXPECT_EQ(savedFile(host), fileBefore);

    // Other operations never ask: the rename fails with its own code.
    settle();
    browser_->events.clear();
    wrapper_->targetRenameHostFromNameToNameWithPath(browser_, host, "b.txt", "c.txt", "/d");
    ASSERT_TRUE(waitFor(1));
    ASSERT_EQ(browser_->kinds(), (std::vector<std::string>{"error"}));
    // The code names the operation, 3 for a rename, while the message names the certificate as the
    // cause.
    EXPECT_EQ(browser_->events[0].code, 3u);
    EXPECT_EQ(browser_->events[0].message, text("Alert_FTPS_Certificate_Error_Key"));
    EXPECT_EQ(server_->readHomeFile("d/b.txt"), "hello");
    settle();

    // Implicit TLS never sends AUTH; explicit TLS always does.
    const bool sawAuth = server_->log().find("\"AUTH TLS\"") != std::string::npos;
    EXPECT_EQ(sawAuth, !implicit) << server_->log();
}

// Both modes run the whole sequence. The generator below gives them readable test names, which may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, CFTPSTrustTest,
                         ::testing::Values(VsftpdServer::Tls::Explicit, VsftpdServer::Tls::Implicit),
                         [](const auto& info) {
                             return info.param == VsftpdServer::Tls::Implicit ? std::string("Implicit")
                                                                              : std::string("Explicit");
                         });

// Every way a question can end without a trust answer leaves the record as
// it was and never saves it.
enum class Ending { refuse, lockScreen, exitNotification, browserGone };

class CFTPSUnansweredTest : public CFTPSWrapperTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(CFTPSUnansweredTest, LeavesTheRecordUnchanged) {
    QUILL_START_SERVER(serve(VsftpdServer::Tls::Explicit, {{"a.txt", "x"}}));
    auto host = savedHost();
    const std::string fileBefore = savedFile(host);
    // With `none` the browser leaves the question open, so the worker stays waiting until the
    // switch below ends it in another way.
    browser_->answer = GetParam() == Ending::refuse ? TrustBrowser::Answer::refuse : TrustBrowser::Answer::none;

    auto array = std::make_shared<FileArray>();
    wrapper_->targetListHostWithPathFillArray(browser_, host, "/", array);
    ASSERT_TRUE(waitFor(1));
    ASSERT_EQ(browser_->events[0].kind, "question");
    // Task and thread are taken while the question is open, and the thread is held in a local, so
    // that it can be waited for whatever the ending does to the browser.
    auto task = wrapper_->currentUITaskObj();
    ASSERT_TRUE(task);
    auto thread = task->taskThread();
    switch (GetParam()) {
    case Ending::refuse:
        break;
    case Ending::lockScreen:
        // True means that an open question was there to cancel; the same call at the end of the
        // test returns false because none is left.
        EXPECT_TRUE(wrapper_->cancelCertificateQuestion());
        break;
    case Ending::exitNotification:
        platform::NotificationCenter::defaultCenter().postNotificationName(CFTPSConfig::kExitNotificationName);
        break;
    case Ending::browserGone:
        // The fixture gives up its reference and `browser_` is null from here on, which is why the
        // event checks below are conditional.
        browser_.reset();
        break;
    }
    ftptest::waitForThread(thread);
    ASSERT_TRUE(thread->isFinished());
    if (browser_) {
        // Apart from a browser that has gone, each ending closes the listing the same way: code 0
        // and an empty array.
        ASSERT_EQ(browser_->kinds(), (std::vector<std::string>{"question", "list"}));
        EXPECT_EQ(browser_->events[1].code, 0u);
        EXPECT_TRUE(array->empty());
    }
    EXPECT_FALSE(host->isTrustHost());
    EXPECT_FALSE(host->trustedCertificate());
    EXPECT_FALSE(host->certSubject());
    EXPECT_FALSE(host->certExpireDate());
    EXPECT_EQ(savedFile(host), fileBefore);
    EXPECT_FALSE(wrapper_->cancelCertificateQuestion());
}

INSTANTIATE_TEST_SUITE_P(Endings, CFTPSUnansweredTest,
                         ::testing::Values(Ending::refuse, Ending::lockScreen, Ending::exitNotification,
                                           Ending::browserGone));

// With the server's certificate among the trust anchors, the name the user
// typed decides: a name the certificate does not carry is asked about, even
// though the connection goes to the same address.
struct NameCase {
    const char* name;
    const char* hostName;
    // Whether the certificate lacks `hostName`, and so whether a question is expected.
    bool asks;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class CFTPSNameCheckTest : public CFTPSWrapperTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(CFTPSNameCheckTest, AVerifiedChainStillNeedsTheServersName) {
    const auto& c = GetParam();
    QUILL_START_SERVER(serve(VsftpdServer::Tls::Explicit, {{"a.txt", "x"}}));
    // The server's own certificate becomes an anchor, so the chain verifies and a question can
    // only come from the name.
    CFTPSConfig::setTrustStoreFile(server_->certificatePath());
    // Each name resolves to the loopback address, so "files.example.test" reaches the same server
    // as "localhost" and only the typed name differs.
    ftptest::ResolverGuard guard(
        [](const std::string&) -> std::optional<std::vector<std::string>> { return std::vector<std::string>{"127.0.0.1"}; });
    browser_->answer = TrustBrowser::Answer::refuse;
    auto host = savedHost(c.hostName);

    // A name that is asked about gives a question and then a list, two events; an accepted name
    // gives the list alone.
    auto entries = list(host, c.asks ? 2 : 1);
    settle();
    if (!c.asks) {
        ASSERT_EQ(browser_->kinds(), (std::vector<std::string>{"list"})) << server_->log();
        EXPECT_EQ(names(*entries), (std::vector<std::string>{"a.txt"}));
        return;
    }
    ASSERT_EQ(browser_->kinds(), (std::vector<std::string>{"question", "list"}));
    const auto& presented = browser_->events[0].presented;
    ASSERT_TRUE(presented);
    EXPECT_TRUE(presented->chainVerified);
    EXPECT_FALSE(presented->nameMatches);
    EXPECT_EQ(presented->fingerprint, sha256Pairs(server_->certificateDer()));
    EXPECT_TRUE(entries->empty());
}

INSTANTIATE_TEST_SUITE_P(Names, CFTPSNameCheckTest,
                         ::testing::Values(NameCase{"DnsName", "localhost", false},
                                           NameCase{"IpAddress", "127.0.0.1", false},
                                           NameCase{"OtherName", "files.example.test", true}));

// Checks on several connections at once while the trust setting changes:
// each check holds its own reference to the store it reads, so the change
// never frees a store in use (the sanitizer build would see it).
TEST_F(CFTPSWrapperTest, ChecksRunningWhileTheTrustSettingChangesKeepTheirStore) {
    QUILL_START_SERVER(serve(VsftpdServer::Tls::Explicit));
    const auto der = server_->certificateDer();
    const unsigned char* p = der.data();
    // `d2i_X509` moves the pointer it is given past the bytes it has read, so it gets the copy `p`
    // and `der` stays untouched.
    platform::X509Cert leaf(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    ASSERT_TRUE(leaf);

    CFTPSConfig::setTrustStoreFile(server_->certificatePath());
    EXPECT_TRUE(CFTPSConfig::verifyChain(leaf.get(), nullptr)) << "the file's certificate is an anchor";
    CFTPSConfig::setTrustStoreFile(std::nullopt);
    EXPECT_FALSE(CFTPSConfig::verifyChain(leaf.get(), nullptr)) << "the system store does not know it";

    std::atomic<bool> stop{false};
    std::vector<std::thread> checkers;
    for (int i = 0; i < 3; ++i)
        checkers.emplace_back([&] {
            while (!stop.load()) CFTPSConfig::verifyChain(leaf.get(), nullptr);
        });
    for (int i = 0; i < 300; ++i) {
        // Even rounds set the file, odd rounds go back to the system store, 150 times each. The
        // results are ignored, because either store may be current when a check on another thread
        // starts.
        CFTPSConfig::setTrustStoreFile(i % 2 ? std::optional<std::string>() : server_->certificatePath());
        CFTPSConfig::verifyChain(leaf.get(), nullptr);
    }
    // The checkers use `stop` and `leaf` by reference, so they must be joined before these locals
    // go.
    stop.store(true);
    for (auto& t : checkers) t.join();
}

// Failures before any listing: TLS that is not there is never replaced by
// plain text.
struct FtpsFailureCase {
    const char* name;
    // The server's mode and the client's `implicit` are separate, so that a case can set them
    // against each other.
    VsftpdServer::Tls serverTls;
    bool implicit;
    const char* host;
    uint64_t code;
    const char* key;
    friend void PrintTo(const FtpsFailureCase& c, std::ostream* os) { *os << c.name; }
};

class CFTPSFailureTest : public CFTPSWrapperTest, public ::testing::WithParamInterface<FtpsFailureCase> {};

TEST_P(CFTPSFailureTest, ListingFailsWithAClearReason) {
    const auto& c = GetParam();
    setImplicit(c.implicit);
    QUILL_START_SERVER(serve(c.serverTls, {{"a.txt", "x"}}));
    ftptest::ResolverGuard guard([](const std::string& name) -> std::optional<std::vector<std::string>> {
        // No value stands for a name that cannot be resolved; other names lead to the local
        // server.
        if (name == "nowhere.invalid") return std::nullopt;
        return std::vector<std::string>{"127.0.0.1"};
    });
    list(savedHost(c.host), 1);
    settle();
    ASSERT_EQ(browser_->kinds(), (std::vector<std::string>{"error"}));
    EXPECT_EQ(browser_->events[0].code, c.code);
    EXPECT_EQ(browser_->events[0].message, text(c.key));
    // The log-in never went out in plain text.
    EXPECT_EQ(server_->log().find("\"USER"), std::string::npos) << server_->log();
}

// In the first case the server has no TLS and turns AUTH down. In the second the client starts a
// handshake at once, but the explicit server greets in plain text, so the listing fails with the
// general text. In the third the look-up fails with code 13 before there is a connection.
INSTANTIATE_TEST_SUITE_P(
    Failures, CFTPSFailureTest,
    ::testing::Values(
        FtpsFailureCase{"AuthRefused", VsftpdServer::Tls::None, false, "127.0.0.1", 2, "Alert_FTPS_TLS_Refused_Key"},
        FtpsFailureCase{"ImplicitToAPlainGreeting", VsftpdServer::Tls::Explicit, true, "127.0.0.1", 2,
                    "Alert_List_Error_Key"},
        FtpsFailureCase{"NameNotFound", VsftpdServer::Tls::Explicit, false, "nowhere.invalid", 13, "Alert_DNS_Error_Key"}));

}  // namespace
