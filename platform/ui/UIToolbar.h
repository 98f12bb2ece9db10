#pragma once
#include <memory>
#include <vector>

#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIView.h"

namespace platform {

// A bar of bar button items (the navigation controller's bottom toolbar).
class UIToolbar : public UIView {
public:
    UIToolbar() : UIView(Rect(0, 0, 320, 44)) {}
    explicit UIToolbar(const Rect& frame) : UIView(frame) {}

    const std::vector<std::shared_ptr<UIBarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);

    void describeSelf(ScreenDescription& description) const override;

private:
    std::vector<std::shared_ptr<UIBarButtonItem>> items_;
};

}  // namespace platform
