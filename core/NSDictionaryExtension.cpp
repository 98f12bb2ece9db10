/*
 * Splits form-encoded text into a key-sorted map and joins such a map back, leaving the escaping
 * to NSStringExtension.
 */
#include "core/NSDictionaryExtension.h"

#include "core/NSStringExtension.h"

std::optional<std::map<std::string, std::string>> NSDictionaryExtension::dictionaryWithFormEncodedString(
    const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::map<std::string, std::string> out;
    size_t start = 0;
    // After the last part start is size + 1, which ends the loop; at exactly size, as after a
    // closing "&", one empty part is read and skipped.
    while (start <= text->size()) {
        size_t end = text->find('&', start);
        if (end == std::string::npos) end = text->size();
        const std::string part = text->substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        // The first "=" divides the pair, so "a=b=c" gives "a" and "b=c".
        size_t equals = part.find('=');
        auto key = NSStringExtension(part.substr(0, equals)).stringByUnescapingFromURLQuery();
        auto value = equals == std::string::npos
                         ? std::optional<std::string>("")
                         : NSStringExtension(part.substr(equals + 1)).stringByUnescapingFromURLQuery();
        if (!key || !value) continue;
        out[*key] = *value;
    }
    return out;
}

std::string NSDictionaryExtension::stringWithFormEncodedComponents(const std::map<std::string, std::string>& dictionary) {
    std::string out;
    for (const auto& [key, value] : dictionary) {
        if (!out.empty()) out += '&';
        out += NSStringExtension(key).stringByEscapingForURLQuery();
        out += '=';
        out += NSStringExtension(value).stringByEscapingForURLQuery();
    }
    return out;
}
