#pragma once
// Owning handles of libssh2.
#include "platform/services/OwnedHandle.h"

#include <libssh2.h>
#include <libssh2_sftp.h>

namespace platform {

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

}  // namespace platform
