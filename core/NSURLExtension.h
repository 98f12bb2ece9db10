#pragma once
#include "platform/services/Bundle.h"

#include <map>
#include <optional>
#include <string>

// Helpers on URL texts.
class NSURLExtension {
public:
    // The URL of the formatted text (placeholders as in Bundle::format);
    // absent when the text is no valid URL.
    template <class... Args>
    static std::optional<std::string> URLWithFormat(const std::string& format, Args&&... args) {
        return URLWithString(platform::Bundle::format(format, std::forward<Args>(args)...));
    }
    // The text when it is a valid URL: not empty, only the characters URLs
    // allow, every "%" starting a two-digit hexadecimal escape, at most one
    // "#", and a scheme (when the text has one) of a letter followed by
    // letters, digits, "+", "-" or ".".
    static std::optional<std::string> URLWithString(const std::string& text);

    // The form-decoded query of the URL (between "?" and "#"); absent when
    // the URL has no query.
    static std::optional<std::map<std::string, std::string>> queryDictionary(const std::string& url);
    // Equal texts, or two file URLs whose decoded paths are equal.
    static bool isEqualToURL(const std::string& a, const std::string& b);
    // The decoded path of a file URL ("file:///a%20b" or "file://localhost/a");
    // absent for other URLs.
    static std::optional<std::string> fileURLPath(const std::string& url);
};
