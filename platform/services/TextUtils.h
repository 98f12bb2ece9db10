#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// Small text helpers: GUIDs, UTF-8 checks, hexadecimal and percent escapes,
// and path texts.
class TextUtils {
public:
    // A new random (version 4) UUID: 36 characters, upper-case hexadecimal in
    // groups 8-4-4-4-12 joined by "-".
    static std::string newGUID();

    // True for well-formed UTF-8 (no overlong forms, surrogates or code points
    // above U+10FFFF).
    static bool isValidUTF8(std::string_view text);
    // The text with every byte that is not part of a well-formed UTF-8
    // character replaced by "?" (outside input made safe to show).
    static std::string makeValidUTF8(std::string_view text);
    // A text from outside (a name from a server or a file, an address, a
    // title) as one line of UTF-8 for the terminal, on screen or on
    // standard error: control characters (CR, LF, NUL, ESC, the C1
    // controls), direction marks, embeddings, overrides and isolates, the
    // line and paragraph separators, the marks of no width (U+200B to
    // U+200D, U+FEFF), and bytes that are no UTF-8 (a name in
    // Latin-1) show escaped (\n, \x1B, \u202E, \xE9), so no text can end its
    // line, forge another, act on the terminal or reorder what it shows. A
    // backslash shows doubled, so every escape reads one way only.
    static std::string shownText(std::string_view text);

    // Joins with exactly one "/" between the parts ("a/" + "/b" gives "a/b").
    // An empty part gives the other one unchanged.
    static std::string pathByAppendingComponent(std::string_view path, std::string_view component);
    // The last component, trailing "/" ignored: "/a/b/" gives "b", "/" gives "/".
    static std::string lastPathComponent(std::string_view path);
    // The text after the last "." of the last component; empty when there is
    // none or when the only "." starts the name (".bashrc").
    static std::string pathExtension(std::string_view path);
    // "/a/b" gives "/a", "/a" gives "/", "a" gives "".
    static std::string deletingLastPathComponent(std::string_view path);
    // "/x/a.tar.gz" gives "/x/a.tar".
    static std::string deletingPathExtension(std::string_view path);

    // Two hexadecimal digits per byte, upper- or lower-case.
    static std::string hexString(std::string_view bytes, bool upperCase = true);
    static void appendHexByte(std::string& out, unsigned char byte, bool upperCase = true);
    // Percent-escapes every byte except ASCII letters, digits and "-._~"
    // (upper-case hexadecimal), the unreserved set of URLs.
    static std::string percentEscapeUnreserved(std::string_view text);
    static bool isURLUnreserved(unsigned char c);

    // Base64 with the standard alphabet and "=" padding; with a line width,
    // lineBreak goes between lines of that many characters (none at the end).
    static std::string base64Encode(std::string_view bytes, size_t lineWidth = 0, std::string_view lineBreak = "\n");
    // A standard-alphabet character's value (0-63); -1 for any other byte.
    static int base64Value(unsigned char c);

    // ASCII letters lowered; other bytes (UTF-8 included) kept as they are.
    static std::string asciiLowercase(std::string text);
    // At most maxBytes of the text, cut before a UTF-8 character that would
    // not fit whole.
    static std::string utf8Prefix(std::string_view text, size_t maxBytes);
    // The platform's integer reading of a stored text: leading white space,
    // an optional sign and the digits that follow; anything after them is
    // ignored and a text that starts with no number reads as 0. A value
    // beyond the 64-bit range is clamped to its nearest end.
    static int64_t integerValue(std::string_view text);
    // A count with commas between groups of three digits: "100,000".
    static std::string groupedThousands(int64_t value);

    // Whether value equals one of the listed texts.
    static bool isOneOf(std::string_view value, std::initializer_list<std::string_view> list);

    // The scheme of a URL in lower case ("https" of "HTTPS://x"); empty when
    // the text has none (a letter, then letters, digits, "+", "-" or ".",
    // up to a ":").
    static std::string urlScheme(std::string_view url);
};

}  // namespace platform
