/*
 * Measures a label's text and adds it to the screen description, unless it is empty.
 */
#include "platform/ui/UILabel.h"

#include <limits>

#include "platform/ui/ScreenDescription.h"
#include "platform/ui/TextMetrics.h"

namespace platform {

Size UILabel::sizeThatFits(Size size) const {
    double maxWidth = std::numeric_limits<double>::infinity();
    // A single-line label, or an offered width of zero or less, is measured with unlimited width.
    if (lines_ != 1 && size.width > 0.0) maxWidth = size.width;
    return TextMetrics::sizeOfText(text_, font_, maxWidth, lines_ > 0 ? static_cast<size_t>(lines_) : 0);
}

void UILabel::describeSelf(ScreenDescription& description) const {
    if (text_.empty()) return;
    description.add(screenElement(ScreenElementKind::Label, text_));
}

}  // namespace platform
