/*
 * Keeps an ordered list of segments and the index of the selected one, shifting that index as
 * segments come and go so that it stays with the same segment. Changes made by code send no event;
 * a finger's tap goes through tapSegmentAtIndex, which can, and the screen description offers that
 * same call as the action of each segment it lists.
 */
#include "platform/ui/UISegmentedControl.h"

#include <algorithm>

#include "platform/services/MainThread.h"
#include "platform/ui/ScreenDescription.h"

namespace platform {

UISegmentedControl::UISegmentedControl(const std::vector<std::string>& items) {
    for (const auto& t : items) segments_.push_back(Segment{t, true});
}

void UISegmentedControl::insertSegmentWithTitleAtIndex(const std::string& title, int64_t index, bool) {
    QUILL_MAIN_THREAD("UISegmentedControl");
    // An index out of range is pulled to the nearest end, so a large one appends.
    index = std::clamp<int64_t>(index, 0, numberOfSegments());
    segments_.insert(segments_.begin() + index, Segment{title, true});
    // With 1 selected, inserting at 0 or 1 moves the selection to 2, and inserting at 2 leaves it.
    // No selection is -1, below every clamped index, so it stays as it is.
    if (selected_ >= index) ++selected_;
}

void UISegmentedControl::removeSegmentAtIndex(int64_t index, bool) {
    if (index < 0 || index >= numberOfSegments()) return;
    segments_.erase(segments_.begin() + index);
    // Removing the selected segment clears the selection instead of passing it to a neighbour.
    // With 2 selected, removing 0 makes it 1.
    if (selected_ == index) selected_ = UISegmentedControlNoSegment;
    else if (selected_ > index) --selected_;
}

void UISegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = UISegmentedControlNoSegment;
}

void UISegmentedControl::setTitleForSegmentAtIndex(const std::string& title, int64_t index) {
    QUILL_MAIN_THREAD("UISegmentedControl");
    if (index >= 0 && index < numberOfSegments()) segments_[index].title = title;
}

std::string UISegmentedControl::titleForSegmentAtIndex(int64_t index) const {
    return index >= 0 && index < numberOfSegments() ? segments_[index].title : std::string();
}

void UISegmentedControl::setEnabledForSegmentAtIndex(bool enabled, int64_t index) {
    QUILL_MAIN_THREAD("UISegmentedControl");
    if (index >= 0 && index < numberOfSegments()) segments_[index].enabled = enabled;
}

bool UISegmentedControl::isEnabledForSegmentAtIndex(int64_t index) const {
    return index >= 0 && index < numberOfSegments() && segments_[index].enabled;
}

void UISegmentedControl::setSelectedSegmentIndex(int64_t index) {
    QUILL_MAIN_THREAD("UISegmentedControl");
    // An index out of range clears the selection. A disabled segment can be selected here, though
    // a tap on it is refused.
    selected_ = (index >= 0 && index < numberOfSegments()) ? index : UISegmentedControlNoSegment;
}

bool UISegmentedControl::tapSegmentAtIndex(int64_t index) {
    if (!acceptsTouches() || !isEnabledForSegmentAtIndex(index)) return false;
    auto keep = shared_from_this();
    // A tap on the segment already selected is accepted but sends nothing, unless the control is
    // momentary.
    bool changed = momentary_ || selected_ != index;
    selected_ = momentary_ ? UISegmentedControlNoSegment : index;
    if (changed) sendActionsForControlEvents(UIControlEventValueChanged);
    return true;
}

void UISegmentedControl::setThumbBackgroundImageForState(std::shared_ptr<UIImage> image, uint64_t state) {
    QUILL_MAIN_THREAD("UISegmentedControl");
    // A null image removes the state's entry, so lookups for that state fall back to the normal
    // picture.
    if (image) thumbImages_[state] = std::move(image);
    else thumbImages_.erase(state);
}

std::shared_ptr<UIImage> UISegmentedControl::thumbBackgroundImageForState(uint64_t state) const {
    auto it = thumbImages_.find(state);
    if (it != thumbImages_.end()) return it->second;
    it = thumbImages_.find(UIControlStateNormal);
    return it != thumbImages_.end() ? it->second : nullptr;
}

void UISegmentedControl::describeSelf(ScreenDescription& description) const {
    auto self = std::static_pointer_cast<UISegmentedControl>(std::const_pointer_cast<UIView>(shared_from_this()));
    std::weak_ptr<UISegmentedControl> weak = self;
    for (int64_t i = 0; i < numberOfSegments(); ++i) {
        ScreenElement e;
        e.kind = ScreenElementKind::Segment;
        e.text = segments_[i].title;
        if (i == selected_) e.states.push_back("selected");
        if (!isEnabled() || !segments_[i].enabled) e.states.push_back("disabled");
        e.view = self;
        // The index is fixed when described: if segments change later, it taps whatever then
        // stands there, and is refused past the end. Once the control is gone the action returns
        // false.
        e.activate = [weak, i] {
            auto s = weak.lock();
            return s && s->tapSegmentAtIndex(i);
        };
        description.add(std::move(e));
    }
}

}  // namespace platform
