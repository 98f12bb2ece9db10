#pragma once
#include "platform/services/CurlHandles.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CFTPSHost;
class CFTPSTask;
class CFTPSWrapper;

// The TLS half of one FTPS operation. Every FTPS operation class is its FTP
// twin (which owns the handle, the probe and the exchange) joined with this
// class, which adds what TLS needs:
//  - the scheme ("ftps://" implicit, "ftp://" with AUTH TLS) and TLS required
//    on the control and the data connection, never a fall-back to plain text;
//  - the certificate check, made by our own OpenSSL callback alone: the chain
//    verifies against the trust store and the certificate names the server,
//    or the certificate is byte for byte the one stored with the server
//    record. The URL keeps the server's name for that check and for SNI; the
//    address looked up on the main thread is pinned for the connection;
//  - the AUTH watch (whether the last AUTH was answered 234) and the go-on
//    rule after the probe;
//  - the trust question a listing asks about a certificate the check refused;
//  - the end of the operation when "cURL Exit Thread!" arrives: its sockets
//    are shut down and no new ones opened, so the running libcurl call
//    returns and the operation's own worker releases the handle.
class CFTPSConfig {
public:
    // The notification on which every live FTPS operation ends.
    static constexpr const char* kExitNotificationName = "cURL Exit Thread!";

    // userOpt values.
    static constexpr uint64_t kUserOptNone = 0;
    static constexpr uint64_t kUserOptTrust = 1;
    static constexpr uint64_t kUserOptRefuse = 2;

    // What the check saw of the last certificate a server presented.
    struct CertificateInfo {
        std::vector<uint8_t> der;
        std::string subject;
        std::string startDate;
        std::string expireDate;
        // SHA-256 of the DER, upper-case hexadecimal pairs joined by ":".
        std::string fingerprint;
        bool chainVerified = false;
        bool nameMatches = false;
        bool matchesStored = false;
        bool accepted = false;
    };

    CFTPSConfig();
    virtual ~CFTPSConfig();
    CFTPSConfig(const CFTPSConfig&) = delete;
    CFTPSConfig& operator=(const CFTPSConfig&) = delete;

    bool isImplicit() const { return isImplicit_; }
    void setIsImplicit(bool v) { isImplicit_ = v; }
    bool isAuthSSL() const { return isAuthSSL_; }
    bool isSupportAuthSSL() const { return isSupportAuthSSL_; }
    // The trust question is on screen and the worker waits for the answer.
    bool isShowTrust() const { return isShowTrust_.load(); }
    uint64_t userOpt() const { return userOpt_.load(); }
    // The user's answer (main thread); wakes the waiting worker. False, and
    // nothing changed, once the operation waits for no answer any more (its
    // wait ended without one: the operation is ending): the answer would
    // reach nothing.
    bool setUserOpt(uint64_t v);

    std::weak_ptr<CFTPSWrapper> ftpsWrapper() const { return ftpsWrapper_; }
    void setFtpsWrapper(std::weak_ptr<CFTPSWrapper> v) { ftpsWrapper_ = std::move(v); }

    // The certificate last presented on any connection of the operation.
    std::optional<CertificateInfo> presentedCertificate() const;
    // A perform failed because the certificate check refused the server.
    bool certificateRefused() const { return certificateRefused_.load(); }
    // The server did not take up TLS (AUTH refused, or TLS required and absent).
    bool tlsRefused() const { return tlsRefused_.load(); }

    // "cURL Exit Thread!": ends the operation from any thread. The sockets of
    // its handle are shut down (never closed: the worker's libcurl call still
    // owns them), new connections are refused and a waiting question ends as
    // refused.
    void requestExit();
    bool exitRequested() const { return exitRequested_.load(); }
    // Resets the connection opened last (CFTPConfig::resetNewestConnection).
    void resetNewestSocket();

    // Trust anchors of the chain check: the system store when absent (the
    // default), else the certificates of that PEM file only; a setting of the
    // current owner. For tests.
    struct TrustStoreFileSetting;
    static void setTrustStoreFile(std::optional<std::string> path);
    // The store made for that setting, held by the current owner.
    struct TrustStoreCache;

    // Whether the certificate's chain (with the intermediates the server
    // sent) verifies against the trust anchors of the current setting.
    static bool verifyChain(X509* leaf, STACK_OF(X509) * untrusted);

    // The decision for one presented certificate (info.der and
    // info.nameMatches filled): chain and name, or the stored DER. Fills the
    // rest of the verdict and answers it.
    static bool decide(CertificateInfo& info, bool chainVerified, const std::optional<std::vector<uint8_t>>& stored);

protected:
    // Called by the operation (worker thread) before it opens its session:
    // takes the server's name, port and stored certificate from the record.
    void prepareTLS(const std::shared_ptr<CFTPSHost>& host);
    // "ftps://<name>" or "ftp://<name>" (an IPv6 address in brackets).
    std::string tlsURLPrefix() const;
    // The TLS options on the operation's handle; address is the one looked
    // up on the main thread, pinned for the server's name.
    void setupTLSOpt(CURL* handle, const std::optional<std::string>& address);
    // AUTH watch, from the operation's debug reading.
    void watchCommand(const char* word);
    void watchReply(const std::string& code);

    enum class TlsProbe { succeeded, failedGoOn, failed, refusedByUser };
    // The probe and its go-on rule. perform runs the probe once; setCurlCode
    // records a libcurl result on the task (CURLE_OK: code 0); isSupportFeat
    // reads the twin's flag.
    // With mayAsk (the listing) a refused certificate leads to the trust
    // question and, when trusted, to a second probe.
    TlsProbe runTLSProbe(const std::function<CURLcode()>& perform, const std::function<void(CURLcode)>& setCurlCode,
                         const std::function<bool()>& isSupportFeat, const std::shared_ptr<CFTPSTask>& task,
                         bool mayAsk, const std::shared_ptr<CFTPSConfig>& self);

    // Starts observing "cURL Exit Thread!"; observer is this operation.
    void observeExitNotification(const std::weak_ptr<void>& observer);

    // Under TLS 1.3 the server sends its session tickets after the
    // handshake, and a data connection closed before they arrived loses
    // them: the next data connection then offers a used ticket, and a server
    // that requires session reuse refuses it. Waits (at most
    // kSessionTicketWait) until the newest connection, when it runs TLS 1.3,
    // has something to read.
    void awaitSessionTickets();

private:
    // Asks the browser and waits; true when the user trusts the certificate.
    bool askTrust(const std::shared_ptr<CFTPSTask>& task, const std::shared_ptr<CFTPSConfig>& self);
    bool waitEnded(const std::shared_ptr<CFTPSTask>& task) const;

    static CURLcode sslContextCallback(CURL* handle, void* sslContext, void* userp);
    static int certVerifyCallback(void* storeContext, void* arg);
    static curl_socket_t openSocketCallback(void* userp, curlsocktype purpose, struct curl_sockaddr* address);
    static int closeSocketCallback(void* userp, curl_socket_t socket);
    static void tlsInfoCallback(const SSL* ssl, int where, int ret);
    int verifyPresented(void* storeContext);

    bool isImplicit_ = false;
    bool isAuthSSL_ = false;
    bool isSupportAuthSSL_ = false;
    std::atomic<bool> isShowTrust_{false};
    std::atomic<uint64_t> userOpt_{kUserOptNone};
    std::weak_ptr<CFTPSWrapper> ftpsWrapper_;
    std::weak_ptr<CFTPSHost> host_;
    std::string hostName_;
    long port_ = 0;
    platform::CurlSlist resolveList_;

    mutable std::mutex mutex_;  // guards what follows
    std::condition_variable answered_;
    std::optional<std::vector<uint8_t>> storedCertificate_;
    std::optional<CertificateInfo> presented_;
    std::set<curl_socket_t> sockets_;
    // The socket opened last (the one a handshake under way belongs to), and
    // the open sockets whose handshake ended with TLS 1.3.
    curl_socket_t newestSocket_ = CURL_SOCKET_BAD;
    std::set<curl_socket_t> tls13Sockets_;

    std::atomic<bool> certificateRefused_{false};
    std::atomic<bool> tlsRefused_{false};
    std::atomic<bool> exitRequested_{false};
    bool observing_ = false;
};
