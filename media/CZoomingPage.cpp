/*
 * Configures a zooming page as its own scroll delegate and tap target, and swaps the picture view
 * that it zooms.
 */
#include "media/CZoomingPage.h"

#include "platform/imaging/UIImage.h"
#include "platform/ui/UITapGestureRecognizer.h"

using namespace platform;

void CZoomingPage::setUpPage(const std::shared_ptr<CZoomingPage>& page, const Color& background) {
    page->setBackgroundColor(background);
    page->setBouncesZoom(true);
    page->setShowsHorizontalScrollIndicator(false);
    page->setShowsVerticalScrollIndicator(false);
    // Passed as a weak pointer, since a page that owned itself through its delegate would not be
    // freed.
    page->setScrollDelegate(std::weak_ptr<UIScrollViewDelegate>(page));
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->setCancelsTouchesInView(false);
    tap->addTarget(page, &CZoomingPage::tappedBy);
    page->addGestureRecognizer(tap);
}

void CZoomingPage::replacePictureView(const std::shared_ptr<UIImage>& image) {
    // The old view has to leave before the member is overwritten; after that nothing here could
    // reach it to remove it.
    if (generalImageView_) generalImageView_->removeFromSuperview();
    generalImageView_ = std::make_shared<UIImageView>(image);
    addSubview(generalImageView_);
    setContentSize(image ? image->size() : Size{});
}
