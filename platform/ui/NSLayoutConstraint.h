#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class UIView;

// A layout constraint on a view inside its superview, of the few kinds the
// application places views with: its width or height as a constant, its
// horizontal centre on the superview's (plus a constant), and the distance
// from its bottom to the superview's bottom. The superview holds its
// constraints (UIView::addConstraint) and resolves them into the frames of
// the constrained subviews at its layout pass.
class NSLayoutConstraint {
public:
    enum class Attribute { Width, Height, CenterX, Bottom };

    NSLayoutConstraint(const std::shared_ptr<UIView>& item, Attribute attribute, double constant)
        : item_(item), attribute_(attribute), constant_(constant) {}

    // The two visual formats used: "[name(W)]" (a width) and
    // "V:[name(H)]-(D)-|" (a height and the distance to the superview's
    // bottom), W, H and D numbers, name a key of views. Any other format is
    // refused (logged) and gives no constraint.
    static std::vector<std::shared_ptr<NSLayoutConstraint>> constraintsWithVisualFormat(
        const std::string& format, const std::map<std::string, std::shared_ptr<UIView>>& views);

    std::shared_ptr<UIView> firstItem() const { return item_.lock(); }
    Attribute attribute() const { return attribute_; }
    double constant() const { return constant_; }

    // Places the subviews the constraints name inside the superview: sizes
    // first, then positions.
    static void resolve(UIView& superview, const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);

private:
    std::weak_ptr<UIView> item_;
    Attribute attribute_;
    double constant_;
};

}  // namespace platform
