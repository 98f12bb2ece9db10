/*
 * Drives a private sshd out of one folder that holds its configuration, keys, log and SFTP files.
 * The first start() makes that folder and the host keys; launch() then writes the configuration
 * for the port now in port_ and starts the daemon through process_, which gets launch() as a
 * callback from both start() and restart(). Client keys go into the file that the configuration
 * names, so start() must have made the folder before they are added. Log-ins are counted from the
 * daemon's log, whereas sessions are counted, frozen or killed as descendants of its process.
 */
#include "SshdServer.h"

#include "TestContainer.h"
#include "TestUser.h"

#include <openssl/evp.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

namespace quilltest {
namespace {

const char* kSshd = "/usr/sbin/sshd";

const char* sshdServerYesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

SshdServer::SshdServer() : SshdServer(Options{}) {}

SshdServer::SshdServer(Options options) : options_(std::move(options)) {}

SshdServer::~SshdServer() {
    // The daemon goes first, since it works with files below the root. removeTree() does nothing
    // for the empty root_ of a server that was never started.
    process_.stop();
    removeTree(root_);
}

std::optional<std::string> SshdServer::missingPrerequisite() const {
    return ServerProcess::missingPrerequisite(kSshd);
}

std::string SshdServer::user() const { return TestUser::name(); }
std::string SshdServer::password() const { return TestUser::password(); }

bool SshdServer::prepare() {
    // The user reads its keys and reaches its folder below the root.
    root_ = ServerProcess::makeServerFolder(kSshd, "quill-sshd", &error_);
    if (root_.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories("/run/sshd", ec);  // its privilege-separation folder
    chmod("/run/sshd", 0755);
    sftpRoot_ = root_ + "/sftp";
    config_ = root_ + "/sshd_config";
    authorizedKeys_ = root_ + "/authorized_keys";
    log_ = root_ + "/sshd.log";
    std::filesystem::create_directories(sftpRoot_, ec);
    // The key file starts out empty: no client key can log in until authorizeKey() adds one.
    if (ec || !TestUser::chownTree(sftpRoot_) || !ServerProcess::writeFile(authorizedKeys_, "", 0644)) {
        error_ = "cannot make the server's folders under " + root_;
        return false;
    }
    return makeHostKeys();
}

bool SshdServer::makeHostKeys() {
    for (const auto& type : options_.hostKeyTypes) {
        const std::string key = root_ + "/host_" + type;
        // ssh-keygen asks before it overwrites a key file, and on a restart with new host keys the
        // old pair is still here.
        std::remove(key.c_str());
        std::remove((key + ".pub").c_str());
        std::string out;
        std::vector<std::string> argv = {"ssh-keygen", "-q", "-t", type, "-N", "", "-C", "quill-test-host", "-f", key};
        // 2048 bits instead of the tool's 3072: an RSA host key is made at
        // every server start, and the larger one took several times longer.
        if (type == "rsa") argv.insert(argv.end(), {"-b", "2048"});
        if (!ServerProcess::runTool(argv, &out)) {
            error_ = "ssh-keygen could not make the " + type + " host key: " + out;
            return false;
        }
    }
    return true;
}

bool SshdServer::writeConfig() {
    std::ostringstream c;
    c << "Port " << port_ << "\n"
      << "ListenAddress 127.0.0.1\n";
    for (const auto& type : options_.hostKeyTypes) c << "HostKey " << root_ << "/host_" << type << "\n";
    // Each method is one bit, and a non-zero result of the mask means yes. With kPassword |
    // kPublicKey, methods is 5: 5 & 1 is 1 (yes), 5 & 2 is 0 (no), 5 & 4 is 4 (yes). StrictModes
    // is off because sshd would otherwise judge the owner and mode of the key file and the folders
    // above it. ForceCommand gives SFTP even to a client that asks for a shell or another command.
    c << "PidFile none\n"
      << "AuthorizedKeysFile " << authorizedKeys_ << "\n"
      << "StrictModes no\n"
      << "PasswordAuthentication " << sshdServerYesNo(options_.methods & kPassword) << "\n"
      << "KbdInteractiveAuthentication " << sshdServerYesNo(options_.methods & kKeyboardInteractive) << "\n"
      << "PubkeyAuthentication " << sshdServerYesNo(options_.methods & kPublicKey) << "\n"
      << "UsePAM yes\n"
      << "PermitRootLogin no\n"
      << "AllowUsers " << TestUser::name() << "\n"
      << "AllowTcpForwarding no\n"
      << "X11Forwarding no\n"
      << "PermitTTY no\n"
      // SFTP only, starting in this server's own folder, so parallel tests do not see each other's files.
      << "Subsystem sftp internal-sftp -d " << sftpRoot_ << "\n"
      << "ForceCommand internal-sftp -d " << sftpRoot_ << "\n"
      << "LogLevel VERBOSE\n";
    // The plus sign adds ssh-rsa to sshd's default list; without it the list would be replaced and
    // the other key types refused.
    if (options_.acceptSshRsa) {
        c << "PubkeyAcceptedAlgorithms +ssh-rsa\n"
          << "HostKeyAlgorithms +ssh-rsa\n";
    }
    return ServerProcess::writeFile(config_, c.str(), 0600);
}

// Writes the configuration on each call, because port_ may differ from the last attempt. With -D
// the daemon does not detach, so the pid in process_ stays that of the listener whose descendants
// are the sessions; -e sends its log to standard error instead of the system log.
bool SshdServer::launch() {
    if (!writeConfig()) {
        error_ = "cannot write " + config_;
        return false;
    }
    // sshd re-executes itself, so it must be started by its absolute path.
    if (process_.start({kSshd, "-D", "-e", "-f", config_}, port_, log_)) return true;
    error_ = process_.error();
    return false;
}

bool SshdServer::start() {
    error_.clear();
    // A root_ that is already set skips the preparation, so a start after stop() keeps the host
    // keys, the authorised keys and the SFTP files.
    if (root_.empty() && !prepare()) return false;
    return process_.startOnFreePort(port_, [this] { return launch(); });
}

bool SshdServer::restart(bool newHostKeys) {
    error_.clear();
    process_.stop();
    // The old daemon is stopped before its key files are replaced. If making the new ones fails,
    // the server stays stopped and error() has the reason.
    if (newHostKeys && !makeHostKeys()) return false;
    return process_.relaunchOnSamePort([this] { return launch(); });
}

void SshdServer::stop() { process_.stop(); }

bool SshdServer::writeFile(const std::string& relative, const std::string& bytes) {
    return ServerProcess::writeTestUserFile(sftpRoot_, relative, bytes);
}

std::string SshdServer::readFile(const std::string& relative) const {
    return ServerProcess::readFile(sftpFilePath(relative));
}

std::string SshdServer::makeClientKey(const std::string& type, const std::string& passphrase, bool authorize,
                                      const std::string& format) {
    if (root_.empty()) return {};
    // The counter keeps keys of one type apart: the first two ed25519 keys are client_1_ed25519
    // and client_2_ed25519. It also goes up when ssh-keygen fails, so no name is used twice.
    const std::string key = root_ + "/client_" + std::to_string(++clientKeys_) + "_" + type;
    std::vector<std::string> argv = {"ssh-keygen", "-q", "-t", type, "-N", passphrase, "-C", "quill-test-client",
                                     "-f", key};
    if (!format.empty()) {
        argv.push_back("-m");
        argv.push_back(format);
    }
    std::string out;
    if (!ServerProcess::runTool(argv, &out)) {
        error_ = "ssh-keygen could not make a " + type + " client key: " + out;
        return {};
    }
    // An empty result can also mean that the pair was made but could not be authorised.
    if (authorize && !authorizeKey(ServerProcess::readFile(key + ".pub"))) return {};
    return key;
}

bool SshdServer::authorizeKey(const std::string& publicKeyLine) {
    std::string keys = ServerProcess::readFile(authorizedKeys_) + publicKeyLine;
    // A line from a .pub file brings its own line end; one passed without it gets it here, so that
    // the next key does not run on in the same line. sshd reads this file at log-in, so a new key
    // counts without a restart.
    if (keys.empty() || keys.back() != '\n') keys += '\n';
    return ServerProcess::writeFile(authorizedKeys_, keys, 0644);
}

std::string SshdServer::hostKeyLine(const std::string& type) const {
    std::string line = ServerProcess::readFile(root_ + "/host_" + type + ".pub");
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

std::vector<unsigned char> SshdServer::hostKeyBlob(const std::string& type) const {
    std::istringstream fields(hostKeyLine(type));
    std::string algorithm, base64;
    fields >> algorithm >> base64;
    // Padded base64 comes in groups of four characters. A line with fewer than two fields leaves
    // base64 empty and ends here too.
    if (base64.empty() || base64.size() % 4 != 0) return {};
    std::vector<unsigned char> blob(base64.size() / 4 * 3);
    int n = EVP_DecodeBlock(blob.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                            static_cast<int>(base64.size()));
    if (n < 0) return {};
    // EVP_DecodeBlock counts three bytes for every four characters and turns padding into zero
    // bytes, which have to be cut off. For "TWE=" n is 3 and padding is 1, so the blob keeps the 2
    // bytes of "Ma".
    size_t padding = 0;
    for (auto it = base64.rbegin(); it != base64.rend() && *it == '='; ++it) ++padding;
    blob.resize(static_cast<size_t>(n) - padding);
    return blob;
}

std::string SshdServer::log() const { return ServerProcess::readFile(log_); }

size_t SshdServer::acceptedLogins() const {
    const std::string text = log();
    size_t count = 0;
    for (size_t at = text.find("Accepted "); at != std::string::npos; at = text.find("Accepted ", at + 1)) ++count;
    return count;
}

size_t SshdServer::sessionProcesses() const {
    return running() ? ServerProcess::descendantsOf(process_.pid()).size() : 0;
}

void SshdServer::killSessions() {
    if (!running()) return;
    // The list is taken once: a session that opens after that is not killed.
    for (pid_t child : ServerProcess::descendantsOf(process_.pid())) ::kill(child, SIGKILL);
}

void SshdServer::holdOpenSessions(bool held) {
    if (process_.pid() <= 0) return;
    // Reaches only the processes that exist at this call, so a session that opens during the hold
    // runs on. The release lists them afresh; SIGCONT leaves a process that is not stopped as it
    // is.
    for (pid_t session : ServerProcess::descendantsOf(process_.pid())) ::kill(session, held ? SIGSTOP : SIGCONT);
}

}  // namespace quilltest
