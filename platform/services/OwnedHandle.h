#pragma once
// Owning handles for the C libraries the application calls: each handle is
// owned from the line that makes it and released by its library's own free
// function, so no code path needs a cleanup ladder. Only the aliases a
// translation unit uses are instantiated, so including this header links no
// library by itself.
#include <cstdio>
#include <memory>
#include <utility>

#include <curl/curl.h>
#include <ifaddrs.h>
#include <libssh2.h>
#include <libssh2_sftp.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>
#include <sqlite3.h>
#include <unistd.h>

namespace platform {

// A deleter that calls the library's free function F.
template <auto F>
struct FreeWith {
    template <class T>
    void operator()(T* handle) const {
        if (handle) F(handle);
    }
};

template <class T, auto F>
using OwnedHandle = std::unique_ptr<T, FreeWith<F>>;

// libcurl
using CurlEasy = OwnedHandle<CURL, curl_easy_cleanup>;
using CurlSlist = OwnedHandle<curl_slist, curl_slist_free_all>;
using CurlUrl = OwnedHandle<CURLU, curl_url_cleanup>;

// C streams
using CFile = OwnedHandle<FILE, std::fclose>;

// The system's network-interface list
using IfAddrs = OwnedHandle<ifaddrs, freeifaddrs>;

// OpenSSL
using Bio = OwnedHandle<BIO, BIO_free_all>;
using Bignum = OwnedHandle<BIGNUM, BN_clear_free>;
using BnCtx = OwnedHandle<BN_CTX, BN_CTX_free>;
using EvpPkey = OwnedHandle<EVP_PKEY, EVP_PKEY_free>;
using EvpPkeyCtx = OwnedHandle<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using EvpCipherCtx = OwnedHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using EvpMdCtx = OwnedHandle<EVP_MD_CTX, EVP_MD_CTX_free>;
using OsslParam = OwnedHandle<OSSL_PARAM, OSSL_PARAM_free>;
using OsslParamBld = OwnedHandle<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;
using X509Cert = OwnedHandle<X509, X509_free>;
using X509Store = OwnedHandle<X509_STORE, X509_STORE_free>;
using X509StoreCtx = OwnedHandle<X509_STORE_CTX, X509_STORE_CTX_free>;

// SQLite (sqlite3_close_v2 defers the close until every statement is finalized)
using SqliteDb = OwnedHandle<sqlite3, sqlite3_close_v2>;
using SqliteStmt = OwnedHandle<sqlite3_stmt, sqlite3_finalize>;

// libssh2 (the free functions answer a status, which a release ignores)
namespace detail {
inline void freeSshSession(LIBSSH2_SESSION* s) { libssh2_session_free(s); }
inline void freeSftpSession(LIBSSH2_SFTP* s) { libssh2_sftp_shutdown(s); }
inline void freeSftpHandle(LIBSSH2_SFTP_HANDLE* h) { libssh2_sftp_close_handle(h); }
inline void freeKnownHosts(LIBSSH2_KNOWNHOSTS* k) { libssh2_knownhost_free(k); }
}  // namespace detail
using Ssh2Session = OwnedHandle<LIBSSH2_SESSION, detail::freeSshSession>;
using Ssh2Sftp = OwnedHandle<LIBSSH2_SFTP, detail::freeSftpSession>;
using Ssh2SftpHandle = OwnedHandle<LIBSSH2_SFTP_HANDLE, detail::freeSftpHandle>;
using Ssh2KnownHosts = OwnedHandle<LIBSSH2_KNOWNHOSTS, detail::freeKnownHosts>;

// A POSIX file descriptor, closed once.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace platform
