/*
 * Builds the application's configuration from environment variables, checking each value's form
 * before accepting it. fromEnvironment pairs each variable with a validator and passes both to
 * read or readList, which return nothing for a value that is unset, empty or malformed. A bad
 * value is reported on stderr and costs only its own setting. The validators check form alone and
 * contact no server. The last two methods answer questions from the stored values.
 */
#include "shell/CAppConfiguration.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "shell/CGoogleAuthorizationFlow.h"

namespace {
bool allOf(const std::string& text, size_t length, bool (*ok)(char)) {
    return text.size() == length && std::all_of(text.begin(), text.end(), ok);
}
// Plain range checks do not depend on the locale and, unlike std::isalnum, are well defined for
// negative char values.
bool lowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool alnum(char c) { return lowerOrDigit(c) || (c >= 'A' && c <= 'Z'); }

std::optional<std::string> read(const char* variable, bool (*valid)(const std::string&)) {
    const char* value = std::getenv(variable);
    // Unset and empty count as the same and give no message; only a malformed value is reported,
    // by variable name and without its content.
    if (!value || !*value) return std::nullopt;
    if (!valid(value)) {
        std::cerr << "quillmere: " << variable << " is not of the expected form; left unset" << std::endl;
        return std::nullopt;
    }
    return std::string(value);
}

// A comma-separated list whose every entry is valid; empty otherwise.
std::vector<std::string> readList(const char* variable, bool (*valid)(const std::string&)) {
    const char* value = std::getenv(variable);
    std::vector<std::string> entries;
    if (!value || !*value) return entries;
    const std::string text = value;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        // For "a,b" the first pass takes "a" and moves start to 2, and the second finds no comma
        // and takes "b". After a trailing comma start equals the size, which substr accepts,
        // giving an empty entry that the validators used here reject.
        const std::string entry = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!valid(entry)) {
            std::cerr << "quillmere: " << variable << " is not of the expected form; left unset" << std::endl;
            // One bad entry drops the whole list, including those already accepted. Entries are
            // not trimmed, so a space after a comma has this effect too.
            return {};
        }
        entries.push_back(entry);
        if (comma == std::string::npos) return entries;
        start = comma + 1;
    }
}
}  // namespace

// Accepts a host name with an optional port, such as "example.com:8080"; the limit of 253
// characters covers both together.
bool CAppConfiguration::isHost(const std::string& text) {
    if (text.empty() || text.size() > 253) return false;
    const auto colon = text.find(':');
    const std::string name = text.substr(0, colon);
    if (name.empty() || name.front() == '.' || name.front() == '-') return false;
    if (!std::all_of(name.begin(), name.end(), [](char c) { return alnum(c) || c == '.' || c == '-'; })) return false;
    if (colon == std::string::npos) return true;
    const std::string port = text.substr(colon + 1);
    // At most five digits keeps the number within long, so strtol cannot overflow. A second colon
    // lands in the port text and fails the digit test.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const long number = std::strtol(port.c_str(), nullptr, 10);
    // Port 0 and values from 65536 up, such as 99999, pass the digit test and are turned away
    // here.
    return number > 0 && number < 65536;
}

bool CAppConfiguration::isDropboxAppKey(const std::string& text) { return allOf(text, 15, lowerOrDigit); }

bool CAppConfiguration::isWebAddress(const std::string& text) {
    static constexpr std::string_view scheme = "https://";
    if (text.size() <= scheme.size() || text.size() > 2048 || text.compare(0, scheme.size(), scheme) != 0) return false;
    // Bytes above ASCII fail whether char is signed or not: negative values fail the first
    // comparison, large ones the second.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; })) return false;
    const std::string rest = text.substr(scheme.size());
    const std::string host = rest.substr(0, rest.find_first_of("/?#"));
    return isHost(host);
}

bool CAppConfiguration::isMailAddress(const std::string& text) {
    if (text.size() > 254) return false;
    const auto at = text.find('@');
    if (at == std::string::npos || at == 0 || text.find('@', at + 1) != std::string::npos) return false;
    const std::string local = text.substr(0, at);
    const std::string domain = text.substr(at + 1);
    if (!std::all_of(local.begin(), local.end(), [](char c) { return alnum(c) || std::string_view("._+-").find(c) != std::string_view::npos; }))
        return false;
    // isHost alone would also accept a single label or a port, hence the extra demands for a dot
    // and no colon.
    return domain.find('.') != std::string::npos && domain.find(':') == std::string::npos && isHost(domain);
}

bool CAppConfiguration::isAdUnitId(const std::string& text) {
    const auto slash = text.find('/');
    // The parts are located by counting back from the slash: 16 digits, a hyphen, then a prefix of
    // at least one character. A slash below index 18 leaves no room for these, and the unsigned
    // subtractions below could wrap around. In "ab-1234567890123456/1234567890" the slash is at
    // 19, the prefix is "ab" and the hyphen is at 2.
    if (slash == std::string::npos || slash < 18) return false;
    const std::string prefix = text.substr(0, slash - 17);
    const std::string publisher = text.substr(slash - 16, 16);
    const std::string unit = text.substr(slash + 1);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return text[slash - 17] == '-' && !prefix.empty() && prefix.front() != '-' &&
           std::all_of(prefix.begin(), prefix.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; }) &&
           std::all_of(publisher.begin(), publisher.end(), digit) && unit.size() == 10 &&
           std::all_of(unit.begin(), unit.end(), digit);
}

bool CAppConfiguration::isApplicationName(const std::string& text) {
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), alnum);
}

CAppConfiguration CAppConfiguration::fromEnvironment() {
    CAppConfiguration c;
    c.optionsHost = read("QUILLMERE_OPTIONS_HOST", &isHost);
    c.dropboxAppKey = read("QUILLMERE_DROPBOX_APP_KEY", &isDropboxAppKey);
    c.storePageURL = read("QUILLMERE_STORE_URL", &isWebAddress);
    c.googleClientId = read("QUILLMERE_GOOGLE_CLIENT_ID", &CGoogleAuthorizationFlow::isClientId);
    c.tutorialHost = read("QUILLMERE_TUTORIAL_HOST", &isHost);
    c.faqURL = read("QUILLMERE_FAQ_URL", &isWebAddress);
    c.webSiteURL = read("QUILLMERE_WEBSITE_URL", &isWebAddress);
    c.socialPageURL = read("QUILLMERE_SOCIAL_URL", &isWebAddress);
    c.twitterPageURL = read("QUILLMERE_TWITTER_URL", &isWebAddress);
    c.supportMail = read("QUILLMERE_SUPPORT_MAIL", &isMailAddress);
    c.feedbackMail = read("QUILLMERE_FEEDBACK_MAIL", &isMailAddress);
    c.adBannerUnitId = read("QUILLMERE_AD_BANNER_UNIT", &isAdUnitId);
    c.adInterstitialUnitId = read("QUILLMERE_AD_INTERSTITIAL_UNIT", &isAdUnitId);
    c.siblingDropboxKeys = readList("QUILLMERE_SIBLING_DROPBOX_KEYS", &isDropboxAppKey);
    c.siblingApplicationNames = readList("QUILLMERE_SIBLING_APPS", &isApplicationName);
    // The suffix is assigned only when a valid value was read, so otherwise the field keeps its
    // initial value. Only letters and digits pass, so a suffix with a hyphen is refused.
    if (auto suffix = read("QUILLMERE_SIBLING_PRO_SUFFIX", &isApplicationName)) c.siblingProSuffix = *suffix;
    if (auto suffix = read("QUILLMERE_SIBLING_PHONE_SUFFIX", &isApplicationName)) c.siblingPhoneSuffix = *suffix;
    c.siblingStoreLinks = readList("QUILLMERE_SIBLING_STORE_URLS", &isWebAddress);
    return c;
}

// Matches whole strings, case included. With the name "Reader" and the suffixes "Pro" and "Phone",
// it accepts "Reader", "ReaderPro" and "ReaderPhone" but not "ReaderProPhone". An empty name list
// matches nothing.
bool CAppConfiguration::isSiblingApplicationScheme(const std::string& nameWithEdition) const {
    for (const auto& name : siblingApplicationNames) {
        if (nameWithEdition == name || nameWithEdition == name + siblingProSuffix ||
            nameWithEdition == name + siblingPhoneSuffix) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> CAppConfiguration::optionsHostName() const {
    if (!optionsHost) return std::nullopt;
    // Cuts off the port: "example.com:8080" gives "example.com". Without a colon find returns npos
    // and substr keeps the whole text.
    return optionsHost->substr(0, optionsHost->find(':'));
}
