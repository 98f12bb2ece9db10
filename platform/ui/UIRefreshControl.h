#pragma once
#include "platform/ui/UIControl.h"

namespace platform {

// The pull-to-refresh control of a scroll view (UIScrollView::setRefreshControl).
// A finger pulling the content down (UIScrollView::pullToRefresh) begins
// refreshing and sends value-changed; the owner ends refreshing when its
// reload is done. While refreshing it shows as busy.
class UIRefreshControl : public UIControl {
public:
    UIRefreshControl();

    bool isRefreshing() const { return refreshing_; }
    void beginRefreshing() { refreshing_ = true; }
    void endRefreshing() { refreshing_ = false; }

    void describeSelf(ScreenDescription& description) const override;
    bool describesSubviews() const override { return false; }

private:
    bool refreshing_ = false;
};

}  // namespace platform
