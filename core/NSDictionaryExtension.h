#pragma once
#include <map>
#include <optional>
#include <string>

// Form encoding of text dictionaries ("a=1&b=two+words").
class NSDictionaryExtension {
public:
    // Pairs split at "&" (empty parts skipped); a part without "=" is a key
    // with the empty value; key and value are unescaped ("+" is a blank). A
    // pair that fails to unescape is skipped; a later key replaces an earlier.
    // Absent for an absent text.
    static std::optional<std::map<std::string, std::string>> dictionaryWithFormEncodedString(
        const std::optional<std::string>& text);
    // "key=value" pairs, both escaped for a URL query, joined with "&", in
    // key order.
    static std::string stringWithFormEncodedComponents(const std::map<std::string, std::string>& dictionary);
};
