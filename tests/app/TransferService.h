#pragma once

namespace quilltest {

// The three kinds of file-transfer server a console session can be run
// against (vsftpd plain or with explicit TLS, sshd).
enum class TransferService { ftp, ftps, sftp };

}  // namespace quilltest
