/*
 * Turns bytes and text into other text: random bytes into GUIDs, untrusted names into printable
 * lines, bytes into hexadecimal or Base64, and paths, URLs and numbers into their parts or
 * readings. The functions build on a few shared steps: appendHexByte writes the hex digits of the
 * GUIDs and escapes, isValidUTF8 decides for both shownText and makeValidUTF8 which sequences
 * stand, and the path functions first drop trailing slashes. The only state kept between calls is
 * a block of random bytes that each thread holds for its own GUIDs, so no locking is needed.
 */
#include "platform/services/TextUtils.h"

#include <limits>

#include <openssl/rand.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace platform {
namespace {

// Fills the buffer from OpenSSL and, if that fails, from the system's random device. On false the
// buffer may be partly written, so its content must not be used.
bool randomBytes(uint8_t* out, size_t count) {
    if (RAND_bytes(out, static_cast<int>(count)) == 1) return true;
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, out + done, count - done);
        // A read may return fewer bytes than asked for, so the loop goes on from where it stopped;
        // an error or end of file leaves done short and the answer false.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return done == count;
}

// The random bytes of GUIDs, drawn a block at a time: one draw from the
// generator costs some microseconds whatever its size, and a request of
// 100,000 files makes as many GUIDs at once. A process made by fork draws
// afresh, so that it never hands out its parent's next GUIDs.
bool guidRandomBytes(uint8_t* out, size_t count) {
    // used starts at the block's full size, which means empty, so the first call draws. process
    // starts at 0, which getpid never returns, so a new block is never taken for the current
    // process's own.
    struct Block {
        std::array<uint8_t, 4096> bytes{};
        size_t used = 4096;
        pid_t process = 0;
    };
    thread_local Block block;
    const pid_t process = ::getpid();
    if (block.process != process) {
        block.process = process;
        block.used = block.bytes.size();
    }
    // One fill of 4096 bytes serves 256 GUIDs of 16 bytes. A remainder too small for the request
    // is dropped, and count must not exceed the block size. After a failed draw used stays as it
    // was, so the next call tries again.
    if (block.bytes.size() - block.used < count) {
        if (!randomBytes(block.bytes.data(), block.bytes.size())) return false;
        block.used = 0;
    }
    std::memcpy(out, block.bytes.data() + block.used, count);
    // What was handed out is not kept.
    std::memset(block.bytes.data() + block.used, 0, count);
    block.used += count;
    return true;
}

// Returns a view into the caller's text, without copying. The size test keeps the last slash, so
// "/" and "//" both end as "/" and the root is not lost.
std::string_view trimTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

// Characters that are valid UTF-8 but would act on the terminal or on a
// reader of the output rather than show: the C1 controls, the direction
// marks, embeddings, overrides and isolates (a name "bidi-\u202Egnp.exe"
// would read "...exe.png"), and the line and paragraph separators, which
// many readers take for the end of a line (a name could forge a row); and
// the marks of no width (zero-width space, non-joiner and joiner, the byte
// order mark), which would make two different names read the same.
bool actsOnTerminal(uint32_t codePoint) {
    return (codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == 0x061C || (codePoint >= 0x200B && codePoint <= 0x200F) ||
           codePoint == 0xFEFF || (codePoint >= 0x2028 && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

// The code point of one well-formed UTF-8 sequence of two to four bytes.
uint32_t codePointOfSequence(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    // The lead byte keeps 5, 6 or 4 fewer payload bits by length, and each following byte adds
    // six: E2 80 AE gives 2, then 0x80, then 0x202E. The sequence must have passed isValidUTF8,
    // since nothing is checked here.
    uint32_t value = sequence.size() == 2 ? lead & 0x1F : sequence.size() == 3 ? lead & 0x0F : lead & 0x07;
    for (size_t i = 1; i < sequence.size(); ++i) value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    return value;
}

}  // namespace

std::string TextUtils::shownText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // The length comes from the lead byte's high bits; 0 marks a stray continuation byte
            // or an impossible lead. A lead such as C0 still gets a length here and is turned down
            // by isValidUTF8.
            const size_t length = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
            // Near the end of the text substr returns fewer bytes than length; isValidUTF8 then
            // rejects the cut sequence, and its bytes are escaped one at a time.
            const std::string_view sequence = text.substr(i, length);
            if (length > 0 && isValidUTF8(sequence)) {
                const uint32_t codePoint = codePointOfSequence(sequence);
                if (actsOnTerminal(codePoint)) {
                    out += "\\u";
                    appendHexByte(out, static_cast<unsigned char>(codePoint >> 8));
                    appendHexByte(out, static_cast<unsigned char>(codePoint & 0xFF));
                } else {
                    out.append(sequence);
                }
                i += length;
            } else {
                out += "\\x";
                appendHexByte(out, c);
                // Only the bad byte is passed over, so the one after it is examined as a possible
                // start of its own: C3 followed by "A" shows as \xC3A.
                ++i;
            }
            continue;
        }
        ++i;
        if (c == '\\') {
            out += "\\\\";
            continue;
        }
        if (c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\x";
                appendHexByte(out, c);
        }
    }
    return out;
}

std::string TextUtils::newGUID() {
    std::array<uint8_t, 16> b{};
    if (!guidRandomBytes(b.data(), b.size())) {
        // Both sources failed; fall back to the library generator rather than
        // hand out a fixed identity.
        std::random_device rd;
        // Each call yields a wider number, of which the low eight bits are kept.
        for (auto& byte : b) byte = static_cast<uint8_t>(rd());
    }
    // The upper four bits of byte 6 become 4, and the top two bits of byte 8 become 10: AB turns
    // into 4B, and FF into BF. The other 122 bits stay random.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // variant 1
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < b.size(); ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, which at two digits a byte gives the groups
        // 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        appendHexByte(out, b[i]);
    }
    return out;
}

void TextUtils::appendHexByte(std::string& out, unsigned char byte, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
}

std::string TextUtils::hexString(std::string_view bytes, bool upperCase) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) appendHexByte(out, static_cast<unsigned char>(c), upperCase);
    return out;
}

std::string TextUtils::base64Encode(std::string_view bytes, size_t lineWidth, std::string_view lineBreak) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four symbols for each started group of three bytes: 3 bytes give 4 symbols, 4 bytes give 8.
    const size_t symbols = (bytes.size() + 2) / 3 * 4;
    out.reserve(symbols + (lineWidth ? symbols / lineWidth * lineBreak.size() : 0));
    size_t column = 0;
    auto put = [&](char c) {
        // The break is written only when another symbol follows a full line, so the output never
        // ends with one, even if the last line is exactly full.
        if (lineWidth && column == lineWidth) {
            out.append(lineBreak);
            column = 0;
        }
        out.push_back(c);
        ++column;
    };
    // The cast through unsigned char keeps bytes from 0x80 up from being sign-extended and
    // spoiling the neighbouring bits when they are combined.
    auto byteAt = [&](size_t i) { return uint32_t(static_cast<unsigned char>(bytes[i])); };
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (byteAt(i) << 16) | (byteAt(i + 1) << 8) | byteAt(i + 2);
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put(kAlphabet[v & 63]);
    }
    // One or two bytes are left. The missing ones count as zero bits and "=" fills their symbols:
    // "M" (4D) gives the values 19 and 16, hence "TQ==".
    if (i < bytes.size()) {
        uint32_t v = byteAt(i) << 16;
        if (i + 1 < bytes.size()) v |= byteAt(i + 1) << 8;
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    return out;
}

int TextUtils::base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool TextUtils::isURLUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string TextUtils::percentEscapeUnreserved(std::string_view text) {
    std::string out;
    // Room for the worst case, in which each byte becomes three characters. Escaping goes byte by
    // byte, so "é" in UTF-8 gives "%C3%A9".
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isURLUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            appendHexByte(out, c);
        }
    }
    return out;
}

std::string TextUtils::makeValidUTF8(std::string_view text) {
    if (isValidUTF8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // The length test comes first because substr would shorten a sequence cut off by the end
        // of the text. After a failure only one byte is replaced, so C3 followed by "A" gives "?A"
        // and the "A" survives.
        if (length > 0 && i + length <= text.size() && isValidUTF8(text.substr(i, length))) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

bool TextUtils::isValidUTF8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        // C0 and C1 could only start overlong forms of ASCII, leads from F5 up would pass
        // U+10FFFF, and 80 to BF are continuation bytes; all of them fall through to false.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Written as a subtraction, which cannot wrap because i is below n here; it also guards
        // the reads of the continuation bytes below.
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // The lead byte alone does not exclude these cases: E0 80 80 decodes to 0, ED A0 80 to the
        // surrogate D800, and F4 90 80 80 to 110000.
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;  // overlong
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::string TextUtils::pathByAppendingComponent(std::string_view path, std::string_view component) {
    if (path.empty()) return std::string(component);
    if (component.empty()) return std::string(path);
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    while (!component.empty() && component.front() == '/') component.remove_prefix(1);
    std::string out(path);
    // A path still equal to "/" already ends in the separator, so "/" and "b" give "/b". A
    // component made only of slashes is empty by now, and "a" with "/" gives "a/".
    if (out != "/") out.push_back('/');
    out.append(component);
    return out;
}

std::string TextUtils::lastPathComponent(std::string_view path) {
    path = trimTrailingSlashes(path);
    if (path == "/") return "/";
    // A path without a slash is its own last component, and an empty path gives an empty text.
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string(path);
    return std::string(path.substr(slash + 1));
}

std::string TextUtils::pathExtension(std::string_view path) {
    std::string name = lastPathComponent(path);
    size_t dot = name.rfind('.');
    // A dot at position 0 marks a hidden name, not an extension. A name ending in a dot, such as
    // "a.", also gives an empty result, through the substr below.
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

std::string TextUtils::deletingLastPathComponent(std::string_view path) {
    path = trimTrailingSlashes(path);
    if (path == "/") return "/";
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    // Trimmed again because doubled slashes may stand before the last component: "/a//b" is cut to
    // "/a/" and then gives "/a".
    return std::string(trimTrailingSlashes(path.substr(0, slash)));
}

std::string TextUtils::deletingPathExtension(std::string_view path) {
    std::string_view trimmed = trimTrailingSlashes(path);
    std::string ext = pathExtension(trimmed);
    if (ext.empty()) return std::string(trimmed);
    // The extra 1 is the dot: "/x/a.tar.gz" has 11 characters, less 2 and 1 leaves the 8 of
    // "/x/a.tar". With an empty extension the path is returned above, so "a." keeps its dot.
    return std::string(trimmed.substr(0, trimmed.size() - ext.size() - 1));
}

std::string TextUtils::asciiLowercase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string TextUtils::utf8Prefix(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // text[cut] is the first byte left out, and it exists because the text is longer than
    // maxBytes. While it is a continuation byte the cut would split a character, so it moves back:
    // "aé" with a limit of 2 gives "a".
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut));
}

bool TextUtils::isOneOf(std::string_view value, std::initializer_list<std::string_view> list) {
    for (std::string_view item : list)
        if (value == item) return true;
    return false;
}

std::string TextUtils::urlScheme(std::string_view url) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return {};
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        // A character outside the scheme set before the first colon means the colon belongs to
        // something else: "a/b:c" has no scheme.
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

int64_t TextUtils::integerValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Gathered as a negative number, whose range reaches one further.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool clamped = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (clamped) continue;
        // Tests before multiplying, since signed overflow is undefined. Division rounds toward
        // zero, which makes the bound exact: at -922337203685477580 a further digit 8 still fits
        // and reaches kMin, while a 9 clamps.
        if (value < (kMin + digit) / 10) {
            clamped = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (clamped) return negative ? kMin : std::numeric_limits<int64_t>::max();
    if (negative) return value;
    // kMin has no positive counterpart, so negating it would overflow; 9223372036854775808 without
    // a minus sign therefore reads as the largest value.
    return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

std::string TextUtils::groupedThousands(int64_t value) {
    const bool negative = value < 0;
    std::string digits = std::to_string(value);
    // The sign is removed from the text and not by negating the number, which would overflow for
    // the smallest int64_t.
    if (negative) digits.erase(0, 1);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in when the digits still to come are a multiple of three: for "1234567"
        // with 6 and with 3 left, giving "1,234,567".
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

}  // namespace platform
