#include "Common/ImportExportKey/CPrivateKeyManager.h"
#include "KeyTestSupport.h"
#include "support/LoopbackSocket.h"
#include "support/SshdServer.h"
#include "transfer/SFTPTestSupport.h"

#include <gtest/gtest.h>

#include <libssh2.h>
#include <unistd.h>

#include <filesystem>

namespace {

// Logs in with a private key file only, the public half derived by libssh2,
// as the SFTP log-in does. Answers libssh2's error text, empty on success.
std::string loginWithKeyFile(int port, const std::string& user, const std::string& keyPath,
                             const std::string& passphrase) {
    libssh2_init(0);
    platform::UniqueFd socket = quilltest::LoopbackSocket::connect(port);
    if (!socket) return "cannot connect";
    const int fd = socket.get();
    LIBSSH2_SESSION* session = libssh2_session_init();
    libssh2_session_set_timeout(session, 20000);
    std::string error;
    int rc = libssh2_session_handshake(session, fd);
    if (rc == 0)
        rc = libssh2_userauth_publickey_fromfile_ex(session, user.c_str(), static_cast<unsigned>(user.size()),
                                                    nullptr, keyPath.c_str(), passphrase.c_str());
    if (rc != 0) {
        char* message = nullptr;
        libssh2_session_last_error(session, &message, nullptr, 0);
        error = "libssh2 error " + std::to_string(rc) + ": " + (message ? message : "");
    }
    libssh2_session_disconnect(session, "done");
    libssh2_session_free(session);
    return error;
}

class ConvertedKeyLoginTest : public quilltest::TestContainer {};

// PuTTY keys converted into the key folder log in to a real sshd through
// libssh2, with the new pass phrase and without one.
TEST_F(ConvertedKeyLoginTest, ConvertedPuTTYKeysLogInThroughLibssh2) {
    quilltest::SshdServer::Options options;
    options.methods = quilltest::SshdServer::kPublicKey;
    options.acceptSshRsa = true;  // libssh2 signs RSA keys with SHA-1 only
    quilltest::SshdServer server(options);
    QUILL_START_SERVER(server);

    auto& manager = CPrivateKeyManager::sharedKeyManager();
    const std::string keys = documents() + "/.KeyFiles";
    std::filesystem::create_directories(keys);
    for (const char* file : {"ed25519-putty-v2-encrypted.ppk", "ecdsa256-putty-v2-encrypted.ppk",
                             "ecdsa521-putty-v2.ppk", "rsa-putty-v2-encrypted.ppk"}) {
        ASSERT_TRUE(server.authorizeKey(keytest::puttyPublicKey(keytest::fixture(file))));
        for (const std::string newPass : {"", "new-pass"}) {
            SCOPED_TRACE(std::string(file) + " new pass phrase '" + newPass + "'");
            const std::string target = keys + "/" + file + (newPass.empty() ? ".plain" : "") + ".pem";
            ASSERT_TRUE(manager.saveKeyPathPasswordToOpenSSHPrivateKeyPasspharse(
                keytest::fixture(file), std::string(keytest::kPass), target, newPass));
            EXPECT_EQ(loginWithKeyFile(server.port(), server.user(), target, newPass), "") << server.log();
            if (!newPass.empty()) {
                EXPECT_NE(loginWithKeyFile(server.port(), server.user(), target, "wrong-pass"), "");
            }
        }
    }
}

class ConvertedKeyConnectorLoginTest : public sftptest::SFTPTest {};

// A PuTTY key converted into the key folder with a new pass phrase opens an
// SFTP session of the application's own client, as a saved server uses it.
TEST_F(ConvertedKeyConnectorLoginTest, ConvertedPuTTYKeyOpensAnSftpSession) {
    quilltest::SshdServer::Options options;
    options.methods = quilltest::SshdServer::kPublicKey;
    quilltest::SshdServer server(options);
    QUILL_START_SERVER(server);

    const char* file = "ed25519-putty-v2-encrypted.ppk";
    ASSERT_TRUE(server.authorizeKey(keytest::puttyPublicKey(keytest::fixture(file))));
    std::filesystem::create_directories(CSFTPHost::defaultKeyFileDirectory());
    const std::string name = "converted-ed25519.pem";
    ASSERT_TRUE(CPrivateKeyManager::sharedKeyManager().saveKeyPathPasswordToOpenSSHPrivateKeyPasspharse(
        keytest::fixture(file), std::string(keytest::kPass), CSFTPHost::defaultKeyFileDirectory() + "/" + name,
        "new-pass"));

    auto host = hostFor(server);
    host->setLoginType(SFTPLoginType::PrivateKey);
    host->setKeyfileName(name);
    for (const auto& [passphrase, opens] : {std::pair<std::string, bool>{"new-pass", true}, {"wrong-pass", false}}) {
        SCOPED_TRACE(passphrase);
        host->setKeyfilePassphrase(passphrase);
        uint64_t code = 0;
        EXPECT_EQ(openSessionWith(host, code) == 0, opens) << "code " << code << "\n" << server.log();
        if (!opens) {
            EXPECT_EQ(code, 11u);
        }
    }
}

}  // namespace
