/*
 * Runs a small FTP server as a Python child process, from a script passed on the command line.
 * start() checks the prerequisites, makes the folder and the passive port range, then lets
 * process_ call launch() with one candidate port after another. Files for the server go in through
 * writeHomeFile(), which needs a start() first because that sets home_.
 */
#include "PyftpdlibServer.h"

#include "TestContainer.h"

#include <filesystem>

namespace quilltest {
namespace {

const char* kPyftpdPython = "/usr/bin/python3";
constexpr int kPyftpdPassivePorts = 10;

// The server: home, port, first and last passive port, user, password.
// Its debug log names every command and reply.
const char* kPyftpdScript = R"py(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
home, port, low, high, user, password = sys.argv[1:7]
logging.basicConfig(stream=sys.stderr, level=logging.DEBUG)
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, home, perm="elradfmwMT")
FTPHandler.authorizer = authorizer
FTPHandler.passive_ports = range(int(low), int(high) + 1)
FTPHandler.masquerade_address = "127.0.0.1"
FTPServer(("127.0.0.1", int(port)), FTPHandler).serve_forever()
)py";

}  // namespace

PyftpdlibServer::~PyftpdlibServer() {
    // The server goes down first, since its home folder and log lie under root_.
    process_.stop();
    removeTree(root_);
}

std::optional<std::string> PyftpdlibServer::missingPrerequisite() const {
    // This also refuses a user who is not root, so the import test below runs only with an
    // executable interpreter.
    if (auto missing = ServerProcess::missingPrerequisite(kPyftpdPython)) return missing;
    if (!ServerProcess::runTool({kPyftpdPython, "-c", "import pyftpdlib"}))
        return std::string("the Python module pyftpdlib is missing (python3-pyftpdlib)");
    return std::nullopt;
}

bool PyftpdlibServer::start() {
    error_.clear();
    if (auto missing = missingPrerequisite()) {
        error_ = *missing;
        return false;
    }
    // Only the first start makes these; a restart keeps the home files, the log and the passive
    // range.
    if (root_.empty()) {
        root_ = makeTempFolder("quill-pyftpd");
        home_ = root_ + "/home";
        log_ = root_ + "/pyftpd.log";
        std::error_code ec;
        std::filesystem::create_directories(home_, ec);
        passive_ = ServerProcess::freePortRange(kPyftpdPassivePorts);
        if (root_.empty() || ec || passive_.first == 0) {
            error_ = "cannot make the server's folder or find its passive ports";
            return false;
        }
    }
    // port_ goes by reference: each candidate is stored there before launch() reads it.
    return process_.startOnFreePort(port_, [this] { return launch(); });
}

bool PyftpdlibServer::launch() {
    // The order must match sys.argv[1:7] in the script, as Python puts "-c" itself in sys.argv[0].
    if (process_.start({kPyftpdPython, "-c", kPyftpdScript, home_, std::to_string(port_), std::to_string(passive_.first),
                        std::to_string(passive_.second), user(), password()},
                       port_, log_))
        return true;
    error_ = process_.error();
    return false;
}

bool PyftpdlibServer::writeHomeFile(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path target = std::filesystem::path(home_) / relative;
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    return !ec && ServerProcess::writeFile(target.string(), bytes);
}

std::string PyftpdlibServer::log() const { return ServerProcess::readFile(log_); }

}  // namespace quilltest
