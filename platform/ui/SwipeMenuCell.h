#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/UIButton.h"
#include "platform/ui/UITableViewCell.h"

namespace platform {

class SwipeMenuCell;

enum class SwipeMenuButtonVerticalAlignment : int64_t { Center = 0, Top = 1, Bottom = 2 };

// Where a swipe menu's buttons come from.
class SwipeMenuCellDataSource {
public:
    virtual ~SwipeMenuCellDataSource() = default;
    virtual int64_t swipeMenuCellNumberOfButtons(SwipeMenuCell& cell) = 0;
    // Empty: no button at that place.
    virtual std::shared_ptr<UIButton> swipeMenuCellButtonAtIndex(SwipeMenuCell& cell, int64_t index) = 0;
    virtual SwipeMenuButtonVerticalAlignment swipeMenuCellVerticalAlignmentAtIndex(SwipeMenuCell&, int64_t) {
        return SwipeMenuButtonVerticalAlignment::Center;
    }
};

// What a swipe menu tells and asks; every operation is optional.
class SwipeMenuCellDelegate {
public:
    virtual ~SwipeMenuCellDelegate() = default;
    virtual void swipeMenuCellDidSelectButtonAtIndex(SwipeMenuCell&, int64_t) {}
    virtual void swipeMenuCellWillShowMenu(SwipeMenuCell&) {}
    virtual void swipeMenuCellDidShowMenu(SwipeMenuCell&) {}
    virtual void swipeMenuCellWillHideMenu(SwipeMenuCell&) {}
    virtual void swipeMenuCellDidHideMenu(SwipeMenuCell&) {}
    // Asked when a swipe meets a row whose menu is already open: YES keeps
    // it open, NO closes it.
    virtual bool swipeMenuCellShouldShowMenu(SwipeMenuCell&) { return true; }
};

// A table row that a sideways swipe slides open to show a menu of buttons at
// its trailing edge. The buttons are asked of the data source when the menu
// shows for the first time and again after setNeedsButtonsReload; a row
// whose data source answers no button does not open. Showing and hiding,
// when animated, play no slide: will-show or will-hide is reported at the
// start, did-show or did-hide on the main loop's next turn (both at once
// without animation). A tapped button is reported with its index; the menu
// stays open. A swipe on a row its list shows in part brings it whole into
// sight first; one that lands on the list's overlay (another row's menu
// open, see SwipeMenuOverlayView) goes on to the row once the overlay has
// answered the touch.
class SwipeMenuCell : public UITableViewCell {
public:
    static constexpr double kAnimationDuration = 0.0;

    explicit SwipeMenuCell(UITableViewCellStyle style = UITableViewCellStyle::Default,
                           std::string reuseIdentifier = {});

    std::shared_ptr<SwipeMenuCellDataSource> swipeDataSource() const { return dataSource_.lock(); }
    void setSwipeDataSource(std::weak_ptr<SwipeMenuCellDataSource> source) { dataSource_ = std::move(source); }
    std::shared_ptr<SwipeMenuCellDelegate> swipeDelegate() const { return delegate_.lock(); }
    void setSwipeDelegate(std::weak_ptr<SwipeMenuCellDelegate> delegate) { delegate_ = std::move(delegate); }

    bool isShowingMenu() const { return menuShown_; }
    bool isMenuAnimating() const { return animating_; }
    // The buttons of the open (or last shown) menu, leading first.
    const std::vector<std::shared_ptr<UIButton>>& menuButtons() const { return buttons_; }
    std::shared_ptr<UIView> menuView() const { return menuView_; }

    // Asks for the buttons again at the next showing.
    void setNeedsButtonsReload() { reloadButtons_ = true; }
    bool needsButtonsReload() const { return reloadButtons_; }

    // What a sideways swipe does: opens the menu, animated. False when it
    // has no buttons, a show or hide is under way, or (menu already open)
    // the delegate closes it instead.
    bool swipeToShowMenu();
    // Closes the menu; the completion runs once it is closed (at once
    // without animation) with whether this call closed it. A menu that is
    // not open only runs the completion, with false.
    void hideMenuOptionsAnimated(bool animated, std::function<void(bool)> completion = {});

    void layoutSubviews() override;

protected:
    std::function<bool()> ownSwipeAction() const override;

private:
    void buildButtons();
    void buttonTapped(UIControl& sender);
    void placeMenu();

    std::weak_ptr<SwipeMenuCellDataSource> dataSource_;
    std::weak_ptr<SwipeMenuCellDelegate> delegate_;
    std::shared_ptr<UIView> menuView_;
    std::vector<std::shared_ptr<UIButton>> buttons_;
    // The data source's index and vertical place of each button.
    std::vector<int64_t> indices_;
    std::vector<SwipeMenuButtonVerticalAlignment> alignments_;
    // Grows with every show and hide, so that a superseded end is dropped.
    uint64_t generation_ = 0;
    bool menuShown_ = false;
    bool animating_ = false;
    bool reloadButtons_ = true;
};

}  // namespace platform
