#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The opening lines of a document as a screen description shows them, so a
// person on the console can read what a viewer holds: only a bounded head of
// the text is looked at, blank lines are skipped, each line is cut to a
// bounded length at a character boundary, and bytes that are not UTF-8 show
// as "?".
class TextPreview {
public:
    static constexpr size_t kMaxLines = 12;
    static constexpr size_t kMaxLineBytes = 200;
    // Only this much of a document is read or scanned for its lines.
    static constexpr size_t kHeadBytes = 64 * 1024;

    // The first lines of a plain text.
    static std::vector<std::string> firstLines(std::string_view text, size_t maxLines = kMaxLines);
    // The first lines of an HTML or XML text: tags, comments, scripts and
    // styles dropped, entities decoded, white space folded, and a line ended
    // at each paragraph, line break, heading, list item, table row or division.
    static std::vector<std::string> firstLinesOfMarkup(std::string_view markup, size_t maxLines = kMaxLines);
    // Whether a head of a file reads as UTF-8 text: no zero byte, and valid
    // UTF-8 but for a character cut at its end.
    static bool isUTF8TextHead(std::string_view head);
    // Character references decoded: the named ones of HTML 4 and "&apos;",
    // and numbers in decimal ("&#169;") or hexadecimal ("&#xA9;"); anything
    // else stays as written.
    static std::string decodeEntities(std::string_view text);
};

}  // namespace platform
