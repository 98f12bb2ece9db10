#pragma once
#include <memory>
#include <string>

#include "platform/ui/ScreenDescription.h"

namespace platform {

class UIView;
class UIWindow;
class UIBarButtonItem;

// Turns what is on screen into a ScreenDescription: the visible views of a
// window in screen order (top to bottom, then left to right, among siblings),
// leaving out views hidden, transparent, covered whole by a later opaque
// sibling, or drawn before a presented screen in the area it covers
// (ScreenCover: a sheet or picker); then the alert or action sheet on top,
// as a modal layer.
class ScreenDescriber {
public:
    // Runs pending layout passes first.
    static ScreenDescription describeWindow(const std::shared_ptr<UIWindow>& window);
    // A view and what it holds, whether or not it is on screen.
    static ScreenDescription describeView(const std::shared_ptr<UIView>& view);

    // Building blocks for views that describe their own parts.
    static void describeTree(const UIView& view, ScreenDescription& description);
    static void describeBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item, ScreenDescription& description);
    // The texts of the visible labels under a view, in screen order.
    static std::string joinedLabelTexts(const UIView& view, const std::string& separator = " | ");
    // The interactive parts under a view (buttons, fields, switches), in
    // screen order; labels are left out, and so is `except` when given.
    static void describeControlsIn(const UIView& view, ScreenDescription& description,
                                   const UIView* except = nullptr);
};

}  // namespace platform
