/*
 * Keeps a toolbar's items, dropping null ones as they are set on the main thread, and describes
 * the rest in order through ScreenDescriber.
 */
#include "platform/ui/UIToolbar.h"

#include "platform/services/MainThread.h"
#include "platform/ui/ScreenDescriber.h"

namespace platform {

void UIToolbar::setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool) {
    QUILL_MAIN_THREAD("UIToolbar");
    std::erase(items, nullptr);
    items_ = std::move(items);
}

void UIToolbar::describeSelf(ScreenDescription& description) const {
    for (auto& item : items_) ScreenDescriber::describeBarButtonItem(item, description);
}

}  // namespace platform
