/*
 * Estimates text size by counting code points and multiplying by fixed factors of the font size,
 * without looking at glyphs.
 */
#include "platform/ui/TextMetrics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

std::size_t TextMetrics::characterCount(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

Size TextMetrics::sizeOfText(const std::string& text, const Font& font, double maxWidth, std::size_t maxLines) {
    if (text.empty()) return Size{0.0, 0.0};
    const double cw = characterWidth(font);
    std::size_t perLine = std::numeric_limits<std::size_t>::max();
    if (std::isfinite(maxWidth) && cw > 0.0) {
        // The small term keeps a quotient such as 2.9999999999 from losing a character; the
        // minimum of 1 keeps the division below away from zero.
        perLine = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(maxWidth / cw + 1e-9)));
    }
    std::size_t lines = 0;
    std::size_t widest = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::size_t count = characterCount(piece);
        if (count == 0) {
            lines += 1;
        } else {
            // Rounds up: 7 characters at 3 per line give 1 + 6 / 3 = 3 lines. An empty piece is
            // handled apart because count - 1 would wrap around.
            lines += 1 + (count - 1) / perLine;
            widest = std::max(widest, std::min(count, perLine));
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (maxLines > 0) lines = std::min(lines, maxLines);
    return Size{static_cast<double>(widest) * cw, static_cast<double>(lines) * lineHeight(font)};
}

}  // namespace platform
