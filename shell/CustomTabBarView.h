#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UIView.h"
#include "shell/CustomTabBarItem.h"

// Told of each new selection of the custom tab bar.
class CustomTabBarDelegate {
public:
    virtual ~CustomTabBarDelegate() = default;
    virtual void tabBarDidSelectedIndex(int64_t) {}
};

// A row of equal-width tab items laid over a platform tab bar; one item is
// selected at a time, and tapping another selects it and reports its index.
// Without a delegate a tap changes nothing in the bar (the tapped item has
// already taken its selected look).
class CustomTabBarView : public platform::UIView, public CustomTabBarItemDelegate {
public:
    static constexpr double kBottomHeight = 46.0;

    static std::shared_ptr<CustomTabBarView> initWithFrame(const platform::Rect& frame);
    // Use initWithFrame: its parts are added once the bar is shared.
    explicit CustomTabBarView(const platform::Rect& frame);

    // Replaces the items with the entries that are tab items, lays them out
    // and selects the first.
    void setTabBarItems(const std::vector<std::shared_ptr<platform::UIView>>& items);
    void layoutViewFrame();
    void touchUpSide(CustomTabBarItem& item) override;

    std::shared_ptr<CustomTabBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CustomTabBarDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<platform::UIImageView> tabBarBGImageView() const { return tabBarBGImageView_; }
    std::shared_ptr<platform::UIView> tabBarBottomView() const { return tabBarBottomView_; }
    std::shared_ptr<CustomTabBarItem> curItem() const { return curItem_.lock(); }
    const std::vector<std::shared_ptr<CustomTabBarItem>>& cTabBarItems() const { return cTabBarItems_; }

private:
    std::shared_ptr<platform::UIView> tabBarBottomView_;
    std::shared_ptr<platform::UIImageView> tabBarBGImageView_;
    std::vector<std::shared_ptr<CustomTabBarItem>> cTabBarItems_;
    std::weak_ptr<CustomTabBarItem> curItem_;
    std::weak_ptr<CustomTabBarDelegate> delegate_;
};
