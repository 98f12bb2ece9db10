#pragma once
#include <memory>

#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIView.h"

// The loading cover of a picture page: a view over the page's bounds, black
// at 0.7 alpha, with a large white spinner turning in its middle. Main thread.
class PreviewLoadingCover {
public:
    // Puts a new cover over the page, replacing one shown.
    void showOver(platform::UIView& page);
    void remove();
    // Keeps the cover over the bounds with its spinner centred.
    void layoutIn(const platform::Rect& bounds);
    bool isShown() const { return view_ != nullptr; }
    const std::shared_ptr<platform::UIView>& view() const { return view_; }

private:
    std::shared_ptr<platform::UIView> view_;
    std::shared_ptr<platform::UIActivityIndicatorView> indicator_;
};
