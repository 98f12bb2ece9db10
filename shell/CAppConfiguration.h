#pragma once
#include <optional>
#include <string>

// The values the application is run with that are kept out of the sources:
// the host of the remote-options service and the Dropbox application key (the
// Box client reads its client id and secret itself, the container its iCloud
// container identifier). They come from the environment
// (QUILLMERE_OPTIONS_HOST, QUILLMERE_DROPBOX_APP_KEY). A value not of its
// expected form is left out, with a message that names the variable and never
// the value.
struct CAppConfiguration {
    // "host" or "host:port": letters, digits, '.', '-' and one port.
    std::optional<std::string> optionsHost;
    // 15 lower-case letters and digits.
    std::optional<std::string> dropboxAppKey;

    static CAppConfiguration fromEnvironment();

    // The form checks, one per value.
    static bool isHost(const std::string& text);
    static bool isDropboxAppKey(const std::string& text);

    // The host part of optionsHost (without the port), for the network watch.
    std::optional<std::string> optionsHostName() const;
};
