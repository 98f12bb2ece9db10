#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/UIViewController.h"

namespace platform {

enum class UIBarStyle : int64_t { Default = 0, Black = 1 };

// The bar of a tab bar controller. It draws nothing of its own here: screens
// that want their own tab buttons lay a view of theirs over it.
class UITabBar : public UIView {
public:
    using UIView::UIView;
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }
    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle style) { barStyle_ = style; }

private:
    bool translucent_ = true;
    UIBarStyle barStyle_ = UIBarStyle::Default;
};

// Screens side by side, one shown at a time above a tab bar at the bottom of
// the controller's view. The shown screen's view fills the space above the
// bar; switching tabs while on screen moves the appearance calls from the old
// screen to the new one.
class UITabBarController : public UIViewController {
public:
    static constexpr double kTabBarHeight = 49.0;

    UITabBarController() = default;

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return tabs_; }
    // Replaces the tabs (a controller that has another parent is refused and
    // logged) and selects the first, or keeps the selected index when it is
    // still valid.
    void setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers, bool animated = false);
    int64_t selectedIndex() const { return selected_; }
    // An index outside the tabs is refused and logged.
    void setSelectedIndex(int64_t index);
    std::shared_ptr<UIViewController> selectedViewController() const;

    std::shared_ptr<UITabBar> tabBar();
    // Where the shown screen's view goes.
    Rect contentFrame() const;

    void loadView() override;
    // Tab bar controllers turn to every orientation, whatever their screens ask.
    uint64_t supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAll; }
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) const override { return true; }
    void viewWillLayoutSubviews() override;

private:
    void show(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to);

    std::vector<std::shared_ptr<UIViewController>> tabs_;
    int64_t selected_ = 0;
    std::shared_ptr<UITabBar> tabBar_;
};

}  // namespace platform
