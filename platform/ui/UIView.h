#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/imaging/Geometry.h"

namespace platform {

class NSLayoutConstraint;
class UIViewController;
class UIWindow;
class UIGestureRecognizer;
class ScreenDescription;
struct ScreenElement;
enum class ScreenElementKind;

// Autoresizing mask bits: which parts of a view stretch when its superview's
// size changes.
inline constexpr uint64_t UIViewAutoresizingNone = 0;
inline constexpr uint64_t UIViewAutoresizingFlexibleLeftMargin = 1 << 0;
inline constexpr uint64_t UIViewAutoresizingFlexibleWidth = 1 << 1;
inline constexpr uint64_t UIViewAutoresizingFlexibleRightMargin = 1 << 2;
inline constexpr uint64_t UIViewAutoresizingFlexibleTopMargin = 1 << 3;
inline constexpr uint64_t UIViewAutoresizingFlexibleHeight = 1 << 4;
inline constexpr uint64_t UIViewAutoresizingFlexibleBottomMargin = 1 << 5;

// A headless view: it keeps its geometry and look as state, holds its
// subviews in order (the last is on top) and knows its superview. Nothing is
// drawn; a screen describes itself as text (ScreenDescriber) and is driven by
// UIDriver.
//
// A superview owns its subviews; a subview points back without owning. Views
// are made with std::make_shared so that the tree can hand out shared
// pointers of its members.
class UIView : public std::enable_shared_from_this<UIView> {
public:
    UIView();
    explicit UIView(const Rect& frame);
    virtual ~UIView();
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    // Geometry. The frame is in the superview's coordinates; the bounds are the
    // view's own (their origin is the scroll offset of a scroll view). The
    // frame of a view turned by a quarter is the box it covers: width and
    // height exchanged around the same centre.
    Rect frame() const { return isQuarterTurned() ? turnedBox(frame_) : frame_; }
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return Rect(boundsOrigin_, frame_.size); }
    void setBounds(const Rect& bounds);
    Point center() const { return Point{frame_.midX(), frame_.midY()}; }
    void setCenter(Point center);

    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden) { hidden_ = hidden; }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color color) { backgroundColor_ = color; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips) { clipsToBounds_ = clips; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    // The layer's border, drawn inside the bounds (no border at width 0).
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { borderWidth_ = width; }
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color color) { borderColor_ = color; }
    // The layer's scale transform (1 in each axis when the layer is not
    // scaled). Only kept: an animation that sets it back to 1 shows the
    // layer growing to its normal size.
    struct LayerScale {
        double x = 1.0;
        double y = 1.0;
        double z = 1.0;
    };
    LayerScale layerScale() const { return layerScale_; }
    void setLayerScale(LayerScale scale) { layerScale_ = scale; }
    // The rotation of the view's transform in radians (0 when not turned).
    // Turning keeps the centre and the bounds; only a quarter turn changes
    // what frame() answers.
    double rotation() const { return rotation_; }
    void setRotation(double radians) { rotation_ = radians; }
    // Turned by an odd number of quarter turns (portrait drawn sideways).
    bool isQuarterTurned() const;
    uint64_t autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(uint64_t mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

    // The tree. Adding a view that has another superview moves it; adding a
    // view to its own superview brings it to the front. A view cannot be added
    // to itself or to one of its descendants (refused and logged).
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    std::shared_ptr<UIView> superview() const;
    UIView* superviewPointer() const { return superview_; }
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubviewAtIndex(const std::shared_ptr<UIView>& view, int64_t index);
    void insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void exchangeSubviewAtIndexWithSubviewAtIndex(int64_t first, int64_t second);
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    void sendSubviewToBack(const std::shared_ptr<UIView>& view);
    void removeFromSuperview();
    // This view or the first descendant (depth first, in subview order) with
    // the tag.
    std::shared_ptr<UIView> viewWithTag(int64_t tag);
    bool isDescendantOfView(const UIView* view) const;
    // Layout constraints this view holds about its subviews, resolved into
    // their frames at this view's layout pass (after layoutSubviews).
    void addConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);
    void removeConstraint(const NSLayoutConstraint* constraint);
    const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints() const { return constraints_; }
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizing_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool on) { translatesAutoresizing_ = on; }
    // How far the screen's bottom safe area reaches into this view from its
    // bottom edge (0 outside a window).
    double safeAreaBottomInset() const;

    // The window at the root of this view's tree; empty when none.
    std::shared_ptr<UIWindow> window() const;
    UIWindow* windowPointer() const;

    // Layout: setNeedsLayout marks the view; layoutIfNeeded runs the pending
    // passes of this view and its subtree now (layoutSubviews, with the owning
    // controller's will/did layout calls around it). A size change marks the
    // view and resizes its subviews by their autoresizing masks.
    void setNeedsLayout() { needsLayout_ = true; }
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // Coordinates. A null view means the window.
    Point convertPointToView(Point point, const UIView* view) const;
    Point convertPointFromView(Point point, const UIView* view) const;
    Rect convertRectToView(const Rect& rect, const UIView* view) const;
    // The deepest visible, interactive view under a point (own coordinates).
    virtual std::shared_ptr<UIView> hitTest(Point point);
    virtual bool pointInside(Point point) const;

    // Gestures.
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }

    // Focus: one first responder in the application at a time. Becoming first
    // responder resigns the current one first; a view outside a window is
    // refused, and so is one that cannot become first responder.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static std::shared_ptr<UIView> currentFirstResponder();

    // The controller whose root view this is; null for other views.
    UIViewController* viewControllerPointer() const { return controller_; }

    // Visible on screen: in a visible window, and neither it nor any ancestor
    // hidden or (nearly) transparent.
    bool isVisibleOnScreen() const;

    // Description: what this view itself shows (its own line, if any), and
    // whether the describer should go on into its subviews.
    virtual void describeSelf(ScreenDescription& description) const;
    virtual bool describesSubviews() const { return true; }
    // Whether a subview is described with this view (a table leaves out the
    // rows it keeps ready beyond its edges), and what follows the subviews.
    virtual bool describesSubview(const UIView& /*subview*/) const { return true; }
    virtual void describeAfterSubviews(ScreenDescription& /*description*/) const {}
    // An element of the screen text shown by this view, of that kind and text.
    ScreenElement screenElement(ScreenElementKind kind, std::string text = {}) const;

    // Animations: the end state made in `animations` is applied at once and
    // the completion runs after the duration on the main run loop's clock.
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool)> completion = {});
    static void animateWithDurationDelay(double duration, double delay, const std::function<void()>& animations,
                                         std::function<void(bool)> completion = {});

protected:
    virtual void willMoveToSuperview(UIView*) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(UIWindow*) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(UIView*) {}
    virtual void willRemoveSubview(UIView*) {}
    // Bounds origin change without a size change (scroll views).
    void setBoundsOrigin(Point origin) { boundsOrigin_ = origin; }

private:
    friend class UIViewController;
    friend class UIWindow;
    friend class UIGestureRecognizer;
    void resizeSubviewsFrom(Size oldSize);
    // Puts view at the sibling's place (after 0) or just above it (after 1);
    // at the top when the sibling is not a subview.
    void insertSubviewBeside(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling, int64_t after);
    void notifyWillMoveToWindow(UIWindow* window);
    void notifyDidMoveToWindow();
    void detachFromSuperview(UIWindow* newWindow);
    int64_t indexOfSubview(const UIView* view) const;
    Point offsetToWindow() const;
    // The same centre with width and height exchanged.
    static Rect turnedBox(const Rect& rect);

    Rect frame_;
    Point boundsOrigin_;
    bool hidden_ = false;
    double alpha_ = 1.0;
    int64_t tag_ = 0;
    Color backgroundColor_ = Color::clearColor();
    bool userInteractionEnabled_ = true;
    bool clipsToBounds_ = false;
    double cornerRadius_ = 0.0;
    double borderWidth_ = 0.0;
    Color borderColor_ = Color::blackColor();
    LayerScale layerScale_;
    double rotation_ = 0.0;
    uint64_t autoresizingMask_ = UIViewAutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    std::vector<std::shared_ptr<UIView>> subviews_;
    UIView* superview_ = nullptr;
    std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers_;
    UIViewController* controller_ = nullptr;
    std::vector<std::shared_ptr<NSLayoutConstraint>> constraints_;
    bool translatesAutoresizing_ = true;
};

}  // namespace platform
