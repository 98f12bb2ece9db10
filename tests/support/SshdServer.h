#pragma once
#include "ServerProcess.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quilltest {

// A real OpenSSH sshd of the test's own on a free loopback port, serving SFTP
// only (internal-sftp) to the test user (TestUser), who starts in a folder of
// this server's own (sftpPath(); absolute paths work too). Host keys are made
// at start. Stopped when destroyed.
class SshdServer {
public:
    // Log-in methods the server offers.
    static constexpr uint64_t kPassword = 1 << 0;
    static constexpr uint64_t kKeyboardInteractive = 1 << 1;
    static constexpr uint64_t kPublicKey = 1 << 2;
    static constexpr uint64_t kAllMethods = kPassword | kKeyboardInteractive | kPublicKey;

    struct Options {
        uint64_t methods = kAllMethods;
        // Accept RSA signatures with SHA-1 ("ssh-rsa"), both for user keys and
        // host keys, as older clients still make them.
        bool acceptSshRsa = false;
        // Host key types to make and offer: "ed25519", "ecdsa", "rsa".
        std::vector<std::string> hostKeyTypes = {"ed25519", "ecdsa", "rsa"};
    };

    SshdServer();
    explicit SshdServer(Options options);
    ~SshdServer();

    std::optional<std::string> missingPrerequisite() const;
    bool start();
    void stop();
    // Stops and starts again on the same port, files and authorised keys
    // kept; with newHostKeys, under freshly made host keys.
    bool restart(bool newHostKeys = false);
    const std::string& error() const { return error_; }
    bool running() const { return process_.running(); }
    // New log-ins wait while held; open sessions go on (ServerProcess::holdListener).
    void holdNewSessions(bool held) { process_.holdListener(held); }
    // The open sessions' processes stand still while held (SIGSTOP): a
    // session kept by the client for its next transfer waits too.
    void holdOpenSessions(bool held);

    std::string host() const { return "127.0.0.1"; }
    int port() const { return port_; }
    std::string user() const;
    std::string password() const;

    // The folder a session starts in (SFTP "."), owned by the test user.
    const std::string& sftpPath() const { return sftpRoot_; }
    std::string sftpFilePath(const std::string& relative) const { return sftpRoot_ + "/" + relative; }
    bool writeFile(const std::string& relative, const std::string& bytes);
    std::string readFile(const std::string& relative) const;

    // Makes a client key pair in the server's folder and returns the private
    // key's path (the public one is that path + ".pub"). type: "ed25519",
    // "ecdsa", "rsa"; format: "" for OpenSSH's own, "PEM" for PEM.
    std::string makeClientKey(const std::string& type = "ed25519", const std::string& passphrase = "",
                              bool authorize = true, const std::string& format = "");
    // Adds one "type base64 comment" line to the user's authorised keys.
    bool authorizeKey(const std::string& publicKeyLine);

    // A host key's public line ("ssh-ed25519 AAAA... comment") and its raw blob.
    std::string hostKeyLine(const std::string& type) const;
    std::vector<unsigned char> hostKeyBlob(const std::string& type) const;

    std::string log() const;
    // How many log-ins the server accepted so far (its log's "Accepted" lines).
    size_t acceptedLogins() const;
    // The processes that serve open sessions (the listener's descendants).
    size_t sessionProcesses() const;
    // Kills every process that serves an open session; the listener goes on.
    void killSessions();

private:
    bool prepare();
    bool makeHostKeys();
    bool writeConfig();
    bool launch();

    Options options_;
    ServerProcess process_;
    std::string root_;
    std::string sftpRoot_;
    std::string config_;
    std::string authorizedKeys_;
    std::string log_;
    int port_ = 0;
    int clientKeys_ = 0;
    std::string error_;
};

}  // namespace quilltest
