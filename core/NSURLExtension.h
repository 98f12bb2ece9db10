#pragma once
#include <map>
#include <optional>
#include <string>

// Helpers on URL texts.
class NSURLExtension {
public:
    // The form-decoded query of the URL (between "?" and "#"); absent when
    // the URL has no query.
    static std::optional<std::map<std::string, std::string>> queryDictionary(const std::string& url);
    // Equal texts, or two file URLs whose decoded paths are equal.
    static bool isEqualToURL(const std::string& a, const std::string& b);
    // The decoded path of a file URL ("file:///a%20b" or "file://localhost/a");
    // absent for other URLs.
    static std::optional<std::string> fileURLPath(const std::string& url);
};
