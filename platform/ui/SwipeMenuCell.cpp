/*
 * Opens and closes a menu of buttons at the trailing edge of a table row. A swipe first brings the
 * row into sight and checks what lies at its centre, then swipeToShowMenu fetches the buttons if
 * needed, places them and reports to the delegate. The end of an animated show or hide runs later
 * through UIViewAnimation::runAfter, and it takes effect only if the generation counter has not
 * moved on since. Deferred work and button actions hold the cell weakly, so they do nothing once
 * it is gone.
 */
#include "platform/ui/SwipeMenuCell.h"

#include <algorithm>

#include "platform/ui/SwipeMenuOverlayView.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewAnimation.h"
#include "platform/ui/UIWindow.h"

namespace platform {

// The menu view stays a hidden child from the start; buttons come later, since building them needs
// shared_from_this, which a constructor cannot use.
SwipeMenuCell::SwipeMenuCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)), menuView_(std::make_shared<UIView>()) {
    menuView_->setHidden(true);
    menuView_->setBackgroundColor(Color::clearColor());
    addSubview(menuView_);
}

// Fills three lists that run in parallel, one entry per button. An index without a button is
// skipped, so the data source's own index is kept: with no button at 1 out of three, indices_
// holds 0 and 2.
void SwipeMenuCell::buildButtons() {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    indices_.clear();
    alignments_.clear();
    reloadButtons_ = false;
    auto source = swipeDataSource();
    if (!source) return;
    int64_t count = std::max<int64_t>(0, source->swipeMenuCellNumberOfButtons(*this));
    for (int64_t i = 0; i < count; ++i) {
        auto button = source->swipeMenuCellButtonAtIndex(*this, i);
        if (!button) continue;
        // The cell owns its buttons, so an action holding the cell strongly would keep both alive
        // for good.
        std::weak_ptr<SwipeMenuCell> weak = std::static_pointer_cast<SwipeMenuCell>(shared_from_this());
        // The data source may hand out the same button again; dropping this cell's earlier action
        // first keeps one tap from being reported twice.
        button->removeTarget(this, UIControlEventTouchUpInside);
        button->addAction(
            [weak](UIControl& sender) {
                if (auto cell = weak.lock()) cell->buttonTapped(sender);
            },
            UIControlEventTouchUpInside, this);
        menuView_->addSubview(button);
        buttons_.push_back(button);
        indices_.push_back(i);
        alignments_.push_back(source->swipeMenuCellVerticalAlignmentAtIndex(*this, i));
    }
}

void SwipeMenuCell::buttonTapped(UIControl& sender) {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i].get() != &sender) continue;
        // The delegate may let go of the row while handling the tap, for example by deleting it.
        auto keep = shared_from_this();
        if (auto d = swipeDelegate()) d->swipeMenuCellDidSelectButtonAtIndex(*this, indices_[i]);
        return;
    }
}

// Lays the buttons side by side at their own widths. In a row 320 wide, buttons of 80 and 60 put
// the menu at x 180, with the buttons at 0 and 80 inside it. In a row 44 high, a button 30 high
// gets y 0 at the top, 7 centred and 14 at the bottom. If the buttons are wider than the row, the
// menu starts at 0 and runs past the trailing edge.
void SwipeMenuCell::placeMenu() {
    Rect b = bounds();
    double total = 0.0;
    for (auto& button : buttons_) total += button->frame().width();
    menuView_->setFrame(Rect(std::max(0.0, b.width() - total), 0, total, b.height()));
    double x = 0.0;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        Rect f = buttons_[i]->frame();
        auto alignment = i < alignments_.size() ? alignments_[i] : SwipeMenuButtonVerticalAlignment::Center;
        double y = alignment == SwipeMenuButtonVerticalAlignment::Top      ? 0.0
                   : alignment == SwipeMenuButtonVerticalAlignment::Bottom ? b.height() - f.height()
                                                                           : (b.height() - f.height()) / 2.0;
        buttons_[i]->setFrame(Rect(x, y, f.width(), f.height()));
        x += f.width();
    }
    bringSubviewToFront(menuView_);
}

// The menu is placed after the base layout, so that it follows a new row size and ends up in front
// of the other subviews.
void SwipeMenuCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    placeMenu();
}

bool SwipeMenuCell::swipeToShowMenu() {
    if (animating_) return false;
    auto keep = shared_from_this();
    if (menuShown_) {
        auto d = swipeDelegate();
        // An open menu stays open when there is no delegate to ask, and the swipe then counts as
        // done.
        if (!d || d->swipeMenuCellShouldShowMenu(*this)) return true;
        hideMenuOptionsAnimated(true);
        return false;
    }
    if (reloadButtons_ || buttons_.empty()) buildButtons();
    if (buttons_.empty()) return false;
    if (auto d = swipeDelegate()) d->swipeMenuCellWillShowMenu(*this);
    menuShown_ = true;
    animating_ = true;
    menuView_->setHidden(false);
    placeMenu();
    // A hide that starts before this end runs raises the counter, so did-show is not reported for
    // a menu already closing.
    uint64_t generation = ++generation_;
    std::weak_ptr<SwipeMenuCell> weak = std::static_pointer_cast<SwipeMenuCell>(shared_from_this());
    UIViewAnimation::runAfter(kAnimationDuration, [weak, generation] {
        auto cell = weak.lock();
        if (!cell || cell->generation_ != generation) return;
        cell->animating_ = false;
        if (auto d = cell->swipeDelegate()) d->swipeMenuCellDidShowMenu(*cell);
    });
    return true;
}

void SwipeMenuCell::hideMenuOptionsAnimated(bool animated, std::function<void(bool)> completion) {
    if (!menuShown_) {
        if (completion) completion(false);
        return;
    }
    auto keep = shared_from_this();
    // menuShown_ stays true until the end runs, so a second hide in between is accepted and takes
    // over from this one.
    uint64_t generation = ++generation_;
    if (auto d = swipeDelegate()) d->swipeMenuCellWillHideMenu(*this);
    std::weak_ptr<SwipeMenuCell> weak = std::static_pointer_cast<SwipeMenuCell>(shared_from_this());
    auto finish = [weak, generation, completion = std::move(completion)] {
        auto cell = weak.lock();
        if (!cell || cell->generation_ != generation) return;
        // The state is settled before the delegate and the completion run, so both find the menu
        // closed and may open it again.
        cell->menuShown_ = false;
        cell->animating_ = false;
        cell->menuView_->setHidden(true);
        if (auto d = cell->swipeDelegate()) d->swipeMenuCellDidHideMenu(*cell);
        if (completion) completion(true);
    };
    if (animated) {
        animating_ = true;
        UIViewAnimation::runAfter(kAnimationDuration, std::move(finish));
    } else {
        finish();
    }
}

std::function<bool()> SwipeMenuCell::ownSwipeAction() const {
    std::weak_ptr<SwipeMenuCell> weak =
        std::static_pointer_cast<SwipeMenuCell>(std::const_pointer_cast<UIView>(shared_from_this()));
    return [weak] {
        auto cell = weak.lock();
        if (!cell) return false;
        auto table = cell->tableView();
        // A row its list shows only in part (the rest under what lies below
        // the list) is brought whole into sight first, as a finger would.
        if (auto ip = table ? table->indexPathForCell(*cell) : std::nullopt)
            table->scrollToRowAtIndexPath(*ip, UITableViewScrollPosition::None, false);
        // A finger that lands on something laid over the row touches that,
        // not the row. The one exception is the overlay its own list lays
        // over its rows while another row shows its menu: that touch closes
        // the other row's menu (the overlay's answer), and the swipe goes on
        // to open this one's.
        if (UIWindow* window = cell->windowPointer()) {
            // Measured only after the scroll, which can move the row. The centre stands for the
            // finger: a row 320 by 44 at y 100 of the window is tested at (160, 122).
            Rect area = cell->convertRectToView(cell->bounds(), nullptr);
            auto hit = window->hitTest(Point{area.midX(), area.midY()});
            const bool listOverlay = dynamic_cast<SwipeMenuOverlayView*>(hit.get()) && table &&
                                     hit->superviewPointer() == table.get();
            // The swipe goes on when nothing is hit, or when the hit is the row, a view inside it
            // or the overlay lying directly in its own table. An overlay of another table stops
            // it.
            if (hit && hit.get() != cell.get() && !hit->isDescendantOfView(cell.get()) && !listOverlay) return false;
        }
        return cell->swipeToShowMenu();
    };
}

}  // namespace platform
