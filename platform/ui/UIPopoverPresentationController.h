#pragma once
#include <cstdint>
#include <memory>

#include "platform/imaging/Geometry.h"

namespace platform {

class UIBarButtonItem;
class UIView;

// Directions a popover's arrow may point.
inline constexpr uint64_t UIPopoverArrowDirectionUp = 1 << 0;
inline constexpr uint64_t UIPopoverArrowDirectionDown = 1 << 1;
inline constexpr uint64_t UIPopoverArrowDirectionLeft = 1 << 2;
inline constexpr uint64_t UIPopoverArrowDirectionRight = 1 << 3;
inline constexpr uint64_t UIPopoverArrowDirectionAny = 0xf;

// Where a controller shown as a popover points: the bar button it is anchored
// at, or a rectangle of a view (both held weakly), and the directions its
// arrow may take.
class UIPopoverPresentationController {
public:
    std::shared_ptr<UIBarButtonItem> barButtonItem() const { return barButtonItem_.lock(); }
    void setBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item) { barButtonItem_ = item; }
    std::shared_ptr<UIView> sourceView() const { return sourceView_.lock(); }
    void setSourceView(const std::shared_ptr<UIView>& view) { sourceView_ = view; }
    // In the source view's coordinates.
    Rect sourceRect() const { return sourceRect_; }
    void setSourceRect(const Rect& rect) { sourceRect_ = rect; }
    uint64_t permittedArrowDirections() const { return arrows_; }
    void setPermittedArrowDirections(uint64_t directions) { arrows_ = directions; }

private:
    std::weak_ptr<UIBarButtonItem> barButtonItem_;
    std::weak_ptr<UIView> sourceView_;
    Rect sourceRect_;
    uint64_t arrows_ = UIPopoverArrowDirectionAny;
};

}  // namespace platform
