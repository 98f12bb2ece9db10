#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The remembered host keys of SFTP servers, one line per server:
// "<address> <port> <hash text>", the hash text being the SHA-1 hash of the
// server's host key as CSFTPConfig::hostKeyHashText writes it. Blanks,
// control bytes and "%" in the address are written as "%XX", so the text of
// an address can neither split a line nor pose as another entry. Lines that
// are not entries are passed over and kept.
//
// The file is read whole and replaced whole, atomically, when an entry is
// added. The caller serialises checks (CSFTPConfig's known-hosts lock), so
// two sessions never read and write the file at once.
class CSFTPKnownHosts {
public:
    enum class Answer {
        known,     // the remembered hash is this one
        added,     // first contact: the hash is remembered now
        changed,   // another hash is remembered; the file stays as it is
        unusable,  // the file could not be read, or the new entry not written
    };

    explicit CSFTPKnownHosts(std::string path);

    // The remembered hash text of a server; absent when none is remembered or
    // the file cannot be read (readable tells which, when given).
    std::optional<std::string> hashForHost(const std::string& address, uint64_t port,
                                           bool* readable = nullptr) const;
    // Checks a server's hash, remembering it on first contact. A hash that
    // cannot be remembered is not accepted, or every later contact would be a
    // first one.
    Answer checkHostPortHash(const std::string& address, uint64_t port, const std::string& hashText);

    // The start of a server's line: the escaped address and the port.
    static std::string entryKey(const std::string& address, uint64_t port);

    // A known-hosts file larger than this is not read.
    static constexpr size_t kMaxFileBytes = 4 * 1024 * 1024;

private:
    std::optional<std::string> readContents() const;
    static std::optional<std::string> findHash(const std::string& contents, const std::string& key);

    std::string path_;
};
