#include "transfer/CFTPSConfig.h"

#include "transfer/CFTPConfig.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/LockedField.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/OwnedSetting.h"
#include "platform/services/CurlHandles.h"
#include "platform/services/OpenSslHandles.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CFTPSTask.h"
#include "transfer/CFTPSWrapper.h"
#include "transfer/CFTPSWrapperInterface.h"
#include "transfer/CFTPWrapperDelegate.h"
#include "transfer/TaskErrorCode.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

struct CFTPSConfig::TrustStoreFileSetting : platform::OwnedSetting<std::optional<std::string>> {};

struct CFTPSConfig::TrustStoreCache {
    TrustStoreCache() = default;
    TrustStoreCache(const TrustStoreCache&) = delete;
    TrustStoreCache& operator=(const TrustStoreCache&) = delete;
    // Drops only the cache's own reference.
    ~TrustStoreCache() {
        if (store) X509_STORE_free(store);
    }

    std::mutex mutex;
    X509_STORE* store = nullptr;
    std::optional<std::string> madeFor;
    bool made = false;
};

namespace {

// How often the waiting worker looks whether its task or browser is gone.
constexpr auto kTrustWaitSlice = std::chrono::milliseconds(20);
// At most this much unread data is taken from a socket before it is closed,
// and for at most this long.
constexpr size_t kDrainLimit = 256 * 1024;
constexpr auto kOrderlyCloseWait = std::chrono::milliseconds(1000);
// How long the end of an upload waits for the server's session tickets.
constexpr int kSessionTicketWaitMs = 1000;

// The slot of an SSL context that holds its operation.
int operationSlot() {
    static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

std::optional<std::string> trustStoreFile() {
    return platform::InstanceOwner::shared<CFTPSConfig::TrustStoreFileSetting>()->get();
}

// The trust anchors of the chain check, made once per setting: the system
// store, or the test's file. Every caller gets a reference of its own, so a
// change of the setting never frees a store that a check on another
// connection still reads (OpenSSL stores are safe to read from several
// threads). The cached store is kept as long as the owner.
platform::X509Store trustStore() {
    const auto cache = platform::InstanceOwner::shared<CFTPSConfig::TrustStoreCache>();
    auto& [mutex, store, madeFor, made] = *cache;
    const auto wanted = trustStoreFile();
    std::lock_guard<std::mutex> lock(mutex);
    if (!made || madeFor != wanted) {
        X509_STORE* fresh = X509_STORE_new();
        if (fresh) {
            if (wanted) X509_STORE_load_file(fresh, wanted->c_str());
            else X509_STORE_set_default_paths(fresh);
        }
        // Drops only the cache's own reference.
        if (store) X509_STORE_free(store);
        store = fresh;
        madeFor = wanted;
        made = true;
    }
    if (!store || X509_STORE_up_ref(store) != 1) return nullptr;
    return platform::X509Store(store);
}

std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 && data ? std::string(data, static_cast<size_t>(n)) : std::string();
}

std::string nameText(const X509_NAME* name) {
    platform::Bio bio(BIO_new(BIO_s_mem()));
    if (!bio) return {};
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    return bioText(bio.get());
}

std::string timeText(const ASN1_TIME* time) {
    platform::Bio bio(BIO_new(BIO_s_mem()));
    if (!bio) return {};
    ASN1_TIME_print(bio.get(), time);
    return bioText(bio.get());
}

std::string fingerprintText(const std::vector<uint8_t>& der) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha256(), nullptr)) return {};
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        if (i) out += ':';
        platform::TextUtils::appendHexByte(out, digest[i]);
    }
    return out;
}

std::vector<uint8_t> derOf(X509* cert) {
    std::vector<uint8_t> der;
    const int length = i2d_X509(cert, nullptr);
    if (length <= 0) return der;
    der.resize(static_cast<size_t>(length));
    unsigned char* p = der.data();
    i2d_X509(cert, &p);
    return der;
}

bool isIPAddress(const std::string& name) {
    unsigned char buffer[sizeof(struct in6_addr)];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 || inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

bool x509NamesHost(X509* cert, const std::string& hostName) {
    if (!cert || hostName.empty()) return false;
    if (isIPAddress(hostName)) return X509_check_ip_asc(cert, hostName.c_str(), 0) == 1;
    return X509_check_host(cert, hostName.data(), hostName.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) ==
           1;
}

}  // namespace

CFTPSConfig::CFTPSConfig() = default;

CFTPSConfig::~CFTPSConfig() {
    if (observing_) platform::NotificationCenter::defaultCenter().removeObserver(this, kExitNotificationName);
}

void CFTPSConfig::setTrustStoreFile(std::optional<std::string> path) {
    platform::InstanceOwner::shared<TrustStoreFileSetting>()->set(std::move(path));
}

bool CFTPSConfig::setUserOpt(uint64_t v) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!isShowTrust_.load() || exitRequested_.load()) return false;
        userOpt_.store(v);
    }
    answered_.notify_all();
    return true;
}

std::optional<CFTPSConfig::CertificateInfo> CFTPSConfig::presentedCertificate() const {
    return platform::LockedField::read(mutex_, presented_);
}

void CFTPSConfig::observeExitNotification(const std::weak_ptr<void>& observer) {
    auto alive = observer.lock();
    if (!alive || observing_) return;
    // The registration is keyed by the observer's address; this object's own
    // address is what the destructor removes, so both must be the same.
    if (alive.get() != static_cast<void*>(this)) return;
    observing_ = true;
    platform::NotificationCenter::defaultCenter().addObserver(observer, kExitNotificationName,
                                                              [this](const platform::Notification&) { requestExit(); });
}

void CFTPSConfig::requestExit() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        exitRequested_.store(true);
        // shutdown, not close: the descriptors stay the worker's until libcurl
        // closes them through closeSocketCallback, under this same lock.
        for (curl_socket_t fd : sockets_) ::shutdown(fd, SHUT_RDWR);
    }
    answered_.notify_all();
}

void CFTPSConfig::resetNewestSocket() {
    std::lock_guard<std::mutex> lock(mutex_);
    CFTPConfig::resetConnection(newestSocket_);
}

void CFTPSConfig::prepareTLS(const std::shared_ptr<CFTPSHost>& host) {
    host_ = host;
    if (!host) return;
    auto lock = host->lockFields();
    // The name the connection was looked up by, not the address as typed.
    hostName_ = CFTPSWrapper::hostPartOfAddress(host->hostAddress().value_or(""));
    port_ = static_cast<long>(host->hostPort());
    std::lock_guard<std::mutex> guard(mutex_);
    storedCertificate_ = host->trustedCertificate();
}

std::string CFTPSConfig::tlsURLPrefix() const {
    const std::string host = hostName_.find(':') != std::string::npos ? "[" + hostName_ + "]" : hostName_;
    return (isImplicit_ ? "ftps://" : "ftp://") + host;
}

void CFTPSConfig::setupTLSOpt(CURL* handle, const std::optional<std::string>& address) {
    if (!handle) return;
    // TLS on the control and the data connection, or the perform fails.
    curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(handle, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));

    // The connection goes to the address looked up on the main thread, while
    // the URL keeps the name for SNI and for the certificate's name check.
    // The handle keeps the old list until it is given the new one.
    platform::CurlSlist resolve;
    if (address && !address->empty() && *address != hostName_ && hostName_.find(':') == std::string::npos) {
        const long port = port_ ? port_ : (isImplicit_ ? 990 : 21);
        const std::string entry = hostName_ + ":" + std::to_string(port) + ":" + *address;
        resolve.reset(curl_slist_append(nullptr, entry.c_str()));
    }
    curl_easy_setopt(handle, CURLOPT_RESOLVE, resolve.get());
    resolveList_ = std::move(resolve);

    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &CFTPSConfig::openSocketCallback);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &CFTPSConfig::closeSocketCallback);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, this);

    // libcurl's own checks cannot say "verified, or exactly this certificate",
    // so our callback decides. They are turned off only once the callback is
    // in place; without it libcurl's full checks stay on.
    const bool hooked = curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &CFTPSConfig::sslContextCallback) ==
                            CURLE_OK &&
                        curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, this) == CURLE_OK;
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, hooked ? 0L : 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, hooked ? 0L : 2L);
}

CURLcode CFTPSConfig::sslContextCallback(CURL* handle, void* sslContext, void* userp) {
    (void)handle;
    auto* ctx = static_cast<SSL_CTX*>(sslContext);
    if (!ctx || !userp) return CURLE_SSL_CERTPROBLEM;
    // SSL_VERIFY_PEER: a refusal of the callback aborts the handshake.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(
        ctx, [](X509_STORE_CTX* store, void* arg) { return certVerifyCallback(store, arg); }, userp);
    if (operationSlot() >= 0 && SSL_CTX_set_ex_data(ctx, operationSlot(), userp) == 1)
        SSL_CTX_set_info_callback(ctx, &CFTPSConfig::tlsInfoCallback);
    return CURLE_OK;
}

void CFTPSConfig::tlsInfoCallback(const SSL* ssl, int where, int ret) {
    (void)ret;
    if (!(where & SSL_CB_HANDSHAKE_DONE) || SSL_version(ssl) != TLS1_3_VERSION) return;
    auto* self = static_cast<CFTPSConfig*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), operationSlot()));
    if (!self) return;
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (self->newestSocket_ != CURL_SOCKET_BAD) self->tls13Sockets_.insert(self->newestSocket_);
}

void CFTPSConfig::awaitSessionTickets() {
    curl_socket_t fd = CURL_SOCKET_BAD;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (exitRequested_.load() || !tls13Sockets_.count(newestSocket_)) return;
        fd = newestSocket_;
    }
    // Only a look: the bytes stay for the TLS layer to read.
    struct pollfd p = {fd, POLLIN, 0};
    ::poll(&p, 1, kSessionTicketWaitMs);
}

int CFTPSConfig::certVerifyCallback(void* storeContext, void* arg) {
    auto* self = static_cast<CFTPSConfig*>(arg);
    return self ? self->verifyPresented(storeContext) : 0;
}

int CFTPSConfig::verifyPresented(void* storeContext) {
    auto* presentedStore = static_cast<X509_STORE_CTX*>(storeContext);
    X509* leaf = X509_STORE_CTX_get0_cert(presentedStore);
    if (!leaf) return 0;

    const bool chainVerified = verifyChain(leaf, X509_STORE_CTX_get0_untrusted(presentedStore));

    CertificateInfo info;
    info.der = derOf(leaf);
    info.subject = nameText(X509_get_subject_name(leaf));
    info.startDate = timeText(X509_get0_notBefore(leaf));
    info.expireDate = timeText(X509_get0_notAfter(leaf));
    info.fingerprint = fingerprintText(info.der);
    info.nameMatches = x509NamesHost(leaf, hostName_);

    std::lock_guard<std::mutex> lock(mutex_);
    const bool accepted = decide(info, chainVerified, storedCertificate_);
    presented_ = info;
    if (!accepted) {
        certificateRefused_.store(true);
        return 0;
    }
    X509_STORE_CTX_set_error(presentedStore, X509_V_OK);
    return 1;
}

bool CFTPSConfig::verifyChain(X509* leaf, STACK_OF(X509) * untrusted) {
    // Checked against our trust anchors with the intermediates the server
    // sent, in a context of our own.
    const platform::X509Store anchors = trustStore();
    platform::X509StoreCtx check(X509_STORE_CTX_new());
    if (!leaf || !anchors || !check || X509_STORE_CTX_init(check.get(), anchors.get(), leaf, untrusted) != 1)
        return false;
    X509_STORE_CTX_set_default(check.get(), "ssl_server");
    return X509_verify_cert(check.get()) == 1;
}

bool CFTPSConfig::decide(CertificateInfo& info, bool chainVerified, const std::optional<std::vector<uint8_t>>& stored) {
    info.chainVerified = chainVerified;
    info.matchesStored = stored && !stored->empty() && *stored == info.der;
    info.accepted = (info.chainVerified && info.nameMatches) || info.matchesStored;
    return info.accepted;
}

curl_socket_t CFTPSConfig::openSocketCallback(void* userp, curlsocktype purpose, struct curl_sockaddr* address) {
    (void)purpose;
    auto* self = static_cast<CFTPSConfig*>(userp);
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (self->exitRequested_.load()) return CURL_SOCKET_BAD;
    const curl_socket_t fd = ::socket(address->family, address->socktype, address->protocol);
    if (fd != CURL_SOCKET_BAD) self->sockets_.insert(fd);
    self->newestSocket_ = fd;
    return fd;
}

int CFTPSConfig::closeSocketCallback(void* userp, curl_socket_t socket) {
    auto* self = static_cast<CFTPSConfig*>(userp);
    // An orderly end: our side is finished (FIN after everything we sent),
    // then whatever the server still sends is read until it closes too, for
    // a bounded time. Closing with unread data (TLS 1.3 session tickets on a
    // data connection that only uploaded, or the server's close alert) would
    // send a reset instead, and a reset makes the server drop the end of an
    // upload it has not read yet.
    ::shutdown(socket, SHUT_WR);
    char buffer[16384];
    size_t drained = 0;
    const auto deadline = std::chrono::steady_clock::now() + kOrderlyCloseWait;
    while (drained < kDrainLimit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        struct pollfd p = {socket, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        drained += static_cast<size_t>(n);
    }
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->sockets_.erase(socket);
    self->tls13Sockets_.erase(socket);
    if (self->newestSocket_ == socket) self->newestSocket_ = CURL_SOCKET_BAD;
    return ::close(socket);
}

void CFTPSConfig::watchCommand(const char* word) {
    if (std::strcmp(word, "AUTH") == 0) isAuthSSL_ = true;
}

void CFTPSConfig::watchReply(const std::string& code) {
    if (!isAuthSSL_) return;
    isSupportAuthSSL_ = code == "234";
    isAuthSSL_ = false;
}

CFTPSConfig::TlsProbe CFTPSConfig::runTLSProbe(const std::function<CURLcode()>& perform,
                                               const std::function<void(CURLcode)>& setCurlCode,
                                               const std::function<bool()>& isSupportFeat,
                                               const std::shared_ptr<CFTPSTask>& task, bool mayAsk,
                                               const std::shared_ptr<CFTPSConfig>& self) {
    certificateRefused_.store(false);
    CURLcode result = perform();
    if (result != CURLE_OK && certificateRefused_.load() && mayAsk && !exitRequested_.load()) {
        if (!askTrust(task, self)) return TlsProbe::refusedByUser;
        certificateRefused_.store(false);
        result = perform();
    }
    if (result == CURLE_USE_SSL_FAILED) tlsRefused_.store(true);
    if (result == CURLE_OK) {
        if (isImplicit_ || isSupportAuthSSL_) return TlsProbe::succeeded;
        // A server that took AUTH with another code than 234.
        tlsRefused_.store(true);
        setCurlCode(CURLE_OK);
        return TlsProbe::failed;
    }
    if (isSupportFeat() && isSupportAuthSSL_ && !certificateRefused_.load() && !exitRequested_.load())
        return TlsProbe::failedGoOn;
    setCurlCode(result);
    return TlsProbe::failed;
}

bool CFTPSConfig::waitEnded(const std::shared_ptr<CFTPSTask>& task) const {
    if (userOpt_.load() != kUserOptNone || exitRequested_.load()) return true;
    if (!task || task->delegate().expired()) return true;
    auto thread = task->taskThread();
    return thread && thread->isCancelled();
}

bool CFTPSConfig::askTrust(const std::shared_ptr<CFTPSTask>& task, const std::shared_ptr<CFTPSConfig>& self) {
    auto host = host_.lock();
    auto wrapper = ftpsWrapper_.lock();
    auto info = presentedCertificate();
    if (!task || !host || !wrapper || !info) return false;

    struct Texts {
        bool trusted;
        std::optional<std::string> subject, start, expire;
    };
    Texts before;
    {
        // The question shows the record's texts; they change as one.
        auto lock = host->lockFields();
        before = {host->isTrustHost(), host->certSubject(), host->certStartDate(), host->certExpireDate()};
        host->setCertSubject(info->subject);
        host->setCertStartDate(info->startDate);
        host->setCertExpireDate(info->expireDate);
    }

    isShowTrust_.store(true);
    userOpt_.store(kUserOptNone);
    task->setErrorCode(TaskErrorCode::kNone);
    wrapper->postInterface(std::make_shared<CFTPSWrapperInterface>(CFTPSWrapperInterface::kCertificateQuestion, task,
                                                                   self));
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The answer wakes us; the other ends (task or browser gone, thread
        // cancelled by the lock screen) are looked at every slice.
        while (!waitEnded(task)) answered_.wait_for(lock, kTrustWaitSlice);
        // From here no answer is taken: one that comes now reaches nothing.
        isShowTrust_.store(false);
    }
    auto thread = task->taskThread();
    if ((thread && thread->isCancelled()) || exitRequested_.load()) userOpt_.store(kUserOptRefuse);

    if (userOpt_.load() == kUserOptTrust) {
        {
            // Changed and saved as one: the main thread never reads a record
            // that is trusted but holds no certificate, or the reverse.
            auto lock = host->lockFields();
            host->setIsTrustHost(true);
            host->setTrustedCertificate(info->der);
            host->coverSaveToFile();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        storedCertificate_ = info->der;
        return true;
    }
    // Refused, cancelled, or nobody left to answer: the record stays as it was.
    auto lock = host->lockFields();
    host->setIsTrustHost(before.trusted);
    host->setCertSubject(before.subject);
    host->setCertStartDate(before.start);
    host->setCertExpireDate(before.expire);
    return false;
}
