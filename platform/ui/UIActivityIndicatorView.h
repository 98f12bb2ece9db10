/*
 * Holds a spinner's running state and its rule for hiding when stopped; starting and stopping turn
 * these into the view's hidden flag.
 */
#pragma once
#include <cstdint>

#include "platform/ui/UIView.h"

namespace platform {

enum class UIActivityIndicatorViewStyle : int64_t { WhiteLarge = 0, White = 1, Gray = 2 };

// A busy spinner. With hidesWhenStopped (the default) it is hidden while
// stopped.
class UIActivityIndicatorView : public UIView {
public:
    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyle::White)
        : UIView(Rect(0, 0, 20, 20)), style_(style) {
        // Matches the field defaults below: not animating and hidden when stopped. Changing either
        // default means revisiting this line.
        setHidden(true);
    }

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void describeSelf(ScreenDescription& description) const override;

private:
    // Kept for the getter; it changes neither the fixed 20 x 20 frame nor the description.
    UIActivityIndicatorViewStyle style_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
};

}  // namespace platform
