/*
 * Converts between EXIF orientation tags and UIImageOrientation, and builds the geometry for
 * drawing stored pixels upright. The transform and the rectangle are a pair: for sideways
 * orientations the rectangle has its sides swapped, and the transform turns it back to fill the
 * output.
 */
#include "platform/imaging/ImageOrientation.h"

#include <numbers>

namespace platform {

UIImageOrientation orientationFromExif(int tag) {
    switch (tag) {
        case 2: return UIImageOrientationUpMirrored;
        case 3: return UIImageOrientationDown;
        case 4: return UIImageOrientationDownMirrored;
        case 5: return UIImageOrientationLeftMirrored;
        case 6: return UIImageOrientationRight;
        case 7: return UIImageOrientationRightMirrored;
        case 8: return UIImageOrientationLeft;
        default: return UIImageOrientationUp;
    }
}

// Inverts orientationFromExif by trying each tag, so the two cannot disagree; an unknown
// orientation gives 1, upright.
int exifFromOrientation(int orientation) {
    for (int tag = 1; tag <= 8; ++tag)
        if (orientationFromExif(tag) == orientation) return tag;
    return 1;
}

// For Right with a 3000 x 4000 output, stored point (x, y) lands at (y, 4000 - x), so a 4000 x
// 3000 rectangle exactly fills it.
AffineTransform orientationTransform(int orientation, Size output) {
    constexpr double pi = std::numbers::pi;
    const double w = output.width, h = output.height;
    AffineTransform t;
    switch (orientation) {
        case UIImageOrientationDown:
        case UIImageOrientationDownMirrored:
            t = t.translated(w, h).rotated(pi);
            break;
        case UIImageOrientationLeft:
        case UIImageOrientationLeftMirrored:
            t = t.translated(w, 0).rotated(pi / 2);
            break;
        case UIImageOrientationRight:
        case UIImageOrientationRightMirrored:
            t = t.translated(0, h).rotated(-pi / 2);
            break;
        default:
            break;
    }
    // The mirror acts on the stored pixels before the turn, so it flips across their own width: w
    // normally, h when they are sideways.
    switch (orientation) {
        case UIImageOrientationUpMirrored:
        case UIImageOrientationDownMirrored:
            t = t.translated(w, 0).scaled(-1, 1);
            break;
        case UIImageOrientationLeftMirrored:
        case UIImageOrientationRightMirrored:
            t = t.translated(h, 0).scaled(-1, 1);
            break;
        default:
            break;
    }
    return t;
}

Rect orientedRect(int orientation, const Rect& rect) {
    if (!orientationIsSideways(orientation)) return rect;
    return Rect(rect.y(), rect.x(), rect.height(), rect.width());
}

}  // namespace platform
