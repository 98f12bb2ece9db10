/*
 * Stores the bar buttons for a screen, keeping both lists free of empty entries so readers can use
 * each element unchecked. The unnamed flags for animation have no effect here.
 */
#include "platform/ui/UINavigationItem.h"

namespace platform {

namespace {
// Works on its own copy of the list, so the caller's list keeps its empty entries.
std::vector<std::shared_ptr<UIBarButtonItem>> withoutEmpty(std::vector<std::shared_ptr<UIBarButtonItem>> items) {
    std::erase(items, nullptr);
    return items;
}
}  // namespace

void UINavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool) {
    left_ = withoutEmpty(std::move(items));
}

void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool) {
    // Clearing first means an empty item leaves the side with no buttons, and one item replaces a
    // whole earlier list.
    left_.clear();
    if (item) left_.push_back(std::move(item));
}

void UINavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool) {
    right_ = withoutEmpty(std::move(items));
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool) {
    right_.clear();
    if (item) right_.push_back(std::move(item));
}

void UINavigationItem::setHidesBackButton(bool hides, bool) { hidesBack_ = hides; }

}  // namespace platform
