/*
 * Connects the image pager to the viewer hub: it describes the picture kind, builds the pager with
 * its child, and passes page changes and taps on to the hub.
 */
#include "media/CImageReaderChild.h"

#include "local/CSkimReaderChild.h"

std::shared_ptr<CReaderChild> CImageReaderChild::make(const CGReaderViewController::Hub& hub,
                                                      const std::vector<std::string>& paths, int64_t index) {
    auto child = std::make_shared<CImageReaderChild>(hub, CImagePreViewController::initWithPathArrCurrentIndex(paths, index));
    // Set after construction, since a weak pointer to the child needs the finished shared one. The
    // child owns the pager, so the way back is weak.
    child->pager_->setDelegate(std::weak_ptr<CImagePreviewDelegate>(child));
    return child;
}

CReaderKind CImageReaderChild::readerKind() {
    return {.type = CGReaderViewController::kTypePicture,
            .name = "picture",
            .extensions = CSkimReaderChild::pictureExtensions(),
            .needsPreview = true,
            .make = [](const CReaderKind::Hub& hub,
                       const CReaderOpening& opening) { return make(hub, opening.paths, opening.index); },
            .fillsHub = true,
            .pages = true,
            .toolbarPages = true,
            .prints = true};
}

void CImageReaderChild::refreshCurrentPreviewImageItem() {
    // A report that comes after the hub has gone is dropped.
    if (auto hub = hub_.lock()) hub->refreshCurrentPreviewImageItem();
}

void CImageReaderChild::imagePreviewSingleTapped(CImagePreViewController&) {
    if (auto hub = hub_.lock()) hub->imagePreviewSingleTapped();
}
