/*
 * Starts sibling applications through custom URL schemes, optionally passing a file inside the
 * URL, and decodes such a URL on the receiving side. Opening goes through senderAppUrlType, which
 * builds the URL with handOverURL, asks the system whether it can be opened and then opens it.
 * receiver is the counterpart and relies on the content being the last part of the URL.
 */
#include "promotion/TARNOpenApp.h"

#include "core/DES_Crypt.h"
#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/UIApplication.h"
#include "shell/CAppDelegate.h"

std::vector<std::string> TARNOpenApp::schemesOfApplication(int32_t index) {
    if (index < 0 || index >= kApplicationCount) return {};
    auto delegate = CAppDelegate::sharedAppDelegate();
    if (!delegate) return {};
    const CAppConfiguration& configuration = delegate->configuration();
    const auto& names = configuration.siblingApplicationNames;
    // The configured list may be shorter than the table, so an index within range can still lack a
    // name.
    if (static_cast<size_t>(index) >= names.size()) return {};
    const std::string base = std::string(kSiblingSchemePrefix) + names[static_cast<size_t>(index)];
    std::vector<std::string> schemes{base + configuration.siblingProSuffix};
    // Entry 1 therefore yields three schemes and entry 2 yields two, the plain one last in both.
    if (index <= 1) schemes.push_back(base + configuration.siblingPhoneSuffix);
    schemes.push_back(base);
    return schemes;
}

bool TARNOpenApp::openTARNApps(int32_t index) {
    for (const auto& scheme : schemesOfApplication(index)) {
        // This test also opens the application, so the loop must stop at the first success or
        // further editions would be launched.
        if (isInstalledTARNApp(scheme)) return true;
    }
    return false;
}

// Not a mere query: it launches the application when it can. Use canOpenTARNApp to ask without
// opening.
bool TARNOpenApp::isInstalledTARNApp(const std::string& scheme) { return senderAppUrlType(std::nullopt, scheme); }

bool TARNOpenApp::openApp(const std::string& scheme) { return isInstalledTARNApp(scheme); }

bool TARNOpenApp::canOpenTARNApp(const std::string& scheme) {
    return platform::UIApplication::sharedApplication().canOpenURL(handOverURL(scheme, "", ""));
}

bool TARNOpenApp::senderAppUrlType(const std::optional<std::string>& filePath, const std::string& scheme) {
    std::string name;
    std::string content;
    if (filePath && !filePath->empty()) {
        // Escaping keeps a file name from imitating the URL's own separators: "a&content=b"
        // becomes "a%26content%3Db", and receiver still finds the real marker first.
        name = platform::TextUtils::percentEscapeUnreserved(platform::TextUtils::lastPathComponent(*filePath));
        // A file that cannot be read is encoded as no bytes, and the hand-over goes on with its
        // name.
        content = base64EncodedStringFrom(platform::FileManager::readFile(*filePath).value_or(std::vector<uint8_t>{}));
    }
    const std::string url = handOverURL(scheme, name, content);
    auto& application = platform::UIApplication::sharedApplication();
    if (!application.canOpenURL(url)) return false;
    application.openURL(url);
    return true;
}

std::string TARNOpenApp::handOverURL(const std::string& scheme, const std::string& name, const std::string& content) {
    return scheme + "://?name=" + name + "&content=" + content;
}

std::optional<std::vector<uint8_t>> TARNOpenApp::receiver(const std::optional<std::string>& url) {
    if (!url || url->empty()) return std::nullopt;
    static constexpr std::string_view kContent = "&content=";
    const size_t content = url->find(kContent);
    if (content == std::string::npos) return std::nullopt;
    const std::string text = url->substr(content + kContent.size());
    if (text.empty()) return std::nullopt;
    return dataWithBase64EncodedString(text);
}

std::string TARNOpenApp::base64EncodedStringFrom(const std::vector<uint8_t>& data) {
    return DES_Crypt::base64EncodedStringFrom(data);
}

std::optional<std::vector<uint8_t>> TARNOpenApp::dataWithBase64EncodedString(const std::string& text) {
    return DES_Crypt::dataWithBase64EncodedString(text);
}
