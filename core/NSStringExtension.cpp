/*
 * Wraps a text and offers conversions on it: Base64, percent escapes, MIME types by file
 * extension, an MD5 digest, path joining and readable dumps of errors and exceptions. The public
 * escaping methods are thin choices of options over percentEscape and percentDecode, and the MIME
 * methods all end in one lookup in the MIMEDict table. Texts are handled as UTF-8 bytes; decoders
 * that promise text check the result and return an absent value when it is not valid UTF-8. Apart
 * from that constant table nothing is shared between calls.
 */
#include "core/NSStringExtension.h"

#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/OpenSslHandles.h"
#include "platform/services/TextUtils.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <set>

using platform::TextUtils;

namespace {

// Four characters carry three bytes, so a full line of 64 holds 48 bytes.
constexpr size_t kBase64LineLength = 64;

// The unreserved set kept as it stands; the blank as "+" for query texts,
// "%" kept for parameter texts that are escaped already.
enum class Blank { plus, escaped };

// The two options give three forms. For the text "a b%", the query form is "a+b%25", the plain URL
// form "a%20b%25", and the parameter form, which keeps "%", is "a%20b%".
std::string percentEscape(const std::string& text, Blank blank, bool keepPercent) {
    if (blank == Blank::escaped && !keepPercent) return TextUtils::percentEscapeUnreserved(text);
    std::string out;
    // At worst each byte becomes three characters, so the text does not have to grow again.
    out.reserve(text.size() * 3);
    // Works byte by byte and unsigned, so a character of several bytes becomes several escapes,
    // one for each byte.
    for (unsigned char c : text) {
        if (TextUtils::isURLUnreserved(c) || (keepPercent && c == '%')) {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ' && blank == Blank::plus) {
            out.push_back('+');
        } else {
            out.push_back('%');
            TextUtils::appendHexByte(out, c);
        }
    }
    return out;
}

// Takes both letter cases; -1 tells percentDecode that the escape is malformed.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One malformed escape rejects the whole text; nothing is passed through half decoded. Whether "+"
// means a blank is up to the caller, as that holds for query texts and not for URLs in general.
std::optional<std::string> percentDecode(const std::string& text, bool plusIsBlank) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Two characters must follow the "%". In "%41" the last index is 2 and the size 3, so
            // it passes; "%4" has size 2 and is refused.
            if (i + 2 >= text.size()) return std::nullopt;
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+' && plusIsBlank) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    // Checked at the end and not for each escape, because the bytes of one character can come from
    // several escapes in a row.
    if (!TextUtils::isValidUTF8(out)) return std::nullopt;
    return out;
}

// Splits UTF-8 text into its characters (each a byte sequence); a byte that
// starts no valid sequence stands alone.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The top bits of the first byte give the length: 110 means two bytes, 1110 three and
        // 11110 four. For C3, C3 >> 5 is 6, so two bytes are taken. The following bytes are not
        // examined.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text is taken one byte at a time, so no byte is
        // lost and the index stays within the text.
        if (i + length > text.size()) length = 1;
        out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

// The platform's type table for file extensions. The listed table serves for
// it, without its entry for the empty extension.
std::optional<std::string> platformTypeForPath(const std::string& path) {
    std::string extension = TextUtils::pathExtension(path);
    // Must come before the lookup: the table has an entry for the empty extension, and without
    // this test the default of MIMETypeWithDefaultMIMEType would not be used for a path that has
    // no extension.
    if (extension.empty()) return std::nullopt;
    return NSStringExtension::MIMETypeForExtension(extension);
}

}  // namespace

std::string NSStringExtension::stringWithGUUID() { return TextUtils::newGUID(); }

std::string NSStringExtension::base64EncodedString() const { return base64EncodedStringOfBytes(text_); }

// Takes raw bytes in a std::string, which need not be valid text. Lines end in CR LF, so the
// result is not one unbroken line once it passes the line length.
std::string NSStringExtension::base64EncodedStringOfBytes(const std::string& bytes) {
    return TextUtils::base64Encode(bytes, kBase64LineLength, "\r\n");
}

// A lenient reader: characters outside the alphabet, such as line breaks, are passed over, so it
// has no failure result. This differs from DES_Crypt::dataWithBase64EncodedString, which refuses
// them. Bits left over at the end that do not fill a byte are dropped: "TQ" brings 12 bits, gives
// the byte 4D and leaves 4.
std::string NSStringExtension::bytesWithBase64String(const std::string& base64) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : base64) {
        int v = TextUtils::base64Value(c);
        if (v < 0) continue;
        // Older bits run off the top of the 32-bit value without harm: at most 4 are still waiting
        // when 6 more arrive, and the mask below takes just the byte due.
        bits = (bits << 6) | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

// Absent means that the decoded bytes are not UTF-8; stray characters in the Base64 itself do not
// cause it. Callers that want arbitrary bytes use bytesWithBase64String.
std::optional<std::string> NSStringExtension::stringWithBase64String(const std::string& base64) {
    std::string bytes = bytesWithBase64String(base64);
    if (!TextUtils::isValidUTF8(bytes)) return std::nullopt;
    return bytes;
}

// The default serves both for a path without an extension and for an extension the table does not
// list.
std::string NSStringExtension::MIMETypeWithDefaultMIMEType(const std::string& defaultType) const {
    return platformTypeForPath(text_).value_or(defaultType);
}

std::optional<std::string> NSStringExtension::MIMETypeForExtension() const { return platformTypeForPath(text_); }

// Goes straight to the table, so a path without an extension gets the entry for the empty one,
// application/octet-stream. MIMETypeForExtension without an argument gives an absent value for the
// same path.
std::optional<std::string> NSStringExtension::MIMEType() const {
    return MIMETypeForExtension(TextUtils::pathExtension(text_));
}

// The table's keys are in lower case, so the extension is lowered first: "JPG" finds "jpg". The
// extension is given without its dot.
std::optional<std::string> NSStringExtension::MIMETypeForExtension(const std::string& extension) {
    const auto& table = MIMEDict();
    auto it = table.find(TextUtils::asciiLowercase(extension));
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// A digest of 16 bytes gives 32 hexadecimal characters, for an empty text too. An empty result
// therefore means that OpenSSL failed, for instance because MD5 is not available in its
// configuration.
std::string NSStringExtension::md5String() const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    platform::EvpMdCtx context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), text_.data(), text_.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    return platform::TextUtils::hexString(std::string_view(reinterpret_cast<const char*>(digest), length), false);
}

// The counterpart of stringByUnescapingFromURLQuery; NSDictionaryExtension uses the two as a pair
// for form texts. A text escaped here should not be read with URLDecodedString, which would leave
// the "+" signs in place of blanks.
std::string NSStringExtension::stringByEscapingForURLQuery() const {
    return percentEscape(text_, Blank::plus, false);
}

std::optional<std::string> NSStringExtension::stringByUnescapingFromURLQuery() const {
    return percentDecode(text_, true);
}

std::string NSStringExtension::URLEncodedString() const { return percentEscape(text_, Blank::escaped, false); }

// Keeping "%" spares escapes that are already there: "a%20b c" becomes "a%20b%20c", where
// URLEncodedString would turn the first one into "%2520". A bare "%" in the text is kept as well,
// so the input has to be escaped already.
std::string NSStringExtension::URLEncodedParameterString() const {
    return percentEscape(text_, Blank::escaped, true);
}

// A "+" stays a plus: "a+b" comes back unchanged, while the query form would read it as "a b".
std::optional<std::string> NSStringExtension::URLDecodedString() const { return percentDecode(text_, false); }

std::string NSStringExtension::stringByAppendingSMBPathComponent(const std::string& component) const {
    // A slash is added only when neither side brings one at the joint: "a" and "b" give "a/b", and
    // "a/" and "b" give the same. Nothing else in either part is changed.
    bool slash = !(!text_.empty() && text_.back() == '/') && !(!component.empty() && component.front() == '/');
    return text_ + (slash ? "/" : "") + component;
}

// The argument is a set of characters, not a substring. Whole characters are compared and not
// bytes: removing C3 A9 must not damage another character such as C3 A8, which shares its first
// byte.
std::string NSStringExtension::stringByRemovingCharactersInString(const std::string& removed) const {
    auto list = characters(removed);
    std::set<std::string> drop(list.begin(), list.end());
    std::string out;
    for (const auto& character : characters(text_))
        if (!drop.count(character)) out += character;
    return out;
}

// The bytes CB 9A are the UTF-8 form of the ring sign U+02DA, written after each number. Latitude
// 37.5 and longitude -122.25 show as 37.50 and -122.25 with that sign. snprintf keeps within the
// buffer and would cut off a longer text.
std::string NSStringExtension::stringWithLatitudeLongitude(double latitude, double longitude) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%0.2f\xCB\x9A %0.2f\xCB\x9A", latitude, longitude);
    return buffer;
}

std::string NSStringExtension::stringWithLocation(const platform::Location& location) {
    return stringWithLatitudeLongitude(location.coordinate.latitude, location.coordinate.longitude);
}

namespace {

// Absent values print as "(null)", so each label in the dumps below still has something after it.
std::string describe(const std::optional<std::string>& text) { return text.value_or("(null)"); }

// Prints one item per line, with commas between items and none after the last; an empty list
// leaves just the two brackets. The item function turns an element into text, which lets addresses
// and strings share this layout.
template <class List, class Item>
std::string describeList(const List& list, Item item) {
    std::string out = "(\n";
    for (size_t i = 0; i < list.size(); ++i) out += "    " + item(list[i]) + (i + 1 < list.size() ? ",\n" : "\n");
    return out + ")";
}

std::string describeStrings(const std::optional<std::vector<std::string>>& list) {
    if (!list) return "(null)";
    return describeList(*list, [](const std::string& s) { return s; });
}

// Entries come out in key order, since the map is sorted, so equal dictionaries give equal texts.
std::string describeDictionary(const std::optional<std::map<std::string, std::string>>& dictionary) {
    if (!dictionary) return "(null)";
    std::string out = "{\n";
    for (const auto& [key, value] : *dictionary) out += "    " + key + " = " + value + ";\n";
    return out + "}";
}

}  // namespace

// The arguments fill the "%@" places by position, so a change to the labels needs the same change
// in the argument order. Return addresses are printed in decimal.
std::string NSStringExtension::stringWithException(const platform::Exception& exception) {
    return platform::Bundle::format(
        "EXCEPTION:\n Name: %@\n Reason: %@\n User Info: %@\n Stack Return Addresses: %@\n Stack Symbols: %@\n",
        exception.name, describe(exception.reason), describeDictionary(exception.userInfo),
        describeList(exception.callStackReturnAddresses, [](uint64_t a) { return std::to_string(a); }),
        describeStrings(exception.callStackSymbols));
}

std::string NSStringExtension::stringWithError(const platform::Error& error) {
    return platform::Bundle::format(
        "ERROR:\n Description: %@\n Recovery Options:%@\n Recovery Suggestion:%@\n Failure Reason:%@\n "
        "Recovery Attempter:%@\n Error Info:%@\n",
        error.localizedDescription, describeStrings(error.localizedRecoveryOptions),
        describe(error.localizedRecoverySuggestion), describe(error.localizedFailureReason),
        describe(error.recoveryAttempter), describeDictionary(error.userInfo));
}

// Appends the components in the order given; an empty list gives the documents directory itself.
// It just builds the path and creates nothing on disk.
std::string NSStringExtension::pathWithComponentsRelativeToDocumentsDirectory(
    const std::vector<std::string>& components) {
    std::string path = platform::Container::documentsPath();
    for (const auto& component : components) path = TextUtils::pathByAppendingComponent(path, component);
    return path;
}

// Built on the first call and kept until the process ends, so the returned reference stays valid.
// New keys must be in lower case and without a dot, or MIMETypeForExtension cannot find them. If a
// key is listed twice, the map keeps the first entry and drops the second without notice.
const std::map<std::string, std::string>& NSStringExtension::MIMEDict() {
    static const std::map<std::string, std::string> table = {
        {"", "application/octet-stream"},
        {"323", "text/h323"},
        {"acx", "application/internet-property-stream"},
        {"ai", "application/postscript"},
        {"aif", "audio/x-aiff"},
        {"aifc", "audio/x-aiff"},
        {"aiff", "audio/x-aiff"},
        {"asf", "video/x-ms-asf"},
        {"asr", "video/x-ms-asf"},
        {"asx", "video/x-ms-asf"},
        {"au", "audio/basic"},
        {"avi", "video/x-msvideo"},
        {"axs", "application/olescript"},
        {"bas", "text/plain"},
        {"bcpio", "application/x-bcpio"},
        {"bin", "application/octet-stream"},
        {"bmp", "image/bmp"},
        {"c", "text/plain"},
        {"cat", "application/vnd.ms-pkiseccat"},
        {"cdf", "application/x-cdf"},
        {"cer", "application/x-x509-ca-cert"},
        {"class", "application/octet-stream"},
        {"clp", "application/x-msclip"},
        {"cmx", "image/x-cmx"},
        {"cod", "image/cis-cod"},
        {"cpio", "application/x-cpio"},
        {"crd", "application/x-mscardfile"},
        {"crl", "application/pkix-crl"},
        {"crt", "application/x-x509-ca-cert"},
        {"csh", "application/x-csh"},
        {"css", "text/css"},
        {"dcr", "application/x-director"},
        {"der", "application/x-x509-ca-cert"},
        {"dir", "application/x-director"},
        {"dll", "application/x-msdownload"},
        {"dms", "application/octet-stream"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"dot", "application/msword"},
        {"dvi", "application/x-dvi"},
        {"dxr", "application/x-director"},
        {"eps", "application/postscript"},
        {"etx", "text/x-setext"},
        {"evy", "application/envoy"},
        {"exe", "application/octet-stream"},
        {"fif", "application/fractals"},
        {"flr", "x-world/x-vrml"},
        {"gif", "image/gif"},
        {"gtar", "application/x-gtar"},
        {"gz", "application/x-gzip"},
        {"h", "text/plain"},
        {"hdf", "application/x-hdf"},
        {"hlp", "application/winhlp"},
        {"hqx", "application/mac-binhex40"},
        {"hta", "application/hta"},
        {"htc", "text/x-component"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"htt", "text/webviewhtml"},
        {"ico", "image/x-icon"},
        {"ief", "image/ief"},
        {"iii", "application/x-iphone"},
        {"ins", "application/x-internet-signup"},
        {"isp", "application/x-internet-signup"},
        {"jfif", "image/pipeg"},
        {"jpe", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"jpg", "image/jpeg"},
        {"js", "application/x-javascript"},
        {"json", "application/json"},
        {"latex", "application/x-latex"},
        {"lha", "application/octet-stream"},
        {"lsf", "video/x-la-asf"},
        {"lsx", "video/x-la-asf"},
        {"lzh", "application/octet-stream"},
        {"m", "text/plain"},
        {"m13", "application/x-msmediaview"},
        {"m14", "application/x-msmediaview"},
        {"m3u", "audio/x-mpegurl"},
        {"man", "application/x-troff-man"},
        {"mdb", "application/x-msaccess"},
        {"me", "application/x-troff-me"},
        {"mht", "message/rfc822"},
        {"mhtml", "message/rfc822"},
        {"mid", "audio/mid"},
        {"mny", "application/x-msmoney"},
        {"mov", "video/quicktime"},
        {"movie", "video/x-sgi-movie"},
        {"mp2", "video/mpeg"},
        {"mp3", "audio/mpeg"},
        {"mpa", "video/mpeg"},
        {"mpe", "video/mpeg"},
        {"mpeg", "video/mpeg"},
        {"mpg", "video/mpeg"},
        {"mpp", "application/vnd.ms-project"},
        {"mpv2", "video/mpeg"},
        {"ms", "application/x-troff-ms"},
        {"mvb", "application/x-msmediaview"},
        {"nws", "message/rfc822"},
        {"oda", "application/oda"},
        {"p10", "application/pkcs10"},
        {"p12", "application/x-pkcs12"},
        {"p7b", "application/x-pkcs7-certificates"},
        {"p7c", "application/x-pkcs7-mime"},
        {"p7m", "application/x-pkcs7-mime"},
        {"p7r", "application/x-pkcs7-certreqresp"},
        {"p7s", "application/x-pkcs7-signature"},
        {"pbm", "image/x-portable-bitmap"},
        {"pdf", "application/pdf"},
        {"pfx", "application/x-pkcs12"},
        {"pgm", "image/x-portable-graymap"},
        {"pko", "application/ynd.ms-pkipko"},
        {"pma", "application/x-perfmon"},
        {"pmc", "application/x-perfmon"},
        {"pml", "application/x-perfmon"},
        {"pmr", "application/x-perfmon"},
        {"pmw", "application/x-perfmon"},
        {"png", "image/png"},
        {"pnm", "image/x-portable-anymap"},
        {"pot", "application/vnd.ms-powerpoint"},
        {"vppm", "image/x-portable-pixmap"},
        {"pps", "application/vnd.ms-powerpoint"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"prf", "application/pics-rules"},
        {"ps", "application/postscript"},
        {"pub", "application/x-mspublisher"},
        {"qt", "video/quicktime"},
        {"ra", "audio/x-pn-realaudio"},
        {"ram", "audio/x-pn-realaudio"},
        {"ras", "image/x-cmu-raster"},
        {"rgb", "image/x-rgb"},
        {"rmi", "audio/mid"},
        {"roff", "application/x-troff"},
        {"rtf", "application/rtf"},
        {"rtx", "text/richtext"},
        {"scd", "application/x-msschedule"},
        {"sct", "text/scriptlet"},
        {"setpay", "application/set-payment-initiation"},
        {"setreg", "application/set-registration-initiation"},
        {"sh", "application/x-sh"},
        {"shar", "application/x-shar"},
        {"sit", "application/x-stuffit"},
        {"snd", "audio/basic"},
        {"spc", "application/x-pkcs7-certificates"},
        {"spl", "application/futuresplash"},
        {"src", "application/x-wais-source"},
        {"sst", "application/vnd.ms-pkicertstore"},
        {"stl", "application/vnd.ms-pkistl"},
        {"stm", "text/html"},
        {"svg", "image/svg+xml"},
        {"sv4cpio", "application/x-sv4cpio"},
        {"sv4crc", "application/x-sv4crc"},
        {"swf", "application/x-shockwave-flash"},
        {"t", "application/x-troff"},
        {"tar", "application/x-tar"},
        {"tcl", "application/x-tcl"},
        {"tex", "application/x-tex"},
        {"texi", "application/x-texinfo"},
        {"texinfo", "application/x-texinfo"},
        {"tgz", "application/x-compressed"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"tr", "application/x-troff"},
        {"trm", "application/x-msterminal"},
        {"tsv", "text/tab-separated-values"},
        {"txt", "text/plain"},
        {"uls", "text/iuls"},
        {"ustar", "application/x-ustar"},
        {"vcf", "text/x-vcard"},
        {"vrml", "x-world/x-vrml"},
        {"wav", "audio/x-wav"},
        {"wcm", "application/vnd.ms-works"},
        {"wdb", "application/vnd.ms-works"},
        {"wks", "application/vnd.ms-works"},
        {"wmf", "application/x-msmetafile"},
        {"wps", "application/vnd.ms-works"},
        {"wri", "application/x-mswrite"},
        {"wrl", "x-world/x-vrml"},
        {"wrz", "x-world/x-vrml"},
        {"xaf", "x-world/x-vrml"},
        {"xbm", "image/x-xbitmap"},
        {"xla", "application/vnd.ms-excel"},
        {"xlc", "application/vnd.ms-excel"},
        {"xlm", "application/vnd.ms-excel"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"xlt", "application/vnd.ms-excel"},
        {"xlw", "application/vnd.ms-excel"},
        {"xml", "text/xml"},
        {"xof", "x-world/x-vrml"},
        {"xpm", "image/x-xpixmap"},
        {"xwd", "image/x-xwindowdump"},
        {"z", "application/x-compress"},
        {"zip", "application/zip"},
    };
    return table;
}
