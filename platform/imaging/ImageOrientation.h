#pragma once
#include "platform/imaging/AffineTransform.h"
#include "platform/imaging/Geometry.h"

namespace platform {

// How an image's stored pixels are turned against the picture as shown.
enum UIImageOrientation : int {
    UIImageOrientationUp = 0,
    UIImageOrientationDown = 1,            // turned half a turn
    UIImageOrientationLeft = 2,            // stored a quarter turn clockwise
    UIImageOrientationRight = 3,           // stored a quarter turn counter-clockwise
    UIImageOrientationUpMirrored = 4,
    UIImageOrientationDownMirrored = 5,
    UIImageOrientationLeftMirrored = 6,
    UIImageOrientationRightMirrored = 7,
};

// Left, right and their mirrors: the stored pixels are a quarter turn off,
// so stored width and height are the shown height and width.
inline bool orientationIsSideways(int orientation) {
    return orientation == UIImageOrientationLeft || orientation == UIImageOrientationRight ||
           orientation == UIImageOrientationLeftMirrored || orientation == UIImageOrientationRightMirrored;
}

// The orientation of an EXIF or TIFF orientation tag (1..8); up for others.
UIImageOrientation orientationFromExif(int tag);
// The EXIF / TIFF tag value of an orientation.
int exifFromOrientation(int orientation);

// The transform that draws stored pixels of that orientation upright into an
// output of width w and height h (drawing space: origin at the lower left);
// the stored pixels are drawn into orientedRect() of the output rectangle.
AffineTransform orientationTransform(int orientation, Size output);
// The rectangle with x and y, and width and height, swapped for the sideways
// orientations; unchanged for the others.
Rect orientedRect(int orientation, const Rect& rect);

}  // namespace platform
