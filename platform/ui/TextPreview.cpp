/*
 * Turns the head of a document into a few short lines for display. Markup is first reduced to
 * plain text in one pass that drops tags and folds white space; its entities are then decoded, and
 * the result goes through the same line splitting as plain text. The helpers work on bytes and
 * keep no state, so the order of these steps is what matters.
 */
#include "platform/ui/TextPreview.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/services/TextUtils.h"
#include "platform/ui/HtmlEntityTable.h"

namespace platform {

namespace {

// An empty line counts as blank too, since all_of holds for an empty range.
bool textPreviewBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isspace(c); });
}

// Works byte by byte and so keeps the length: an offset found in the lowered copy also fits the
// original, which the script skipping relies on.
std::string textPreviewLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The tag name of the tag text after "<" (a leading "/" dropped), in lower case.
std::string textPreviewTagName(std::string_view tag) {
    size_t i = tag.starts_with('/') ? 1 : 0;
    size_t end = i;
    while (end < tag.size() && std::isalnum(static_cast<unsigned char>(tag[end]))) ++end;
    // The name stops at the first byte that is no letter or digit: "/H2 class=x" gives "h2", while
    // "!DOCTYPE html" gives an empty name, which ends no line.
    return textPreviewLower(tag.substr(i, end - i));
}

// Expects a name already in lower case. Opening and closing tags both count, as the slash is gone
// by now.
bool textPreviewEndsLine(const std::string& name) {
    static constexpr std::array kBlocks{"p",  "br", "div", "h1", "h2",    "h3",    "h4",  "h5",
                                       "h6", "li", "tr",  "title", "pre", "table", "blockquote"};
    return std::any_of(kBlocks.begin(), kBlocks.end(), [&](const char* block) { return name == block; });
}


// Writes one code point as one to four bytes: U+00A9 becomes 0xC0 | 2 = 0xC2, then 0x80 | 0x29 =
// 0xA9. Surrogates and values past the last character are not checked here, so the caller has to
// replace them first.
void textPreviewAppendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes the character reference at the start of `text` (which begins with
// "&") into `out`; answers how many bytes it took, 0 when it is none. A
// number that names no character (zero, a surrogate, past U+10FFFF) gives
// U+FFFD; a number's ";" may be missing, a name's may not.
size_t textPreviewDecodeReference(std::string_view text, std::string& out) {
    constexpr char32_t kReplacement = 0xFFFD;
    constexpr char32_t kLast = 0x10FFFF;
    if (text.starts_with("&#")) {
        const bool hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
        size_t i = hex ? 3 : 2;
        const size_t digitsFrom = i;
        char32_t value = 0;
        for (; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            int digit = -1;
            if (std::isdigit(c)) digit = c - '0';
            else if (hex && std::isxdigit(c)) digit = std::tolower(c) - 'a' + 10;
            if (digit < 0) break;
            // Past the last character the value only has to stay invalid.
            value = value > kLast ? value : value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        }
        // Without a digit, as in "&#;" or "&#x;", this is no reference and the text stays as
        // written.
        if (i == digitsFrom) return 0;
        if (i < text.size() && text[i] == ';') ++i;
        const bool valid = value != 0 && value <= kLast && (value < 0xD800 || value > 0xDFFF);
        textPreviewAppendUTF8(out, valid ? value : kReplacement);
        return i;
    }
    constexpr size_t kLongestName = 8;
    // The window holds "&", a name of up to 8 bytes and ";", so a stray "&" does not search the
    // whole text. For "&amp;" the semicolon is at 4, the name is the 3 bytes from 1, and 5 bytes
    // are used; "&;" fails the test for less than 2.
    const size_t semicolon = text.substr(0, kLongestName + 2).find(';');
    if (semicolon == std::string_view::npos || semicolon < 2) return 0;
    const auto character = HtmlEntityTable::codePoint(text.substr(1, semicolon - 1));
    if (!character) return 0;
    textPreviewAppendUTF8(out, *character);
    return semicolon + 1;
}

}  // namespace

std::vector<std::string> TextPreview::firstLines(std::string_view text, size_t maxLines) {
    std::vector<std::string> lines;
    // Repairing the bytes before splitting means the cut of each line below works on valid UTF-8.
    const std::string head = TextUtils::makeValidUTF8(TextUtils::utf8Prefix(text, kHeadBytes));
    size_t start = 0;
    while (start < head.size() && lines.size() < maxLines) {
        size_t end = head.find('\n', start);
        if (end == std::string::npos) end = head.size();
        std::string_view line = std::string_view(head).substr(start, end - start);
        // Lets files with "\r\n" line ends show without the carriage return.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!textPreviewBlank(line)) lines.push_back(TextUtils::utf8Prefix(line, kMaxLineBytes));
        // When no newline was left, this puts start past the end of the head and the loop stops.
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> TextPreview::firstLinesOfMarkup(std::string_view markup, size_t maxLines) {
    const std::string_view head = markup.substr(0, std::min(markup.size(), kHeadBytes));
    std::string text;
    bool space = false;
    // Adds no second newline in a row, so "</p><p>" ends one line, and drops a pending space so
    // that no line ends in one.
    auto endLine = [&] {
        if (!text.empty() && text.back() != '\n') text += '\n';
        space = false;
    };
    size_t i = 0;
    while (i < head.size()) {
        const char c = head[i];
        if (c == '<') {
            if (head.substr(i).starts_with("<!--")) {
                const size_t close = head.find("-->", i + 4);
                i = close == std::string_view::npos ? head.size() : close + 3;
                continue;
            }
            const size_t close = head.find('>', i + 1);
            // A tag without its ">", perhaps cut by the end of the head, ends the scan; the text
            // gathered so far is kept.
            if (close == std::string_view::npos) break;
            const std::string_view tag = head.substr(i + 1, close - i - 1);
            const std::string name = textPreviewTagName(tag);
            i = close + 1;
            if ((name == "script" || name == "style") && !tag.starts_with('/')) {
                // Their content is no text of the page.
                const std::string lowered = textPreviewLower(head.substr(i));
                const size_t end = lowered.find("</" + name);
                // Stops at the closing tag itself, which the next round drops like any other tag.
                // Without one the rest of the head is skipped.
                i = end == std::string::npos ? head.size() : i + end;
                continue;
            }
            if (textPreviewEndsLine(name)) endLine();
            continue;
        }
        ++i;
        if (std::isspace(static_cast<unsigned char>(c))) {
            // A run of white space, newlines included, is only remembered here and written as one
            // space before the next visible character; at the start of a line it is dropped.
            space = !text.empty() && text.back() != '\n';
            continue;
        }
        if (space) text += ' ';
        space = false;
        text += c;
    }
    // Entities are decoded only after the tags are gone; otherwise "&lt;b&gt;" would turn into a
    // tag and vanish.
    return firstLines(decodeEntities(text), maxLines);
}

bool TextPreview::isUTF8TextHead(std::string_view head) {
    if (head.find('\0') != std::string_view::npos) return false;
    if (TextUtils::isValidUTF8(head)) return true;
    // A character cut by the end of the head: drop its first bytes.
    for (size_t cut = 1; cut <= 3 && cut <= head.size(); ++cut) {
        const unsigned char c = static_cast<unsigned char>(head[head.size() - cut]);
        // Walks back over continuation bytes to the lead byte. For a head ending in E2 82, cut 1
        // sees 82 and goes on, cut 2 sees E2 and tests the head without both bytes. Three steps
        // are enough, as a cut character of four bytes leaves at most three.
        if ((c & 0xC0) == 0x80) continue;
        // An ASCII byte here means the invalid part is not a cut character at the end, so the head
        // is refused.
        return c >= 0xC0 && TextUtils::isValidUTF8(head.substr(0, head.size() - cut));
    }
    return false;
}

std::string TextPreview::decodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            // Decoded output is not scanned again: "&amp;lt;" gives "&lt;", not "<". When nothing
            // was used, the "&" is copied as an ordinary byte.
            if (const size_t used = textPreviewDecodeReference(text.substr(i), out)) {
                i += used;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

}  // namespace platform
