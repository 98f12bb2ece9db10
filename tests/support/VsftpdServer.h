#pragma once
#include "ServerProcess.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quilltest {

// A real vsftpd of the test's own on a free loopback port: the test user
// (TestUser) logs in with its password and lands, chrooted, in a writable home
// folder of its own (PWD "/"). Plain FTP, explicit TLS (AUTH TLS) or implicit
// TLS, with a self-signed certificate (SAN localhost and 127.0.0.1) made at
// start. Stopped when destroyed.
class VsftpdServer {
public:
    enum class Tls { None, Explicit, Implicit };

    struct Options {
        // None: ssl_enable=NO, so AUTH TLS is refused.
        Tls tls = Tls::None;
        // Explicit TLS only: refuse log-in and data without TLS.
        bool requireTls = false;
        // Let TLS 1.3 through; by default the server stops at TLS 1.2.
        bool allowTls13 = false;
        // Files put in the home folder before start: relative path -> bytes.
        std::map<std::string, std::string> homeFiles;
        // The most bytes per second of every data connection; 0 for no limit.
        long maxRate = 0;
        // The most sessions at once from one address (a further one is
        // refused with 421); 0 for no limit.
        int maxSessionsPerAddress = 0;
        // The largest file the server's processes may write (RLIMIT_FSIZE);
        // 0 for no limit. A test whose fault would send bytes for ever keeps
        // the disk from filling when the fault comes back.
        long long maxFileBytes = 0;
    };

    VsftpdServer();
    explicit VsftpdServer(Options options);
    ~VsftpdServer();

    std::optional<std::string> missingPrerequisite() const;
    bool start();
    void stop();
    // Stops and starts again on the same port and passive range, the home
    // folder kept; with newCertificate, under a freshly made certificate and key.
    bool restart(bool newCertificate = false);
    const std::string& error() const { return error_; }
    bool running() const { return process_.running(); }
    // New log-ins wait while held; open sessions go on (ServerProcess::holdListener).
    void holdNewSessions(bool held) { process_.holdListener(held); }
    // The open sessions' processes stand still while held (SIGSTOP): a
    // transfer under way moves no byte more. New log-ins go on.
    void holdOpenSessions(bool held);
    // The rate limit of the next start (restart), as Options::maxRate.
    void setMaxRate(long bytesPerSecond) { options_.maxRate = bytesPerSecond; }

    std::string host() const { return "127.0.0.1"; }
    int port() const { return port_; }
    // "ftp://127.0.0.1:PORT/path" ("ftps://" for implicit TLS); path relative to the home.
    std::string url(const std::string& path = "") const;
    std::string user() const;
    std::string password() const;
    std::pair<int, int> passivePorts() const { return passive_; }

    // The home folder on this machine, the server's "/".
    const std::string& homePath() const { return home_; }
    std::string homeFilePath(const std::string& relative) const { return home_ + "/" + relative; }
    // Puts a file in the home (folders made as needed), owned by the test user.
    bool writeHomeFile(const std::string& relative, const std::string& bytes);
    std::string readHomeFile(const std::string& relative) const;

    // The server's certificate: the PEM file (a CA file for clients), its text and DER.
    const std::string& certificatePath() const { return certFile_; }
    std::string certificatePem() const;
    std::vector<unsigned char> certificateDer() const;

    // vsftpd's own protocol log and its standard output, for failure messages.
    std::string log() const;

private:
    bool prepare();
    bool makeCertificate();
    bool writeConfig();
    bool launch();

    Options options_;
    ServerProcess process_;
    std::string root_;
    std::string home_;
    std::string config_;
    std::string opensslConfig_;
    std::string certFile_;
    std::string keyFile_;
    std::string protocolLog_;
    std::string outputLog_;
    int port_ = 0;
    std::pair<int, int> passive_{0, 0};
    int certificateSerial_ = 0;
    std::string error_;
};

}  // namespace quilltest
