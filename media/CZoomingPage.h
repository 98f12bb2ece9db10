#pragma once
#include <cstdint>
#include <memory>

#include "media/PreviewZoom.h"
#include "platform/ui/Color.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIScrollView.h"

namespace platform {
class UIGestureRecognizer;
class UIImage;
}  // namespace platform

// A page of a picture pager: a scroll view zooming one picture view. The
// page bounces its zoom, shows no scroll indicators and is its own scroll
// delegate; a tap on it calls singleTapped(). A neighbour page lies beside
// the shown one: neither it nor anything on it can be seen or touched. Main
// thread.
class CZoomingPage : public platform::UIScrollView, public platform::UIScrollViewDelegate {
public:
    int64_t index() const { return index_; }
    void setIndex(int64_t index) { index_ = index; }
    bool isLoading() const { return isLoading_; }
    const std::shared_ptr<platform::UIImageView>& generalImageView() const { return generalImageView_; }

    bool describesSubviews() const override { return PreviewZoom::isShownPage(*this); }
    std::shared_ptr<platform::UIView> viewForZoomingInScrollView(platform::UIScrollView&) override {
        return generalImageView_;
    }

protected:
    explicit CZoomingPage(const platform::Rect& frame) : UIScrollView(frame) {}
    // Sets up a page a shared pointer holds: its background, zoom,
    // indicators, delegate and tap.
    static void setUpPage(const std::shared_ptr<CZoomingPage>& page, const platform::Color& background);
    virtual void singleTapped() = 0;
    // Replaces the picture view with a new one showing `image`; the content
    // takes the picture's size (none without a picture).
    void replacePictureView(const std::shared_ptr<platform::UIImage>& image);

    bool isLoading_ = false;
    std::shared_ptr<platform::UIImageView> generalImageView_;

private:
    void tappedBy(platform::UIGestureRecognizer&) { singleTapped(); }

    int64_t index_ = 0;
};
