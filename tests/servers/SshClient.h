/*
 * Wraps libssh2 so that a test can log in to a server on a loopback port and move whole files as
 * strings. Calls go in a fixed order: connect(), then one of the logins, then upload(), download()
 * or realpath(), which open the SFTP channel on first use and share it afterwards. Most failures
 * pass through check(), which turns the session's last error into the text that lastError()
 * returns. close() takes everything down and also runs from the destructor.
 */
#pragma once
// A minimal libssh2 SFTP client for the server smoke tests: one session on a
// blocking loopback socket.
#include "support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <libssh2.h>
#include <libssh2_sftp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace quilltest {

// Owns the socket, the session and the SFTP channel, which is why it cannot be copied: two copies
// would free the same handles.
class SshClient {
public:
    SshClient() { libssh2_init(0); }
    ~SshClient() { close(); }
    SshClient(const SshClient&) = delete;
    SshClient& operator=(const SshClient&) = delete;

    // TCP connect and SSH handshake. False with lastError() on failure.
    bool connect(int port) {
        // release() hands the descriptor over to this object, and close() gives it back to the
        // system.
        fd_ = quilltest::LoopbackSocket::connect(port).release();
        if (fd_ < 0) {
            error_ = "cannot connect: " + std::string(std::strerror(errno));
            return false;
        }
        session_ = libssh2_session_init();
        // The limit is in milliseconds, so a blocking call on a silent server fails after 20
        // seconds instead of hanging the test.
        libssh2_session_set_timeout(session_, 20000);
        return check(libssh2_session_handshake(session_, fd_));
    }

    // The host key the server presented: its raw blob.
    std::vector<unsigned char> hostKey() const {
        size_t len = 0;
        int type = 0;
        const char* key = libssh2_session_hostkey(session_, &len, &type);
        // The key belongs to the session and may contain zero bytes, so it is copied by its
        // length. No key gives an empty vector.
        return key ? std::vector<unsigned char>(key, key + len) : std::vector<unsigned char>{};
    }

    // The methods the server offers for this user, comma-separated.
    std::string methods(const std::string& user) {
        const char* list = libssh2_userauth_list(session_, user.c_str(), static_cast<unsigned>(user.size()));
        return list ? list : "";
    }

    bool loginPassword(const std::string& user, const std::string& password) {
        return check(libssh2_userauth_password(session_, user.c_str(), password.c_str()));
    }

    bool loginKeyboardInteractive(const std::string& user, const std::string& password) {
        // The callback receives no password of its own. It finds this object through the session's
        // abstract pointer and reads the password from here.
        password_ = password;
        void** abstract = libssh2_session_abstract(session_);
        *abstract = this;
        return check(libssh2_userauth_keyboard_interactive(session_, user.c_str(), &answerPrompts));
    }

    bool loginKey(const std::string& user, const std::string& privateKey, const std::string& passphrase = "") {
        // The public half is expected beside the private one: a key at "/tmp/id" needs
        // "/tmp/id.pub".
        return check(libssh2_userauth_publickey_fromfile(session_, user.c_str(), (privateKey + ".pub").c_str(),
                                                         privateKey.c_str(), passphrase.c_str()));
    }

    bool upload(const std::string& path, const std::string& bytes) {
        if (!openSftp()) return false;
        LIBSSH2_SFTP_HANDLE* h =
            libssh2_sftp_open(sftp_, path.c_str(), LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC, 0644);
        // The -1 only marks a failure; check() asks the session for the real code.
        if (!h) return check(-1);
        size_t done = 0;
        // One write may take just part of the data, so the loop goes on from the first byte not
        // yet accepted.
        while (done < bytes.size()) {
            ssize_t n = libssh2_sftp_write(h, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                libssh2_sftp_close(h);
                // A write of 0 bytes would look like success to check(), so it is turned into -1.
                return check(static_cast<int>(n ? n : -1));
            }
            done += static_cast<size_t>(n);
        }
        return check(libssh2_sftp_close(h));
    }

    // Appends to bytes without clearing it, so pass an empty string to get just the file. After a
    // failed read the part already received stays in it.
    bool download(const std::string& path, std::string& bytes) {
        if (!openSftp()) return false;
        LIBSSH2_SFTP_HANDLE* h = libssh2_sftp_open(sftp_, path.c_str(), LIBSSH2_FXF_READ, 0);
        if (!h) return check(-1);
        std::vector<char> buffer(64 * 1024);
        ssize_t n;
        while ((n = libssh2_sftp_read(h, buffer.data(), buffer.size())) > 0) bytes.append(buffer.data(), n);
        libssh2_sftp_close(h);
        return n == 0 || check(static_cast<int>(n));
    }

    std::string realpath(const std::string& path) {
        if (!openSftp()) return {};
        char target[4096];
        int n = libssh2_sftp_realpath(sftp_, path.c_str(), target, sizeof target);
        // The result is the length of the path. A failure gives an empty string.
        return n > 0 ? std::string(target, n) : std::string();
    }

    const std::string& lastError() const { return error_; }

    // Goes from the inside out, because the channel needs the session and the session needs the
    // socket to say goodbye. Each field is reset, so a second call does nothing.
    void close() {
        if (sftp_) libssh2_sftp_shutdown(sftp_);
        sftp_ = nullptr;
        if (session_) {
            libssh2_session_disconnect(session_, "done");
            libssh2_session_free(session_);
        }
        session_ = nullptr;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    static void answerPrompts(const char*, int, const char*, int, int count, const LIBSSH2_USERAUTH_KBDINT_PROMPT*,
                              LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses, void** abstract) {
        auto* self = static_cast<SshClient*>(*abstract);
        // Each prompt gets the same password, whatever it asks. The copies come from malloc, which
        // matches the default allocator the session was created with.
        for (int i = 0; i < count; ++i) {
            responses[i].text = strdup(self->password_.c_str());  // libssh2 frees it
            responses[i].length = static_cast<unsigned>(self->password_.size());
        }
    }

    // Needs a session that has logged in. The channel is opened once and kept until close().
    bool openSftp() {
        if (!sftp_) sftp_ = libssh2_sftp_init(session_);
        return sftp_ || check(-1);
    }

    // Returns true for 0 and leaves an older error text in place. Otherwise the session's own code
    // replaces rc. Opening a missing file, for example, typically gives code -31, the general SFTP
    // error, and the added status 2 then says that the file does not exist.
    bool check(int rc) {
        if (rc == 0) return true;
        char* message = nullptr;
        int code = session_ ? libssh2_session_last_error(session_, &message, nullptr, 0) : rc;
        error_ = "libssh2 error " + std::to_string(code) + ": " + (message ? message : "");
        if (sftp_ && code == LIBSSH2_ERROR_SFTP_PROTOCOL)
            error_ += " (SFTP status " + std::to_string(libssh2_sftp_last_error(sftp_)) + ")";
        return false;
    }

    int fd_ = -1;
    LIBSSH2_SESSION* session_ = nullptr;
    LIBSSH2_SFTP* sftp_ = nullptr;
    std::string password_;
    std::string error_;
};

}  // namespace quilltest
