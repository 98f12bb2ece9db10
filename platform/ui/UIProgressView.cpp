/*
 * Stores the progress within 0 to 1 and describes it as a whole percentage, so 0.256 reads as
 * "26%".
 */
#include "platform/ui/UIProgressView.h"

#include <algorithm>
#include <cmath>

#include "platform/services/MainThread.h"
#include "platform/ui/ScreenDescription.h"

namespace platform {

void UIProgressView::setProgress(float progress, bool) {
    QUILL_MAIN_THREAD("UIProgressView");
    // NaN needs its own case because std::clamp would let it through to the rounding below.
    progress_ = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
}

void UIProgressView::describeSelf(ScreenDescription& description) const {
    description.add(screenElement(ScreenElementKind::Progress, std::to_string(static_cast<int>(std::lround(progress_ * 100.0f))) + "%"));
}

}  // namespace platform
