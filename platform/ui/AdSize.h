#pragma once
#include <algorithm>
#include <cmath>

namespace platform {

// The size of an advertising banner, as the advertising service chooses it.
// Height rule of the adaptive sizes (ours, documented): an anchored banner
// is as wide as asked and 15% of that width high, between 50 and 90 points;
// an inline banner is as wide as asked and as high as its maximum height.
struct AdSize {
    enum class Kind { Fixed, AnchoredAdaptive, InlineAdaptive };
    Kind kind = Kind::Fixed;
    double width = 0;
    double height = 0;

    static AdSize fixed(double width, double height) { return {Kind::Fixed, width, height}; }
    static AdSize anchoredAdaptive(double width) {
        return {Kind::AnchoredAdaptive, width, std::clamp(std::floor(width * 0.15), 50.0, 90.0)};
    }
    static AdSize inlineAdaptive(double width, double maximumHeight) {
        return {Kind::InlineAdaptive, width, maximumHeight};
    }
};

}  // namespace platform
