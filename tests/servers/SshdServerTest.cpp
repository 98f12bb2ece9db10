/*
 * Runs a real sshd through the SshdServer fixture and logs in to it with SshClient, by password,
 * keyboard-interactive and key. Each test starts a server, connects to its port with the fixture's
 * user and checks the outcome from both ends: what the client got, and what the fixture reads from
 * its own folder. Options set before the server is built decide which methods, host keys and
 * signatures it accepts. The restart test also compares the host key blob that the fixture knows
 * with the one presented to the client.
 */
#include "CurlHelpers.h"
#include "SshClient.h"
#include "support/SshdServer.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

namespace quilltest {
namespace {

class SshdServerTest : public TestContainer {};

TEST_F(SshdServerTest, PasswordLoginExchangesAFileInTheServersOwnFolder) {
    SshdServer server;
    QUILL_START_SERVER(server);
    ASSERT_TRUE(server.writeFile("given.bin", testBytes(70000, 9)));

    SshClient client;
    ASSERT_TRUE(client.connect(server.port())) << client.lastError() << "\n" << server.log();
    ASSERT_TRUE(client.loginPassword(server.user(), server.password())) << client.lastError() << "\n" << server.log();
    // The relative names used below resolve against this folder, so it has to be the one the
    // fixture reads and writes.
    EXPECT_EQ(client.realpath("."), server.sftpPath());

    // 614400 bytes are more than nine of the client's 64 KiB read buffers, so the download has to
    // loop and join its pieces.
    const std::string bytes = testBytes(600 * 1024, 5);
    ASSERT_TRUE(client.upload("up.bin", bytes)) << client.lastError();
    // Read through the fixture and not the client, so an upload fault cannot be cancelled out by a
    // matching download fault.
    EXPECT_EQ(server.readFile("up.bin"), bytes);
    std::string back;
    ASSERT_TRUE(client.download("up.bin", back)) << client.lastError();
    EXPECT_EQ(back, bytes);
    std::string given;
    ASSERT_TRUE(client.download(server.sftpFilePath("given.bin"), given)) << client.lastError();
    // The comparison relies on testBytes() giving the same bytes again for the same size and
    // second argument.
    EXPECT_EQ(given, testBytes(70000, 9));
}

TEST_F(SshdServerTest, KeyboardInteractiveLoginThroughPam) {
    SshdServer server;
    QUILL_START_SERVER(server);
    SshClient client;
    ASSERT_TRUE(client.connect(server.port())) << client.lastError();
    // The client answers each prompt with the password, so this passes just when the server's
    // prompts accept it.
    ASSERT_TRUE(client.loginKeyboardInteractive(server.user(), server.password())) << client.lastError();
    ASSERT_TRUE(client.upload("k.txt", "kbd")) << client.lastError();
    EXPECT_EQ(server.readFile("k.txt"), "kbd");
}

// One row of the key test: the kind of key to make, whether the server gets the ssh-rsa switch,
// and whether the login is expected to succeed. The name becomes part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct KeyCase {
    const char* name;
    const char* type;
    const char* passphrase;
    const char* format;
    bool acceptSshRsa;
    bool accepted;
    // GoogleTest finds this by argument lookup and prints the name in place of the raw bytes of
    // the struct.
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class SshdKeyTest : public SshdServerTest, public ::testing::WithParamInterface<KeyCase> {};

// Which client keys log in, including RSA, which the client library signs
// with SHA-1 only: refused by a default server, accepted with the switch.
TEST_P(SshdKeyTest, PublicKeyLogin) {
    const auto& c = GetParam();
    SshdServer::Options options;
    options.acceptSshRsa = c.acceptSshRsa;
    SshdServer server(options);
    QUILL_START_SERVER(server);
    // The third argument is true for keys that may log in; the test with a stranger's key passes
    // false.
    const std::string key = server.makeClientKey(c.type, c.passphrase, true, c.format);
    ASSERT_FALSE(key.empty()) << server.error();

    SshClient client;
    ASSERT_TRUE(client.connect(server.port())) << client.lastError();
    // Compares with the expected outcome, so an unexpected success fails the test just as an
    // unexpected refusal does.
    ASSERT_EQ(client.loginKey(server.user(), key, c.passphrase), c.accepted) << client.lastError() << "\n"
                                                                            << server.log();
    // A refused client has no login to open an SFTP channel with, so the refusal row ends here.
    if (!c.accepted) return;
    const std::string bytes = testBytes(100 * 1024, 11);
    ASSERT_TRUE(client.upload("key.bin", bytes)) << client.lastError();
    std::string back;
    ASSERT_TRUE(client.download("key.bin", back)) << client.lastError();
    EXPECT_EQ(back, bytes);
}

// The two RSA rows differ only in the server switch, so a different outcome can be put down to
// that switch.
INSTANTIATE_TEST_SUITE_P(Keys, SshdKeyTest,
                         ::testing::Values(KeyCase{"Ed25519", "ed25519", "", "", false, true},
                                           KeyCase{"Ed25519WithPassphrase", "ed25519", "key-pass", "", false, true},
                                           KeyCase{"EcdsaPem", "ecdsa", "", "PEM", false, true},
                                           KeyCase{"RsaRefusedByDefault", "rsa", "", "PEM", false, false},
                                           KeyCase{"RsaWithSshRsaSwitch", "rsa", "", "PEM", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SshdServerTest, RefusesAnUnauthorisedKeyAndAWrongPassword) {
    SshdServer server;
    QUILL_START_SERVER(server);
    const std::string stranger = server.makeClientKey("ed25519", "", false);
    ASSERT_FALSE(stranger.empty()) << server.error();

    SshClient client;
    ASSERT_TRUE(client.connect(server.port())) << client.lastError();
    // The three attempts share one connection. The last one shows that the refusals came from the
    // credentials, since the same session still lets the right password in.
    EXPECT_FALSE(client.loginKey(server.user(), stranger));
    EXPECT_FALSE(client.loginPassword(server.user(), "not-the-password"));
    EXPECT_TRUE(client.loginPassword(server.user(), server.password())) << client.lastError();
}

TEST_F(SshdServerTest, OffersOnlyTheChosenMethods) {
    SshdServer::Options options;
    options.methods = SshdServer::kPublicKey;
    SshdServer server(options);
    QUILL_START_SERVER(server);
    const std::string key = server.makeClientKey();
    ASSERT_FALSE(key.empty()) << server.error();

    SshClient client;
    ASSERT_TRUE(client.connect(server.port())) << client.lastError();
    // The list is comma-separated, so an exact match proves that no second method is offered.
    EXPECT_EQ(client.methods(server.user()), "publickey");
    EXPECT_FALSE(client.loginPassword(server.user(), server.password()));
    EXPECT_TRUE(client.loginKey(server.user(), key)) << client.lastError();
}

TEST_F(SshdServerTest, RestartWithNewHostKeysPresentsADifferentKeyOnTheSamePort) {
    SshdServer::Options options;
    // With a single host key type the handshake cannot settle on another key than the one compared
    // below.
    options.hostKeyTypes = {"ed25519"};
    SshdServer server(options);
    QUILL_START_SERVER(server);
    const int port = server.port();
    const auto before = server.hostKeyBlob("ed25519");
    // hostKey() returns an empty vector when there is no key, so an empty blob here could match it
    // and prove nothing.
    ASSERT_FALSE(before.empty());
    {
        // The inner scope closes this client before the server restarts.
        SshClient client;
        ASSERT_TRUE(client.connect(server.port())) << client.lastError();
        EXPECT_EQ(client.hostKey(), before);
    }

    ASSERT_TRUE(server.restart(true)) << server.error();
    EXPECT_EQ(server.port(), port);
    // The blob is fetched again after the restart, and the client must then see this new one.
    const auto after = server.hostKeyBlob("ed25519");
    EXPECT_NE(after, before);
    SshClient client;
    ASSERT_TRUE(client.connect(server.port())) << client.lastError();
    EXPECT_EQ(client.hostKey(), after);
    EXPECT_TRUE(client.loginPassword(server.user(), server.password())) << client.lastError();
}

}  // namespace
}  // namespace quilltest
