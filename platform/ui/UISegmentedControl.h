#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIControl.h"
#include "platform/imaging/UIImage.h"

namespace platform {

inline constexpr int64_t UISegmentedControlNoSegment = -1;

// A row of titled segments, at most one selected. A tap on a segment selects
// it and sends value-changed (a momentary control selects nothing lasting).
class UISegmentedControl : public UIControl {
public:
    UISegmentedControl() = default;
    explicit UISegmentedControl(const std::vector<std::string>& items);

    int64_t numberOfSegments() const { return static_cast<int64_t>(segments_.size()); }
    void insertSegmentWithTitleAtIndex(const std::string& title, int64_t index, bool animated = false);
    void removeSegmentAtIndex(int64_t index, bool animated = false);
    void removeAllSegments();
    void setTitleForSegmentAtIndex(const std::string& title, int64_t index);
    std::string titleForSegmentAtIndex(int64_t index) const;
    void setEnabledForSegmentAtIndex(bool enabled, int64_t index);
    bool isEnabledForSegmentAtIndex(int64_t index) const;

    int64_t selectedSegmentIndex() const { return selected_; }
    // Programmatic selection sends no event; the thumb moves at once.
    void setSelectedSegmentIndex(int64_t index);

    // The control's own background picture.
    std::shared_ptr<UIImage> backgroundImage() const { return background_; }
    void setBackgroundImage(std::shared_ptr<UIImage> image) { background_ = std::move(image); }
    // The picture behind the selected segment (the thumb), per control state.
    void setThumbBackgroundImageForState(std::shared_ptr<UIImage> image, uint64_t state);
    std::shared_ptr<UIImage> thumbBackgroundImageForState(uint64_t state) const;
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool momentary) { momentary_ = momentary; }

    // A finger on a segment.
    bool tapSegmentAtIndex(int64_t index);
    void describeSelf(ScreenDescription& description) const override;
    bool describesSubviews() const override { return false; }

private:
    struct Segment {
        std::string title;
        bool enabled = true;
    };
    std::vector<Segment> segments_;
    int64_t selected_ = UISegmentedControlNoSegment;
    std::shared_ptr<UIImage> background_;
    std::map<uint64_t, std::shared_ptr<UIImage>> thumbImages_;
    bool momentary_ = false;
};

}  // namespace platform
