/*
 * Starts the control 60 points tall just above its parent's top edge, and describes it only while
 * refreshing.
 */
#include "platform/ui/UIRefreshControl.h"

#include "platform/ui/ScreenDescription.h"

namespace platform {

UIRefreshControl::UIRefreshControl() : UIControl(Rect(0, -60, 320, 60)) {}

void UIRefreshControl::describeSelf(ScreenDescription& description) const {
    if (!refreshing_) return;
    description.add(screenElement(ScreenElementKind::Activity));
}

}  // namespace platform
