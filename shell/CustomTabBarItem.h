#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIButton.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIView.h"

class CustomTabBarItem;

// Told by an item that it was tapped (the bar that holds it).
class CustomTabBarItemDelegate {
public:
    virtual ~CustomTabBarItemDelegate() = default;
    virtual void touchUpSide(CustomTabBarItem&) {}
};

// One item of the custom tab bar: an image with a title below it, in a normal
// and a selected look. Where the two sit across the item follows its
// alignment: 2 near the left edge, 4 near the right edge, else centred. A
// selected item ignores touches.
class CustomTabBarItem : public platform::UIView {
public:
    static constexpr uint64_t kAlignLeft = 2;
    static constexpr uint64_t kAlignRight = 4;

    static std::shared_ptr<CustomTabBarItem> initWithFrame(const platform::Rect& frame);
    // Use initWithFrame: the button's targets need the shared item.
    explicit CustomTabBarItem(const platform::Rect& frame);

    // The look fields only store; refreshItem and setSelected apply them.
    void setItemNormalImage(std::shared_ptr<platform::UIImage> image) { itemNormalImage_ = std::move(image); }
    void setItemSelImage(std::shared_ptr<platform::UIImage> image) { itemSelImage_ = std::move(image); }
    void setItemNormalTitle(std::optional<std::string> title) { itemNormalTitle_ = std::move(title); }
    void setItemSelTitle(std::optional<std::string> title) { itemSelTitle_ = std::move(title); }
    void setItemNormalTitleColor(std::optional<platform::Color> color) { itemNormalTitleColor_ = color; }
    void setItemSelTitleColor(std::optional<platform::Color> color) { itemSelTitleColor_ = color; }
    void setHorizontalAlignment(uint64_t alignment) { horizontalAlignment_ = alignment; }
    uint64_t horizontalAlignment() const { return horizontalAlignment_; }
    void setIndexTag(int64_t index) { indexTag_ = index; }
    int64_t indexTag() const { return indexTag_; }
    void setItemDelegate(std::weak_ptr<CustomTabBarItemDelegate> delegate) { itemDelegate_ = std::move(delegate); }

    // Lays the parts out and shows the normal look.
    void refreshItem();
    // Stores the value and shows the selected or the normal look.
    void setSelected(bool selected);
    bool selected() const { return selected_; }

    // The button's events.
    void itemTouchDown(platform::UIControl& sender);
    void itemTouchUpOutside(platform::UIControl& sender);
    void itemClicked(platform::UIControl& sender);

    std::shared_ptr<platform::UIImageView> backgroundImageView() const { return backgroundImageView_; }
    std::shared_ptr<platform::UIImageView> itemImage() const { return itemImage_; }
    std::shared_ptr<platform::UILabel> itemLabel() const { return itemLabel_; }
    std::shared_ptr<platform::UIButton> itemBtn() const { return itemBtn_; }

private:
    void makeParts();
    void showLook(bool selectedLook);

    std::shared_ptr<platform::UIImage> itemNormalImage_;
    std::shared_ptr<platform::UIImage> itemSelImage_;
    std::optional<std::string> itemNormalTitle_;
    std::optional<std::string> itemSelTitle_;
    std::optional<platform::Color> itemNormalTitleColor_;
    std::optional<platform::Color> itemSelTitleColor_;
    uint64_t horizontalAlignment_ = 0;
    int64_t indexTag_ = 0;
    bool selected_ = false;
    std::weak_ptr<CustomTabBarItemDelegate> itemDelegate_;
    std::shared_ptr<platform::UIImageView> backgroundImageView_;
    std::shared_ptr<platform::UIImageView> itemImage_;
    std::shared_ptr<platform::UILabel> itemLabel_;
    std::shared_ptr<platform::UIButton> itemBtn_;
};
