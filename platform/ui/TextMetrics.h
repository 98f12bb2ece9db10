#pragma once
#include <cstddef>
#include <limits>
#include <string>

#include "platform/ui/Font.h"
#include "platform/imaging/Geometry.h"

namespace platform {

// The one rule by which the headless view layer measures text, so that every
// layout that depends on text size is deterministic:
//   - every character (Unicode code point) is 0.6 x the font size wide,
//     whatever the font name or weight;
//   - every line is 1.2 x the font size high;
//   - "\n" starts a new line; a line wider than the width limit wraps after
//     as many whole characters as fit (at least one);
//   - with a line limit (maxLines > 0) only that many lines count.
class TextMetrics {
public:
    static constexpr double kCharacterWidthFactor = 0.6;
    static constexpr double kLineHeightFactor = 1.2;

    static double characterWidth(const Font& font) { return font.pointSize * kCharacterWidthFactor; }
    static double lineHeight(const Font& font) { return font.pointSize * kLineHeightFactor; }
    // Code points of a UTF-8 text (continuation bytes are not counted).
    static std::size_t characterCount(const std::string& text);

    static Size sizeOfText(const std::string& text, const Font& font,
                           double maxWidth = std::numeric_limits<double>::infinity(),
                           std::size_t maxLines = 0);
};

}  // namespace platform
