#include "platform/ui/UIProgressView.h"

#include <algorithm>
#include <cmath>

#include "platform/services/MainThread.h"
#include "platform/ui/ScreenDescription.h"

namespace platform {

void UIProgressView::setProgress(float progress, bool) {
    QUILL_MAIN_THREAD("UIProgressView");
    progress_ = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
}

void UIProgressView::describeSelf(ScreenDescription& description) const {
    ScreenElement e;
    e.kind = ScreenElementKind::Progress;
    e.text = std::to_string(static_cast<int>(std::lround(progress_ * 100.0f))) + "%";
    e.view = std::const_pointer_cast<UIView>(shared_from_this());
    description.add(std::move(e));
}

}  // namespace platform
