#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/imaging/Geometry.h"

namespace platform {

class UIImage;

// Draws the pages of a print job. The print system sets the paper and the
// printable rectangle (the paper less its margins; the same as the paper on
// a borderless sheet) and asks each page to draw itself within the printable
// rectangle. Here a page is drawn into a context that records what it drew.
class UIPrintPageRenderer {
public:
    virtual ~UIPrintPageRenderer() = default;

    Rect paperRect() const { return paperRect_; }
    void setPaperRect(const Rect& rect) { paperRect_ = rect; }
    Rect printableRect() const { return printableRect_; }
    void setPrintableRect(const Rect& rect) { printableRect_ = rect; }

    virtual int64_t numberOfPages() const { return 0; }
    // Draws one page (through drawImageInRect) within the rectangle.
    virtual void drawPageAtIndexInRect(int64_t /*index*/, const Rect& /*rect*/) {}

    // One picture drawn on a page, at its rectangle in paper coordinates.
    struct DrawnImage {
        std::shared_ptr<const UIImage> image;
        Rect rect;
    };
    // What the print system does for one page: a fresh context, the page
    // drawn within the printable rectangle, and what it drew.
    std::vector<DrawnImage> renderPage(int64_t index);

protected:
    // Draws the picture into the page being drawn (nothing outside renderPage).
    void drawImageInRect(const std::shared_ptr<const UIImage>& image, const Rect& rect);

private:
    Rect paperRect_;
    Rect printableRect_;
    std::vector<DrawnImage>* page_ = nullptr;
};

}  // namespace platform
