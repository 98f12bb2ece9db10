#pragma once
#include <memory>

#include "platform/ui/UIView.h"

namespace platform {

// A layout constraint between a view's leading edge and its superview's
// leading edge: the view lies `constant` points from the superview's leading
// edge and reaches to its trailing edge. Changing the constant marks the
// superview for layout; the view moves at the next layout pass of the
// superview (layoutIfNeeded, also inside an animation block).
class LeadingConstraint {
public:
    LeadingConstraint(const std::shared_ptr<UIView>& view, double constant);

    double constant() const { return constant_; }
    void setConstant(double constant);
    std::shared_ptr<UIView> firstItem() const { return view_.lock(); }

    // Places the view now (what a layout pass of the superview does).
    void apply();

private:
    std::weak_ptr<UIView> view_;
    double constant_;
};

}  // namespace platform
