/*
 * Checks and takes apart URLs held as plain strings, without building a URL object. The validator
 * hands an accepted text back unchanged, while the other functions cut a part out by position and
 * pass it to the percent or form decoder. They don't run the validator first, so they also work on
 * texts it would refuse.
 */
#include "core/NSURLExtension.h"

#include "core/NSDictionaryExtension.h"
#include "core/NSStringExtension.h"

#include <cctype>
#include <string_view>

namespace {

constexpr const char* kFileScheme = "file://";

}  // namespace

std::optional<std::string> NSURLExtension::URLWithString(const std::string& text) {
    if (text.empty()) return std::nullopt;
    auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    static constexpr std::string_view kAllowed = ":/?#[]@!$&'()*+,;=-._~";
    bool fragment = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // Both digits must lie inside the text: in "a%2" the "%" is at 1 and the size is 3, so
            // 1 + 2 >= 3 refuses it, while "a%20" passes.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
            i += 2;
        } else if (c == '#') {
            if (fragment) return std::nullopt;
            fragment = true;
        } else if (!std::isalnum(c) && kAllowed.find(static_cast<char>(c)) == std::string_view::npos) {
            return std::nullopt;
        }
    }
    // A scheme is the text before the first ":" when no "/", "?" or "#" comes first.
    const size_t colon = text.find(':');
    // In "a/b:c" the slash at 1 comes before the colon at 3, so there is no scheme to check. With
    // none of the three characters present the search gives npos, which is above any colon
    // position, so "mailto:x" is checked.
    if (colon != std::string::npos && colon < text.find_first_of("/?#")) {
        if (colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
        for (size_t i = 1; i < colon; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        }
    }
    return text;
}

std::optional<std::string> NSURLExtension::fileURLPath(const std::string& url) {
    if (url.rfind(kFileScheme, 0) != 0) return std::nullopt;
    std::string rest = url.substr(std::char_traits<char>::length(kFileScheme));
    size_t slash = rest.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    std::string path = rest.substr(slash);
    // Cut before decoding, so that an escaped "%3F" stays in the path: "/a%3Fb?x" becomes "/a%3Fb"
    // and then "/a?b".
    path = path.substr(0, path.find_first_of("?#"));
    return NSStringExtension(path).URLDecodedString();
}

std::optional<std::map<std::string, std::string>> NSURLExtension::queryDictionary(const std::string& url) {
    size_t question = url.find('?');
    if (question == std::string::npos) return std::nullopt;
    size_t hash = url.find('#', question);
    return NSDictionaryExtension::dictionaryWithFormEncodedString(
        url.substr(question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1));
}

bool NSURLExtension::isEqualToURL(const std::string& a, const std::string& b) {
    if (a == b) return true;
    auto pathA = fileURLPath(a);
    auto pathB = fileURLPath(b);
    // Two absent paths don't count as equal, so differing texts that are no file URLs stay
    // different.
    return pathA && pathB && *pathA == *pathB;
}
