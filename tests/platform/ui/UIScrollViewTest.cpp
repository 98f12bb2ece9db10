/*
 * Checks how a scroll view applies a zoom scale: the scale is held between the two limits, then
 * given to the view the delegate names, whose scaled size becomes the content size.
 * ZoomingDelegate hands out that view and counts the zoom calls. With no such view the scale still
 * changes, but the content size stays.
 */
#include "platform/ui/UIScrollView.h"

#include <gtest/gtest.h>

#include "platform/ui/UITestSupport.h"

using namespace platform;

namespace {
class ZoomingDelegate : public UIScrollViewDelegate {
public:
    std::shared_ptr<UIView> zooming;
    int zooms = 0;
    std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView&) override { return zooming; }
    void scrollViewDidZoom(UIScrollView&) override { ++zooms; }
};
}  // namespace

class UIScrollViewTest : public quilltest::UITest {};

TEST_F(UIScrollViewTest, ZoomScaleWithinItsLimitsScalesTheZoomingViewAndTheContent) {
    auto scroll = std::make_shared<UIScrollView>(Rect(0, 0, 100, 100));
    auto delegate = std::make_shared<ZoomingDelegate>();
    delegate->zooming = std::make_shared<UIView>(Rect(0, 0, 400, 200));
    scroll->addSubview(delegate->zooming);
    scroll->setScrollDelegate(delegate);
    scroll->setMinimumZoomScale(0.25);
    scroll->setMaximumZoomScale(2.0);

    struct Case {
        double asked, scale, width, height;
    };
    // Each step starts from the scale the one before left: the unscaled size
    // is kept, so scales do not compound.
    for (const Case& c : {Case{0.25, 0.25, 100, 50}, Case{1.5, 1.5, 600, 300}, Case{9, 2, 800, 400},
                          Case{0.01, 0.25, 100, 50}, Case{1, 1, 400, 200}}) {
        // With limits of 0.25 and 2, asking for 9 gives 2 and a size of 400 * 2 by 200 * 2, and
        // asking for 0.01 gives 0.25.
        scroll->setZoomScale(c.asked);
        EXPECT_DOUBLE_EQ(scroll->zoomScale(), c.scale) << c.asked;
        EXPECT_EQ(delegate->zooming->frame().size, (Size{c.width, c.height})) << c.asked;
        EXPECT_EQ(scroll->contentSize(), (Size{c.width, c.height})) << c.asked;
        EXPECT_DOUBLE_EQ(delegate->zooming->layerScale().x, c.scale) << c.asked;
    }
    // The two clamped steps count as zooms too.
    EXPECT_EQ(delegate->zooms, 5);
}

TEST_F(UIScrollViewTest, ZoomWithoutAZoomingViewKeepsTheContentAndAScaleOfZeroCanBeUndone) {
    auto scroll = std::make_shared<UIScrollView>(Rect(0, 0, 100, 100));
    scroll->setContentSize(Size{300, 300});
    scroll->setMaximumZoomScale(3);
    scroll->setZoomScale(2);
    EXPECT_EQ(scroll->zoomScale(), 2);
    EXPECT_EQ(scroll->contentSize(), (Size{300, 300}));

    // Limits of 0 (a page not laid out yet) scale the view to nothing; a later
    // scale brings its size back.
    auto delegate = std::make_shared<ZoomingDelegate>();
    delegate->zooming = std::make_shared<UIView>(Rect(0, 0, 40, 20));
    scroll->setScrollDelegate(delegate);
    scroll->setMinimumZoomScale(0);
    scroll->setMaximumZoomScale(0);
    scroll->setZoomScale(0);
    EXPECT_EQ(delegate->zooming->frame().size, (Size{0, 0}));
    scroll->setMaximumZoomScale(1);
    // The maximum has to go up first: while it is 0, a scale of 1 would be cut back to 0.
    scroll->setZoomScale(1);
    // The frame was 0 by 0, so 40 by 20 can come back only from a size kept apart from it.
    EXPECT_EQ(delegate->zooming->frame().size, (Size{40, 20}));
    EXPECT_EQ(scroll->contentSize(), (Size{40, 20}));
}
