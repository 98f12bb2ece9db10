/*
 * Keeps the view tree with its geometry, focus and layout state. Moving a view to another
 * superview announces the change first, then edits the subview lists and the back pointer, then
 * reports it, so the will hooks run on the old tree and the did hooks on the new one. A size
 * change in setFrame marks the view for layout and passes down through the autoresizing masks,
 * while layoutIfNeeded later runs the pending passes from parent to child. Coordinate conversions
 * go through the root of the tree. Tree changes must run on the main thread, and one
 * application-wide weak slot names the first responder.
 */
#include "platform/ui/UIView.h"

#include <algorithm>
#include <cmath>

#include "platform/services/RunLoop.h"
#include "platform/ui/NSLayoutConstraint.h"
#include "platform/ui/ScreenDescription.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UIViewAnimation.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

// The view tree belongs to the main thread.
#define QUILL_VIEW_TREE_CHANGE() platform::RunLoop::requireMainThread("UIView", __func__)

namespace platform {

namespace {
// Never destroyed: views still in the application's window are taken down
// by the exit's destructors of statics, after this one would be gone.
std::weak_ptr<UIView>& firstResponderSlot() {
    static auto* slot = new std::weak_ptr<UIView>();
    return *slot;
}

// One axis of the autoresizing rule: the change of the superview's length is
// shared among the flexible parts in proportion to their current lengths
// (equally when they are all zero).
void resizeAxis(double& origin, double& length, double oldSuper, double newSuper, bool flexLead, bool flexLength,
                bool flexTrail) {
    double delta = newSuper - oldSuper;
    if (delta == 0.0 || !(flexLead || flexLength || flexTrail)) return;
    double lead = origin;
    double trail = oldSuper - (origin + length);
    double total = (flexLead ? lead : 0.0) + (flexLength ? length : 0.0) + (flexTrail ? trail : 0.0);
    int parts = int(flexLead) + int(flexLength) + int(flexTrail);
    auto share = [&](bool flex, double value) {
        if (!flex) return 0.0;
        // With origin 20 and length 60 in a superview growing from 100 to 200, the trail is 20. If
        // length and trail flex, total is 80 and the length gains 100 * 60 / 80 = 75, becoming
        // 135. The trail's 25 is not stored; it is what remains beside the view. A total of zero
        // or less would break the division, hence the equal split.
        return total > 0.0 ? delta * value / total : delta / parts;
    };
    origin += share(flexLead, lead);
    length += share(flexLength, length);
}
}  // namespace

UIView::UIView() = default;
UIView::UIView(const Rect& frame) : frame_(frame) {}

UIView::~UIView() {
    // Subviews and recognizers may have other owners and outlive this view, so their pointers back
    // to it are cleared.
    for (auto& sub : subviews_) {
        if (sub) sub->superview_ = nullptr;
    }
    for (auto& g : gestureRecognizers_) g->attachToView(nullptr);
}

void UIView::setFrame(const Rect& given) {
    QUILL_VIEW_TREE_CHANGE();
    // A quarter-turned view is given the box it is to cover.
    const Rect frame = isQuarterTurned() ? turnedBox(given) : given;
    Size old = frame_.size;
    frame_ = frame;
    // A mere move needs no layout, since subview frames are relative to this view. frame_ is
    // already updated here because resizeSubviewsFrom reads the new size from it.
    if (!(old == frame.size)) {
        needsLayout_ = true;
        if (autoresizesSubviews_) resizeSubviewsFrom(old);
    }
}

void UIView::setBounds(const Rect& bounds) {
    QUILL_VIEW_TREE_CHANGE();
    Point c = center();
    boundsOrigin_ = bounds.origin;
    const Rect untransformed(c.x - bounds.width() / 2.0, c.y - bounds.height() / 2.0, bounds.width(), bounds.height());
    // The centre stays put. setFrame expects the covered box of a quarter-turned view and turns it
    // back, so the box is turned once here to end up with the requested size.
    setFrame(isQuarterTurned() ? turnedBox(untransformed) : untransformed);
}

bool UIView::isQuarterTurned() const {
    // The remainder lies between minus and plus half of pi, so odd quarter turns give a magnitude
    // of pi/2 and half turns give 0. The tolerance absorbs rounding in the angle.
    const double quarter = std::fabs(std::remainder(rotation_, M_PI));
    return std::fabs(quarter - M_PI / 2.0) < 1e-9;
}

Rect UIView::turnedBox(const Rect& rect) {
    // A 480 by 320 box at (0, 0) has its centre at (240, 160) and becomes 320 by 480 at (80, -80).
    // Turning it twice gives the first box back.
    return Rect(rect.midX() - rect.size.height / 2.0, rect.midY() - rect.size.width / 2.0, rect.size.height,
                rect.size.width);
}

void UIView::setCenter(Point c) {
    QUILL_VIEW_TREE_CHANGE();
    // Writes the origin directly, without setFrame, as the size is unchanged. It holds for turned
    // views too, because both boxes share one centre.
    frame_.origin = Point{c.x - frame_.size.width / 2.0, c.y - frame_.size.height / 2.0};
}

void UIView::setAlpha(double alpha) {
    QUILL_VIEW_TREE_CHANGE();
    alpha_ = std::clamp(alpha, 0.0, 1.0);
}

void UIView::resizeSubviewsFrom(Size oldSize) {
    for (auto& sub : subviews_) {
        uint64_t m = sub->autoresizingMask_;
        if (m == UIViewAutoresizingNone) continue;
        Rect f = sub->frame_;
        resizeAxis(f.origin.x, f.size.width, oldSize.width, frame_.size.width, m & UIViewAutoresizingFlexibleLeftMargin,
                   m & UIViewAutoresizingFlexibleWidth, m & UIViewAutoresizingFlexibleRightMargin);
        resizeAxis(f.origin.y, f.size.height, oldSize.height, frame_.size.height, m & UIViewAutoresizingFlexibleTopMargin,
                   m & UIViewAutoresizingFlexibleHeight, m & UIViewAutoresizingFlexibleBottomMargin);
        // Going through setFrame marks the subview for layout if its size changed and carries the
        // resize on to its own subviews.
        sub->setFrame(f);
    }
}

std::shared_ptr<UIView> UIView::superview() const { return superview_ ? superview_->weak_from_this().lock() : nullptr; }

int64_t UIView::indexOfSubview(const UIView* view) const {
    for (size_t i = 0; i < subviews_.size(); ++i) {
        if (subviews_[i].get() == view) return static_cast<int64_t>(i);
    }
    return -1;
}

void UIView::notifyWillMoveToWindow(UIWindow* window) {
    willMoveToWindow(window);
    if (controller_) controller_->rootViewWillMoveToWindow(window);
    // Hooks may add or remove subviews, so the walk uses a copy that also keeps them alive.
    auto copy = subviews_;
    for (auto& sub : copy) sub->notifyWillMoveToWindow(window);
}

void UIView::notifyDidMoveToWindow() {
    // Runs after superview_ has changed, so windowPointer answers for the new tree. A view that
    // left its window gives up focus before its hook runs.
    if (!windowPointer() && isFirstResponder()) resignFirstResponder();
    didMoveToWindow();
    if (controller_) controller_->rootViewDidMoveToWindow();
    auto copy = subviews_;
    for (auto& sub : copy) sub->notifyDidMoveToWindow();
}

void UIView::insertSubviewAtIndex(const std::shared_ptr<UIView>& view, int64_t index) {
    QUILL_VIEW_TREE_CHANGE();
    if (!view) return;
    if (view.get() == this || isDescendantOfView(view.get())) {
        UILog::warn("refused to add a view to itself or to one of its descendants");
        return;
    }
    std::shared_ptr<UIView> keep = view;
    UIWindow* oldWindow = view->windowPointer();
    UIWindow* newWindow = windowPointer();
    bool sameParent = view->superview_ == this;
    if (!sameParent) view->willMoveToSuperview(this);
    if (oldWindow != newWindow) view->notifyWillMoveToWindow(newWindow);
    // Within the same superview only the order changes, so no superview or window hooks run.
    if (sameParent) {
        int64_t at = indexOfSubview(view.get());
        subviews_.erase(subviews_.begin() + at);
    } else if (view->superview_) {
        UIView* old = view->superview_;
        old->willRemoveSubview(view.get());
        int64_t at = old->indexOfSubview(view.get());
        if (at >= 0) old->subviews_.erase(old->subviews_.begin() + at);
        old->setNeedsLayout();
    }
    // The index counts positions after the view was taken out. Re-adding A to [A, B, C] at 3
    // leaves [B, C], clamps the index to 2 and gives [B, C, A].
    index = std::clamp<int64_t>(index, 0, static_cast<int64_t>(subviews_.size()));
    subviews_.insert(subviews_.begin() + index, keep);
    // Must precede the did hooks, which find the window by following superview_.
    view->superview_ = this;
    if (oldWindow != newWindow) view->notifyDidMoveToWindow();
    if (!sameParent) {
        view->didMoveToSuperview();
        didAddSubview(view.get());
    }
    setNeedsLayout();
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
    insertSubviewAtIndex(view, static_cast<int64_t>(subviews_.size()));
}

void UIView::insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    QUILL_VIEW_TREE_CHANGE();
    insertSubviewBeside(view, sibling, 0);
}

void UIView::insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    QUILL_VIEW_TREE_CHANGE();
    insertSubviewBeside(view, sibling, 1);
}

void UIView::insertSubviewBeside(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling,
                                 int64_t after) {
    int64_t at = sibling ? indexOfSubview(sibling.get()) : -1;
    if (at < 0) {
        addSubview(view);
        return;
    }
    // Taking the view out shifts a later sibling down by one. To put A above C in [A, B, C], at
    // goes from 2 to 1, and inserting at 2 into [B, C] gives [B, C, A].
    if (view && view->superview_ == this && indexOfSubview(view.get()) < at) --at;
    insertSubviewAtIndex(view, at + after);
}

void UIView::exchangeSubviewAtIndexWithSubviewAtIndex(int64_t first, int64_t second) {
    QUILL_VIEW_TREE_CHANGE();
    auto n = static_cast<int64_t>(subviews_.size());
    // Indexes out of range leave the order as it is.
    if (first < 0 || second < 0 || first >= n || second >= n) return;
    std::swap(subviews_[first], subviews_[second]);
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    QUILL_VIEW_TREE_CHANGE();
    int64_t at = view ? indexOfSubview(view.get()) : -1;
    if (at < 0) return;
    // Reorders the list directly, so unlike addSubview it runs no hooks and does not mark the view
    // for layout.
    subviews_.erase(subviews_.begin() + at);
    subviews_.push_back(view);
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view) {
    QUILL_VIEW_TREE_CHANGE();
    int64_t at = view ? indexOfSubview(view.get()) : -1;
    if (at < 0) return;
    subviews_.erase(subviews_.begin() + at);
    subviews_.insert(subviews_.begin(), view);
}

void UIView::removeFromSuperview() {
    QUILL_VIEW_TREE_CHANGE();
    if (!superview_) return;
    // The superview may be the last owner, so this reference keeps the view alive through the
    // erase and the hooks after it.
    auto keep = shared_from_this();
    UIWindow* oldWindow = windowPointer();
    willMoveToSuperview(nullptr);
    if (oldWindow) notifyWillMoveToWindow(nullptr);
    // Read again after the will hooks, since one of them may already have detached the view.
    UIView* old = superview_;
    if (old) {
        old->willRemoveSubview(this);
        int64_t at = old->indexOfSubview(this);
        if (at >= 0) old->subviews_.erase(old->subviews_.begin() + at);
        old->setNeedsLayout();
    }
    superview_ = nullptr;
    if (oldWindow) notifyDidMoveToWindow();
    didMoveToSuperview();
}

std::shared_ptr<UIView> UIView::viewWithTag(int64_t tag) {
    // Tags start at 0, so asking an untagged view for tag 0 returns that view itself.
    if (tag_ == tag) return shared_from_this();
    for (auto& sub : subviews_) {
        if (auto found = sub->viewWithTag(tag)) return found;
    }
    return nullptr;
}

bool UIView::isDescendantOfView(const UIView* view) const {
    for (const UIView* v = this; v; v = v->superview_) {
        if (v == view) return true;
    }
    return false;
}

UIWindow* UIView::windowPointer() const {
    const UIView* v = this;
    while (v->superview_) v = v->superview_;
    // The root counts only if it is a window; a detached tree gives null.
    return dynamic_cast<UIWindow*>(const_cast<UIView*>(v));
}

std::shared_ptr<UIWindow> UIView::window() const {
    UIWindow* w = windowPointer();
    return w ? std::dynamic_pointer_cast<UIWindow>(w->weak_from_this().lock()) : nullptr;
}

void UIView::layoutIfNeeded() {
    QUILL_VIEW_TREE_CHANGE();
    if (needsLayout_) {
        // Cleared before the pass, so a setNeedsLayout made during it stays pending for the next
        // call.
        needsLayout_ = false;
        auto keep = weak_from_this().lock();
        UIViewController* c = controller_;
        if (c) c->viewWillLayoutSubviews();
        layoutSubviews();
        // Runs after layoutSubviews so that constraints have the last word over the frames set
        // there.
        if (!constraints_.empty()) NSLayoutConstraint::resolve(*this, constraints_);
        // The did call is skipped if the layout work changed or cleared the view's controller.
        if (controller_ && controller_ == c) c->viewDidLayoutSubviews();
    }
    auto copy = subviews_;
    // Subviews come after their parent, whose pass may have resized and marked them. They are
    // visited even when this view had nothing pending.
    for (auto& sub : copy) sub->layoutIfNeeded();
}

void UIView::addConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
    QUILL_VIEW_TREE_CHANGE();
    for (const auto& c : constraints) {
        if (c) constraints_.push_back(c);
    }
    needsLayout_ = true;
}

void UIView::removeConstraint(const NSLayoutConstraint* constraint) {
    QUILL_VIEW_TREE_CHANGE();
    // Compares by identity and removes every entry for that constraint. Frames already resolved
    // stay as they are until a later pass.
    std::erase_if(constraints_, [constraint](const auto& c) { return c.get() == constraint; });
}

double UIView::safeAreaBottomInset() const {
    const UIWindow* root = windowPointer();
    if (!root) return 0.0;
    const double inset = root->safeAreaBottomInset();
    // The part of the window's safe-area inset that this view covers.
    const double bottom = offsetToWindow().y + boundsOrigin_.y + frame_.size.height;
    const double below = root->frame().size.height - bottom;
    // In a window 800 high with an inset of 34, a view ending at 780 has 20 below it and gets 14.
    // One ending at 700 gets 0, and one reaching past the window gets the full 34.
    return std::max(0.0, inset - std::max(0.0, below));
}

// The default keeps the current size, so sizeToFit has an effect only where a subclass overrides
// this.
Size UIView::sizeThatFits(Size) const { return frame_.size; }

void UIView::sizeToFit() {
    QUILL_VIEW_TREE_CHANGE();
    Size s = sizeThatFits(Size{frame_.size.width, frame_.size.height});
    setFrame(Rect(frame_.origin, s));
}

Point UIView::offsetToWindow() const {
    // Where this view's coordinate origin lies in the coordinates of the root
    // of its tree.
    Point p{0.0, 0.0};
    // A view at y 50 in a scroll view at y 100 scrolled by 30 lies at 50 + 100 - 30 = 120. The
    // root's own frame and bounds origins are not counted.
    for (const UIView* v = this; v->superview_; v = v->superview_) {
        p.x += v->frame_.origin.x - v->boundsOrigin_.x;
        p.y += v->frame_.origin.y - v->boundsOrigin_.y;
    }
    return p;
}

Point UIView::convertPointToView(Point point, const UIView* view) const {
    Point mine = offsetToWindow();
    Point world{point.x + mine.x, point.y + mine.y};
    if (!view) return world;
    // Both views must share a root, or the two offsets are measured from different origins.
    Point theirs = view->offsetToWindow();
    return Point{world.x - theirs.x, world.y - theirs.y};
}

Point UIView::convertPointFromView(Point point, const UIView* view) const {
    Point world = point;
    if (view) {
        Point theirs = view->offsetToWindow();
        world = Point{point.x + theirs.x, point.y + theirs.y};
    }
    Point mine = offsetToWindow();
    return Point{world.x - mine.x, world.y - mine.y};
}

Rect UIView::convertRectToView(const Rect& rect, const UIView* view) const {
    return Rect(convertPointToView(rect.origin, view), rect.size);
}

bool UIView::pointInside(Point point) const { return bounds().containsPoint(point); }

std::shared_ptr<UIView> UIView::hitTest(Point point) {
    // Failing here rules out the whole subtree, including a subview that sticks out beyond this
    // view's bounds.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01 || !pointInside(point)) return nullptr;
    // Goes from the last subview to the first, so the topmost one wins where they overlap.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto& sub = *it;
        Point local{point.x - sub->frame_.origin.x + sub->boundsOrigin_.x,
                    point.y - sub->frame_.origin.y + sub->boundsOrigin_.y};
        if (auto hit = sub->hitTest(local)) return hit;
    }
    return shared_from_this();
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    QUILL_VIEW_TREE_CHANGE();
    if (!recognizer) return;
    if (UIView* old = recognizer->view()) {
        if (old == this) return;
        auto keep = recognizer;
        // A recognizer belongs to one view at a time, so it leaves the old view before joining
        // this one.
        old->removeGestureRecognizer(recognizer);
    }
    gestureRecognizers_.push_back(recognizer);
    recognizer->attachToView(this);
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    QUILL_VIEW_TREE_CHANGE();
    auto it = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer);
    if (it == gestureRecognizers_.end()) return;
    (*it)->attachToView(nullptr);
    gestureRecognizers_.erase(it);
}

bool UIView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder() || !windowPointer()) return false;
    if (auto current = currentFirstResponder()) {
        // The current holder may refuse to let go, and then focus stays where it was.
        if (!current->resignFirstResponder()) return false;
    }
    firstResponderSlot() = weak_from_this();
    return true;
}

bool UIView::resignFirstResponder() {
    // Clears the slot only when this view holds it, so another view's focus is untouched.
    if (isFirstResponder()) firstResponderSlot().reset();
    return true;
}

bool UIView::isFirstResponder() const {
    // The slot does not own the view, so a destroyed first responder reads as none.
    auto current = firstResponderSlot().lock();
    return current && current.get() == this;
}

std::shared_ptr<UIView> UIView::currentFirstResponder() { return firstResponderSlot().lock(); }

bool UIView::isVisibleOnScreen() const {
    const UIView* v = this;
    for (; v; v = v->superview_) {
        if (v->hidden_ || v->alpha_ < 0.01) return false;
        // Stops at the root rather than running on to null, so that the cast below can test
        // whether the root is a window.
        if (!v->superview_) break;
    }
    return dynamic_cast<const UIWindow*>(v) != nullptr;
}

void UIView::describeSelf(ScreenDescription&) const {}

ScreenElement UIView::screenElement(ScreenElementKind kind, std::string text) const {
    ScreenElement element;
    element.kind = kind;
    element.text = std::move(text);
    // Needs a view owned by a shared_ptr; otherwise shared_from_this throws std::bad_weak_ptr. The
    // cast drops the const that comes from this const method.
    element.view = std::const_pointer_cast<UIView>(shared_from_this());
    return element;
}

void UIView::animateWithDuration(double duration, const std::function<void()>& animations,
                                 std::function<void(bool)> completion) {
    UIViewAnimation::animate(duration, 0.0, animations, std::move(completion));
}

void UIView::animateWithDurationDelay(double duration, double delay, const std::function<void()>& animations,
                                      std::function<void(bool)> completion) {
    UIViewAnimation::animate(duration, delay, animations, std::move(completion));
}

}  // namespace platform
