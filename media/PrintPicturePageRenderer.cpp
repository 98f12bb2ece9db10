/*
 * Scales the picture once for both axes, so its proportions stay, and centres it using the paper's
 * size rather than the printable area's. On a borderless sheet the larger ratio makes it cover the
 * paper.
 */
#include "media/PrintPicturePageRenderer.h"

#include <algorithm>

#include "platform/imaging/UIImage.h"

using namespace platform;

void PrintPicturePageRenderer::drawPageAtIndexInRect(int64_t, const Rect&) {
    auto image = imageToPrint();
    // A picture without pixels (no size) draws nothing.
    if (!image || image->size().width <= 0 || image->size().height <= 0) return;
    const Rect paper = paperRect();
    const Rect printable = printableRect();
    const bool borderless = paper.size == printable.size;
    const Rect target = borderless ? paper : printable;
    const Size picture = image->size();
    const double byWidth = target.width() / picture.width;
    const double byHeight = target.height() / picture.height;
    const double scale = borderless ? std::max(byWidth, byHeight) : std::min(byWidth, byHeight);
    const Size drawn{picture.width * scale, picture.height * scale};
    // A 100 by 50 picture on a borderless 200 by 200 sheet scales by 4 to 400 by 200, at x -100.
    drawImageInRect(image, Rect((paper.width() - drawn.width) / 2.0, (paper.height() - drawn.height) / 2.0,
                                drawn.width, drawn.height));
}
