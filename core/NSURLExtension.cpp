#include "core/NSURLExtension.h"

#include "core/NSDictionaryExtension.h"
#include "core/NSStringExtension.h"

namespace {

constexpr const char* kFileScheme = "file://";

}  // namespace

std::optional<std::string> NSURLExtension::fileURLPath(const std::string& url) {
    if (url.rfind(kFileScheme, 0) != 0) return std::nullopt;
    std::string rest = url.substr(std::char_traits<char>::length(kFileScheme));
    size_t slash = rest.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    std::string path = rest.substr(slash);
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
    return pathA && pathB && *pathA == *pathB;
}
