/*
 * Collects a page by pointing page_ at a local list while the overridable drawing method runs;
 * drawImageInRect appends to that list and ignores null pictures.
 */
#include "platform/ui/UIPrintPageRenderer.h"

namespace platform {

std::vector<UIPrintPageRenderer::DrawnImage> UIPrintPageRenderer::renderPage(int64_t index) {
    std::vector<DrawnImage> page;
    page_ = &page;
    drawPageAtIndexInRect(index, printableRect_);
    page_ = nullptr;
    return page;
}

void UIPrintPageRenderer::drawImageInRect(const std::shared_ptr<const UIImage>& image, const Rect& rect) {
    if (!page_ || !image) return;
    page_->push_back(DrawnImage{image, rect});
}

}  // namespace platform
