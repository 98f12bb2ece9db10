#pragma once
#include <optional>
#include <string>

// The values the application is run with that are kept out of the sources:
// the host of the remote-options service, the Dropbox application key, the
// address of the application's store page and the Google client id (the Box
// and OneDrive clients read theirs themselves, the container its iCloud
// container identifier). They come from the environment
// (QUILLMERE_OPTIONS_HOST, QUILLMERE_DROPBOX_APP_KEY, QUILLMERE_STORE_URL,
// QUILLMERE_GOOGLE_CLIENT_ID). A value not of its
// expected form is left out, with a message that names the variable and never
// the value.
struct CAppConfiguration {
    // "host" or "host:port": letters, digits, '.', '-' and one port.
    std::optional<std::string> optionsHost;
    // 15 lower-case letters and digits.
    std::optional<std::string> dropboxAppKey;
    // The store page that the recommend menus open and mail.
    std::optional<std::string> storePageURL;
    // Twelve digits, a hyphen, 32 lower-case letters and digits and the
    // provider's client-id domain.
    std::optional<std::string> googleClientId;

    static CAppConfiguration fromEnvironment();

    // The form checks, one per value.
    static bool isHost(const std::string& text);
    static bool isDropboxAppKey(const std::string& text);
    // "https://" and a host, then printable characters without spaces.
    static bool isWebAddress(const std::string& text);

    // The host part of optionsHost (without the port), for the network watch.
    std::optional<std::string> optionsHostName() const;
};
