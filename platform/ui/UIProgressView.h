/*
 * Holds the state of a progress bar: its style, value and two colours. The value passes through
 * setProgress, which keeps it in range, while the colours are stored as given and none of the
 * inline setters asks for a redraw.
 */
#pragma once
#include <cstdint>

#include "platform/ui/Color.h"
#include "platform/ui/UIView.h"

namespace platform {

enum class UIProgressViewStyle : int64_t { Default = 0, Bar = 1 };

// A progress bar from 0 to 1 (values outside are clamped).
class UIProgressView : public UIView {
public:
    // The style is fixed here, as there is no setter, and decides only the starting height: 2.5
    // points for Bar, 2.0 otherwise.
    explicit UIProgressView(UIProgressViewStyle style = UIProgressViewStyle::Default)
        : UIView(Rect(0, 0, 150, style == UIProgressViewStyle::Bar ? 2.5 : 2.0)), style_(style) {}

    UIProgressViewStyle progressViewStyle() const { return style_; }
    float progress() const { return progress_; }
    void setProgress(float progress, bool animated = false);
    Color progressTintColor() const { return progressTint_; }
    void setProgressTintColor(Color color) { progressTint_ = color; }
    Color trackTintColor() const { return trackTint_; }
    void setTrackTintColor(Color color) { trackTint_ = color; }

    void describeSelf(ScreenDescription& description) const override;

private:
    UIProgressViewStyle style_;
    float progress_ = 0.0f;
    Color progressTint_ = Color::rgba(0.0, 0.48, 1.0);
    Color trackTint_ = Color::white(0.9);
};

}  // namespace platform
