#pragma once
#include <cstdint>
#include <memory>

namespace platform {

class UIBarButtonItem;

// Directions a popover's arrow may point.
inline constexpr uint64_t UIPopoverArrowDirectionUp = 1 << 0;
inline constexpr uint64_t UIPopoverArrowDirectionDown = 1 << 1;
inline constexpr uint64_t UIPopoverArrowDirectionLeft = 1 << 2;
inline constexpr uint64_t UIPopoverArrowDirectionRight = 1 << 3;
inline constexpr uint64_t UIPopoverArrowDirectionAny = 0xf;

// Where a controller shown as a popover points: the bar button it is anchored
// at (held weakly) and the directions its arrow may take.
class UIPopoverPresentationController {
public:
    std::shared_ptr<UIBarButtonItem> barButtonItem() const { return barButtonItem_.lock(); }
    void setBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item) { barButtonItem_ = item; }
    uint64_t permittedArrowDirections() const { return arrows_; }
    void setPermittedArrowDirections(uint64_t directions) { arrows_ = directions; }

private:
    std::weak_ptr<UIBarButtonItem> barButtonItem_;
    uint64_t arrows_ = UIPopoverArrowDirectionAny;
};

}  // namespace platform
