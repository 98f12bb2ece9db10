#pragma once
#include <optional>
#include <string>

// The values the application is built or run with that are kept out of the
// sources: the host of the remote-options service, the Dropbox application
// key, the Box client id and secret and the iCloud container identifier. They
// come from the environment (QUILLMERE_OPTIONS_HOST, QUILLMERE_DROPBOX_APP_KEY,
// QUILLMERE_BOX_CLIENT_ID, QUILLMERE_BOX_CLIENT_SECRET,
// QUILLMERE_ICLOUD_CONTAINER). A value not of its expected form is left out,
// with a message that names the variable and never the value.
struct CAppConfiguration {
    // "host" or "host:port": letters, digits, '.', '-' and one port.
    std::optional<std::string> optionsHost;
    // 15 lower-case letters and digits.
    std::optional<std::string> dropboxAppKey;
    // 32 lower-case letters and digits.
    std::optional<std::string> boxClientId;
    // 32 letters and digits.
    std::optional<std::string> boxClientSecret;
    std::optional<std::string> iCloudContainerId;

    static CAppConfiguration fromEnvironment();

    // The form checks, one per value.
    static bool isHost(const std::string& text);
    static bool isDropboxAppKey(const std::string& text);
    static bool isBoxClientId(const std::string& text);
    static bool isBoxClientSecret(const std::string& text);
    static bool isContainerId(const std::string& text);

    // The host part of optionsHost (without the port), for the network watch.
    std::optional<std::string> optionsHostName() const;
};
