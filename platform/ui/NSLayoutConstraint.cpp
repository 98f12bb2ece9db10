/*
 * Turns short layout strings into constraints and turns constraints into subview frames. The
 * parsing helpers share one cursor into the format string, each moving it past what it accepted,
 * and a format counts only when the cursor ends exactly at the string's end. Resolving is a
 * separate step that writes the frames directly in two passes, with no general equation solving.
 */
#include "platform/ui/NSLayoutConstraint.h"

#include <cstdlib>
#include <optional>

#include "platform/ui/UILog.h"
#include "platform/ui/UIView.h"

namespace platform {

namespace {
// Reads a number at `at` (digits, a point, a sign); advances past it.
std::optional<double> constraintNumber(const std::string& text, size_t& at) {
    // strtod reports where it stopped; an end equal to the start means no number was there, and
    // the cursor then stays put.
    const char* start = text.c_str() + at;
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    if (end == start) return std::nullopt;
    at += static_cast<size_t>(end - start);
    return value;
}

// Moves the cursor only on a match, so a caller can use it to test for an optional part such as
// "V:".
bool constraintExpect(const std::string& text, size_t& at, const std::string& literal) {
    if (text.compare(at, literal.size(), literal) != 0) return false;
    at += literal.size();
    return true;
}

// "[name(" ... ")]": the view and the number between.
std::optional<std::pair<std::string, double>> constraintSizedView(const std::string& text, size_t& at) {
    // For "[logo(120)]" the cursor passes "[", the name "logo" is cut up to "(", 120 is read and
    // ")]" must follow. An empty name is refused.
    if (!constraintExpect(text, at, "[")) return std::nullopt;
    const size_t open = text.find('(', at);
    if (open == std::string::npos || open == at) return std::nullopt;
    std::string name = text.substr(at, open - at);
    at = open + 1;
    auto value = constraintNumber(text, at);
    if (!value || !constraintExpect(text, at, ")]")) return std::nullopt;
    return std::pair{name, *value};
}
}  // namespace

std::vector<std::shared_ptr<NSLayoutConstraint>> NSLayoutConstraint::constraintsWithVisualFormat(
    const std::string& format, const std::map<std::string, std::shared_ptr<UIView>>& views) {
    std::vector<std::shared_ptr<NSLayoutConstraint>> out;
    size_t at = 0;
    const bool vertical = constraintExpect(format, at, "V:");
    auto sized = constraintSizedView(format, at);
    std::optional<double> bottom;
    if (sized && vertical && constraintExpect(format, at, "-(")) {
        bottom = constraintNumber(format, at);
        if (!bottom || !constraintExpect(format, at, ")-|")) sized.reset();
    }
    // Text left over refuses the whole format, and so does a vertical one without its bottom
    // distance: "V:[bar(44)]" gives nothing, while "V:[bar(44)]-(10)-|" gives height 44 and bottom
    // 10.
    const bool complete = sized && at == format.size() && (!vertical || bottom);
    auto view = complete ? views.find(sized->first) : views.end();
    if (view == views.end() || !view->second) {
        UILog::warn("refused the layout format \"" + format + "\"");
        return out;
    }
    if (!vertical) {
        out.push_back(std::make_shared<NSLayoutConstraint>(view->second, Attribute::Width, sized->second));
        return out;
    }
    out.push_back(std::make_shared<NSLayoutConstraint>(view->second, Attribute::Height, sized->second));
    out.push_back(std::make_shared<NSLayoutConstraint>(view->second, Attribute::Bottom, *bottom));
    return out;
}

void NSLayoutConstraint::resolve(UIView& superview, const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
    const Rect bounds = superview.bounds();
    // Positions are computed from the view's own width and height, so the first pass sets sizes
    // and the second positions, whatever order the constraints come in.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& constraint : constraints) {
            auto view = constraint ? constraint->firstItem() : nullptr;
            // Skips a view that is gone or is not a direct child of this superview, since the
            // positions are worked out in this superview's coordinates.
            if (!view || view->superviewPointer() != &superview) continue;
            // The frame is read again for each constraint, so a change made by an earlier one is
            // kept.
            Rect frame = view->frame();
            const bool size = constraint->attribute_ == Attribute::Width || constraint->attribute_ == Attribute::Height;
            if ((pass == 0) != size) continue;
            switch (constraint->attribute_) {
                case Attribute::Width: frame.size.width = constraint->constant_; break;
                case Attribute::Height: frame.size.height = constraint->constant_; break;
                case Attribute::CenterX:
                    frame.origin.x = bounds.origin.x + (bounds.size.width - frame.size.width) / 2 + constraint->constant_;
                    break;
                case Attribute::Bottom:
                    // With bounds 480 high from 0, a bottom distance of 10 and a height of 44, y
                    // becomes 480 - 10 - 44 = 426.
                    frame.origin.y = bounds.origin.y + bounds.size.height - constraint->constant_ - frame.size.height;
                    break;
            }
            view->setFrame(frame);
        }
    }
}

}  // namespace platform
