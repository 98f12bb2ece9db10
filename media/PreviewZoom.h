#pragma once
#include "platform/imaging/Geometry.h"

namespace platform {
class UIScrollView;
class UIView;
}  // namespace platform

// The zoom rules of a preview page (a scroll view zooming one picture view):
// limits that fit the picture to the page, and keeping the point at the
// page's centre across a change of the page's size. Main thread.
class PreviewZoom {
public:
    // The largest zoom: 5 over the screen's scale factor.
    static double maximumZoomForScreen();
    // Maximum: maximumZoomForScreen(); minimum: the zoom that fits a picture
    // of this (unzoomed) size to the page, at most the maximum. A page not
    // laid out yet, or a picture of no size, has nothing to fit: both limits
    // are 1 rather than a zoom of 0 that later divides.
    static void setLimits(platform::UIScrollView& page, platform::Size picture);

    // The point at the page's centre in picture coordinates, and the scale
    // to come back to (0: the fitting zoom).
    struct Remembered {
        platform::Point center;
        double scale = 0.0;
    };
    static Remembered remember(const platform::UIScrollView& page, const platform::UIView& picture);
    // Zoom = the remembered scale within the limits, then the offset that
    // puts the remembered point at the page's centre, kept inside the
    // content. The picture view is centred where it is smaller than the page.
    static void restoreCenterPointScale(platform::UIScrollView& page, platform::UIView& picture,
                                        const Remembered& remembered);
    // Centres the picture view along each axis where it is smaller than the
    // page, else puts it at 0 on that axis.
    static void centre(const platform::UIScrollView& page, platform::UIView& picture);
    // Whether the paging area shows the page (its centre within the area): a
    // neighbour lies beside the shown one, and neither it nor anything on it
    // can be seen or touched. A page in no area counts as shown.
    static bool isShownPage(const platform::UIView& page);
};
