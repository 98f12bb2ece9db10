/*
 * Holds a screen's navigation bar content as plain state. The setters only store: none of them
 * notifies a bar, so whoever draws the item has to read it again after a change. Each side is kept
 * as one list, and the single-button accessors work on that same list instead of on a field of
 * their own.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIBarButtonItem.h"

namespace platform {

class UIView;

// What a screen shows in the navigation bar while it is on top: a title (or
// title view), left and right bar buttons, and the back button that the
// screen above it will show.
class UINavigationItem {
public:
    UINavigationItem() = default;
    // An absent title and an empty string stay distinct, since the optional is stored as given.
    explicit UINavigationItem(std::optional<std::string> title) : title_(std::move(title)) {}

    std::optional<std::string> title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    std::shared_ptr<UIView> titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<UIView> view) { titleView_ = std::move(view); }

    // The reference follows later changes to this item and must not outlive it; copy the list to
    // keep a snapshot. Its entries are non-null because both left setters drop empty ones.
    const std::vector<std::shared_ptr<UIBarButtonItem>>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);
    // Answers the first button of the list, so with three buttons set the other two are reached
    // only through the list accessor.
    std::shared_ptr<UIBarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    const std::vector<std::shared_ptr<UIBarButtonItem>>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);

    std::shared_ptr<UIBarButtonItem> backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<UIBarButtonItem> item) { back_ = std::move(item); }
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool hides, bool animated = false);
    bool leftItemsSupplementBackButton() const { return supplementBack_; }
    void setLeftItemsSupplementBackButton(bool supplement) { supplementBack_ = supplement; }

private:
    std::optional<std::string> title_;
    std::shared_ptr<UIView> titleView_;
    std::vector<std::shared_ptr<UIBarButtonItem>> left_;
    std::vector<std::shared_ptr<UIBarButtonItem>> right_;
    // May be null, unlike the entries of the two lists, so readers must check it.
    std::shared_ptr<UIBarButtonItem> back_;
    bool hidesBack_ = false;
    bool supplementBack_ = false;
};

}  // namespace platform
