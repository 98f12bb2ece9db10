/*
 * Finds the application's resources folder, reads version texts and localised strings from it, and
 * fills printf-like templates. The public methods take mutex_ and then call the helpers named
 * ...Locked, which expect it to be held already; the mutex is not recursive, so no method may call
 * a locking one while it holds it. A text lookup goes from the language list to a cached table,
 * which on first use is read, decoded to UTF-8 and parsed as a whole. Info.plist is cached in the
 * same way, and both caches last until the path is set or reload is called. Formatting shares none
 * of this state: it parses each placeholder, then renders one argument for it.
 */
#include "platform/services/Bundle.h"

#include "platform/services/InstanceOwner.h"

#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"

#include <plist/plist.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace platform {
namespace {

// These three stand in when Info.plist is absent, cannot be read or has no string under the key. A
// string that is present but empty is still used as it is.
constexpr const char* kDefaultShortVersion = "1.0.0";
constexpr const char* kDefaultBuild = "1";
constexpr const char* kDefaultIdentifier = "com.quillmere.app";

// Linux only, through /proc. readlink writes no ending zero and returns the count of bytes, so the
// buffer is cut to that count before use. Empty on failure, which makes the search for the
// resources folder skip its climb.
std::string executableFolder() {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    buf.resize(static_cast<size_t>(n));
    return TextUtils::deletingLastPathComponent(buf);
}

// ---- strings files ------------------------------------------------------

class StringsParser {
public:
    // Keeps a reference, not a copy: the text must outlive the parser. The position i_ only moves
    // forward, so one parser serves for one parse.
    explicit StringsParser(const std::string& text) : s_(text) {}

    // All or nothing: one malformed entry makes the whole text absent, and the pairs read before
    // it are dropped. Text with nothing but blanks and comments gives an empty map, which is not
    // the same as absent.
    std::optional<std::map<std::string, std::string>> parse() {
        std::map<std::string, std::string> out;
        for (;;) {
            if (!skipSpace()) return std::nullopt;
            // The end of the text is accepted only here, between entries. Inside an entry it
            // fails, since a token or the semicolon is then missing.
            if (i_ >= s_.size()) return out;
            auto key = token();
            if (!key) return std::nullopt;
            if (!skipSpace()) return std::nullopt;
            std::string value;
            if (i_ < s_.size() && s_[i_] == '=') {
                ++i_;
                if (!skipSpace()) return std::nullopt;
                auto v = token();
                if (!v) return std::nullopt;
                value = std::move(*v);
                if (!skipSpace()) return std::nullopt;
            } else {
                value = *key;  // "key"; stands for "key" = "key";
            }
            if (i_ >= s_.size() || s_[i_] != ';') return std::nullopt;
            ++i_;
            // When a key occurs twice, the later entry wins.
            out[*key] = std::move(value);
        }
    }

private:
    // Skips blanks and comments; false on an unterminated comment.
    bool skipSpace() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++i_;
            } else if (s_.compare(i_, 2, "/*") == 0) {
                size_t end = s_.find("*/", i_ + 2);
                if (end == std::string::npos) return false;
                i_ = end + 2;
            } else if (s_.compare(i_, 2, "//") == 0) {
                size_t end = s_.find('\n', i_);
                i_ = end == std::string::npos ? s_.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    // The characters a token may have without quotes. The tests use plain ASCII ranges, so a
    // letter such as é, whose UTF-8 bytes are outside them, needs quotes.
    static bool bareChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == '$' || c == ':' || c == '/' || c == '-';
    }

    static void appendUTF8(std::string& out, uint32_t cp) {
        icu::UnicodeString u(static_cast<UChar32>(cp));
        u.toUTF8String(out);
    }

    // The value 0 to 15 of a hex digit in either case, or -1, which callers must test for before
    // they cast to unsigned.
    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Reads a bare word or a quoted text at i_ and leaves i_ just after it. The caller skips
    // blanks first, as a blank here counts as an empty bare word and fails. A quoted text may be
    // empty and may run over several lines.
    std::optional<std::string> token() {
        if (i_ >= s_.size()) return std::nullopt;
        if (s_[i_] != '"') {
            size_t start = i_;
            while (i_ < s_.size() && bareChar(s_[i_])) ++i_;
            // Nothing was consumed, so the character can start no token, for example a stray '='
            // or '{'. Failing here rejects an empty bare key.
            if (i_ == start) return std::nullopt;
            return s_.substr(start, i_ - start);
        }
        ++i_;
        std::string out;
        uint32_t pendingHigh = 0;  // a \U high surrogate waiting for its pair
        while (i_ < s_.size()) {
            char c = s_[i_++];
            // A high surrogate must be followed at once by its \U low half.
            if (pendingHigh && (c != '\\' || i_ >= s_.size() || (s_[i_] != 'U' && s_[i_] != 'u')))
                return std::nullopt;
            if (c == '"') return out;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (i_ >= s_.size()) return std::nullopt;
            char e = s_[i_++];
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case 'a': out.push_back('\a'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'v': out.push_back('\v'); break;
            case 'U':
            case 'u': {
                uint32_t cp = 0;
                // Exactly four hex digits are needed; fewer make the whole file malformed.
                for (int k = 0; k < 4; ++k) {
                    if (i_ >= s_.size() || hexValue(s_[i_]) < 0) return std::nullopt;
                    cp = cp * 16 + static_cast<uint32_t>(hexValue(s_[i_++]));
                }
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (pendingHigh) return std::nullopt;
                    // Nothing is written yet, because half a pair is not a character. The next
                    // turn of the loop has to see another \U escape.
                    pendingHigh = cp;
                    continue;
                }
                if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    if (!pendingHigh) return std::nullopt;
                    // Joins the two halves. For \Ud83d\Ude00, 0xD83D - 0xD800 is 0x3D, shifted by
                    // 10 bits 0xF400; 0xDE00 - 0xDC00 is 0x200; with 0x10000 the sum is 0x1F600.
                    cp = 0x10000 + ((pendingHigh - 0xD800) << 10) + (cp - 0xDC00);
                }
                pendingHigh = 0;
                appendUTF8(out, cp);
                continue;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // Octal, one to three digits, the first already in e. The number is taken as a
                    // Unicode code point and not as a raw byte: \351 is 3*64 + 5*8 + 1 = 233,
                    // which is é and goes out as two UTF-8 bytes.
                    uint32_t v = static_cast<uint32_t>(e - '0');
                    for (int k = 0; k < 2 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7'; ++k)
                        v = v * 8 + static_cast<uint32_t>(s_[i_++] - '0');
                    appendUTF8(out, v);
                } else {
                    out.push_back(e);  // \" \\ \' and any other character stand for themselves
                }
            }
        }
        return std::nullopt;  // unterminated text
    }

    const std::string& s_;
    size_t i_ = 0;
};

// Strings files come as UTF-8 (a byte-order mark allowed) or UTF-16 with a mark.
std::string decodeStringsFile(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        // The order of the mark's two bytes tells the order of all the units after it. FF FE 41 00
        // is little-endian: the unit is 0x41 | 0x00 << 8, the letter A.
        bool little = bytes[0] == 0xFF;
        icu::UnicodeString u;
        // Starts after the mark and takes whole pairs, so an odd byte at the end is ignored.
        // Surrogates are appended as they come and join up in the UTF-16 string before it is
        // turned into UTF-8.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            UChar c = little ? static_cast<UChar>(bytes[i] | (bytes[i + 1] << 8))
                             : static_cast<UChar>((bytes[i] << 8) | bytes[i + 1]);
            u.append(c);
        }
        std::string out;
        u.toUTF8String(out);
        return out;
    }
    size_t skip = (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) ? 3 : 0;
    // The mark must go, or its bytes would stand before the first key, where the parser accepts
    // neither a blank nor a bare character of that value. The rest is passed on without a check
    // that it is UTF-8.
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
}

// ---- placeholders -------------------------------------------------------

// One parsed placeholder: its flags, width, precision and conversion letter.
struct Placeholder {
    std::string flags;
    // -1 means not given, here and for the precision. The precision needs the difference: 0 is a
    // real request, as in %.0f, while -1 leaves printf its default.
    int width = -1;
    int precision = -1;
    char conv = 0;
};

// The plain text of an argument whatever its kind, for %@ and %s and for text given to a numeric
// placeholder. A double is shown with up to six significant digits, so 1234567.0 becomes
// 1.23457e+06.
std::string argAsText(const FormatArg::Value& v) {
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (auto u = std::get_if<uint64_t>(&v)) return std::to_string(*u);
    char buf[64];
    // The three other kinds are ruled out above, so std::get cannot throw here. The longest result
    // of %g is far shorter than the buffer.
    std::snprintf(buf, sizeof buf, "%g", std::get<double>(v));
    return buf;
}

// A printf format made by us from checked pieces: only known flags, numbers
// and one conversion letter.
std::string cFormat(const Placeholder& ph, const char* lengthAndConv) {
    // The letters passed in must agree with the type of the value given to printNumber, "lld" with
    // long long for instance; a mismatch is undefined behaviour that the compiler cannot warn of,
    // as the format is not a literal.
    std::string f = "%" + ph.flags;
    if (ph.width >= 0) f += std::to_string(ph.width);
    if (ph.precision >= 0) f += "." + std::to_string(ph.precision);
    f += lengthAndConv;
    return f;
}

template <typename T>
std::string printNumber(const std::string& fmt, T value) {
    char buf[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // snprintf returns the full length even when the buffer is too small. 512 bytes do for nearly
    // all numbers; a width of 999 does not fit, so the text is printed again into a string of just
    // the right size.
    int n = std::snprintf(buf, sizeof buf, fmt.c_str(), value);
#pragma GCC diagnostic pop
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    // One more than the length, for the ending zero that snprintf writes; the resize below takes
    // it off again.
    std::string big(static_cast<size_t>(n) + 1, '\0');
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(big.data(), big.size(), fmt.c_str(), value);
#pragma GCC diagnostic pop
    big.resize(static_cast<size_t>(n));
    return big;
}

// Does for texts what printf would do, but counts code points where printf counts bytes, so that
// accented letters line up. With %-6.3@ the text "abcdef" is cut to "abc" and gets three spaces
// after it. The 0 flag has no effect here: texts are padded with spaces.
std::string padText(const Placeholder& ph, std::string text) {
    if (ph.precision >= 0 && (ph.conv == 's' || ph.conv == '@')) {
        // Cut at a character boundary.
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
        if (u.countChar32() > ph.precision) {
            // moveIndex32 turns a count of code points into an index of UTF-16 units, which is
            // what truncate wants. Passing the precision directly could split a surrogate pair.
            u.truncate(u.moveIndex32(0, ph.precision));
            text.clear();
            u.toUTF8String(text);
        }
    }
    if (ph.width > 0) {
        int32_t len = icu::UnicodeString::fromUTF8(text).countChar32();
        if (len < ph.width) {
            std::string pad(static_cast<size_t>(ph.width - len), ' ');
            text = ph.flags.find('-') != std::string::npos ? text + pad : pad + text;
        }
    }
    return text;
}

// Chooses by the conversion letter first and by the kind of the argument second, so a mismatch is
// converted and never reaches snprintf as the wrong type. Text given to a numeric placeholder is
// shown as text.
std::string render(const Placeholder& ph, const FormatArg::Value& v) {
    switch (ph.conv) {
    case '@':
    case 's':
        return padText(ph, argAsText(v));
    case 'c': {
        uint32_t cp = 0;
        if (auto i = std::get_if<int64_t>(&v)) cp = static_cast<uint32_t>(*i);
        else if (auto u = std::get_if<uint64_t>(&v)) cp = static_cast<uint32_t>(*u);
        else return padText(ph, argAsText(v));
        // Zero, surrogates and numbers past the last code point are no characters to show: they
        // give an empty text, still padded to the width.
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return padText(ph, "");
        std::string out;
        icu::UnicodeString(static_cast<UChar32>(cp)).toUTF8String(out);
        return padText(ph, out);
    }
    case 'd':
    case 'i':
        if (auto i = std::get_if<int64_t>(&v)) return printNumber(cFormat(ph, "lld"), static_cast<long long>(*i));
        // An unsigned argument keeps its unsigned form even under %d, so the largest 64-bit value
        // prints as 18446744073709551615 and not as -1.
        if (auto u = std::get_if<uint64_t>(&v)) return printNumber(cFormat(ph, "llu"), static_cast<unsigned long long>(*u));
        // The cast drops the fraction towards zero: 3.9 prints as 3 and -3.9 as -3.
        if (auto d = std::get_if<double>(&v)) return printNumber(cFormat(ph, "lld"), static_cast<long long>(*d));
        return padText(ph, argAsText(v));
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        const char* conv = ph.conv == 'u' ? "llu" : ph.conv == 'x' ? "llx" : ph.conv == 'X' ? "llX" : "llo";
        // Negative numbers wrap at 64 bits, whatever the size of the integer first passed, because
        // FormatArg has widened it: -1 under %x gives sixteen f's.
        if (auto i = std::get_if<int64_t>(&v)) return printNumber(cFormat(ph, conv), static_cast<unsigned long long>(*i));
        if (auto u = std::get_if<uint64_t>(&v)) return printNumber(cFormat(ph, conv), static_cast<unsigned long long>(*u));
        if (auto d = std::get_if<double>(&v)) return printNumber(cFormat(ph, conv), static_cast<unsigned long long>(*d));
        return padText(ph, argAsText(v));
    }
    default: {  // f F e E g G
        // A one-letter string with its ending zero, as cFormat appends C text. formatArgs lets
        // through no letters but those listed, so only the floating-point ones arrive here; an
        // integer 3 under %.1f prints as 3.0.
        char conv[2] = {ph.conv, 0};
        if (auto d = std::get_if<double>(&v)) return printNumber(cFormat(ph, conv), *d);
        if (auto i = std::get_if<int64_t>(&v)) return printNumber(cFormat(ph, conv), static_cast<double>(*i));
        if (auto u = std::get_if<uint64_t>(&v)) return printNumber(cFormat(ph, conv), static_cast<double>(*u));
        return padText(ph, argAsText(v));
    }
    }
}

}  // namespace

Bundle& Bundle::mainBundle() {
    // The constructor is private, so std::make_shared could not call it; the lambda can, as it is
    // written inside a member function.
    return *InstanceOwner::shared<Bundle>([] { return std::shared_ptr<Bundle>(new Bundle()); });
}

void Bundle::setResourcesPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    explicitPath_ = path;
    // Both caches were filled from the former folder. They are dropped under the same lock as the
    // path changes, so no lookup can pair the new path with old texts.
    tables_.clear();
    info_.reset();
}

std::string Bundle::resourcesPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return resourcesPathLocked();
}

// Worked out anew on each call, with no cache of its own. An empty variable counts as not set.
std::string Bundle::resourcesPathLocked() const {
    if (!explicitPath_.empty()) return explicitPath_;
    if (const char* env = std::getenv("QUILLMERE_RESOURCES"); env && *env) return env;
    std::string folder = executableFolder();
    // Climbs from the executable's folder to the root. For /opt/app/bin/tool it tries
    // /opt/app/bin/resources, /opt/app/resources, /opt/resources and /resources.
    while (!folder.empty()) {
        std::string candidate = TextUtils::pathByAppendingComponent(folder, "resources");
        if (FileManager::isDirectory(candidate)) return candidate;
        // The root has been tried by now and has no parent, so the climb has to stop here.
        if (folder == "/") break;
        folder = TextUtils::deletingLastPathComponent(folder);
    }
    // The last resort is relative, so it depends on the working directory of the process.
    return "resources";
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& extension,
                                                   const std::string& folder) const {
    // Names come from our own code, but never let one climb out of the folder.
    for (const std::string* part : {&name, &extension, &folder}) {
        // Refuses two dots anywhere in a part, so a harmless name like "a..b" is turned down as
        // well.
        if (part->find("..") != std::string::npos) return std::nullopt;
    }
    if (name.empty()) return std::nullopt;
    // Takes and releases mutex_ itself, so this method must not hold it. The file check that
    // follows runs without the lock.
    std::string base = resourcesPath();
    if (!folder.empty()) base = TextUtils::pathByAppendingComponent(base, folder);
    std::string file = extension.empty() ? name : name + "." + extension;
    std::string path = TextUtils::pathByAppendingComponent(base, file);
    bool dir = false;
    if (!FileManager::fileExistsAtPath(path, &dir)) return std::nullopt;
    return path;
}

void Bundle::loadInfoLocked() const {
    if (info_) return;
    // Set before anything is read, so a missing or unreadable file leaves an empty map and is not
    // tried again on every call. It also lets infoValue use info_ without a test.
    info_.emplace();
    std::string path = TextUtils::pathByAppendingComponent(resourcesPathLocked(), "Info.plist");
    auto bytes = FileManager::readFile(path);
    // Over 16 MiB (1 << 24 bytes) the file is ignored. The limit also keeps the size within the 32
    // bits it is cast to below.
    if (!bytes || bytes->empty() || bytes->size() > (1u << 24)) return;
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes->data()), static_cast<uint32_t>(bytes->size()), &root);
    if (!root) return;
    if (plist_get_node_type(root) == PLIST_DICT) {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(root, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            // The library allocates the key, which is freed in each turn; the value still belongs
            // to root and must not be freed by itself. A null key marks the end.
            plist_dict_next_item(root, it, &key, &value);
            if (!key) break;
            // Only strings directly in the top dictionary are kept; numbers, booleans and nested
            // values are left out, so infoValue reports them as absent.
            if (value && plist_get_node_type(value) == PLIST_STRING) {
                char* text = nullptr;
                plist_get_string_val(value, &text);
                if (text) (*info_)[key] = text;
                std::free(text);
            }
            std::free(key);
        }
        std::free(it);
    }
    plist_free(root);
}

std::optional<std::string> Bundle::infoValue(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    loadInfoLocked();
    auto it = info_->find(key);
    if (it == info_->end()) return std::nullopt;
    return it->second;
}

std::string Bundle::shortVersionString() const {
    return infoValue("CFBundleShortVersionString").value_or(kDefaultShortVersion);
}
std::string Bundle::bundleVersion() const { return infoValue("CFBundleVersion").value_or(kDefaultBuild); }
std::string Bundle::bundleIdentifier() const {
    return infoValue("CFBundleIdentifier").value_or(kDefaultIdentifier);
}

void Bundle::setPreferredLanguages(std::vector<std::string> languages) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The tables stay cached: each is stored under its own language, so a new order of languages
    // cannot make one wrong. An empty list brings back the choice by LANG.
    languages_ = std::move(languages);
}

std::vector<std::string> Bundle::preferredLanguages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A list that was set is returned just as it is, perhaps without "en"; localizedString adds
    // that itself.
    if (!languages_.empty()) return languages_;
    std::vector<std::string> out;
    const char* lang = std::getenv("LANG");
    if (lang && *lang) {
        std::string l = lang;
        // Cuts off region, encoding and variant: de_AT.UTF-8 becomes de. A region therefore never
        // takes part in the choice by LANG.
        l = l.substr(0, l.find_first_of("_.@"));
        // C and POSIX name no language, and "en" is left out because it is added below in any
        // case.
        if (!l.empty() && l != "C" && l != "POSIX" && l != "en") out.push_back(l);
    }
    out.push_back("en");
    return out;
}

// The reference points into tables_ and holds only while the caller keeps mutex_, since reload and
// setResourcesPath clear the map. Adding further tables does not move it, as std::map keeps its
// elements in place.
const std::map<std::string, std::string>& Bundle::tableLocked(const std::string& lang,
                                                              const std::string& table) const {
    std::string key = lang + "/" + table;
    auto it = tables_.find(key);
    if (it != tables_.end()) return it->second;
    std::map<std::string, std::string> entries;
    // Both names become parts of a path, so a slash or two dots in either gives an empty table
    // with no file read. It also keeps the cache key clear: "a/b" with "c" and "a" with "b/c"
    // share one key, but both are empty.
    bool safe = lang.find('/') == std::string::npos && table.find('/') == std::string::npos &&
                lang.find("..") == std::string::npos && table.find("..") == std::string::npos;
    if (safe) {
        std::string path = resourcesPathLocked() + "/" + lang + ".lproj/" + table + ".strings";
        if (auto bytes = FileManager::readFile(path)) {
            if (auto parsed = parseStrings(decodeStringsFile(*bytes))) {
                entries = std::move(*parsed);
            } else {
                std::fprintf(stderr, "warning: the strings file %s is malformed; its texts are not used\n",
                             TextUtils::shownText(path).c_str());
            }
        }
    }
    // An empty table is stored too, for a missing or malformed file. The disk is then not asked at
    // every lookup, and the warning appears once until the caches are dropped.
    return tables_.emplace(key, std::move(entries)).first->second;
}

std::string Bundle::localizedString(const std::string& key, const std::string& table) const {
    // Must come before the lock below, as preferredLanguages locks the same mutex.
    std::vector<std::string> langs = preferredLanguages();
    if (std::find(langs.begin(), langs.end(), "en") == langs.end()) langs.push_back("en");
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& lang : langs) {
        // An empty table name means "Localizable", while leaving the argument out means
        // "InfoPlist" by the default in the declaration.
        const auto& entries = tableLocked(lang, table.empty() ? "Localizable" : table);
        auto it = entries.find(key);
        // The fallback works key by key: a German table that lacks one key still serves the
        // others, and that one comes from "en". An entry with an empty value counts as found.
        if (it != entries.end()) return it->second;
    }
    return key;
}

void Bundle::reload() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The next lookup reads the files again. The path and the languages that were set stay.
    tables_.clear();
    info_.reset();
}

std::optional<std::map<std::string, std::string>> Bundle::parseStrings(const std::string& text) {
    return StringsParser(text).parse();
}

// Walks the template once. For %2$05.1f with 3.14159 as second argument, the position is 1, the
// flags are "0", the width 5 and the precision 1; the rebuilt format %05.1f prints 003.1.
std::string Bundle::formatArgs(const std::string& t, const std::vector<FormatArg>& args) {
    std::string out;
    size_t next = 0;  // the next argument for placeholders without a position
    size_t i = 0;
    while (i < t.size()) {
        char c = t[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t start = i++;
        if (i < t.size() && t[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        Placeholder ph;
        std::optional<size_t> position;
        // A position "n$" is digits followed by "$".
        size_t j = i;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
        // Without the '$' nothing is consumed, and the same digits are read again below as flags
        // and width. At most three digits count as a position.
        if (j > i && j < t.size() && t[j] == '$' && j - i <= 3) {
            size_t n = 0;
            std::from_chars(t.data() + i, t.data() + j, n);
            if (n >= 1) position = n - 1;
            i = j + 1;
        }
        while (i < t.size() && std::string("-+ 0#'").find(t[i]) != std::string::npos) {
            // The apostrophe is accepted but not passed on. Each other flag is kept once, so the
            // rebuilt format stays short however often the template repeats it.
            if (t[i] != '\'' && ph.flags.find(t[i]) == std::string::npos) ph.flags.push_back(t[i]);
            ++i;
        }
        auto number = [&](int& into) {
            size_t k = i;
            while (i < t.size() && t[i] >= '0' && t[i] <= '9' && i - k < 3) ++i;
            if (i > k) std::from_chars(t.data() + k, t.data() + i, into);
        };
        number(ph.width);
        if (i < t.size() && t[i] == '.') {
            ++i;
            // A dot with no digits after it means precision 0, as in printf.
            ph.precision = 0;
            number(ph.precision);
        }
        // Length modifiers change nothing here: every integer is 64-bit.
        while (i < t.size() && std::string("hlqLzjt").find(t[i]) != std::string::npos) ++i;
        if (i >= t.size() || std::string("@sdiuxXofFeEgGc").find(t[i]) == std::string::npos) {
            // Not a placeholder we know: keep the text as it stands.
            out.append(t, start, i - start);
            continue;
        }
        ph.conv = t[i++];
        // A position does not advance the running count: in "%2$@ %@" the second placeholder takes
        // the first argument.
        size_t index = position ? *position : next++;
        if (index >= args.size()) {
            out.append(t, start, i - start);  // missing argument: leave the placeholder visible
            continue;
        }
        out += render(ph, args[index].value());
    }
    return out;
}

}  // namespace platform
