#include "VsftpdServer.h"

#include "TestContainer.h"
#include "TestUser.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <sstream>

namespace quilltest {
namespace {

const char* kVsftpd = "/usr/sbin/vsftpd";
constexpr int kPassivePortCount = 20;

const char* yesNo(bool b) { return b ? "YES" : "NO"; }

}  // namespace

VsftpdServer::VsftpdServer() : VsftpdServer(Options{}) {}

VsftpdServer::VsftpdServer(Options options) : options_(std::move(options)) {
    // vsftpd writes a fatal start-up error ("could not bind listening IPv4
    // socket") to its standard input; without it in the log, a port clash
    // looked like a real failure and was not tried again on another port.
    process_.setLogAsStandardInput(true);
}

VsftpdServer::~VsftpdServer() {
    process_.stop();
    removeTree(root_);
}

std::optional<std::string> VsftpdServer::missingPrerequisite() const {
    return ServerProcess::missingPrerequisite(kVsftpd);
}

std::string VsftpdServer::user() const { return TestUser::name(); }
std::string VsftpdServer::password() const { return TestUser::password(); }

std::string VsftpdServer::url(const std::string& path) const {
    std::string scheme = options_.tls == Tls::Implicit ? "ftps" : "ftp";
    return scheme + "://" + host() + ":" + std::to_string(port_) + "/" + path;
}

bool VsftpdServer::prepare() {
    // The test user must reach its home below the root.
    root_ = ServerProcess::makeServerFolder(kVsftpd, "quill-vsftpd", &error_);
    if (root_.empty()) return false;
    // vsftpd needs its empty secure folder; the package makes it, but keep it sure.
    std::error_code ec;
    std::filesystem::create_directories("/var/run/vsftpd/empty", ec);
    home_ = root_ + "/home";
    config_ = root_ + "/vsftpd.conf";
    opensslConfig_ = root_ + "/openssl.cnf";
    certFile_ = root_ + "/tls.crt";
    keyFile_ = root_ + "/tls.key";
    protocolLog_ = root_ + "/vsftpd.log";
    outputLog_ = root_ + "/vsftpd.out";
    std::filesystem::create_directories(home_, ec);
    if (ec || !TestUser::chownTree(home_)) {
        error_ = "cannot make the home folder " + home_;
        return false;
    }
    // The given files share one modification time: written across a minute's
    // end, they would otherwise list in two groups under a sort by date.
    const auto written = std::filesystem::file_time_type::clock::now();
    for (const auto& [path, bytes] : options_.homeFiles) {
        if (!writeHomeFile(path, bytes)) {
            error_ = "cannot write " + path + " into the home folder";
            return false;
        }
        std::error_code ignored;
        std::filesystem::last_write_time(homeFilePath(path), written, ignored);
    }
    passive_ = ServerProcess::freePortRange(kPassivePortCount);
    if (passive_.first == 0) {
        error_ = "no free range of passive ports";
        return false;
    }
    return makeCertificate();
}

bool VsftpdServer::makeCertificate() {
    ++certificateSerial_;
    std::string out;
    // A distinct subject per certificate, so a changed certificate differs in more than its key.
    std::string subject = "/CN=localhost/O=Quillmere test " + std::to_string(certificateSerial_);
    // An elliptic-curve key: made in a millisecond, where an RSA key of 2048
    // bits took a tenth of a second of processor time at every server start.
    if (!ServerProcess::runTool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                 "ec_paramgen_curve:prime256v1", "-nodes", "-days", "30", "-subj", subject, "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                                 "-keyout", keyFile_, "-out", certFile_},
                                &out)) {
        error_ = "openssl could not make the certificate: " + out;
        return false;
    }
    chmod(keyFile_.c_str(), 0600);
    return true;
}

bool VsftpdServer::writeConfig() {
    const bool tls = options_.tls != Tls::None;
    const bool implicit = options_.tls == Tls::Implicit;
    const bool force = implicit || (options_.tls == Tls::Explicit && options_.requireTls);
    std::ostringstream c;
    c << "listen=YES\n"
      << "listen_ipv6=NO\n"
      << "listen_address=127.0.0.1\n"
      << "listen_port=" << port_ << "\n"
      << "background=NO\n"
      << "anonymous_enable=NO\n"
      << "local_enable=YES\n"
      << "write_enable=YES\n"
      << "local_umask=022\n"
      << "local_root=" << home_ << "\n"
      << "chroot_local_user=YES\n"
      << "allow_writeable_chroot=YES\n"
      << "pam_service_name=vsftpd\n"
      << "userlist_enable=NO\n"
      // Sandboxing features that cannot run in this kind of container.
      << "seccomp_sandbox=NO\n"
      << "isolate=NO\n"
      << "isolate_network=NO\n"
      << "pasv_enable=YES\n"
      << "pasv_address=127.0.0.1\n"
      << "pasv_min_port=" << passive_.first << "\n"
      << "pasv_max_port=" << passive_.second << "\n"
      << "port_enable=YES\n"
      << "utf8_filesystem=YES\n"
      << "secure_chroot_dir=/var/run/vsftpd/empty\n"
      << "xferlog_enable=YES\n"
      << "vsftpd_log_file=" << protocolLog_ << "\n"
      << "log_ftp_protocol=YES\n"
      << "local_max_rate=" << options_.maxRate << "\n"
      << "max_per_ip=" << options_.maxSessionsPerAddress << "\n"
      << "ssl_enable=" << yesNo(tls) << "\n";
    if (tls) {
        c << "implicit_ssl=" << yesNo(implicit) << "\n"
          << "rsa_cert_file=" << certFile_ << "\n"
          << "rsa_private_key_file=" << keyFile_ << "\n"
          << "force_local_logins_ssl=" << yesNo(force) << "\n"
          << "force_local_data_ssl=" << yesNo(force) << "\n"
          << "ssl_ciphers=HIGH\n"
          << "require_ssl_reuse=YES\n";
    }
    // vsftpd refuses a config file that is not owned by root; we write it as root.
    if (!ServerProcess::writeFile(config_, c.str(), 0600)) return false;
    // TLS 1.2 at most: under TLS 1.3 the server sends session tickets on each
    // data connection; an uploading client never reads them, so its close()
    // turns into a reset that discards the upload's tail on the server side.
    const std::string openssl = "openssl_conf = quill_init\n"
                                "[quill_init]\nssl_conf = quill_ssl\n"
                                "[quill_ssl]\nsystem_default = quill_tls\n"
                                "[quill_tls]\nMaxProtocol = " +
                                std::string(options_.allowTls13 ? "TLSv1.3" : "TLSv1.2") + "\n";
    process_.setExtraEnvironment({"OPENSSL_CONF=" + opensslConfig_});
    return ServerProcess::writeFile(opensslConfig_, openssl, 0644);
}

bool VsftpdServer::launch() {
    if (!writeConfig()) {
        error_ = "cannot write " + config_;
        return false;
    }
    std::vector<std::string> argv{kVsftpd, config_};
    // prlimit sets the bound on itself and becomes the server (exec), so the
    // PID that listens stays the one started.
    if (options_.maxFileBytes > 0)
        argv.insert(argv.begin(), {"/usr/bin/prlimit", "--fsize=" + std::to_string(options_.maxFileBytes), "--"});
    if (process_.start(argv, port_, outputLog_)) return true;
    error_ = process_.error() + "\nprotocol log:\n" + ServerProcess::readFile(protocolLog_);
    return false;
}

bool VsftpdServer::start() {
    error_.clear();
    if (root_.empty() && !prepare()) return false;
    return process_.startOnFreePort(port_, [this] { return launch(); });
}

bool VsftpdServer::restart(bool newCertificate) {
    error_.clear();
    process_.stop();
    if (newCertificate && !makeCertificate()) return false;
    return process_.relaunchOnSamePort([this] { return launch(); });
}

void VsftpdServer::stop() { process_.stop(); }

void VsftpdServer::holdOpenSessions(bool held) {
    if (process_.pid() <= 0) return;
    for (pid_t session : ServerProcess::descendantsOf(process_.pid())) kill(session, held ? SIGSTOP : SIGCONT);
}

bool VsftpdServer::writeHomeFile(const std::string& relative, const std::string& bytes) {
    return ServerProcess::writeTestUserFile(home_, relative, bytes);
}

std::string VsftpdServer::readHomeFile(const std::string& relative) const {
    return ServerProcess::readFile(homeFilePath(relative));
}

std::string VsftpdServer::certificatePem() const { return ServerProcess::readFile(certFile_); }

std::vector<unsigned char> VsftpdServer::certificateDer() const {
    std::string pem = certificatePem();
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    std::vector<unsigned char> der;
    if (cert) {
        int len = i2d_X509(cert, nullptr);
        if (len > 0) {
            der.resize(static_cast<size_t>(len));
            unsigned char* p = der.data();
            i2d_X509(cert, &p);
        }
    }
    X509_free(cert);
    BIO_free(bio);
    return der;
}

std::string VsftpdServer::log() const {
    return "output:\n" + ServerProcess::readFile(outputLog_) + "\nprotocol log:\n" +
           ServerProcess::readFile(protocolLog_);
}

}  // namespace quilltest
