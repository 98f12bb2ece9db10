#pragma once
#include <vector>

#include "platform/imaging/Geometry.h"

namespace platform {

class UIView;

// What the presented screens of a window cover. A screen presented over
// another (a sheet, a picker, a share sheet) takes every touch in the area it
// is presented in: the whole window, or the pane of the screen that presents
// it in its own context. What was drawn before it there is out of a finger's
// reach, so the screen's description leaves it out and no command reaches
// it; what lies outside that area (a pane beside it) stays. The pad's older
// popover covers the whole window the same way, by the layer under its box
// (a tap on that layer closes it). An alert or action sheet is no such
// cover: the screen below it stays described, out of reach behind its modal
// layer.
class ScreenCover {
public:
    // The presented screens under the root (a window), found among its
    // shown views.
    explicit ScreenCover(const UIView& root);
    // Whether a presented screen covers the view: the view was drawn before
    // it and lies whole inside its area. A presented screen's own views and
    // the views that hold it are never covered by it.
    bool covers(const UIView& view) const;
    bool empty() const { return tops_.empty(); }

private:
    struct Top {
        const UIView* view;  // the presented screen's root view
        Rect area;           // in window coordinates
    };
    void collect(const UIView& view);
    // Whether `view` is drawn before `top`: at the first view that holds
    // both, the branch of `view` comes first.
    static bool drawnBefore(const UIView& view, const UIView& top);

    std::vector<Top> tops_;
};

}  // namespace platform
