/*
 * Remembers the host-key hash of each server in a text file and compares later contacts with it. A
 * check reads the whole file, looks for the line that starts with the server's escaped key, and on
 * a first contact writes the file back with one line more. Reading and writing are separate steps,
 * so callers must not run two checks at once.
 */
#include "transfer/CSFTPKnownHosts.h"

#include "platform/services/ContainerRoot.h"
#include "platform/services/TextUtils.h"

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

CSFTPKnownHosts::CSFTPKnownHosts(std::string path) : path_(std::move(path)) {}

// For example, "fe80::1%en0" with port 22 gives "fe80::1%25en0 22". Escaping "%" itself keeps two
// different addresses from sharing one key.
std::string CSFTPKnownHosts::entryKey(const std::string& address, uint64_t port) {
    std::string key;
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7F || c == '%') {
            key += '%';
            platform::TextUtils::appendHexByte(key, c);
        } else {
            key += static_cast<char>(c);
        }
    }
    return key + " " + std::to_string(port);
}

std::optional<std::string> CSFTPKnownHosts::readContents() const {
    std::error_code error;
    auto bytes = platform::ContainerRoot::readFile(path_, kMaxFileBytes, &error);
    if (!bytes) {
        // No file yet is an empty list.
        if (error == std::errc::no_such_file_or_directory) return std::string();
        // Any other failure must stay distinct from an empty list, or a known server would look
        // like a first contact.
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> CSFTPKnownHosts::findHash(const std::string& contents, const std::string& key) {
    std::string_view rest(contents);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // The blank after the key must match too: "a 22" must not find the line of "a 2222". The
        // first matching line wins, and its hash text keeps its trailing blank.
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == ' ')
            return std::string(line.substr(key.size() + 1));
    }
    return std::nullopt;
}

std::optional<std::string> CSFTPKnownHosts::hashForHost(const std::string& address, uint64_t port,
                                                        bool* readable) const {
    const auto contents = readContents();
    if (readable) *readable = contents.has_value();
    if (!contents) return std::nullopt;
    return findHash(*contents, entryKey(address, port));
}

CSFTPKnownHosts::Answer CSFTPKnownHosts::checkHostPortHash(const std::string& address, uint64_t port,
                                                           const std::string& hashText) {
    auto contents = readContents();
    if (!contents) return Answer::unusable;
    const std::string key = entryKey(address, port);
    if (const auto remembered = findHash(*contents, key))
        return *remembered == hashText ? Answer::known : Answer::changed;
    // Without this, an entry added after an unfinished last line would fuse with it and neither
    // could be found.
    if (!contents->empty() && contents->back() != '\n') *contents += '\n';
    *contents += key + " " + hashText + "\n";
    return platform::ContainerRoot::writeAtomically(path_, std::vector<uint8_t>(contents->begin(), contents->end()), 0600)
               ? Answer::added
               : Answer::unusable;
}
