/*
 * Makes bar button items in their four forms (title, image, custom view, system item), gives the
 * text that describes them and runs their action on a tap.
 */
#include "platform/ui/UIBarButtonItem.h"

#include "platform/ui/UIView.h"

namespace platform {

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithTitle(const std::string& title, UIBarButtonItemStyle style,
                                                                 Action action) {
    return std::make_shared<UIBarButtonItem>(title, style, std::move(action));
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithImage(std::shared_ptr<UIImage> image,
                                                                 UIBarButtonItemStyle style, Action action) {
    // The empty title lets displayText fall through to the image's name.
    auto item = std::make_shared<UIBarButtonItem>(std::string(), style, std::move(action));
    item->image_ = std::move(image);
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithCustomView(std::shared_ptr<UIView> view) {
    auto item = std::make_shared<UIBarButtonItem>();
    item->customView_ = std::move(view);
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItem system, Action action) {
    static const char* const titles[] = {"Done", "Cancel", "Edit", "Save", "Add", "", ""};
    auto index = static_cast<size_t>(system);
    // The table follows the enum's values: Add is 4 and gives "Add", while the two spaces, 5 and
    // 6, have empty titles. A value beyond the table also gets an empty title.
    auto item = std::make_shared<UIBarButtonItem>(index < 7 ? titles[index] : "",
                                                  system == UIBarButtonSystemItem::Done ? UIBarButtonItemStyle::Done
                                                                                        : UIBarButtonItemStyle::Plain,
                                                  std::move(action));
    item->system_ = system;
    return item;
}

std::string UIBarButtonItem::displayText() const {
    if (!title_.empty()) return title_;
    if (image_) return "(" + image_->name() + ")";
    return {};
}

bool UIBarButtonItem::perform() {
    if (!enabled_ || !action_ || isSpace()) return false;
    // Keeps the item alive if its action drops the last reference. For an item not owned by a
    // shared_ptr, lock() gives null instead of throwing.
    auto keep = weak_from_this().lock();
    auto action = action_;  // the action may replace itself
    action(*this);
    return true;
}

}  // namespace platform
