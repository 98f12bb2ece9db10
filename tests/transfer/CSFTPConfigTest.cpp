/*
 * Opens SFTP sessions against a local SSH server and checks two results together: the 0 or -1 that
 * opening returns, and the error code it reports. Two tables drive the log-in tests, one for ways
 * in and one for refusals; each case sets the methods the server offers, builds a matching host
 * record and hands it to openSessionWith. The other tests cover the remembered host keys, network
 * faults and closing. The codes pinned here keep causes apart: 7 for a time-out, 8 for a refused
 * port, 9 for a host key that is not accepted, 10 and 11 for log-in, 13 for a missing address.
 */
#include "SFTPTestSupport.h"

#include "platform/services/NotificationCenter.h"

#include <gtest/gtest.h>

#include <chrono>

#include "LeakCheckPause.h"

namespace sftptest {
namespace {

using quilltest::SshdServer;

class CSFTPConfigTest : public SFTPTest {};

// One way in. What the server offers and what the record asks for are separate fields, so a case
// can make them differ: a Password record against a server with keyboard-interactive only must
// still get in. PrintTo makes gtest show the name in place of the raw bytes.
struct LoginCase {
    const char* name;
    uint64_t methods;
    SFTPLoginType loginType;
    const char* keyType;  // "" for no key
    const char* keyFormat;
    const char* passphrase;
    bool acceptSshRsa;
    friend void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }
};

class CSFTPConfigLoginTest : public CSFTPConfigTest, public ::testing::WithParamInterface<LoginCase> {};

// Every way in: the session is ready, and nothing is left in the table of
// keyboard-interactive credentials.
TEST_P(CSFTPConfigLoginTest, OpensTheSession) {
    const auto& c = GetParam();
    SshdServer::Options options;
    options.methods = c.methods;
    options.acceptSshRsa = c.acceptSshRsa;
    SshdServer server(options);
    QUILL_START_SERVER(server);
    auto host = hostFor(server, c.loginType);
    // Tests the first character, so the empty string counts as no key and the record keeps what
    // hostFor gave it.
    if (*c.keyType) {
        const std::string key = server.makeClientKey(c.keyType, c.passphrase, true, c.keyFormat);
        // Stops here when no key was made; otherwise the log-in would fail later for a reason that
        // has nothing to do with the case.
        ASSERT_FALSE(key.empty()) << server.error();
        // An empty pass phrase is passed on as an absent one, so a record for an unencrypted key
        // holds none at all.
        useKey(host, key, *c.passphrase ? std::optional<std::string>(c.passphrase) : std::nullopt);
    }
    uint64_t code = 0;
    {
        // The system's libssh2 leaks a few bytes each time it reads an ECDSA
        // key in OpenSSH's own format; that leak is the library's, not ours.
        quilltest::LeakCheckPause allowance(std::string(c.keyType) == "ecdsa" && !*c.keyFormat);
        EXPECT_EQ(openSessionWith(host, code), 0) << "code " << code << "\n" << server.log();
    }
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(wrapper->cachedAuthCount(), 0u);
}

// The last argument turns each case's name into the test's suffix, as in
// Logins/CSFTPConfigLoginTest.OpensTheSession/Password. gtest needs these names unique and without
// blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Logins, CSFTPConfigLoginTest,
    ::testing::Values(
        LoginCase{"Password", SshdServer::kAllMethods, SFTPLoginType::Password, "", "", "", false},
        // Type 2 takes the password when offered, keyboard-interactive otherwise.
        LoginCase{"PasswordForType2", SshdServer::kPassword, SFTPLoginType::PasswordOrInteractive, "", "", "", false},
        LoginCase{"KeyboardInteractive", SshdServer::kKeyboardInteractive, SFTPLoginType::PasswordOrInteractive, "", "", "", false},
        LoginCase{"KeyboardInteractiveForType1", SshdServer::kKeyboardInteractive, SFTPLoginType::Password, "", "", "", false},
        LoginCase{"Ed25519Key", SshdServer::kPublicKey, SFTPLoginType::PrivateKey, "ed25519", "", "", false},
        LoginCase{"Ed25519KeyWithPassphrase", SshdServer::kPublicKey, SFTPLoginType::PrivateKey, "ed25519", "", "secret words", false},
        LoginCase{"EcdsaPemKey", SshdServer::kPublicKey, SFTPLoginType::PrivateKey, "ecdsa", "PEM", "", false},
        LoginCase{"EcdsaOpenSSHKey", SshdServer::kPublicKey, SFTPLoginType::PrivateKey, "ecdsa", "", "", false},
        // The library signs RSA with SHA-1 only: the server must accept ssh-rsa.
        LoginCase{"RsaKeyWithSshRsa", SshdServer::kPublicKey, SFTPLoginType::PrivateKey, "rsa", "PEM", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused log-in. The two null pointers mean different things: a null password keeps the right
// one from hostFor, while a null keyPassphrase means the record gets no key.
struct RefusalCase {
    const char* name;
    uint64_t methods;
    SFTPLoginType loginType;
    const char* password;  // nullptr: the right one
    const char* keyPassphrase;  // nullptr: no key; the key is made with "right pass"
    uint64_t code;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class CSFTPConfigRefusalTest : public CSFTPConfigTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CSFTPConfigRefusalTest, FailsWithItsCode) {
    const auto& c = GetParam();
    SshdServer::Options options;
    options.methods = c.methods;
    SshdServer server(options);
    QUILL_START_SERVER(server);
    auto host = hostFor(server, c.loginType);
    if (c.password) host->setUserPassword(std::string(c.password));
    if (c.keyPassphrase) {
        // The key is locked with one phrase and the record carries the case's other one, so the
        // key itself is in order and only the unlocking can fail.
        const std::string key = server.makeClientKey("ed25519", "right pass");
        ASSERT_FALSE(key.empty()) << server.error();
        useKey(host, key, std::string(c.keyPassphrase));
    }
    uint64_t code = 0;
    EXPECT_EQ(openSessionWith(host, code), -1);
    EXPECT_EQ(code, c.code);
    // The failing path has to drop its keyboard-interactive entry too, not just the path that gets
    // in.
    EXPECT_EQ(wrapper->cachedAuthCount(), 0u);
}

// Code 11 means a usable method was tried with a wrong secret. Code 10 means that record and
// server have no method in common: a Password record on a server with kPublicKey only ends with 10
// although its password is right, and so does the login type None.
INSTANTIATE_TEST_SUITE_P(
    Refusals, CSFTPConfigRefusalTest,
    ::testing::Values(RefusalCase{"WrongPassword", SshdServer::kAllMethods, SFTPLoginType::Password, "not it", nullptr, 11},
                      RefusalCase{"WrongKeyboardInteractiveAnswer", SshdServer::kKeyboardInteractive, SFTPLoginType::PasswordOrInteractive, "not it",
                                  nullptr, 11},
                      RefusalCase{"WrongPassphrase", SshdServer::kPublicKey, SFTPLoginType::PrivateKey, nullptr, "wrong pass", 11},
                      RefusalCase{"PasswordRecordOnKeyOnlyServer", SshdServer::kPublicKey, SFTPLoginType::Password, nullptr, nullptr, 10},
                      RefusalCase{"KeyRecordOnPasswordServer", SshdServer::kPassword, SFTPLoginType::PrivateKey, nullptr, nullptr, 10},
                      RefusalCase{"UnknownLoginType", SshdServer::kAllMethods, SFTPLoginType::None, nullptr, nullptr, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CSFTPConfigTest, FirstContactRemembersTheHostKeyAndAChangedKeyIsRefused) {
    SshdServer::Options options;
    // With a single key type the server has one host key to show, so the remembered hash can only
    // be of that key.
    options.hostKeyTypes = {"ed25519"};
    SshdServer server(options);
    QUILL_START_SERVER(server);
    auto host = hostFor(server);
    const std::string knownHosts = CSFTPWrapper::KnowhostFilePath();
    EXPECT_EQ(readLocal(knownHosts), "");

    uint64_t code = 0;
    ASSERT_EQ(openSessionWith(host, code), 0) << code;
    const std::string remembered = readLocal(knownHosts);
    const std::string prefix = "127.0.0.1 " + std::to_string(server.port()) + " ";
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // test.
    ASSERT_EQ(remembered.rfind(prefix, 0), 0u) << remembered;
    EXPECT_EQ(remembered.size(), prefix.size() + 60 + 1);  // 20 bytes as "XX ", then the line end

    // The same key again.
    ASSERT_EQ(openSessionWith(host, code), 0) << code;
    EXPECT_EQ(readLocal(knownHosts), remembered);

    // Another key on the same address and port: refused before any log-in,
    // and the remembered key stays.
    ASSERT_TRUE(server.restart(true)) << server.error();
    // A wrong password would leave "Failed password" in the server's log if it were sent. That the
    // log lacks it below shows that the host key was checked before the log-in.
    host->setUserPassword(std::string("must never be sent"));
    EXPECT_EQ(openSessionWith(host, code), -1);
    EXPECT_EQ(code, 9u);
    EXPECT_EQ(readLocal(knownHosts), remembered);
    EXPECT_EQ(server.log().find("Failed password"), std::string::npos) << server.log();
}

TEST_F(CSFTPConfigTest, AnUnreadableKnownHostsFileRefusesTheSession) {
    SshdServer server;
    QUILL_START_SERVER(server);
    const std::string knownHosts = CSFTPWrapper::KnowhostFilePath();
    // A folder where the file should be: it can be neither read nor written.
    std::filesystem::remove(knownHosts);
    std::filesystem::create_directory(knownHosts);
    uint64_t code = 0;
    EXPECT_EQ(openSessionWith(hostFor(server), code), -1);
    // The same code as for a changed key: when the remembered keys cannot be read, a new host
    // cannot be told from a changed one.
    EXPECT_EQ(code, 9u);
}

TEST_F(CSFTPConfigTest, KnownHostsFileIsMadeOnceInCachesSsh) {
    const std::string path = CSFTPWrapper::KnowhostFilePath();
    EXPECT_EQ(path, caches() + "/ssh/known_hosts");
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // Text in the file shows whether the second call leaves it alone; a call that made the file
    // anew would empty it.
    writeLocal(path, "kept\n");
    EXPECT_EQ(CSFTPWrapper::KnowhostFilePath(), path);
    EXPECT_EQ(readLocal(path), "kept\n");
}

TEST_F(CSFTPConfigTest, HostKeyHashText) {
    const unsigned char hash[3] = {0x00, 0xAB, 0x7f};
    // Each byte gives two upper-case digits and a blank, the last byte included, so 0x7f becomes
    // "7F ". A hash of 20 bytes is therefore 60 characters long, the length the first-contact test
    // counts on.
    EXPECT_EQ(CSFTPConfig::hostKeyHashText(hash, 3), "00 AB 7F ");
}

// Network faults that must end with a failure, not a hang.
TEST_F(CSFTPConfigTest, RefusedPortGivesUnreachable) {
    const int port = quilltest::ServerProcess::freeLoopbackPort();
    auto host = std::make_shared<CSFTPHost>();
    host->setHostAddress(std::string("127.0.0.1"));
    host->setHostPort(static_cast<uint64_t>(port));
    host->setUserName(std::string("nobody"));
    host->setLoginType(SFTPLoginType::Password);
    uint64_t code = 0;
    EXPECT_EQ(openSessionWith(host, code), -1);
    EXPECT_EQ(code, 8u);
}

TEST_F(CSFTPConfigTest, SilentServerEndsWithATimeOut) {
    // Must come before the session is opened. The second value is the wait for a reply, cut to one
    // second to keep the test short.
    CSFTPConfig::setTimeouts({5.0, 1.0});
    StallingRelay silent(0);
    auto host = std::make_shared<CSFTPHost>();
    host->setHostAddress(std::string("127.0.0.1"));
    host->setHostPort(static_cast<uint64_t>(silent.port()));
    host->setUserName(std::string("nobody"));
    host->setLoginType(SFTPLoginType::Password);
    uint64_t code = 0;
    EXPECT_EQ(openSessionWith(host, code), -1);
    EXPECT_EQ(code, 7u);
}

TEST_F(CSFTPConfigTest, OpeningAHandleWithoutASessionFails) {
    auto task = std::make_shared<CSFTPTask>();
    auto op = CSFTPConfig::create<CSFTPConfig>();
    op->setSftpTask(task);
    EXPECT_EQ(op->openRemoteDirectory("/"), -1);
    EXPECT_EQ(op->openRemoteFileWithFlag("/x", CSFTPConfig::kOpenRead), -1);
    // A failed opening must leave no handle behind.
    EXPECT_EQ(op->sftpHandle(), nullptr);
    // Without an address nothing is tried.
    EXPECT_EQ(op->openSession(), -1);
    EXPECT_EQ(task->errorCode(), 13u);
    // 0 stands for "no socket" here, and the closing test below relies on the same value.
    EXPECT_EQ(op->sftpSocket(), 0);
}

TEST_F(CSFTPConfigTest, ExitNotificationClosesALiveSessionAndCloseRepeats) {
    SshdServer server;
    QUILL_START_SERVER(server);
    auto task = std::make_shared<CSFTPTask>();
    task->setHostObject(hostFor(server));
    auto op = CSFTPConfig::create<CSFTPConfig>();
    op->setSftpTask(task);
    op->setSftpWrapper(wrapper);
    // Set by hand because openSession does not look the address up: without one it fails with 13,
    // as the test above shows.
    op->setHostIPAddress("127.0.0.1");
    ASSERT_EQ(op->openSession(), 0) << task->errorCode();
    // An open folder handle gives the close all four things to release: the handle, the SFTP
    // session, the SSH session and the socket.
    ASSERT_EQ(op->openRemoteDirectory("."), 0);
    EXPECT_NE(op->sftpSocket(), 0);

    // The checks follow at once, so the close has to be complete when the post returns.
    platform::NotificationCenter::defaultCenter().postNotificationName(CSFTPConfig::kExitNotificationName);
    EXPECT_EQ(op->sftpHandle(), nullptr);
    EXPECT_EQ(op->sftpSession(), nullptr);
    EXPECT_EQ(op->sshSession(), nullptr);
    EXPECT_EQ(op->sftpSocket(), 0);
    EXPECT_FALSE(op->hostIPAddress());
    // Everything is already cleared, so a second close must find nothing to release.
    op->closeSession();
    // The closed object fails its next call instead of using a freed session.
    EXPECT_EQ(op->openRemoteDirectory("."), -1);
}

}  // namespace
}  // namespace sftptest
