/*
 * Pins a view at a fixed distance from its superview's left edge by rewriting its frame.
 * Construction places it at once; a later change only stores the number and marks the superview.
 */
#include "platform/ui/LeadingConstraint.h"

namespace platform {

LeadingConstraint::LeadingConstraint(const std::shared_ptr<UIView>& view, double constant)
    : view_(view), constant_(constant) {
    apply();
}

void LeadingConstraint::setConstant(double constant) {
    constant_ = constant;
    if (auto view = view_.lock()) {
        if (auto superview = view->superview()) superview->setNeedsLayout();
    }
}

void LeadingConstraint::apply() {
    auto view = view_.lock();
    if (!view) return;
    auto superview = view->superview();
    if (!superview) return;
    Rect frame = view->frame();
    const double width = superview->bounds().size.width;
    frame.origin.x = constant_;
    // Never negative: width 320 with constant 100 gives 220, with constant 400 gives 0.
    frame.size.width = width > constant_ ? width - constant_ : 0.0;
    view->setFrame(frame);
}

}  // namespace platform
