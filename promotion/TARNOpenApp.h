#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local/TARNOpenIn.h"

// Hands files to the maker's other applications through their URL schemes
// and opens them. Their table has twelve entries, 0 to 11, each listing the
// schemes of one application's editions in the order they are tried: the
// professional edition, for entries 0 and 1 the phone-only edition, then the
// plain one. A scheme is "TarnwellAppsReciever", the application's name and
// the edition's suffix; the names (in entry order) and suffixes are the
// running application's settings, so an entry without a configured name has
// no schemes. Class operations only. Main thread.
class TARNOpenApp : public TARNOpenIn {
public:
    static constexpr int32_t kApplicationCount = 12;

    // The schemes of the entry, in the order they are tried; none for an
    // index outside 0 to 11.
    static std::vector<std::string> schemesOfApplication(int32_t index);
    // Opens the first edition of the entry's application that is installed;
    // false, and nothing opened, when none is or the index is outside 0 to 11.
    static bool openTARNApps(int32_t index);
    // Opens the scheme's hand-over URL with no file; whether it could.
    static bool isInstalledTARNApp(const std::string& scheme);
    static bool openApp(const std::string& scheme);
    // Whether the scheme's hand-over URL with no file could be opened;
    // opens nothing.
    static bool canOpenTARNApp(const std::string& scheme);
    // Opens the hand-over URL carrying the file (name and Base64 bytes) or,
    // without a path, nothing; whether it could be opened.
    static bool senderAppUrlType(const std::optional<std::string>& filePath, const std::string& scheme);
    // The hand-over URL "scheme://?name=...&content=...": the name
    // percent-escaped as UTF-8, the content Base64 as it is.
    static std::string handOverURL(const std::string& scheme, const std::string& name, const std::string& content);
    // The bytes a received hand-over URL carries in its content; absent for
    // no URL, an empty one, one without "&content=" or nothing after it, or
    // content that is not Base64.
    static std::optional<std::vector<uint8_t>> receiver(const std::optional<std::string>& url);

    static std::string base64EncodedStringFrom(const std::vector<uint8_t>& data);
    static std::optional<std::vector<uint8_t>> dataWithBase64EncodedString(const std::string& text);
};
