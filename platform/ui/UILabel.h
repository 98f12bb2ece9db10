/*
 * Keeps a label's text and style, and answers two questions from them: how large the text is and
 * what the screen description shows. Text, font and line count feed the measurement. Colour,
 * alignment and line break mode are stored for callers and do not change the size.
 */
#pragma once
#include <cstdint>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/UIView.h"

namespace platform {

enum class NSTextAlignment : int64_t { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };
enum class NSLineBreakMode : int64_t {
    ByWordWrapping = 0,
    ByCharWrapping = 1,
    ByClipping = 2,
    ByTruncatingHead = 3,
    ByTruncatingTail = 4,
    ByTruncatingMiddle = 5,
};

// A text label. Its natural size follows TextMetrics.
class UILabel : public UIView {
public:
    // Labels take no touches unless told to.
    UILabel() { setUserInteractionEnabled(false); }
    explicit UILabel(const Rect& frame) : UIView(frame) { setUserInteractionEnabled(false); }

    const std::string& text() const { return text_; }
    // Marks the layout as stale, since new text can change the natural size. The other setters
    // here just store their value.
    void setText(const std::string& text) { text_ = text; setNeedsLayout(); }
    Font font() const { return font_; }
    void setFont(const Font& font) { font_ = font; }
    Color textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; }
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment alignment) { alignment_ = alignment; }
    int64_t numberOfLines() const { return lines_; }
    // Any count but 1 lets the text wrap to an offered width. Zero and negative counts both reach
    // TextMetrics as 0.
    void setNumberOfLines(int64_t lines) { lines_ = lines; }
    NSLineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(NSLineBreakMode mode) { lineBreak_ = mode; }

    // The text's size; wrapped to the given width unless the label has one line.
    Size sizeThatFits(Size size) const override;
    // Adds one Label element, or none for empty text.
    void describeSelf(ScreenDescription& description) const override;

private:
    std::string text_;
    Font font_ = Font::systemFontOfSize(17.0);
    Color textColor_ = Color::blackColor();
    NSTextAlignment alignment_ = NSTextAlignment::Natural;
    int64_t lines_ = 1;
    NSLineBreakMode lineBreak_ = NSLineBreakMode::ByTruncatingTail;
};

}  // namespace platform
