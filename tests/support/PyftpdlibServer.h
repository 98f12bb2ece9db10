#pragma once
#include "ServerProcess.h"

#include <optional>
#include <string>
#include <utility>

namespace quilltest {

// An FTP server of the Python library pyftpdlib (the Debian package
// python3-pyftpdlib) on a free loopback port, as it comes: its FEAT offers
// UTF8 and it answers 501 to "OPTS UTF8 ON". One user with a password and
// every right in a home folder of its own (PWD "/"); each command and reply
// goes to its log. Stopped when destroyed.
class PyftpdlibServer {
public:
    PyftpdlibServer() = default;
    ~PyftpdlibServer();
    PyftpdlibServer(const PyftpdlibServer&) = delete;
    PyftpdlibServer& operator=(const PyftpdlibServer&) = delete;

    std::optional<std::string> missingPrerequisite() const;
    bool start();
    const std::string& error() const { return error_; }

    std::string host() const { return "127.0.0.1"; }
    int port() const { return port_; }
    std::string user() const { return "quillpy"; }
    std::string password() const { return "pyftpd-test-secret"; }

    // The home folder on this machine, the server's "/".
    std::string homeFilePath(const std::string& relative) const { return home_ + "/" + relative; }
    bool writeHomeFile(const std::string& relative, const std::string& bytes);
    std::string log() const;

private:
    bool launch();

    ServerProcess process_;
    std::string root_;
    std::string home_;
    std::string log_;
    int port_ = 0;
    std::pair<int, int> passive_{0, 0};
    std::string error_;
};

}  // namespace quilltest
