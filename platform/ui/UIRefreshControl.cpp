#include "platform/ui/UIRefreshControl.h"

#include "platform/ui/ScreenDescription.h"

namespace platform {

UIRefreshControl::UIRefreshControl() : UIControl(Rect(0, -60, 320, 60)) {}

void UIRefreshControl::describeSelf(ScreenDescription& description) const {
    if (!refreshing_) return;
    ScreenElement e;
    e.kind = ScreenElementKind::Activity;
    e.view = std::const_pointer_cast<UIView>(shared_from_this());
    description.add(std::move(e));
}

}  // namespace platform
