/*
 * Describes one button of a bar as a plain holder of values plus a single action slot. The
 * factories fill in the form of the item, and setTarget and setAction both write the same slot, so
 * the later call wins. A tap arrives through perform, which reads the enabled flag, the action and
 * the system kind. The setters only store their value and notify nobody.
 */
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/imaging/Geometry.h"
#include "platform/imaging/UIImage.h"

namespace platform {

// A forward declaration is enough, as the view is only held through a shared_ptr here.
class UIView;

enum class UIBarButtonItemStyle : int64_t { Plain = 0, Bordered = 1, Done = 2 };
// The values index the title table in itemWithSystemItem, so a new or reordered entry needs the
// same change there.
enum class UIBarButtonSystemItem : int64_t { Done = 0, Cancel = 1, Edit = 2, Save = 3, Add = 4, FlexibleSpace = 5, FixedSpace = 6 };

// A button of a navigation bar or toolbar: a title, an image or a custom view,
// and one action. The action's target is held weakly.
class UIBarButtonItem : public std::enable_shared_from_this<UIBarButtonItem> {
public:
    using Action = std::function<void(UIBarButtonItem&)>;

    UIBarButtonItem() = default;
    UIBarButtonItem(std::string title, UIBarButtonItemStyle style, Action action = {})
        : title_(std::move(title)), style_(style), action_(std::move(action)) {}

    static std::shared_ptr<UIBarButtonItem> itemWithTitle(const std::string& title, UIBarButtonItemStyle style,
                                                          Action action = {});
    static std::shared_ptr<UIBarButtonItem> itemWithImage(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style,
                                                          Action action = {});
    static std::shared_ptr<UIBarButtonItem> itemWithCustomView(std::shared_ptr<UIView> view);
    // Done gets the Done style and every other kind Plain; the title comes from a fixed English
    // table.
    static std::shared_ptr<UIBarButtonItem> itemWithSystemItem(UIBarButtonSystemItem item, Action action = {});

    template <class T>
    void setTarget(const std::shared_ptr<T>& target, void (T::*method)(UIBarButtonItem&)) {
        // Only a weak reference is captured, so a target that owns this item forms no reference
        // cycle with it. Once the target is gone, the action does nothing, though hasAction()
        // still answers true.
        std::weak_ptr<T> weak = target;
        action_ = [weak, method](UIBarButtonItem& item) {
            if (auto t = weak.lock()) ((*t).*method)(item);
        };
    }
    // Unlike setTarget, this stores the function as given: a shared_ptr captured in it keeps its
    // object alive as long as the item holds the action. An empty function clears the slot.
    void setAction(Action action) { action_ = std::move(action); }
    bool hasAction() const { return static_cast<bool>(action_); }

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; }
    std::shared_ptr<UIImage> image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image) { image_ = std::move(image); }
    UIBarButtonItemStyle style() const { return style_; }
    void setStyle(UIBarButtonItemStyle style) { style_ = style; }
    std::shared_ptr<UIView> customView() const { return customView_; }
    void setCustomView(std::shared_ptr<UIView> view) { customView_ = std::move(view); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    double width() const { return width_; }
    void setWidth(double width) { width_ = width; }
    Color tintColor() const { return tint_; }
    void setTintColor(Color color) { tint_ = color; }
    // Where a back button's title sits, relative to the default.
    Point backButtonTitlePositionAdjustment() const { return backAdjust_; }
    void setBackButtonTitlePositionAdjustment(Point offset) { backAdjust_ = offset; }
    std::optional<UIBarButtonSystemItem> systemItem() const { return system_; }
    bool isSpace() const {
        // An item that is not a system item has an empty optional, which equals neither value, so
        // it is no space.
        return system_ == UIBarButtonSystemItem::FlexibleSpace || system_ == UIBarButtonSystemItem::FixedSpace;
    }

    // The text a screen description shows: the title, else "(image name)".
    std::string displayText() const;
    // A finger's tap: runs the action when enabled. False when nothing ran.
    bool perform();

private:
    std::string title_;
    std::shared_ptr<UIImage> image_;
    UIBarButtonItemStyle style_ = UIBarButtonItemStyle::Plain;
    // Empty until set, and perform() then returns false.
    Action action_;
    std::shared_ptr<UIView> customView_;
    bool enabled_ = true;
    int64_t tag_ = 0;
    double width_ = 0.0;
    Color tint_ = Color::clearColor();
    Point backAdjust_;
    // Set by itemWithSystemItem alone; setTitle and setStyle leave it as it is, so a space stays a
    // space and never runs an action.
    std::optional<UIBarButtonSystemItem> system_;
};

}  // namespace platform
