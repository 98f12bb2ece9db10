#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScrollView.h"

class CScrollLabel;

// Told of a tap on a scrolling label (rows pass it on as a row selection).
class CScrollLabelDelegate {
public:
    virtual ~CScrollLabelDelegate() = default;
    virtual void scroolLabelTaped(CScrollLabel&) {}
};

// A one-line text for table rows whose text may be longer than its room: the
// text is laid out at its full width (up to 640 points) inside a sideways
// scrollable area, so the user drags it to read the rest; it never moves by
// itself. A tap is reported to the delegate and does not cancel the touches,
// so dragging keeps working.
//
// Font, text colour and background colour are stored and reach the inner
// label only when it is made and at reFrameWithText. The background colour
// here is the inner label's: the scroll view's own background stays as it is.
class CScrollLabel : public platform::UIScrollView, public platform::UIScrollViewDelegate {
public:
    static constexpr double kMaxTextWidth = 640.0;

    // A label made by code; the inner label starts at the same rectangle.
    static std::shared_ptr<CScrollLabel> initWithFrame(const platform::Rect& frame);
    // A label placed by an interface file: its builder makes the view and
    // calls awakeFromNib once, as the file loads.
    CScrollLabel() = default;
    explicit CScrollLabel(const platform::Rect& frame) : UIScrollView(frame) {}
    void awakeFromNib();

    // Places the view at the rectangle and shows the text; a missing or empty
    // text changes nothing at all.
    void reFrameWithText(const platform::Rect& frame, const std::optional<std::string>& text);
    void singleTap(platform::UIGestureRecognizer& recognizer);

    std::shared_ptr<CScrollLabelDelegate> lableDelegate() const { return lableDelegate_.lock(); }
    void setLableDelegate(std::weak_ptr<CScrollLabelDelegate> delegate) { lableDelegate_ = std::move(delegate); }
    platform::Font font() const { return font_; }
    void setFont(const platform::Font& font) { font_ = font; }
    platform::Color textColor() const { return textColor_; }
    void setTextColor(platform::Color color) { textColor_ = color; }
    // The inner label's background (not the scroll view's own).
    platform::Color backgroundColor() const { return labelBackgroundColor_; }
    void setBackgroundColor(platform::Color color) { labelBackgroundColor_ = color; }
    std::shared_ptr<platform::UILabel> titleLabel() const { return titleLabel_; }

private:
    void setUp(const platform::Rect& labelFrame);
    void applyLook();

    std::weak_ptr<CScrollLabelDelegate> lableDelegate_;
    std::shared_ptr<platform::UILabel> titleLabel_;
    platform::Font font_ = platform::Font::boldSystemFontOfSize(17.0);
    platform::Color textColor_ = platform::Color::blackColor();
    platform::Color labelBackgroundColor_ = platform::Color::clearColor();
};
