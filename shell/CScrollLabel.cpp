/*
 * Makes a label that scrolls sideways and refits it to each new text. Both ways of making it end
 * in setUp, which needs an object already held by a shared_ptr, because the label passes itself on
 * as scroll delegate and tap target. The stored look reaches the inner label there and again in
 * reFrameWithText.
 */
#include "shell/CScrollLabel.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/TextMetrics.h"
#include "platform/ui/UITapGestureRecognizer.h"

using namespace platform;

std::shared_ptr<CScrollLabel> CScrollLabel::initWithFrame(const Rect& frame) {
    auto label = std::make_shared<CScrollLabel>(frame);
    label->setUp(frame);
    return label;
}

void CScrollLabel::awakeFromNib() {
    // An inner label means setUp has already run; a second run would add another label and another
    // tap recognizer.
    if (titleLabel_) return;
    setUp(Rect());
}

void CScrollLabel::setUp(const Rect& labelFrame) {
    font_ = Font::boldSystemFontOfSize(17.0);
    textColor_ = Color::blackColor();
    labelBackgroundColor_ = Color::clearColor();
    setContentSize(Size{});
    setScrollDelegate(std::static_pointer_cast<CScrollLabel>(shared_from_this()));

    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->setNumberOfTapsRequired(1);
    tap->setCancelsTouchesInView(false);
    tap->addTarget(std::static_pointer_cast<CScrollLabel>(shared_from_this()), &CScrollLabel::singleTap);
    addGestureRecognizer(tap);

    titleLabel_ = std::make_shared<UILabel>(labelFrame);
    applyLook();
    addSubview(titleLabel_);
}

void CScrollLabel::applyLook() {
    titleLabel_->setFont(font_);
    titleLabel_->setTextColor(textColor_);
    titleLabel_->setBackgroundColor(labelBackgroundColor_);
}

void CScrollLabel::reFrameWithText(const Rect& frame, const std::optional<std::string>& text) {
    if (!text || text->empty() || !titleLabel_) return;
    applyLook();
    // Measured at most 640 wide, and only as many lines as the room is high.
    const double lineHeight = TextMetrics::lineHeight(font_);
    // A frame 50 high with lines of 20 gives floor(2.5) = 2 lines; a frame lower than one line
    // still gets 1.
    const auto lines = static_cast<size_t>(std::max(1.0, std::floor(frame.height() / lineHeight)));
    const Size measured = TextMetrics::sizeOfText(*text, font_, kMaxTextWidth, lines);
    setFrame(frame);
    setContentSize(measured);
    titleLabel_->setText(*text);
    titleLabel_->setFrame(Rect(0, 0, measured.width, measured.height));
}

void CScrollLabel::singleTap(UIGestureRecognizer&) {
    if (auto delegate = lableDelegate_.lock()) delegate->scroolLabelTaped(*this);
}
